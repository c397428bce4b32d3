// The point-cloud reader of one format over the whole input.
#include "formats/point_cloud/point_cloud_file.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace pc = vantric::formats::point_cloud;
    (void)pc::parse_point_cloud_bytes(pc::PointCloudFormat::Ascii, std::span<const std::uint8_t>(data, size), {});
    return 0;
}
