// Writes the LAZ survey of a made-up terrain for the point-cloud journey: a grid of ground returns over a
// plan square at mine coordinates, jittered, whose elevation is a hill and a valley given by a formula the
// journey evaluates again with numpy to check the exported surface against the ground.
//
//   vantric_journey_terrain_laz OUT.laz SIDE SPACING
//
// Points at (east0 + i·spacing + jitter, north0 + j·spacing + jitter) for 0 ≤ i, j < SIDE, with
// elevation(x, y) below in metres. The file is LAS 1.4, point format 6, compressed with the layered
// compressor of the test encoder (whose output the LAZ tests check against an independent decoder).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "platform/laz/las_header.h"
#include "platform/laz/laz_test_encoder.h"

namespace {

constexpr double east0 = 500000.0, north0 = 7000000.0;

double elevation(double x, double y) {
    const double u = x - east0, v = y - north0;
    return 1000.0 + 12.0 * std::exp(-((u - 60) * (u - 60) + (v - 50) * (v - 50)) / 1800.0) -
           8.0 * std::exp(-((u - 140) * (u - 140) + (v - 130) * (v - 130)) / 2500.0) + 0.02 * u;
}

void store_i32(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

}  // namespace

int main(int argc, char** argv) {
    using namespace vantric;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s OUT.laz SIDE SPACING\n", argv[0]);
        return 2;
    }
    const int side = std::atoi(argv[2]);
    const double spacing = std::atof(argv[3]);
    testing::laz::LayeredFileSpec spec;
    spec.format = 6;
    const uint16_t length = testing::laz::layered_record_length(spec);
    // Stored as integers of millimetres about an offset at the plan's corner, as survey software writes them.
    const std::array<double, 3> offset{east0, north0, 900.0};
    std::vector<uint8_t> records(static_cast<size_t>(side) * side * length, 0);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-0.3 * spacing, 0.3 * spacing);
    size_t n = 0;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i, ++n) {
            const double x = east0 + i * spacing + jitter(random), y = north0 + j * spacing + jitter(random);
            const double z = elevation(x, y);
            const size_t at = n * length;
            store_i32(records, at, static_cast<int32_t>(std::lround((x - offset[0]) * 1000.0)));
            store_i32(records, at + 4, static_cast<int32_t>(std::lround((y - offset[1]) * 1000.0)));
            store_i32(records, at + 8, static_cast<int32_t>(std::lround((z - offset[2]) * 1000.0)));
            const uint16_t intensity = static_cast<uint16_t>(200 + (n * 37) % 500);
            std::memcpy(records.data() + at + 12, &intensity, 2);
            records[at + 14] = 0x11;  // first of one return
            records[at + 16] = 2;     // ground
            const double time = 1.0e5 + 1.0e-4 * static_cast<double>(n);
            std::memcpy(records.data() + at + 22, &time, 8);
        }
    std::vector<uint8_t> file = testing::laz::write_layered_laz(spec, records);
    // The encoder's header holds no offset: give it the survey's, with the box it implies.
    auto header = platform::laz::read_las_header(file);
    if (!header) {
        std::fprintf(stderr, "the written header does not read back\n");
        return 1;
    }
    for (size_t a = 0; a < 3; ++a) {
        header->offset[a] = offset[a];
        header->min[a] += offset[a];
        header->max[a] += offset[a];
    }
    const std::vector<uint8_t> bytes = platform::laz::write_las_header(*header);
    std::copy(bytes.begin(), bytes.end(), file.begin());
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return out ? 0 : 1;
}
