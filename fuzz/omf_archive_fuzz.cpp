// The OMF archive reader: the archive, its version, and the index with its validation.
#include "fuzz_input.h"
#include "platform/omf/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto reader = vantric::platform::omf::Reader::open(vantric::fuzz::shared_bytes(data, size));
    if (!reader) return 0;
    (void)reader->read_project();
    return 0;
}
