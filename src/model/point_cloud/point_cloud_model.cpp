#include "model/point_cloud/point_cloud_model.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <queue>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include "common/huge_pages.h"
#include "model/morton.h"

namespace vantric::model::point_cloud {
namespace {

constexpr double kMinExtent = 2.220446049250313e-16;  // 2^-52: flat and single-point clouds never divide by 0
constexpr double kKeyScale = 2097151.0;                // 2^21 - 1
constexpr uint32_t kQueueLimit = 1024;

bool finite(const PointXyz& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

struct Frame {
    PointXyz centre;
    PointXyz min;
    PointXyz extent;
};

std::array<float, 3> offset_of(const PointXyz& p, const PointXyz& centre) {
    return {static_cast<float>(p.x - centre.x), static_cast<float>(p.y - centre.y),
            static_cast<float>(p.z - centre.z)};
}

inline uint64_t axis_key(double coordinate, double centre, double min, double extent) {
    // Key the position the chunk will store, so that keys and stored points agree.
    const double stored = centre + static_cast<double>(static_cast<float>(coordinate - centre));
    // Far beyond the range a single-precision offset holds, the stored position and the extent can both be
    // infinite, and their ratio is then not a number: such a position takes the lowest key.
    const double q = (stored - min) / extent;
    const double u = q > 0.0 ? std::min(q, 1.0) : 0.0;
    // u is in [0, 1], so truncation is the floor.
    return static_cast<uint64_t>(u * kKeyScale);
}

inline uint64_t spatial_key(const PointXyz& p, const Frame& f) {
    return morton_code_3d(axis_key(p.x, f.centre.x, f.min.x, f.extent.x), axis_key(p.y, f.centre.y, f.min.y, f.extent.y),
                          axis_key(p.z, f.centre.z, f.min.z, f.extent.z));
}

// The position in [s, e) whose key is closest to the middle of the range's key span (ties: the lower).
uint32_t closest_to_middle(std::span<const KeyedPoint> keyed, uint32_t s, uint32_t e) {
    const uint64_t a = keyed[s].key;
    const uint64_t b = keyed[e - 1].key;
    const uint64_t t = a + (b - a) / 2;
    auto it = std::lower_bound(keyed.begin() + s, keyed.begin() + e, t,
                               [](const KeyedPoint& k, uint64_t value) { return k.key < value; });
    uint32_t p = std::min(static_cast<uint32_t>(it - keyed.begin()), e - 1);
    if (p == s) return s;
    const uint64_t below = keyed[p - 1].key, at = keyed[p].key;
    const uint64_t distance_below = below > t ? below - t : t - below;
    const uint64_t distance_at = at > t ? at - t : t - at;
    return distance_below <= distance_at ? p - 1 : p;
}

struct Range {
    uint32_t start, end, chosen, split_bit;
};
struct RangeOrder {
    // std::priority_queue pops the largest: the larger split bit first, then the smaller start and end.
    bool operator()(const Range& a, const Range& b) const {
        if (a.split_bit != b.split_bit) return a.split_bit < b.split_bit;
        if (a.start != b.start) return a.start > b.start;
        return a.end > b.end;
    }
};

// Every position below n once: the multiples of 2^18, then the odd multiples of 2^17, and so on down to the
// odd positions.
class StrideList {
public:
    explicit StrideList(uint32_t n) : n_(n) {}
    // The next position, or n when the list is exhausted.
    uint32_t next() {
        while (true) {
            if (position_ < n_) {
                const uint32_t p = position_;
                position_ += step_;
                return p;
            }
            if (level_ == 0) return n_;
            --level_;
            position_ = 1u << level_;
            step_ = 2u << level_;
        }
    }

private:
    uint32_t n_;
    uint32_t level_ = 18;
    uint32_t position_ = 0;
    uint32_t step_ = 1u << 18;
};

// The low 10 bits of v at every third bit position, from bit 0: what spread_bits_3d gives for them.
constexpr uint64_t spread_10_bits(uint64_t v) {
    v &= 0x3FF;
    v = (v | (v << 16)) & 0x30000FF;
    v = (v | (v << 8)) & 0x300F00F;
    v = (v | (v << 4)) & 0x30C30C3;
    v = (v | (v << 2)) & 0x9249249;
    return v;
}
static_assert(spread_10_bits(0x3FF) == spread_bits_3d(0x3FF) && spread_10_bits(0x2A5) == spread_bits_3d(0x2A5));

// The spacing looks for each point's neighbours among the points that follow it along a Z-order curve. The
// chunk key scales every axis by the cloud's extent on it, so along that key a long, thin or shallow cloud is
// walked as if it were a cube: consecutive points lie many point distances apart on the long axis. The
// spacing came out some thirty times too large for a survey strip, and the view drew over a hundred times
// the points it needed. A curve over the chunk's own box with one cell size on every axis keeps neighbours
// together. The chunk's points keep their key order everywhere else.
// The offsets in that order, in `sorted` (room for them, filled here) or, for a box that cannot be divided,
// in `offsets` as they are.
std::span<const std::array<float, 3>> in_cube_order(std::span<const std::array<float, 3>> offsets,
                                                    const std::array<float, 3>& lo, const std::array<float, 3>& hi,
                                                    std::array<float, 3>* sorted, uint64_t* entries, uint64_t* spare) {
    constexpr double kCells = 1023.0;  // 2^10 - 1
    const double side = std::max({double(hi[0]) - lo[0], double(hi[1]) - lo[1], double(hi[2]) - lo[2]});
    const float scale = static_cast<float>(kCells / side);  // infinite for a box too small to divide
    if (offsets.size() < 3 || offsets.size() > kMaxChunkPoints || !(side > 0) || !std::isfinite(side) ||
        !std::isfinite(scale))
        return offsets;
    // Each entry packs a key of 10 bits an axis (1,023 cells along the box's longest side: far finer than the
    // spacing of any chunk that is not a line) above the point's position (18 bits hold a whole chunk). A
    // stable radix sort in three digits of 10 bits keeps equal keys in position order, in linear time.
    constexpr int kPositionBits = 18;
    static_assert(kMaxChunkPoints <= (1u << kPositionBits));
    constexpr int kDigit = 10;
    constexpr uint64_t kDigitMask = (uint64_t{1} << kDigit) - 1;
    const size_t n = offsets.size();
    std::vector<uint32_t> counts(3u << kDigit, 0);
    for (size_t i = 0; i < n; ++i) {
        uint64_t q[3];
        for (int a = 0; a < 3; ++a) {
            // Not below 0, so truncation is the floor.
            const float cell = std::clamp((offsets[i][a] - lo[a]) * scale, 0.0f, float(kCells));
            q[a] = static_cast<uint64_t>(cell);
        }
        const uint64_t key = spread_10_bits(q[0]) | spread_10_bits(q[1]) << 1 | spread_10_bits(q[2]) << 2;
        entries[i] = key << kPositionBits | i;
        for (int d = 0; d < 3; ++d) ++counts[(size_t(d) << kDigit) + ((key >> (d * kDigit)) & kDigitMask)];
    }
    for (int d = 0; d < 3; ++d) {
        uint32_t* bucket = counts.data() + (size_t(d) << kDigit);
        uint32_t sum = 0;
        for (size_t b = 0; b <= kDigitMask; ++b) sum += std::exchange(bucket[b], sum);
    }
    for (int d = 0; d < 2; ++d) {
        uint32_t* bucket = counts.data() + (size_t(d) << kDigit);
        const int shift = kPositionBits + d * kDigit;
        for (size_t i = 0; i < n; ++i) spare[bucket[(entries[i] >> shift) & kDigitMask]++] = entries[i];
        std::swap(entries, spare);
    }
    // The last digit places the offsets themselves.
    uint32_t* bucket = counts.data() + (size_t{2} << kDigit);
    constexpr uint64_t kPositionMask = (uint64_t{1} << kPositionBits) - 1;
    for (size_t i = 0; i < n; ++i)
        sorted[bucket[(entries[i] >> (kPositionBits + 2 * kDigit)) & kDigitMask]++] = offsets[entries[i] & kPositionMask];
    return {sorted, n};
}

// The storage a chunk is worked out in, kept by each thread of one build for its next chunk: temporaries of
// some megabytes a chunk, allocated and given back for every chunk, would take fresh pages from the system
// each time, which it clears first. None of it is cleared here either: every entry is written before it is
// read.
struct ChunkScratch {
    std::vector<std::array<float, 3>> key_order;
    std::unique_ptr<std::array<float, 3>[]> cube_order;
    std::unique_ptr<uint64_t[]> entries, spare;
    size_t capacity = 0;

    void hold(size_t n) {
        if (n <= capacity) return;
        cube_order.reset(new std::array<float, 3>[n]);
        entries.reset(new uint64_t[n]);
        spare.reset(new uint64_t[n]);
        capacity = n;
    }
};

template <typename Point>
PointCloudChunk make_chunk(std::span<const KeyedPoint> keyed, std::span<const PointXyz> points,
                           std::optional<std::span<const uint32_t>> colors, const PointXyz& centre, ChunkScratch& scratch) {
    PointCloudChunk chunk;
    const auto n = static_cast<uint32_t>(keyed.size());
    const LodOrder lod = chunk_lod_order(keyed);
    chunk.level_counts = lod.level_counts;

    // The offsets in key order, gathered once from the cloud (the one read scattered over it), then laid out
    // in level-of-detail order from them.
    std::vector<std::array<float, 3>>& in_key_order = scratch.key_order;
    in_key_order.clear();
    in_key_order.reserve(n);
    // The reads wait on memory, one at a time, unless asked for some points ahead.
    constexpr uint32_t kAhead = 16;
    for (uint32_t i = 0; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(&points[keyed[i + kAhead].index]);
        in_key_order.push_back(offset_of(points[keyed[i].index], centre));
    }

    std::vector<Point> stored;
    stored.reserve(n);
    std::array<float, 3> lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::infinity()};
    std::array<float, 3> hi{-lo[0], -lo[1], -lo[2]};
    for (uint32_t position : lod.order) {
        const uint64_t index = keyed[position].index;
        const auto& o = in_key_order[position];
        if constexpr (std::is_same_v<Point, ColoredChunkPoint>) {
            const uint32_t rgba = colors && index < colors->size() ? (*colors)[index] : 0xFFFFFFFFu;
            stored.push_back({o[0], o[1], o[2], rgba});
        } else {
            stored.push_back({o[0], o[1], o[2]});
        }
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], o[a]);
            hi[a] = std::max(hi[a], o[a]);
        }
    }
    chunk.min = lo;
    chunk.max = hi;

    uint32_t band_start = 0;
    for (int j = static_cast<int>(kLevelCount) - 1; j >= 0; --j) {
        const uint32_t band_end = chunk.level_counts[j];
        for (uint32_t start = band_start; start < band_end; start += kBlockPoints) {
            ChunkBlock block;
            block.start = start;
            block.end = std::min(start + kBlockPoints, band_end);
            block.min = {stored[start].x, stored[start].y, stored[start].z};
            block.max = block.min;
            for (uint32_t i = start + 1; i < block.end; ++i) {
                const float v[3] = {stored[i].x, stored[i].y, stored[i].z};
                for (int a = 0; a < 3; ++a) {
                    block.min[a] = std::min(block.min[a], v[a]);
                    block.max[a] = std::max(block.max[a], v[a]);
                }
            }
            chunk.blocks.push_back(block);
        }
        band_start = std::max(band_start, band_end);
    }

    scratch.hold(n);
    chunk.spacing = chunk_point_spacing(
        in_cube_order(in_key_order, lo, hi, scratch.cube_order.get(), scratch.entries.get(), scratch.spare.get()));
    chunk.points = std::move(stored);
    return chunk;
}

