// The session file reader.
#include "app/session_file.h"
#include "fuzz_input.h"

// Passes the bytes as text to load_session and ignores whether they load.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)vantric::app::load_session(vantric::fuzz::as_text(data, size));
    return 0;
}
