// The order in which a placement inserts its points: the kernel's own spatial sort, worked out faster.
//
// The kernel sorts indices, each comparison looking its two points up in the point list, on one thread. The
// order depends only on the outcomes of the comparisons and on the shuffle's random numbers, never on what
// is moved, so the same steps over the points kept beside their indices give the same order, in cache. The
// steps after the first split work on ranges that do not overlap, so they run side by side.
#include <cstddef>
#include <iterator>
#include <span>
#include <vector>

#include <boost/random/linear_congruential.hpp>
#include <boost/random/random_number_generator.hpp>
#include <CGAL/algorithm.h>
#include <CGAL/Hilbert_sort_base.h>
#include <CGAL/Hilbert_sort_median_2.h>
#include <tbb/parallel_invoke.h>

#include "model/detail/cdt_impl.h"

namespace vantric::model::detail {

namespace {

struct Item {
    double x, y;
    std::size_t index;
};

// The comparisons the sort needs, on the items' coordinates.
struct ItemTraits {
    using Point_2 = Item;
    struct Less_x_2 {
        bool operator()(const Item& a, const Item& b) const { return a.x < b.x; }
    };
    struct Less_y_2 {
        bool operator()(const Item& a, const Item& b) const { return a.y < b.y; }
    };
    Less_x_2 less_x_2_object() const { return {}; }
    Less_y_2 less_y_2_object() const { return {}; }
};

using Iterator = std::vector<Item>::iterator;

template <int axis, bool up>
using Less = CGAL::internal::Hilbert_cmp_2<ItemTraits, axis, up>;

// The kernel's defaults for a plane sort: ranges of up to 4 points stay as they are; the multiscale levels
// go down to 16 points, each taking the first quarter of the one above.
constexpr std::ptrdiff_t hilbert_limit = 4;
constexpr std::ptrdiff_t multiscale_threshold = 16;
constexpr double multiscale_ratio = 0.25;
// Below this many points a range is sorted on the thread that reached it.
constexpr std::ptrdiff_t parallel_cutoff = 1 << 14;

template <int x, bool upx, bool upy>
void hilbert_sort(Iterator begin, Iterator end) {
    constexpr int y = (x + 1) % 2;
    if (end - begin <= hilbert_limit) return;
    const Iterator m0 = begin, m4 = end;
    const Iterator m2 = CGAL::internal::hilbert_split(m0, m4, Less<x, upx>(ItemTraits()));
    Iterator m1, m3;
    if (end - begin > parallel_cutoff) {
        tbb::parallel_invoke([&] { m1 = CGAL::internal::hilbert_split(m0, m2, Less<y, upy>(ItemTraits())); },
                             [&] { m3 = CGAL::internal::hilbert_split(m2, m4, Less<y, !upy>(ItemTraits())); });
        tbb::parallel_invoke([&] { hilbert_sort<y, upy, upx>(m0, m1); }, [&] { hilbert_sort<x, upx, upy>(m1, m2); },
                             [&] { hilbert_sort<x, upx, upy>(m2, m3); }, [&] { hilbert_sort<y, !upy, !upx>(m3, m4); });
    } else {
        m1 = CGAL::internal::hilbert_split(m0, m2, Less<y, upy>(ItemTraits()));
        m3 = CGAL::internal::hilbert_split(m2, m4, Less<y, !upy>(ItemTraits()));
        hilbert_sort<y, upy, upx>(m0, m1);
        hilbert_sort<x, upx, upy>(m1, m2);
        hilbert_sort<x, upx, upy>(m2, m3);
        hilbert_sort<y, !upy, !upx>(m3, m4);
    }
}

// The coarser levels first: the first part of the range sorted recursively, the rest in Hilbert order.
void multiscale_sort(Iterator begin, Iterator end) {
    Iterator middle = begin;
    if (end - begin >= multiscale_threshold) {
        middle = begin + static_cast<std::ptrdiff_t>(static_cast<double>(end - begin) * multiscale_ratio);
        if (end - begin > parallel_cutoff) {
            tbb::parallel_invoke([&] { multiscale_sort(begin, middle); },
                                 [&] { hilbert_sort<0, false, false>(middle, end); });
            return;
        }
        multiscale_sort(begin, middle);
    }
    hilbert_sort<0, false, false>(middle, end);
}

}  // namespace

std::vector<std::size_t> spatial_insertion_order(std::span<const Vec2> points) {
    std::vector<Item> items(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) items[i] = {points[i].x, points[i].y, i};
    // The kernel's fixed shuffle: the same generator, seeded alike, over a range of the same length.
    boost::rand48 random;
    boost::random_number_generator<boost::rand48, std::ptrdiff_t> draw(random);
    CGAL::cpp98::random_shuffle(items.begin(), items.end(), draw);
    multiscale_sort(items.begin(), items.end());
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) order[i] = items[i].index;
    return order;
}

}  // namespace vantric::model::detail