// The finite points with their keys, storage that no clearing touches before it is filled.
struct KeyedPoints {
    struct Free {
        void operator()(KeyedPoint* p) const { std::free(p); }
    };
    std::unique_ptr<KeyedPoint[], Free> points;
    size_t size = 0;
};

struct KeyOrder {
    bool operator()(const KeyedPoint& a, const KeyedPoint& b) const { return a.key != b.key ? a.key < b.key : a.index < b.index; }
};

// Sorts a bucket that holds its points in input order, all with the same key bits from `bits` up, into the
// order of (key, position): a stable radix sort of the low bits in digits of 11, so that equal keys keep
// their input order; a digit that every point of the bucket shares takes no pass. `spare` holds room for
// the bucket.
void sort_bucket(KeyedPoint* first, KeyedPoint* last, int bits, KeyedPoint* spare) {
    const auto m = static_cast<size_t>(last - first);
    if (m < 64) {
        std::sort(first, last, KeyOrder{});
        return;
    }
    constexpr int kDigit = 11;
    constexpr uint64_t kMask = (uint64_t{1} << kDigit) - 1;
    std::array<uint32_t, size_t{1} << kDigit> counts;
    KeyedPoint* from = first;
    KeyedPoint* to = spare;
    for (int shift = 0; shift < bits; shift += kDigit) {
        counts.fill(0);
        for (size_t i = 0; i < m; ++i) ++counts[(from[i].key >> shift) & kMask];
        if (counts[(from[0].key >> shift) & kMask] == m) continue;
        uint32_t sum = 0;
        for (auto& c : counts) sum += std::exchange(c, sum);
        for (size_t i = 0; i < m; ++i) to[counts[(from[i].key >> shift) & kMask]++] = from[i];
        std::swap(from, to);
    }
    if (from != first) std::copy(from, from + m, first);
}

