#include <cstdio>

#include "app/version.h"

int main() {
    std::printf("%s %s\n", vantric::app::kProductName, vantric::app::kVersion);
    return 0;
}
