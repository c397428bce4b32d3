// The project reader: an OMF archive read into the project's datasets, arrays and records included.
#include "formats/omf_project/omf_project_reader.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)vantric::formats::omf_project::read_omf_project("fuzz.omf", vantric::fuzz::shared_bytes(data, size), {});
    return 0;
}