// The same order for the buckets of a few hundred points that an evenly spread cloud gives: an LSD pass per
// 11-bit digit over all the low bits clears and sums a table of 2,048 counts five times for each bucket,
// several times the work of the points themselves. One stable counting pass on the top varying bits, a digit
// sized to the bucket, leaves runs of one or two points, which a comparison of (key, position) puts in
// order; a run that holds many (points bunched or repeated) goes to the full sort above.
void sort_small_bucket(KeyedPoint* first, KeyedPoint* last, KeyedPoint* spare) {
    const auto m = static_cast<size_t>(last - first);
    if (m < 2) return;
    uint64_t varying = 0;
    for (size_t i = 1; i < m; ++i) varying |= first[i].key ^ first[0].key;
    if (varying == 0) return;  // one key: input order is position order
    const int top = 64 - std::countl_zero(varying);  // the bits below `top` are all that differ
    const int digit = std::min(top, std::clamp(static_cast<int>(std::bit_width(m)), 4, 12));
    const int shift = top - digit;
    const uint64_t mask = (uint64_t{1} << digit) - 1;
    std::array<uint32_t, (size_t{1} << 12) + 1> starts;
    std::fill_n(starts.begin(), (size_t{1} << digit) + 1, 0u);
    for (size_t i = 0; i < m; ++i) ++starts[((first[i].key >> shift) & mask) + 1];
    for (size_t b = 1; b <= mask + 1; ++b) starts[b] += starts[b - 1];
    std::array<uint32_t, size_t{1} << 12> next;
    std::copy_n(starts.begin(), mask + 1, next.begin());
    for (size_t i = 0; i < m; ++i) spare[next[(first[i].key >> shift) & mask]++] = first[i];
    std::copy(spare, spare + m, first);
    for (size_t b = 0; b <= mask; ++b) {
        KeyedPoint* run = first + starts[b];
        const size_t k = starts[b + 1] - starts[b];
        if (k < 2 || shift == 0) continue;  // with no bits left below the digit, the run shares its key
        if (k <= 16) {
            for (size_t i = 1; i < k; ++i) {
                const KeyedPoint v = run[i];
                size_t j = i;
                for (; j > 0 && KeyOrder{}(v, run[j - 1]); --j) run[j] = run[j - 1];
                run[j] = v;
            }
        } else {
            sort_bucket(run, run + k, shift, spare);
        }
    }
}

