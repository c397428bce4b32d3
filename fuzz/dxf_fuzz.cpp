// The DXF reader and the conversion of its drawing into designs.
#include "formats/dxf/dxf_loading.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)vantric::formats::dxf::load_dxf_bytes(vantric::fuzz::as_text(data, size), "fuzz.dxf");
    return 0;
}
