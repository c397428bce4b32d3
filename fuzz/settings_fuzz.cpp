// The settings file reader.
#include "app/settings.h"
#include "fuzz_input.h"

// Passes the bytes as text to load_settings; the result is dropped unchecked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)vantric::app::load_settings(vantric::fuzz::as_text(data, size));
    return 0;
}