// The finite points with their keys in the order of (key, position), the order of a full sort of the pairs,
// made with one counting pass instead: the points are counted by the top bits of their keys and placed in
// those buckets in input order, each part of the input by one task, and each bucket (a few thousand points
// of a survey) is then sorted on its own, on the data-parallel pool.
KeyedPoints keyed_points_in_key_order(std::span<const PointXyz> points, const Frame& frame) {
    const size_t n = points.size();
    // Some hundreds of points a bucket where they spread evenly, up to 65,536 buckets.
    const int kBucketBits = std::clamp(static_cast<int>(std::bit_width(n)) - 8, 1, 16);
    const int kShift = 63 - kBucketBits;  // keys have 63 bits
    const size_t kBuckets = size_t{1} << kBucketBits;
    constexpr uint64_t kNoKey = std::numeric_limits<uint64_t>::max();  // for a point that is not finite
    const size_t tasks = std::clamp<size_t>(n >> 16, 1, 16);
    const size_t per_task = (n + tasks - 1) / tasks;
    // The keys, worked out once; their storage is given up before the chunks are made, so it adds nothing
    // to the peak of the build.
    const std::unique_ptr<uint64_t[]> keys(new uint64_t[std::max<size_t>(n, 1)]);
    std::vector<uint32_t> counts(tasks * kBuckets, 0);
    tbb::parallel_for(size_t{0}, tasks, [&](size_t t) {
        uint32_t* count = counts.data() + t * kBuckets;
        for (size_t i = t * per_task, end = std::min(n, (t + 1) * per_task); i < end; ++i) {
            keys[i] = finite(points[i]) ? spatial_key(points[i], frame) : kNoKey;
            if (keys[i] != kNoKey) ++count[keys[i] >> kShift];
        }
    });
    // Bucket by bucket, and within one in task order, so that every bucket holds its points in input order.
    std::vector<size_t> place(tasks * kBuckets), bucket_start(kBuckets + 1);
    size_t total = 0;
    for (size_t b = 0; b < kBuckets; ++b) {
        bucket_start[b] = total;
        for (size_t t = 0; t < tasks; ++t) {
            place[t * kBuckets + b] = total;
            total += counts[t * kBuckets + b];
        }
    }
    bucket_start[kBuckets] = total;
    KeyedPoints keyed;
    keyed.points.reset(static_cast<KeyedPoint*>(std::malloc(std::max<size_t>(total, 1) * sizeof(KeyedPoint))));
    if (!keyed.points) throw std::bad_alloc();
    keyed.size = total;
    KeyedPoint* out = keyed.points.get();
    tbb::parallel_for(size_t{0}, tasks, [&](size_t t) {
        size_t* next = place.data() + t * kBuckets;
        for (size_t i = t * per_task, end = std::min(n, (t + 1) * per_task); i < end; ++i)
            if (keys[i] != kNoKey) out[next[keys[i] >> kShift]++] = {keys[i], i};
    });
    release_pages_on_all_threads(keys.get(), n * sizeof(uint64_t));
    tbb::parallel_for(tbb::blocked_range<size_t>(0, kBuckets, 64), [&](const tbb::blocked_range<size_t>& range) {
        std::vector<KeyedPoint> spare;
        for (size_t b = range.begin(); b != range.end(); ++b) {
            KeyedPoint* first = out + bucket_start[b];
            KeyedPoint* last = out + bucket_start[b + 1];
            // One bucket holds most of a cloud bunched far from the rest (or of one repeated point).
            if (last - first > (1 << 20)) {
                tbb::parallel_sort(first, last, KeyOrder{});
                continue;
            }
            if (spare.size() < static_cast<size_t>(last - first)) spare.resize(static_cast<size_t>(last - first));
            if (last - first <= 4096)
                sort_small_bucket(first, last, spare.data());
            else
                sort_bucket(first, last, kShift, spare.data());
        }
    });
    return keyed;
}

