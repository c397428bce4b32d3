// The LAS reader, which also decodes LAZ (it tells compressed data from the header).
// Points that read are then saved in a project and opened again.
#include "formats/point_cloud/point_cloud_file.h"
#include "fuzz_input.h"
#include "point_cloud_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace pc = vantric::formats::point_cloud;
    auto read = pc::parse_point_cloud_bytes(pc::PointCloudFormat::Las, std::span<const std::uint8_t>(data, size), {});
    if (read) vantric::fuzz::check_point_cloud_round_trip(std::move(*read));
    return 0;
}
