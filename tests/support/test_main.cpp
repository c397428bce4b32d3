// The entry point of every test binary. Tests reach code that writes the user's own files: opening or
// installing a project saves the session file, settings are written under the configuration folder, the
// validation layer keeps a cache. A run of the tests must not replace the session of the person running
// them, so the whole binary runs with HOME and the XDG folders in a private folder of its own, which is
// removed at the end. Tests that need a fresh home of their own still make one with TempHome.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_support.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A test binary started by a test (a death test's child, a process killed on purpose) already runs in
    // its parent's private home, and may end without removing one of its own.
    constexpr const char* marker = "VANTRIC_TEST_PRIVATE_HOME";
    if (std::getenv(marker)) return RUN_ALL_TESTS();
    const vantric::testing::TempHome home;
    ::setenv(marker, home.home().c_str(), 1);
    return RUN_ALL_TESTS();
}