// The value of rank r (from 0) among finite, non-negative floats, which order as their bit patterns do: the
// rank is narrowed down by counting 11, 11 and then 10 bits of the patterns, three passes that cost a
// fraction of a partial sort of the quarter-million distances of a chunk. The values are reordered.
float value_of_rank(std::vector<float>& values, size_t r) {
    size_t n = values.size();
    uint32_t prefix = 0;  // the high bits of the answer found so far
    int known = 0;        // how many of them
    std::array<uint32_t, size_t{1} << 11> counts;
    for (const int digit : {11, 11, 10}) {
        const int shift = 32 - known - digit;
        const uint32_t digit_mask = (uint32_t{1} << digit) - 1;
        std::fill_n(counts.begin(), size_t{1} << digit, 0u);
        for (size_t i = 0; i < n; ++i) ++counts[(std::bit_cast<uint32_t>(values[i]) >> shift) & digit_mask];
        uint32_t d = 0;
        while (r >= counts[d]) r -= counts[d++];
        prefix = prefix << digit | d;
        known += digit;
        if (known == 32) break;
        // Keep the values whose high bits are the answer's, at the front.
        size_t kept = 0;
        for (size_t i = 0; i < n; ++i)
            if (std::bit_cast<uint32_t>(values[i]) >> (32 - known) == prefix) values[kept++] = values[i];
        n = kept;
    }
    return std::bit_cast<float>(prefix);
}

}  // namespace

