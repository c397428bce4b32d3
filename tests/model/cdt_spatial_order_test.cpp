// The placement order is the kernel's own spatial sort, step for step: compared with the kernel sorting the
// indices itself, over inputs with ties, repeats and lines, and over ranges large enough to be split among
// threads.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>

#include "model/detail/cdt_impl.h"

namespace vantric::model {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

std::vector<std::size_t> kernel_order(const std::vector<Vec2>& points) {
    std::vector<Kernel::Point_2> located;
    for (const Vec2& p : points) located.emplace_back(p.x, p.y);
    std::vector<std::size_t> order(points.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    using Traits = CGAL::Spatial_sort_traits_adapter_2<Kernel, CGAL::Pointer_property_map<Kernel::Point_2>::type>;
    CGAL::spatial_sort(order.begin(), order.end(), Traits(CGAL::make_property_map(located)));
    return order;
}

TEST(SpatialInsertionOrder, IsTheKernelsSpatialSort) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> u(-1000.0, 1000.0);
    std::uniform_int_distribution<int> small(0, 30);
    const struct {
        const char* label;
        std::size_t count;
        int kind;  // 0 scattered, 1 on a coarse lattice (many equal coordinates and repeats), 2 on a line
    } cases[] = {{"empty", 0, 0},          {"one", 1, 0},           {"below the Hilbert limit", 4, 0},
                 {"a few", 15, 0},          {"past the multiscale threshold", 17, 0},
                 {"lattice", 900, 1},       {"line", 500, 2},        {"many, split among threads", 300'000, 0},
                 {"many on a lattice", 200'000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Vec2> points(c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            if (c.kind == 0) points[i] = {u(random), u(random)};
            else if (c.kind == 1) points[i] = {double(small(random)), double(small(random))};
            else points[i] = {double(i % 97), 2.0 * double(i % 97) + 1.0};
        }
        EXPECT_EQ(detail::spatial_insertion_order(points), kernel_order(points));
    }
}

}  // namespace
}  // namespace vantric::model