size_t PointCloudChunk::size() const {
    return std::visit([](const auto& v) { return v.size(); }, points);
}

std::optional<PointCloudBounds> compute_point_cloud_bounds(std::span<const PointXyz> points) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const PointCloudBounds empty{{inf, inf, inf}, {-inf, -inf, -inf}};
    const PointCloudBounds box = tbb::parallel_reduce(
        tbb::blocked_range<size_t>(0, points.size(), 1 << 14), empty,
        [&](const tbb::blocked_range<size_t>& range, PointCloudBounds acc) {
            for (size_t i = range.begin(); i != range.end(); ++i) {
                const PointXyz& p = points[i];
                if (!finite(p)) continue;
                acc.min = {std::min(acc.min.x, p.x), std::min(acc.min.y, p.y), std::min(acc.min.z, p.z)};
                acc.max = {std::max(acc.max.x, p.x), std::max(acc.max.y, p.y), std::max(acc.max.z, p.z)};
            }
            return acc;
        },
        [](const PointCloudBounds& a, const PointCloudBounds& b) {
            return PointCloudBounds{{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::min(a.min.z, b.min.z)},
                                    {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y), std::max(a.max.z, b.max.z)}};
        });
    if (!finite(box.min) || !finite(box.max)) return std::nullopt;
    return box;
}

LodOrder chunk_lod_order(std::span<const KeyedPoint> keyed) {
    LodOrder result;
    const auto n = static_cast<uint32_t>(keyed.size());
    if (n == 0) return result;
    result.order.reserve(n);
    std::vector<uint8_t> marked(n, 0);
    auto choose = [&](uint32_t position) {
        result.order.push_back(position);
        marked[position] = 1;
    };
    std::priority_queue<Range, std::vector<Range>, RangeOrder> queue;
    auto push_range = [&](uint32_t start, uint32_t end, uint32_t chosen) {
        const uint64_t x = keyed[start].key ^ keyed[end - 1].key;
        if (x != 0) queue.push({start, end, chosen, static_cast<uint32_t>(63 - std::countl_zero(x))});
    };
    const uint32_t first = closest_to_middle(keyed, 0, n);
    choose(first);
    push_range(0, n, first);
    StrideList strides(n);
    for (int j = static_cast<int>(kLevelCount) - 1; j >= 0; --j) {
        const auto target = static_cast<uint32_t>((uint64_t{n} + (uint64_t{1} << j) - 1) >> j);
        const uint32_t adaptive_target = std::min(target, kQueueLimit);
        while (result.order.size() < adaptive_target && !queue.empty()) {
            const Range range = queue.top();
            queue.pop();
            const uint64_t bit = uint64_t{1} << range.split_bit;
            const auto split = static_cast<uint32_t>(
                std::partition_point(keyed.begin() + range.start, keyed.begin() + range.end,
                                     [bit](const KeyedPoint& k) { return (k.key & bit) == 0; }) -
                keyed.begin());
            uint32_t low_choice, high_choice;
            if (range.chosen < split) {
                low_choice = range.chosen;
                high_choice = closest_to_middle(keyed, split, range.end);
                choose(high_choice);
            } else {
                high_choice = range.chosen;
                low_choice = closest_to_middle(keyed, range.start, split);
                choose(low_choice);
            }
            push_range(range.start, split, low_choice);
            push_range(split, range.end, high_choice);
        }
        while (result.order.size() < target) {
            const uint32_t p = strides.next();
            if (p >= n) break;
            if (!marked[p]) choose(p);
        }
        result.level_counts[j] = static_cast<uint32_t>(result.order.size());
    }
    return result;
}

float chunk_point_spacing(std::span<const std::array<float, 3>> offsets) {
    const size_t n = offsets.size();
    if (n < 2) return 0.0f;
    std::vector<float> contributions;
    contributions.reserve(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        float best = std::numeric_limits<float>::infinity();
        const size_t last = std::min(n - 1, i + 8);
        for (size_t k = i + 1; k <= last; ++k) {
            const float dx = offsets[i][0] - offsets[k][0];
            const float dy = offsets[i][1] - offsets[k][1];
            const float dz = offsets[i][2] - offsets[k][2];
            const float d2 = dx * dx + dy * dy + dz * dz;
            best = std::min(best, d2);
        }
        if (std::isfinite(best)) contributions.push_back(std::sqrt(best));
    }
    if (contributions.empty()) return 0.0f;
    const float rank = std::round(static_cast<float>(contributions.size() - 1) * 0.9f);
    const auto r = static_cast<size_t>(rank);
    return value_of_rank(contributions, r);
}

PointCloudChunks build_point_cloud_chunks(std::span<const PointXyz> points,
                                          std::optional<std::span<const uint32_t>> colors,
                                          const PointCloudBounds& bounds) {
    PointCloudChunks result;
    result.has_colors = colors.has_value();
    Frame frame;
    // The sum of two coordinates near the largest double would overflow; the midpoint does not, and equals
    // the halved sum wherever that does not overflow.
    frame.centre = {std::midpoint(bounds.min.x, bounds.max.x), std::midpoint(bounds.min.y, bounds.max.y),
                    std::midpoint(bounds.min.z, bounds.max.z)};
    frame.min = bounds.min;
    frame.extent = {std::max(bounds.max.x - bounds.min.x, kMinExtent), std::max(bounds.max.y - bounds.min.y, kMinExtent),
                    std::max(bounds.max.z - bounds.min.z, kMinExtent)};
    result.centre = frame.centre;

    const KeyedPoints keyed = keyed_points_in_key_order(points, frame);
    const size_t chunk_count = (keyed.size + kMaxChunkPoints - 1) / kMaxChunkPoints;
    result.chunks.resize(chunk_count);
    const std::span<const KeyedPoint> all(keyed.points.get(), keyed.size);
    tbb::enumerable_thread_specific<ChunkScratch> scratch;
    tbb::parallel_for(size_t{0}, chunk_count, [&](size_t c) {
        const size_t begin = c * kMaxChunkPoints;
        const auto run = all.subspan(begin, std::min<size_t>(kMaxChunkPoints, keyed.size - begin));
        ChunkScratch& mine = scratch.local();
        result.chunks[c] = result.has_colors ? make_chunk<ColoredChunkPoint>(run, points, colors, frame.centre, mine)
                                             : make_chunk<ChunkPoint>(run, points, colors, frame.centre, mine);
    });
    // The keyed points are given up here; their pages are returned on all threads rather than by the free.
    release_pages_on_all_threads(keyed.points.get(), keyed.size * sizeof(KeyedPoint));
    return result;
}

}  // namespace vantric::model::point_cloud
