/*
 * Turns a block model into a sparse grid of bricks, 8 cells to a side, and keeps a GPU copy of it
 * that can be ray marched. The build derives cell planes along each axis, marks the bricks that
 * blocks touch, numbers those bricks with consecutive ordinals and writes one 16-bit payload per
 * cell into a store held in RAM or in a mapped temporary file. Summaries per brick are then
 * computed from the payloads, and most arrays on both the CPU and GPU side are indexed by the same
 * ordinal. If the cell pool can hold each brick whose payloads vary, it is filled once at
 * creation; otherwise upkeep streams bricks in and out by usage, age and distance. A recolouring
 * reuses planes and payloads and recomputes just the summaries, the bounds and the uniform.
 */
#include "rendering/scene/block_model_volume.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include "common/float_order.h"
#include "platform/gpu/readback.h"

namespace vantric::rendering::scene {

namespace gpu = platform::gpu;
using rendering::Vec3;
using rendering::Vec4;

namespace {

// Charged for each brick of the full grid, occupied or not, so the limit below is reached at
// 2147483648 / 64 = 33554432 bricks.
constexpr std::uint64_t kBrickMetadataBytes = 64;
constexpr std::uint64_t kMetadataLimit = 2147483648ull;  // 2 GiB
// An occupied brick stores 512 cells of 2 bytes, 1024 bytes in all, so this admits 4194304
// occupied bricks.
constexpr std::uint64_t kPayloadLimit = 4294967296ull;   // 4 GiB

std::string errno_text(int error) { return std::strerror(error); }

// ---- the cell store ----------------------------------------------------------------------------------------------

// An unnamed file in `dir`: O_TMPFILE where the file system has it, else a random name unlinked at once.
Result<int> create_unnamed_file(const std::string& dir) {
    // With O_TMPFILE, O_EXCL means that the file can't be given a name later through linkat, so
    // its storage goes away with the last descriptor and mapping.
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    const int first = errno;
    // These three codes are what open gives where the kernel or file system has no O_TMPFILE. Any
    // other error, such as a missing directory or a refused permission, would hit the named file
    // as well, so it is returned at once.
    if (first != EOPNOTSUPP && first != EISDIR && first != EINVAL)
        return Error::format("creating anonymous temp cell file: {}", errno_text(first));
    std::random_device device;
    std::mt19937_64 rng((std::uint64_t{device()} << 32) ^ device());
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 128; ++attempt) {
        std::string name = dir + "/.tmp";
        // The array size includes the terminating NUL, which the minus one keeps out of the names.
        for (int i = 0; i < 12; ++i) name.push_back(kLetters[rng() % (sizeof(kLetters) - 1)]);
        // O_EXCL makes an existing name fail with EEXIST rather than open somebody else's file,
        // and O_NOFOLLOW refuses a symbolic link in the last path component.
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::unlink(name.c_str());
            return fd;
        }
        // Only a name collision is worth another random name; after 128 collisions the loop gives
        // up.
        if (errno != EEXIST) return Error::format("creating anonymous temp cell file: {}", errno_text(errno));
    }
    return Error("creating anonymous temp cell file: too many temporary files exist");
}

// ---- planes ------------------------------------------------------------------------------------------------------

float ulp_of(float v) {
    // Gap between the magnitude of v and the next larger float: about 1.19e-7 at 1.0 and 6.1e-5 at
    // 1000. Zero yields the smallest denormal.
    const float a = std::fabs(v);
    if (a == 0.0f) return std::numeric_limits<float>::denorm_min();
    return std::nextafter(a, std::numeric_limits<float>::infinity()) - a;
}

// The absolute floor of 1e-4 rules for small coordinates. From a magnitude of 256 on, four float
// steps exceed it: at 1000 the tolerance is about 2.44e-4. Without the growing part, rounding
// alone could separate planes far from the minimum.
float plane_tolerance(float v) { return std::max(4.0f * ulp_of(v), 1e-4f); }

// Cell payload of a classified block: the grade, or the fallback flag.
std::uint16_t payload_of(const BlockValueClass& c) {
    // Grades take 0 to 32767, which leaves the top bit free for the markers. A negative t means
    // that the block has no grade. For example, t = 0.5 gives 16383.5, which rounds to 16384, and
    // t above 1 is stored as 32767.
    if (c.t < 0.0f) return static_cast<std::uint16_t>(rendering::FALLBACK_CELL_FLAG);
    return static_cast<std::uint16_t>(std::lround(std::min(c.t, 1.0f) * 32767.0f));
}

// Result of placing one block on the cell planes. lo is the first cell and hi is one past the
// last, per axis. lo, hi and payload may be used just when kind is Covered, since an early return
// can leave them half filled.
struct CellSpan {
    enum Kind { Skipped, Unaligned, Covered } kind = Skipped;
    std::uint16_t payload = 0;
    std::array<std::uint64_t, 3> lo{}, hi{};
};

// Maps a block to the cells it covers. It borrows the model, which must outlive it, and resolve
// changes no member, so the parallel passes share one instance.
struct Classifier {
    const BlockModelSnapshot* model;
    std::array<PlaneLookup, 3> planes;
    bm::Xyz offset;  // the local minimum the planes are relative to

    // The build calls this twice per block, first to mark bricks and then to fill cells. Both
    // calls must give the same answer, because the fill looks up bricks without testing whether
    // they were marked.
    CellSpan resolve(std::uint64_t block) const {
        CellSpan out;
        const auto box = bm::block_local_box(*model->geometry, block);
        if (!box) return out;
        const BlockValueClass c = classify_block_value(model->render_state, model->table, block, model->hide_empty);
        // Tested ahead of the plane lookup, so a hidden block that fits no plane is left out of
        // the unaligned count.
        if (c.hidden) return out;
        for (int a = 0; a < 3; ++a) {
            // Relative to the local minimum in f64 first, so that far-away models keep their f32 precision.
            const auto lo = find_cell_plane(planes[a], static_cast<float>(box->min[a] - offset[a]));
            const auto hi = lo ? find_cell_plane(planes[a], static_cast<float>(box->max[a] - offset[a])) : std::nullopt;
            if (!lo || !hi) {
                out.kind = CellSpan::Unaligned;
                return out;
            }
            out.lo[a] = *lo;
            out.hi[a] = *hi;
        }
        // Both faces of a block thinner than the plane tolerance can land on the same plane. Such
        // an empty span must not get through as Covered: the brick loops use hi - 1, which would
        // wrap around for hi = 0.
        for (int a = 0; a < 3; ++a)
            if (!(out.hi[a] > out.lo[a])) {
                out.kind = CellSpan::Unaligned;
                return out;
            }
        out.kind = CellSpan::Covered;
        out.payload = payload_of(c);
        return out;
    }
};

// Bricks are numbered with x running fastest, then y, then z. With nb = {4, 3, 2}, cell (17, 9, 8)
// lies in brick (2, 1, 1), which gives (1 * 3 + 1) * 4 + 2 = 18. The 64-bit cell indices keep the
// products from wrapping at 32 bits.
std::uint64_t brick_index(const std::array<std::uint32_t, 3>& nb, std::uint64_t i, std::uint64_t j, std::uint64_t k) {
    return ((k / 8) * nb[1] + j / 8) * nb[0] + i / 8;
}
// Position inside a brick, from 0 to 511, in the same x, y, z order. Cell (17, 9, 8) has
// remainders (1, 1, 0) and gives 8 + 1 = 9.
std::uint32_t brick_cell_index(std::uint64_t i, std::uint64_t j, std::uint64_t k) {
    return static_cast<std::uint32_t>((k % 8) * 64 + (j % 8) * 8 + (i % 8));
}

// The last brick of an axis may be cut off by the end of the grid. With 10 cells, brick 1 runs
// from plane 8 to plane 10, not to the plane 16 that doesn't exist.
float brick_centre_coordinate(const std::vector<float>& planes, std::uint64_t b, std::uint64_t cells) {
    return (planes[8 * b] + planes[std::min<std::uint64_t>(cells, 8 * b + 8)]) * 0.5f;
}

// The real cells of the brick with that ordinal, visited z, then y, then x.
template <typename F>
void for_each_real_cell(const SparseBrickVolume& v, std::uint64_t ordinal, F&& f) {
    const std::uint64_t b = v.occupied_bricks[ordinal];
    const auto& nb = v.bricks_per_axis;
    // Inverse of the numbering in brick_index. The product is widened first, as two 32-bit counts
    // can overflow 32 bits when multiplied.
    const std::uint64_t bx = b % nb[0], by = (b / nb[0]) % nb[1], bz = b / (std::uint64_t(nb[0]) * nb[1]);
    const auto& n = v.cells_per_axis;
    // The upper ends stop at the grid, so the padding cells of an edge brick are left out. They
    // keep the empty payload, and counting them would make a completely filled edge brick look
    // partly empty.
    for (std::uint64_t k = 8 * bz; k < std::min<std::uint64_t>(8 * bz + 8, n[2]); ++k)
        for (std::uint64_t j = 8 * by; j < std::min<std::uint64_t>(8 * by + 8, n[1]); ++j)
            for (std::uint64_t i = 8 * bx; i < std::min<std::uint64_t>(8 * bx + 8, n[0]); ++i) f(i, j, k);
}

// One width per cell, so the result is one shorter than the planes and is empty for fewer than two
// planes.
std::vector<float> plane_widths(const std::vector<float>& planes) {
    std::vector<float> w;
    for (std::size_t i = 0; i + 1 < planes.size(); ++i) w.push_back(planes[i + 1] - planes[i]);
    return w;
}

// Writes the payloads of (slot, ordinal) pairs into the pool in runs of consecutive slots.
void upload_pool(gpu::Queue& queue, const gpu::Buffer& pool, const CellStore& cells,
                 std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs, const rendering::RenderLog* log) {
    // Sorting by slot brings neighbouring slots together, so a run can go out as one write. Slots
    // 3, 4, 5 and 9 become a write of 3072 bytes at offset 3072 and one of 1024 bytes at offset
    // 9216.
    std::sort(pairs.begin(), pairs.end());
    const auto payloads = cells.payloads();
    std::vector<std::uint16_t> staging;
    for (std::size_t start = 0; start < pairs.size();) {
        // A run ends at a gap in the slots or at 1024 slots, which bounds the staging copy to 1
        // MiB.
        std::size_t end = start + 1;
        while (end < pairs.size() && end - start < 1024 && pairs[end].first == pairs[end - 1].first + 1) ++end;
        staging.assign((end - start) * kBrickCells, 0);
        for (std::size_t i = start; i < end; ++i)
            std::memcpy(staging.data() + (i - start) * kBrickCells, payloads.data() + std::size_t(pairs[i].second) * kBrickCells,
                        kBrickCells * sizeof(std::uint16_t));
        write_went_through(queue.write_buffer(pool, std::uint64_t(pairs[start].first) * 1024, std::as_bytes(std::span(staging))),
                           log, kVolumeCacheTarget);
        start = end;
    }
}

// One word per ordinal for the whole volume. Each word contains the brick's current slot, so slots
// have to be assigned before this is called or their bricks go out as not resident.
std::vector<std::uint32_t> brick_info_words(const BlockVolumeGpu& g) {
    std::vector<std::uint32_t> words(g.volume->occupied);
    for (std::uint64_t o = 0; o < words.size(); ++o) words[o] = brick_info_word(g, static_cast<std::uint32_t>(o));
    return words;
}

// Brick aggregates come first in ordinal order, followed by the super aggregates. A single zero
// entry stands in when both are empty, so that the buffer doesn't have zero length.
std::vector<Vec4> aggregates_buffer_contents(const SparseBrickVolume& v) {
    std::vector<Vec4> out = v.brick_aggregates;
    out.insert(out.end(), v.super_aggregates.begin(), v.super_aggregates.end());
    if (out.empty()) out.push_back({});
    return out;
}

// March bounds: the volume's local bounds narrowed by a clip box that narrows the model.
std::pair<Vec3, Vec3> march_bounds(const bm::LoadedBlockModel& model, const SparseBrickVolume& v) {
    Vec3 lo = v.bounds_min, hi = v.bounds_max;
    if (const auto clip = narrowing_clip_box(model)) {
        for (int a = 0; a < 3; ++a) {
            // The clip box is in the model's local coordinates while the volume's bounds are
            // relative to plane_offset, hence the subtraction before narrowing to float.
            const float cmin = static_cast<float>(clip->min[a] - v.plane_offset[a]);
            const float cmax = static_cast<float>(clip->max[a] - v.plane_offset[a]);
            const float m = std::max(v.bounds_min[a], cmin);
            lo[a] = m;
            // The maximum can't fall below the minimum. With a volume from 0 to 10 and a clip from
            // 12 to 15, lo becomes 12 and hi becomes max(min(10, 15), 12) = 12: a box without
            // extent rather than an inverted one.
            hi[a] = std::max(std::min(v.bounds_max[a], cmax), m);
        }
    }
    return {lo, hi};
}

// Takes the marched box through the model's placement and returns the axis-aligned box around it,
// relative to the scene origin. A rotated model can have its extremes at any corner, so all eight
// are transformed.
std::pair<Vec3, Vec3> scene_bounds(const bm::LoadedBlockModel& model, const bm::Xyz& origin, const SparseBrickVolume& v,
                                   const Vec3& lo, const Vec3& hi) {
    const BlockPlacement p = block_model_placement(model);
    constexpr float inf = std::numeric_limits<float>::infinity();
    Vec3 smin{inf, inf, inf}, smax{-inf, -inf, -inf};
    for (int c = 0; c < 8; ++c) {
        // Bits 0, 1 and 2 of c choose the high side of x, y and z: c = 5 is high x, low y, high z.
        const bm::Xyz local{(c & 1 ? hi[0] : lo[0]) + v.plane_offset[0], (c & 2 ? hi[1] : lo[1]) + v.plane_offset[1],
                            (c & 4 ? hi[2] : lo[2]) + v.plane_offset[2]};
        const bm::Xyz w = p.to_world(local);
        for (int a = 0; a < 3; ++a) {
            smin[a] = std::fmin(smin[a], static_cast<float>(w[a] - origin[a]));
            smax[a] = std::fmax(smax[a], static_cast<float>(w[a] - origin[a]));
        }
    }
    return {smin, smax};
}

// A null log drops the message, so callers hand theirs on without checking it.
void report(const rendering::RenderLog* log, std::uint8_t level, const std::string& text) {
    if (log) log->user(level, kVolumeCacheTarget, text);
}

}  // namespace

// ---- cell store --------------------------------------------------------------------------------------------------

CellStore::~CellStore() { release(); }

// The assignment calls release() on this object first, so fd_, data_ and the other members must
// already hold their empty defaults here.
CellStore::CellStore(CellStore&& other) noexcept { *this = std::move(other); }

CellStore& CellStore::operator=(CellStore&& other) noexcept {
    if (this == &other) return *this;
    release();
    memory_ = std::move(other.memory_);
    // A mapped store hands over its mapping address, while an in-memory store takes the address
    // from the vector that has just been moved in. fd_ tells the two apart.
    data_ = other.fd_ >= 0 ? other.data_ : memory_.data();
    count_ = other.count_;
    mapped_bytes_ = other.mapped_bytes_;
    fd_ = other.fd_;
    other.data_ = nullptr;
    other.count_ = 0;
    other.mapped_bytes_ = 0;
    // Without this reset the moved-from object would unmap the cells and close the descriptor in
    // its destructor while this one still uses them.
    other.fd_ = -1;
    return *this;
}

// Returns the store to its empty state, whichever backing it has. Because the members are reset,
// calling it again does nothing further. Spans obtained from payloads() dangle afterwards.
void CellStore::release() {
    if (fd_ >= 0) {
        if (data_) ::munmap(data_, mapped_bytes_);
        ::close(fd_);
    }
    memory_.clear();
    memory_.shrink_to_fit();
    data_ = nullptr;
    count_ = 0;
    mapped_bytes_ = 0;
    fd_ = -1;
}

// Both count and in_memory_limit are in cells of 2 bytes, not in bytes. Up to and including the
// limit the cells live in a vector, above it in a mapped temporary file. Either way they start out
// as empty cells. Zero cells give an empty store without any allocation.
Result<CellStore> open_anonymous_cell_file(std::uint64_t count, std::uint64_t in_memory_limit) {
    CellStore store;
    if (count == 0) return store;
    if (count <= in_memory_limit) {
        try {
            store.memory_.assign(count, static_cast<std::uint16_t>(rendering::EMPTY_CELL_PAYLOAD));
        } catch (const std::exception& e) {
            return Error::format("allocating {} bytes for volume cells: {}", count * 2, e.what());
        }
        store.data_ = store.memory_.data();
        store.count_ = count;
        return store;
    }
    const char* tmpdir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    const std::string dir = tmpdir && *tmpdir ? tmpdir : "/tmp";
    auto fd = create_unnamed_file(dir);
    if (!fd) return std::unexpected(fd.error());
    // The mode passed to open is filtered by the process umask; fchmod sets exactly owner read and
    // write.
    while (::fchmod(*fd, 0600) != 0) {
        if (errno == EINTR) continue;
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(*fd);
        return Error::format("restricting anonymous temp cell file permissions: {}", errno_text(error));
    }
    const std::uint64_t bytes = count * 2;
    // The space is reserved before the mapping is touched: a full file system is an error here, never a
    // SIGBUS while the cells are filled.
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        ::close(*fd);
        return Error::format("sizing temp cell file to {} bytes: {}", bytes, errno_text(EFBIG));
    }
    // posix_fallocate returns its error code and doesn't set errno, so the loop and the message
    // use the return value.
    int error = 0;
    do error = ::posix_fallocate(*fd, 0, static_cast<off_t>(bytes));
    while (error == EINTR);
    if (error != 0) {
        ::close(*fd);
        return Error::format("sizing temp cell file to {} bytes: {}", bytes, errno_text(error));
    }
    // Where off_t is wider than a pointer, a size can pass the check above and still be too long
    // for one mapping.
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
        ::close(*fd);
        return Error("mapping temp cell file: memory map length overflows isize");
    }
    // A shared mapping lets the kernel write cells back to the file when memory is short, which is
    // the point of leaving the vector for large volumes.
    void* map = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, *fd, 0);
    if (map == MAP_FAILED) {
        const int e = errno;
        ::close(*fd);
        return Error::format("mapping temp cell file: {}", errno_text(e));
    }
    // Sets each 16-bit cell to 0xffff. This relies on EMPTY_CELL_PAYLOAD being that pattern: a
    // different value there would make file-backed volumes start with other contents than
    // in-memory ones.
    std::memset(map, 0xff, bytes);
    // From here on the store owns descriptor and mapping and release() frees them. The error paths
    // above come before this, so they close the descriptor themselves.
    store.fd_ = *fd;
    store.data_ = static_cast<std::uint16_t*>(map);
    store.count_ = count;
    store.mapped_bytes_ = bytes;
    return store;
}

// Must come after the last cell is written: once a file-backed store is read-only, a write through
// payloads() faults. An in-memory store is left writable, so a stray late write would go unnoticed
// in small models and crash in large ones.
Status seal_cell_storage(CellStore& store) {
    if (store.fd_ < 0 || !store.data_) return {};
    if (::msync(store.data_, store.mapped_bytes_, MS_SYNC) != 0)
        return Error::format("flushing temp cell file: {}", errno_text(errno));
    if (::mprotect(store.data_, store.mapped_bytes_, PROT_READ) != 0)
        return Error::format("sealing temp cell file: {}", errno_text(errno));
    return {};
}

// ---- planes ------------------------------------------------------------------------------------------------------

bool same_plane(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return false;
    // The smaller of the two tolerances makes the test symmetric. 10 and 10.00005 are the same
    // plane, 10 and 10.0002 are not. The relation isn't transitive: two values can both match a
    // third without matching each other.
    return std::fabs(a - b) <= std::min(plane_tolerance(a), plane_tolerance(b));
}

// Gives n + 1 planes for n cells, and n must not be zero. Each plane is computed from the start
// rather than from its neighbour, so rounding doesn't pile up: n = 4 from 0 to 10 gives 0, 2.5, 5,
// 7.5, 10.
std::vector<float> regular_cell_planes(std::uint64_t n, double start, double end) {
    std::vector<float> planes(n + 1);
    const double step = (end - start) / static_cast<double>(n);
    for (std::uint64_t i = 0; i <= n; ++i) planes[i] = static_cast<float>(start + static_cast<double>(i) * step);
    return planes;
}

// Sorts the planes and reduces each cluster of nearly equal ones to its lowest member.
// Neighbouring blocks contribute their shared face twice, often with slightly different rounding,
// and each surviving duplicate would add a sliver of a cell.
void merge_near_equal_planes(std::vector<float>& planes) {
    if (planes.size() < 2) return;
    // Values equal under the total order are the same bits, so an unstable parallel sort gives the stable order.
    tbb::parallel_sort(planes.begin(), planes.end(), [](float a, float b) {
        return total_order_less(static_cast<double>(a), static_cast<double>(b));
    });
    std::size_t kept = 0;
    // Compares with the last plane kept, not with the previous value, so a chain of small steps
    // can't collapse into one plane. From 0, 0.00008 and 0.00016 the second is dropped, but the
    // third is kept because it is 0.00016 away from 0.
    for (std::size_t i = 1; i < planes.size(); ++i)
        if (!same_plane(planes[i], planes[kept])) planes[++kept] = planes[i];
    planes.resize(kept + 1);
}

// Returns the first plane and the step if the planes are evenly spaced. The step is the average
// spacing, and each plane must lie within tolerance of its ideal place: {0, 2.5, 5} gives (0,
// 2.5), while {0, 1, 3} has an average of 1.5 and fails at its second plane.
std::optional<std::pair<float, float>> detect_uniform_plane_spacing(std::span<const float> planes) {
    if (planes.size() < 2) return std::nullopt;
    const float first = planes.front();
    const float step = (planes.back() - first) / static_cast<float>(planes.size() - 1);
    // Written as a negation so that a NaN step is rejected along with zero and negative ones.
    if (!(step > 0.0f)) return std::nullopt;
    for (std::size_t i = 0; i < planes.size(); ++i)
        if (!same_plane(first + static_cast<float>(i) * step, planes[i])) return std::nullopt;
    return std::pair{first, step};
}

// Geometric mean of the average cell size per axis: averages of 10, 10 and 5 give the cube root of
// 500, about 7.94. The floor of 1e-6 keeps a flat or empty axis from turning the product into
// zero.
float reference_cell_length(std::span<const float> x, std::span<const float> y, std::span<const float> z) {
    double product = 1.0;
    for (auto planes : {x, y, z}) {
        const double cells = planes.size() > 1 ? static_cast<double>(planes.size() - 1) : 1.0;
        const double span = planes.empty() ? 0.0 : std::fabs(double(planes.back()) - double(planes.front()));
        product *= std::max(span / cells, 1e-6);
    }
    return static_cast<float>(std::cbrt(product));
}

// Stores the reciprocal of the step, so a lookup on an even axis costs one multiplication instead
// of a binary search. The spacing has to be detected before the planes are moved away.
PlaneLookup make_plane_lookup(std::vector<float> planes) {
    PlaneLookup lookup;
    if (const auto uniform = detect_uniform_plane_spacing(planes)) lookup.uniform = std::pair{uniform->first, 1.0f / uniform->second};
    lookup.planes = std::move(planes);
    return lookup;
}

// Returns the index of the plane that matches the coordinate within tolerance, or nothing. It
// doesn't round to a nearest plane that fails the match; resolve counts such a block as unaligned.
std::optional<std::uint64_t> find_cell_plane(const PlaneLookup& lookup, float coordinate) {
    const auto& p = lookup.planes;
    if (p.empty()) return std::nullopt;
    if (lookup.uniform) {
        // Adding a half turns the floor below into rounding to the nearest index. With first plane
        // 0 and step 2.5, coordinate 7.5 gives 7.5 * 0.4 + 0.5 = 3.5 and thus index 3.
        const float h = (coordinate - lookup.uniform->first) * lookup.uniform->second + 0.5f;
        // The negated comparison also catches NaN.
        if (!(h >= 0.0f)) return std::nullopt;
        const double f = std::floor(static_cast<double>(h));
        // The range is checked while the value is still a double, since converting one that
        // doesn't fit the integer type is undefined.
        if (f >= static_cast<double>(p.size())) return std::nullopt;
        const auto index = static_cast<std::uint64_t>(f);
        if (!same_plane(p[index], coordinate)) return std::nullopt;
        return index;
    }
    // The matching plane may sit just below or just above the coordinate, so both neighbours of
    // the insertion point are tried. If both match, the closer one wins, and the lower one on a
    // tie.
    const auto l = static_cast<std::uint64_t>(std::lower_bound(p.begin(), p.end(), coordinate) - p.begin());
    const bool below = l > 0 && same_plane(p[l - 1], coordinate);
    const bool at = l < p.size() && same_plane(p[l], coordinate);
    if (below && at) return std::fabs(p[l - 1] - coordinate) <= std::fabs(p[l] - coordinate) ? l - 1 : l;
    if (below) return l - 1;
    if (at) return l;
    return std::nullopt;
}

// ---- brick priority ----------------------------------------------------------------------------------------------

BrickPriorityKey brick_priority_key(std::span<const std::uint8_t> used, std::span<const std::uint32_t> slot,
                                    std::span<const std::uint8_t> age, std::span<const Vec3> centres,
                                    const Vec3& camera, std::uint32_t o) {
    BrickPriorityKey key;
    // Class 0 is a brick marked in the latest usage data. Class 1 is an unmarked brick that still
    // holds a slot and has an age below 3, so a short absence doesn't evict it. The rest are class
    // 2: an unmarked brick of age 1 is in class 1 if resident and in class 2 if not.
    key.brick_class = used[o] ? 0u : slot[o] == rendering::NOT_RESIDENT_SLOT ? 2u : age[o] < 3 ? 1u : 2u;
    key.age = age[o];
    const float dx = centres[o][0] - camera[0], dy = centres[o][1] - camera[1], dz = centres[o][2] - camera[2];
    key.distance_squared = dz * dz + (dy * dy + dx * dx);
    return key;
}

// Smaller keys are served first: class, then age, then distance to the camera. The total order on
// distances keeps the comparison consistent even for NaN, which the selection and sorting
// algorithms require.
bool brick_priority_less(const BrickPriorityKey& a, const BrickPriorityKey& b) {
    if (a.brick_class != b.brick_class) return a.brick_class < b.brick_class;
    if (a.age != b.age) return a.age < b.age;
    return total_order_less(static_cast<double>(a.distance_squared), static_cast<double>(b.distance_squared));
}

// ---- summaries ---------------------------------------------------------------------------------------------------

float optical_depth_for_alpha(float alpha) {
    // NaN is treated as fully transparent. Below the opaque threshold the depth is -ln(1 - a), so
    // alpha 0.5 gives about 0.693. The floor of 0.001 keeps the logarithm finite and caps this
    // branch at about 6.91.
    const float a = std::clamp(std::isnan(alpha) ? 0.0f : alpha, 0.0f, 1.0f);
    if (a >= kOpaqueBlockAlpha) return rendering::OPAQUE_OPTICAL_DEPTH;
    return -std::log(std::max(1.0f - a, 0.001f));
}

// Flags the bricks whose cells don't all have the same payload. It compares raw payloads and not
// colours, so the flags hold for any colour table and a restyle can leave them alone. Needs filled
// cells, the brick list and the cell counts.
std::vector<std::uint8_t> compute_potentially_detailed_bricks(const SparseBrickVolume& v) {
    std::vector<std::uint8_t> flags(v.occupied);
    const auto payloads = v.cells.payloads();
    tbb::parallel_for(std::uint64_t{0}, v.occupied, [&](std::uint64_t o) {
        bool first = true, varies = false;
        std::uint16_t reference = 0;
        for_each_real_cell(v, o, [&](std::uint64_t i, std::uint64_t j, std::uint64_t k) {
            const std::uint16_t p = payloads[o * kBrickCells + brick_cell_index(i, j, k)];
            if (first) {
                reference = p;
                first = false;
            } else if (p != reference) {
                varies = true;
            }
        });
        // Each task writes its own byte, so the parallel loop needs no locking.
        flags[o] = varies ? 1 : 0;
    });
    return flags;
}

// Derives an average colour and depth and the uniform and mixed flags of each brick. Colour and
// optical depth are worked out once per possible grade, so visiting a cell costs just a table
// lookup. The planes and payloads of v must already be in place.
BrickAppearance compute_brick_appearance(const SparseBrickVolume& v, const bm::BlockColorRamp& table,
                                         const bm::Rgba& fallback_colour) {
    struct Entry {
        bm::Rgba colour;
        float depth;
    };
    bm::Rgba fallback = fallback_colour;
    fallback[3] = std::clamp(fallback[3], 0.0f, 1.0f);
    const Entry fallback_entry{fallback, optical_depth_for_alpha(fallback[3])};
    // Grades that pass no stop in the stepped branch keep this entry.
    std::vector<Entry> appearance(32768, Entry{table.below_color, optical_depth_for_alpha(table.below_color[3])});
    if (table.interpolate) {
        for (std::uint32_t g = 0; g < 32768; ++g) {
            const bm::Rgba c = sample_block_colour_table(table, static_cast<float>(g) / 32767.0f);
            appearance[g] = {c, optical_depth_for_alpha(c[3])};
        }
    } else {
        // As t rises with g, the count of passed stops can only grow, and one sweep serves all
        // grades. This needs the stops in ascending order of ramp_position.
        std::size_t passed = 0;
        for (std::uint32_t g = 0; g < 32768; ++g) {
            const float t = static_cast<float>(g) / 32767.0f;
            while (passed < table.ramp_stops.size()) {
                const auto& s = table.ramp_stops[passed];
                // With less_equal set, the stop's own position still belongs to the range below
                // it. For a stop at 0, grade 0 therefore stays on below_color if less_equal is set
                // and takes the stop's colour if not.
                if (s.less_equal ? t > s.ramp_position : t >= s.ramp_position)
                    ++passed;
                else
                    break;
            }
            if (passed > 0) {
                const bm::Rgba c = table.ramp_stops[passed - 1].color;
                appearance[g] = {c, optical_depth_for_alpha(c[3])};
            }
        }
    }
    const auto wx = plane_widths(v.x_planes), wy = plane_widths(v.y_planes), wz = plane_widths(v.z_planes);
    const auto payloads = v.cells.payloads();
    BrickAppearance out;
    out.aggregates.resize(v.occupied);
    out.uniform.resize(v.occupied);
    out.mixed.resize(v.occupied);
    tbb::parallel_for(std::uint64_t{0}, v.occupied, [&](std::uint64_t o) {
        double volume = 0, r = 0, g = 0, b = 0, w = 0;
        bool first = true, first_visible = false, uniform = true, mixed = false;
        bm::Rgba first_colour{};
        for_each_real_cell(v, o, [&](std::uint64_t i, std::uint64_t j, std::uint64_t k) {
            const std::uint16_t p = payloads[o * kBrickCells + brick_cell_index(i, j, k)];
            const float cell_volume = wx[i] * wy[j] * wz[k];
            // Empty and invisible cells count towards the volume too, so the averaged depth below
            // refers to the whole brick.
            volume += cell_volume;
            const Entry* e = nullptr;
            // Empty must be tested first: its pattern 0xffff has the fallback bit set as well. The
            // lookup has 32768 entries, enough for the grades that payload_of can store.
            if (p != rendering::EMPTY_CELL_PAYLOAD) e = (p & rendering::FALLBACK_CELL_FLAG) ? &fallback_entry : &appearance[p];
            const bool visible = e && !std::isnan(e->colour[3]) && e->colour[3] >= kVisibleBlockAlpha;
            if (visible) {
                // Colours are weighted by volume times optical depth, so a large or dense cell
                // tints the average more than a small or faint one.
                const double u = static_cast<double>(cell_volume) * e->depth;
                r += e->colour[0] * u;
                g += e->colour[1] * u;
                b += e->colour[2] * u;
                w += u;
            }
            // The first cell is the reference for the others. A change in visibility makes the
            // brick mixed and not uniform; a change of colour between visible cells makes it just
            // not uniform. Invisible cells of different colours still count as alike.
            if (first) {
                first = false;
                first_visible = visible;
                if (visible) first_colour = e->colour;
            } else if (visible != first_visible) {
                uniform = false;
                mixed = true;
            } else if (visible && e->colour != first_colour) {
                uniform = false;
            }
        });
        // The fourth component is the average optical depth. A brick filled to one half with cells
        // of depth 0.693 and otherwise empty gets about 0.347. A brick with nothing visible gets
        // all zeros, which avoids dividing by a zero weight.
        out.aggregates[o] = w > 0 && volume > 0 ? Vec4{static_cast<float>(r / w), static_cast<float>(g / w),
                                                       static_cast<float>(b / w), static_cast<float>(w / volume)}
                                                : Vec4{0, 0, 0, 0};
        out.uniform[o] = uniform ? 1 : 0;
        out.mixed[o] = mixed ? 1 : 0;
    });
    return out;
}

// ---- the build ---------------------------------------------------------------------------------------------------

std::string unaligned_blocks_warning(std::uint64_t count) {
    return fmt::format("Block model volume build could not align {} block(s) with the model's cell planes; they will "
                       "not be rendered. Please report this if blocks appear to be missing.",
                       count);
}

// A model without anything to draw yields a null volume and no error; an Error means that the
// volume is too large or a resource failed. Exceptions, including those thrown inside the parallel
// loops, are turned into errors here. in_memory_limit is in cells.
Result<VolumeBuild> build_sparse_brick_volume(const BlockModelSnapshot& model, std::uint64_t in_memory_limit) {
    try {
        if (!model.geometry) return VolumeBuild{};
        const auto& d = model.dims;
        std::uint64_t product = 0;
        if (__builtin_mul_overflow(d[0], d[1], &product) || __builtin_mul_overflow(product, d[2], &product))
            return VolumeBuild{};
        // The shortcut needs a block for each grid position: a block count that differs from the
        // product of the dimensions sends the model down the general path.
        const bool regular =
            !model.irregular_layout && d[0] && d[1] && d[2] && product == model.block_count && model.regular_grid;

        auto volume = std::make_shared<SparseBrickVolume>();
        SparseBrickVolume& v = *volume;
        v.plane_offset = model.local_min;
        std::array<std::vector<float>, 3> planes;
        if (regular) {
            for (int a = 0; a < 3; ++a) {
                const double start = model.regular_grid->origin[a] - v.plane_offset[a];
                // The grid stores reciprocal cell sizes, so dividing by one multiplies by the
                // size: 10 cells with a reciprocal of 0.4 span 25.
                const double end = start + static_cast<double>(d[a]) / model.regular_grid->inverse_cell_size[a];
                planes[a] = regular_cell_planes(d[a], start, end);
            }
        } else {
            // Irregular models take their planes from both faces of each renderable block. Hidden
            // blocks aren't filtered out here, so they can add planes even though they fill no
            // cells.
            model.renderable.for_each([&](std::uint64_t block) {
                const auto box = bm::block_local_box(*model.geometry, block);
                if (!box) return;
                for (int a = 0; a < 3; ++a) {
                    planes[a].push_back(static_cast<float>(box->min[a] - v.plane_offset[a]));
                    planes[a].push_back(static_cast<float>(box->max[a] - v.plane_offset[a]));
                }
            });
            for (auto& p : planes) merge_near_equal_planes(p);
        }
        for (const auto& p : planes)
            if (p.size() < 2) return VolumeBuild{};

        std::array<std::uint64_t, 3> cells{}, nb{};
        for (int a = 0; a < 3; ++a) {
            cells[a] = planes[a].size() - 1;
            // Rounds up, so 17 cells need 3 bricks and the last one holds a single real cell.
            nb[a] = (cells[a] + 7) / 8;
        }
        std::uint64_t bricks = 0;
        if (__builtin_mul_overflow(nb[0], nb[1], &bricks) || __builtin_mul_overflow(bricks, nb[2], &bricks))
            return Error("brick grid dimensions overflow usize");
        // This is the largest count whose product with 64 still fits 64 bits, so the
        // multiplication in the next check can't wrap.
        if (bricks > 288230376151711743ull) return Error("brick metadata byte size overflows usize");
        if (bricks * kBrickMetadataBytes > kMetadataLimit || bricks > 4294967295ull)
            return Error::format("brick grid metadata would require at least {} MiB", bricks * kBrickMetadataBytes / 1048576);
        for (int a = 0; a < 3; ++a)
            if (cells[a] > 4294967295ull) return Error::format("{} cell count exceeds u32", "xyz"[a]);
        for (int a = 0; a < 3; ++a) {
            v.cells_per_axis[a] = static_cast<std::uint32_t>(cells[a]);
            v.bricks_per_axis[a] = static_cast<std::uint32_t>(nb[a]);
        }

        // The lookups receive copies of the planes. The originals are still needed for the brick
        // centres and are moved into the volume at the end.
        Classifier classifier{&model, {make_plane_lookup(planes[0]), make_plane_lookup(planes[1]), make_plane_lookup(planes[2])},
                              v.plane_offset};

        // Occupancy, in parallel: one bit per brick that a covered block touches.
        std::vector<std::uint64_t> bitset((bricks + 63) / 64, 0);
        // Counted in this first pass only. The fill resolves the same blocks again, and counting
        // there would double the number in the warning.
        std::atomic<std::uint64_t> unaligned{0};
        const std::uint64_t n = model.renderable.size();
        tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, n, 4096), [&](const tbb::blocked_range<std::uint64_t>& r) {
            for (std::uint64_t m = r.begin(); m < r.end(); ++m) {
                const CellSpan span = classifier.resolve(model.renderable.at(m));
                if (span.kind == CellSpan::Unaligned) unaligned.fetch_add(1, std::memory_order_relaxed);
                if (span.kind != CellSpan::Covered) continue;
                // hi is exclusive, so the last brick comes from hi - 1: cells 6 to 10 touch bricks
                // 0 and 1, while 6 to 8 touch brick 0 alone.
                for (std::uint64_t bz = span.lo[2] / 8; bz <= (span.hi[2] - 1) / 8; ++bz)
                    for (std::uint64_t by = span.lo[1] / 8; by <= (span.hi[1] - 1) / 8; ++by)
                        for (std::uint64_t bx = span.lo[0] / 8; bx <= (span.hi[0] - 1) / 8; ++bx) {
                            const std::uint64_t b = (bz * nb[1] + by) * nb[0] + bx;
                            // Up to 64 bricks share a word and several tasks may set bits in it,
                            // so a plain OR could lose marks. Relaxed order is enough, as the
                            // words are read after the parallel loop has joined.
                            std::atomic_ref<std::uint64_t>(bitset[b / 64]).fetch_or(std::uint64_t{1} << (b % 64),
                                                                                      std::memory_order_relaxed);
                        }
            }
        });

        std::uint64_t occupied = 0;
        for (std::uint64_t word : bitset) occupied += std::popcount(word);
        // The unaligned count is still returned, so the caller can tell a model that failed to
        // align from one that is merely empty.
        if (occupied == 0) return VolumeBuild{nullptr, unaligned.load()};
        if (occupied * 1024 > kPayloadLimit)
            return Error::format("sparse brick volume would require {} MiB of cell payloads", occupied * 1024 / 1048576);

        try {
            v.brick_table.assign(bricks, rendering::EMPTY_BRICK);
        } catch (const std::exception& e) {
            return Error::format("could not allocate brick address table: {}", e.what());
        }
        v.occupied_bricks.reserve(occupied);
        v.brick_centres.reserve(occupied);
        // Walking the bits upwards gives ordinals in ascending brick order. With just bits 2 and 5
        // set, brick_table[2] is 0 and brick_table[5] is 1, and occupied_bricks holds the inverse
        // {2, 5}. Other table entries stay EMPTY_BRICK.
        for (std::uint64_t b = 0; b < bricks; ++b) {
            if (!((bitset[b / 64] >> (b % 64)) & 1)) continue;
            const auto o = static_cast<std::uint32_t>(v.occupied_bricks.size());
            v.brick_table[b] = o;
            v.occupied_bricks.push_back(static_cast<std::uint32_t>(b));
            const std::uint64_t bx = b % nb[0], by = (b / nb[0]) % nb[1], bz = b / (nb[0] * nb[1]);
            v.brick_centres.push_back({brick_centre_coordinate(planes[0], bx, cells[0]),
                                       brick_centre_coordinate(planes[1], by, cells[1]),
                                       brick_centre_coordinate(planes[2], bz, cells[2])});
        }
        bitset = {};
        v.occupied = occupied;

        auto store = open_anonymous_cell_file(occupied * kBrickCells, in_memory_limit);
        if (!store) return std::unexpected(store.error());
        v.cells = std::move(*store);
        // Taken after the store has been moved into the volume, so the span refers to the storage
        // that the volume owns.
        const auto payloads = v.cells.payloads();
        const std::array<std::uint32_t, 3> nb32 = v.bricks_per_axis;
        // Indexes brick_table without testing for EMPTY_BRICK, since the occupancy pass marked
        // each brick of a covered span. The payload position is ordinal * 512 plus the cell index:
        // cell 9 of ordinal 2 is entry 1033.
        auto fill = [&](std::uint64_t block) {
            const CellSpan span = classifier.resolve(block);
            if (span.kind != CellSpan::Covered) return;
            for (std::uint64_t k = span.lo[2]; k < span.hi[2]; ++k)
                for (std::uint64_t j = span.lo[1]; j < span.hi[1]; ++j)
                    for (std::uint64_t i = span.lo[0]; i < span.hi[0]; ++i)
                        payloads[std::size_t(v.brick_table[brick_index(nb32, i, j, k)]) * kBrickCells + brick_cell_index(i, j, k)] =
                            span.payload;
        };
        if (regular) {
            // The blocks of a regular grid are its cells: no two write the same payload, so they fill in parallel.
            tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, n, 4096), [&](const tbb::blocked_range<std::uint64_t>& r) {
                for (std::uint64_t m = r.begin(); m < r.end(); ++m) fill(model.renderable.at(m));
            });
        } else {
            // Sequential, so that where blocks overlap the later one in the block list wins.
            model.renderable.for_each(fill);
        }
        // The last write to the cells has happened; the summaries below just read them.
        if (auto sealed = seal_cell_storage(v.cells); !sealed) return std::unexpected(sealed.error());

        // The reference length and the bounds read the plane vectors, so they must come before the
        // moves that empty them.
        v.reference_cell_length = reference_cell_length(planes[0], planes[1], planes[2]);
        for (int a = 0; a < 3; ++a) {
            v.bounds_min[a] = planes[a].front();
            v.bounds_max[a] = planes[a].back();
        }
        v.x_planes = std::move(planes[0]);
        v.y_planes = std::move(planes[1]);
        v.z_planes = std::move(planes[2]);
        // Both summary passes walk the finished volume through v: its planes, cell counts, brick
        // list and payloads all have to be set by now.
        v.varying_flags = compute_potentially_detailed_bricks(v);
        BrickAppearance look = compute_brick_appearance(v, model.table, model.fallback);
        v.brick_aggregates = std::move(look.aggregates);
        v.uniform_flags = std::move(look.uniform);
        v.mixed_flags = std::move(look.mixed);
        return VolumeBuild{std::move(volume), unaligned.load()};
    } catch (const std::exception& e) {
        return Error::format("background task panicked: {}", e.what());
    } catch (...) {
        return Error("background task panicked: unknown panic");
    }
}

// ---- GPU side ----------------------------------------------------------------------------------------------------

Result<VolumePoolPlan> plan_volume_pool(const SparseBrickVolume& v, std::string_view name, std::uint64_t binding_limit,
                                        std::uint64_t buffer_limit, std::uint64_t pool_cap) {
    const std::uint64_t smaller = std::min(binding_limit, buffer_limit);
    // The pool gets at most 60 percent of the smaller of device limit and cap. A limit of
    // 134217728 bytes with a higher cap leaves 80530636 bytes, or 78643 slots.
    const std::uint64_t pool_budget =
        std::min(smaller, static_cast<std::uint64_t>(0.6 * static_cast<double>(std::min(smaller, pool_cap))));
    // Counts bricks with varying payloads rather than those not uniform in colour, so the plan
    // stays valid when the model is recoloured.
    const auto detailed = static_cast<std::uint64_t>(std::count(v.varying_flags.begin(), v.varying_flags.end(), 1));
    // A pool too small for every brick that can need its cells holds as many as fit, and the rays' usage
    // decides which.
    const std::uint64_t capacity = std::max<std::uint64_t>(1, pool_budget / 1024);
    VolumePoolPlan plan;
    plan.all_bricks_fit = detailed <= capacity;
    // At least one slot, so that a volume of entirely even bricks still gets a pool buffer of
    // nonzero size.
    plan.slots = plan.all_bricks_fit ? std::max<std::uint64_t>(1, detailed) : capacity;
    // Every storage buffer must fit one binding and one buffer of the device; the message names the one that
    // does not.
    const std::uint64_t usage_words = std::max<std::uint64_t>(1, (v.occupied + 31) / 32);
    // Sizes in bytes: 1024 per slot, 16 per aggregate and 4 per table entry, info word or plane.
    // Usage takes one bit per occupied brick, so 33 bricks need 2 words. They must agree with the
    // buffers created later.
    const std::pair<const char*, std::uint64_t> sizes[] = {
        {"cell pool", plan.slots * 1024},
        {"brick table", v.brick_table.size() * 4},
        {"brick aggregates", (v.brick_aggregates.size() + v.super_aggregates.size()) * 16},
        {"brick info", v.occupied * 4},
        {"brick usage", usage_words * 4},
        {"x planes", v.x_planes.size() * 4},
        {"y planes", v.y_planes.size() * 4},
        {"z planes", v.z_planes.size() * 4},
    };
    for (const auto& [buffer, bytes] : sizes)
        if (bytes > smaller)
            return Error::format("Block model '{}' is too large for translucent volume rendering (its {} buffer needs {} "
                                 "bytes, GPU limit {} bytes); showing it as cubes instead.",
                                 name, buffer, bytes, smaller);
    return plan;
}

// Packs the shader's parameters. It reads the march bounds and the slot state from gpu, so those
// have to be set first; both creation and restyling follow that order.
rendering::BlockVolume write_block_volume_uniform(const bm::LoadedBlockModel& model, const bm::Xyz& origin,
                                                 const BlockVolumeGpu& gpu, bool boundary_highlights) {
    const SparseBrickVolume& v = *gpu.volume;
    rendering::BlockVolume u;
    u.fallback_color = model.color;
    u.fallback_color[3] = std::clamp(u.fallback_color[3], 0.0f, 1.0f);
    const bm::BlockColorRamp table = bm::build_block_variable_color_table(model);
    // Entry 0 of u.stops is taken by below_color, which leaves kRampSlots - 1 for real stops.
    // Further stops are dropped here.
    const std::size_t stops = std::min<std::size_t>(table.ramp_stops.size(), rendering::kRampSlots - 1);
    u.options = {static_cast<float>(1 + stops), std::max(v.reference_cell_length, 1e-6f), 0.95f, 4096.0f};
    const auto non_uniform = std::count(v.uniform_flags.begin(), v.uniform_flags.end(), std::uint8_t{0});
    // The last component is 1 when no more than half of the occupied bricks are non-uniform: with
    // 10 occupied, 5 still qualify and 6 don't.
    u.lod = {3.0f, gpu.feedback() ? 1.0f : 0.0f, 0.0f,
             v.occupied >= 2ull * static_cast<std::uint64_t>(non_uniform) ? 1.0f : 0.0f};
    std::uint32_t mask = 0;
    const std::vector<float>* axes[3] = {&v.x_planes, &v.y_planes, &v.z_planes};
    for (int a = 0; a < 3; ++a) {
        const auto uniform = detect_uniform_plane_spacing(*axes[a]);
        if (uniform) {
            // Bit a marks axis a as evenly spaced, so even x and z axes give 5. An uneven axis
            // gets origin 0 and step 1 as neutral values, and the mask in dims tells that they
            // don't describe its planes.
            mask |= 1u << a;
            u.plane_origin[a] = uniform->first;
            u.plane_step[a] = uniform->second;
            u.plane_inv_step[a] = 1.0f / uniform->second;
        } else {
            u.plane_origin[a] = 0.0f;
            u.plane_step[a] = 1.0f;
            u.plane_inv_step[a] = 1.0f;
        }
    }
    u.plane_origin[3] = 0.0f;
    u.plane_step[3] = 1.0f;
    u.plane_inv_step[3] = 1.0f;
    u.dims = {v.cells_per_axis[0], v.cells_per_axis[1], v.cells_per_axis[2], mask};
    u.brick_dims = {v.bricks_per_axis[0], v.bricks_per_axis[1], v.bricks_per_axis[2], BRICK_SIZE};
    u.bounds_min = {gpu.march_min[0], gpu.march_min[1], gpu.march_min[2], boundary_highlights ? 1.0f : 0.0f};
    u.bounds_max = {gpu.march_max[0], gpu.march_max[1], gpu.march_max[2], 0.0f};
    // local' = R^T (p + O - T) - L, with the rows of the world-to-local rotation the model's axes; in f64.
    const BlockPlacement p = block_model_placement(model);
    Vec4* rows[3] = {&u.scene_to_local_0, &u.scene_to_local_1, &u.scene_to_local_2};
    for (int k = 0; k < 3; ++k) {
        // The inverse of a rotation is its transpose, so the placement's columns serve directly as
        // rows here. d is the translation relative to the scene origin, projected on that axis,
        // and is subtracted together with the plane offset.
        const bm::Xyz& row = p.columns[k];
        double d = 0.0;
        for (int a = 0; a < 3; ++a) d += row[a] * (p.translation[a] - origin[a]);
        *rows[k] = {static_cast<float>(row[0]), static_cast<float>(row[1]), static_cast<float>(row[2]),
                    static_cast<float>(-d - v.plane_offset[k])};
    }
    // Groups of 4 bricks per axis, rounded up: 5 bricks make 2 groups.
    u.super_dims = {(v.bricks_per_axis[0] + 3) / 4, (v.bricks_per_axis[1] + 3) / 4, (v.bricks_per_axis[2] + 3) / 4, 0};
    const float interpolate = table.interpolate ? 1.0f : 0.0f;
    // Position -1 lies below every grade from 0 to 1, so this entry covers whatever comes before
    // the first real stop.
    u.stops[0] = {table.below_color, {-1.0f, interpolate, 0.0f, 0.0f}};
    for (std::size_t i = 0; i < stops; ++i) {
        const auto& s = table.ramp_stops[i];
        u.stops[i + 1] = {s.color, {s.ramp_position, interpolate, s.less_equal ? 1.0f : 0.0f, 0.0f}};
    }
    return u;
}

// Creates the buffers and bind group for a built volume and takes a share in its ownership. A null
// result means that the plan or one of the GPU objects failed, and whatever had been created is
// released with gpu_volume.
std::unique_ptr<BlockVolumeGpu> create_block_volume_gpu_buffers(const VolumeGpuInputs& in,
                                                                std::shared_ptr<SparseBrickVolume> volume) {
    const gpu::Device& device = *in.device;
    const bm::LoadedBlockModel& model = *in.model;
    const SparseBrickVolume& v = *volume;
    const auto plan = plan_volume_pool(v, model.name, device.limits().max_storage_buffer_binding_size,
                                       device.limits().max_buffer_size, in.pool_cap);
    if (!plan) {
        report(in.log, rendering::kLevelWarning, plan.error().message());
        return nullptr;
    }
    const std::uint64_t slots = plan->slots;
    // The counts and the spacing tests walk whole arrays, so they run only if debug output is
    // wanted.
    if (in.log && in.log->wants_debug(kVolumeCacheTarget)) {
        const auto mixed = std::count(v.uniform_flags.begin(), v.uniform_flags.end(), std::uint8_t{0});
        const auto detailed = std::count(v.varying_flags.begin(), v.varying_flags.end(), std::uint8_t{1});
        auto uniform = [](const std::vector<float>& planes) { return detect_uniform_plane_spacing(planes) ? "true" : "false"; };
        const bool beam = v.occupied >= 2ull * static_cast<std::uint64_t>(mixed);
        in.log->log(rendering::kLevelDebug, kVolumeCacheTarget,
                    fmt::format("Block model '{}' volume: {}x{}x{} bricks, {} occupied ({} mixed now, {} potentially "
                                "detailed), uniform axes x/y/z: {}/{}/{}, beam pre-pass: {}",
                                model.name, v.bricks_per_axis[0], v.bricks_per_axis[1], v.bricks_per_axis[2], v.occupied,
                                mixed, detailed, uniform(v.x_planes), uniform(v.y_planes), uniform(v.z_planes), beam));
    }
    const std::uint64_t usage_words = std::max<std::uint64_t>(1, (v.occupied + 31) / 32);

    auto gpu_volume = std::make_unique<BlockVolumeGpu>();
    BlockVolumeGpu& g = *gpu_volume;
    // v stays valid: moving the pointer passes on ownership, and the volume itself stays where it
    // is.
    g.volume = std::move(volume);
    g.slots = static_cast<std::uint32_t>(slots);
    g.all_bricks_fit = plan->all_bricks_fit;
    g.slot_of.assign(v.occupied, rendering::NOT_RESIDENT_SLOT);
    g.ordinal_of_slot.assign(slots, kFreeSlot);
    g.free_slots.resize(slots);
    for (std::uint32_t i = 0; i < g.slots; ++i) g.free_slots[i] = g.slots - 1 - i;  // slot 0 is taken first
    IndexWords uploads;
    if (g.all_bricks_fit) {
        // Every brick that can need its cells gets its slot now, in ordinal order, and keeps it.
        for (std::uint64_t o = 0; o < v.occupied; ++o)
            if (v.varying_flags[o]) g.upload_queue.push_back(static_cast<std::uint32_t>(o));
        // The returned info words can be ignored, because brick_info_words below builds the
        // complete table after these slots are set. The slot limit suffices, as the plan made room
        // for each varying brick.
        uploads = collect_volume_brick_requests(g, slots).placements;
    } else {
        // The main view's first frame chooses the bricks by distance; the rays' usage refines the choice.
        g.used.assign(v.occupied, 0);
        // used and age exist just for a streamed pool; code that reads or writes them has to check
        // feedback() first.
        g.age.assign(v.occupied, 0);
        // The eye must travel more than BRICK_SIZE average cells before the bricks are chosen
        // again, which keeps small camera movements cheap.
        g.reselect_distance = static_cast<float>(BRICK_SIZE) * std::max(v.reference_cell_length, 1e-6f);
    }
    // Scene bounds and the uniform are both derived from the march bounds, so these come first.
    std::tie(g.march_min, g.march_max) = march_bounds(model, v);
    std::tie(g.scene_min, g.scene_max) = scene_bounds(model, in.scene_origin, v, g.march_min, g.march_max);

    const rendering::BlockVolume uniform = write_block_volume_uniform(model, in.scene_origin, g, in.boundary_highlights);
    g.scene_to_local = {uniform.scene_to_local_0, uniform.scene_to_local_1, uniform.scene_to_local_2};
    g.scene_origin = in.scene_origin;
    const auto storage = gpu::BufferUsage::Storage;
    // A failure gives an empty buffer instead of returning early; the loop over all buffers below
    // catches it.
    auto make = [&](std::string label, gpu::BufferUsage usage, std::span<const std::byte> bytes) -> gpu::Buffer {
        auto b = device.create_buffer_init(std::move(label), usage, bytes);
        if (!b) {
            report(in.log, rendering::kLevelError, b.error().chain());
            return {};
        }
        return std::move(*b);
    };
    g.uniform = make("Block Model Volume Uniform", gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst,
                     std::as_bytes(std::span(&uniform, 1)));
    g.x_planes = make("Block Model Volume X Planes", storage, std::as_bytes(std::span(v.x_planes)));
    g.y_planes = make("Block Model Volume Y Planes", storage, std::as_bytes(std::span(v.y_planes)));
    g.z_planes = make("Block Model Volume Z Planes", storage, std::as_bytes(std::span(v.z_planes)));
    if (auto pool = device.create_buffer({"Block Model Volume Cell Pool", slots * 1024, storage | gpu::BufferUsage::CopyDst}))
        g.cell_pool = std::move(*pool);
    g.brick_table = make("Block Model Volume Brick Table", storage, std::as_bytes(std::span(v.brick_table)));
    const auto aggregates = aggregates_buffer_contents(v);
    g.aggregates = make("Block Model Volume Brick Aggregates", storage | gpu::BufferUsage::CopyDst,
                        std::as_bytes(std::span(aggregates)));
    const auto info = brick_info_words(g);
    g.brick_info = make("Block Model Volume Brick Info", storage | gpu::BufferUsage::CopyDst, std::as_bytes(std::span(info)));
    const std::vector<std::uint32_t> zeros(usage_words, 0);
    // CopySrc is needed because usage is later copied into a mappable buffer for reading on the
    // CPU.
    g.usage = make("Block Model Volume Brick Usage", storage | gpu::BufferUsage::CopyDst | gpu::BufferUsage::CopySrc,
                   std::as_bytes(std::span(zeros)));
    // The position in this array is the binding number, 0 to 8, so the order must match the bind
    // group layout.
    const gpu::Buffer* all[] = {&g.uniform, &g.x_planes, &g.y_planes, &g.z_planes, &g.cell_pool,
                                &g.brick_table, &g.aggregates, &g.brick_info, &g.usage};
    for (const gpu::Buffer* b : all)
        if (!*b) return nullptr;
    // Waits until the buffers have been checked, since it writes into the pool.
    upload_pool(*in.queue, g.cell_pool, v.cells, std::move(uploads), in.log);
    gpu::BindGroupDescriptor d{"Block Model Volume Bind Group", *in.layout, {}};
    for (std::uint32_t i = 0; i < 9; ++i) d.entries.push_back({i, gpu::BufferBinding{*all[i]}});
    auto group = device.create_bind_group(d);
    if (!group) {
        report(in.log, rendering::kLevelError, group.error().chain());
        return nullptr;
    }
    g.bind_group = std::move(*group);
    return gpu_volume;
}

// Applies new colours to a volume whose cells stay as they are. Payloads, planes and varying flags
// aren't touched, so a change in the grades themselves or in which blocks are hidden needs a new
// build.
void restyle_block_volume(const VolumeGpuInputs& in, BlockVolumeGpu& g) {
    SparseBrickVolume& v = *g.volume;
    const bm::LoadedBlockModel& model = *in.model;
    BrickAppearance look = compute_brick_appearance(v, bm::build_block_variable_color_table(model), model.color);
    v.brick_aggregates = std::move(look.aggregates);
    // With these cleared, the contents are one entry per brick, or the single zero entry, and so
    // can't outgrow the buffer sized at creation.
    v.super_aggregates.clear();
    v.uniform_flags = std::move(look.uniform);
    v.mixed_flags = std::move(look.mixed);
    gpu::Queue& queue = *in.queue;
    const auto aggregates = aggregates_buffer_contents(v);
    // Read after the new flags are stored, as each word combines them with the brick's slot.
    const auto info = brick_info_words(g);
    write_went_through(queue.write_buffer(g.aggregates, 0, std::as_bytes(std::span(aggregates))), in.log, kVolumeCacheTarget);
    write_went_through(queue.write_buffer(g.brick_info, 0, std::as_bytes(std::span(info))), in.log, kVolumeCacheTarget);
    std::tie(g.march_min, g.march_max) = march_bounds(model, v);
    std::tie(g.scene_min, g.scene_max) = scene_bounds(model, in.scene_origin, v, g.march_min, g.march_max);
    const rendering::BlockVolume uniform = write_block_volume_uniform(model, in.scene_origin, g, in.boundary_highlights);
    g.scene_to_local = {uniform.scene_to_local_0, uniform.scene_to_local_1, uniform.scene_to_local_2};
    g.scene_origin = in.scene_origin;
    write_went_through(queue.write_buffer_value(g.uniform, 0, uniform), in.log, kVolumeCacheTarget);
    // Which bricks need their cells follows the colouring: a streamed pool is chosen again.
    if (g.feedback()) g.usage_changed = true;
}

// ---- brick streaming ---------------------------------------------------------------------------------------------

std::uint32_t brick_info_word(const BlockVolumeGpu& g, std::uint32_t o) {
    const SparseBrickVolume& v = *g.volume;
    // NOT_RESIDENT_SLOT serves both as the mask for the slot bits and as the value for no slot.
    // The two flags must lie outside that mask and real slot numbers below it.
    return (v.uniform_flags[o] ? rendering::UNIFORM_BRICK_FLAG : 0u) |
           (v.mixed_flags[o] ? rendering::MIXED_VISIBILITY_BRICK_FLAG : 0u) | (g.slot_of[o] & rendering::NOT_RESIDENT_SLOT);
}

// Decides which bricks should hold a slot for this eye position, takes slots from the others and
// queues the newcomers. The caller must upload the returned words, or the GPU keeps pointing
// evicted bricks at slots that are about to be reused.
IndexWords select_volume_bricks_lod(BlockVolumeGpu& g, const Vec3& eye) {
    const SparseBrickVolume& v = *g.volume;
    // Only a brick that is not uniform under the current colouring is drawn from its cells.
    std::vector<std::pair<BrickPriorityKey, std::uint32_t>> candidates;
    for (std::uint32_t o = 0; o < v.occupied; ++o)
        if (!v.uniform_flags[o]) candidates.emplace_back(brick_priority_key(g.used, g.slot_of, g.age, v.brick_centres, eye, o), o);
    auto less = [](const auto& a, const auto& b) { return brick_priority_less(a.first, b.first); };
    const std::size_t keep = std::min<std::size_t>(g.slots, candidates.size());
    if (keep < candidates.size()) {
        // Moves the best candidates to the front without sorting everything, so the full sort
        // below handles at most one entry per slot.
        std::nth_element(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(keep), candidates.end(), less);
        candidates.resize(keep);
    }
    std::stable_sort(candidates.begin(), candidates.end(), less);

    std::vector<std::uint8_t> wanted(v.occupied, 0);
    for (const auto& c : candidates) wanted[c.second] = 1;
    IndexWords freed;
    // Only unwanted bricks lose their slot. A brick that stays keeps its slot and its uploaded
    // cells, so nothing is sent again for it.
    for (std::uint32_t s = 0; s < g.slots; ++s) {
        const std::uint32_t o = g.ordinal_of_slot[s];
        // A free slot has no ordinal, so this must be tested before wanted is indexed.
        if (o == kFreeSlot || wanted[o]) continue;
        // Cleared before brick_info_word is called, which reads it to produce the not-resident
        // word.
        g.slot_of[o] = rendering::NOT_RESIDENT_SLOT;
        g.ordinal_of_slot[s] = kFreeSlot;
        g.free_slots.push_back(s);
        freed.emplace_back(o, brick_info_word(g, o));
    }
    // The queue is rebuilt from scratch in priority order; entries left from an earlier choice may
    // no longer be wanted.
    g.upload_queue.clear();
    for (const auto& c : candidates)
        if (g.slot_of[c.second] == rendering::NOT_RESIDENT_SLOT) g.upload_queue.push_back(c.second);
    g.selection_eye = eye;
    g.usage_changed = false;
    return freed;
}

// Gives slots to queued bricks, at most limit of them. Mind the pair order: placements hold (slot,
// ordinal) for upload_pool, info holds (ordinal, word) for the brick info buffer. Both have to be
// uploaded, as the CPU side counts these bricks as resident from now on.
BrickRequests collect_volume_brick_requests(BlockVolumeGpu& g, std::size_t limit) {
    const SparseBrickVolume& v = *g.volume;
    BrickRequests out;
    while (out.placements.size() < limit && !g.upload_queue.empty()) {
        const std::uint32_t o = g.upload_queue.front();
        g.upload_queue.pop_front();
        // A full pool goes by varying payloads, which fit any colouring; a streamed pool goes by
        // what is uniform in the current colours. Entries that already have a slot or no longer
        // qualify are dropped without using up the limit.
        const bool candidate = g.all_bricks_fit ? v.varying_flags[o] != 0 : v.uniform_flags[o] == 0;
        if (g.slot_of[o] != rendering::NOT_RESIDENT_SLOT || !candidate) continue;
        if (g.free_slots.empty()) {
            // Back to the front, so the brick keeps its priority for the next call.
            g.upload_queue.push_front(o);
            break;
        }
        const std::uint32_t s = g.free_slots.back();
        g.free_slots.pop_back();
        g.slot_of[o] = s;
        g.ordinal_of_slot[s] = o;
        out.placements.emplace_back(s, o);
        out.info.emplace_back(o, brick_info_word(g, o));
    }
    return out;
}

// Reads one bit per ordinal: ordinal 37 is bit 5 of word 1. Bricks beyond the end of the words
// count as unmarked. Requires used and age, which a pool that holds all bricks doesn't allocate.
void apply_volume_usage(BlockVolumeGpu& g, std::span<const std::uint32_t> words) {
    const SparseBrickVolume& v = *g.volume;
    for (std::uint64_t o = 0; o < v.occupied; ++o) {
        // Uniform bricks are never marked; they take no part.
        if (v.uniform_flags[o]) {
            g.used[o] = 0;
            continue;
        }
        const bool marked = o / 32 < words.size() && ((words[o / 32] >> (o % 32)) & 1u) != 0;
        g.used[o] = marked ? 1 : 0;
        // Age counts the read-backs since the brick was last marked and stops at 255, as wrapping
        // to 0 would make a long unused brick look fresh.
        g.age[o] = marked ? 0 : static_cast<std::uint8_t>(std::min(g.age[o] + 1, 255));
    }
    g.usage_changed = true;
    g.awaiting_usage = false;
}

// Checks for finished usage data without waiting, and returns true just when new data was applied.
bool poll_volume_usage_feedback(BlockVolumeGpu& g, const rendering::RenderLog* log) {
    if (!g.usage_receiver) return false;
    std::optional<VolumeUsageReadback> out;
    const ReceiveStatus status = g.usage_receiver->try_receive(out);
    if (status == ReceiveStatus::Empty) return false;
    // Dropped on success and on failure alike, because start_volume_usage_readback refuses to
    // begin while a receiver is set.
    g.usage_receiver.reset();
    if (status == ReceiveStatus::Received && *out) {
        apply_volume_usage(g, **out);
        return true;
    }
    g.awaiting_usage = false;  // a failed read-back is not waited for again
    if (log)
        log->log(rendering::kLevelWarning, kVolumeCacheTarget,
                 status == ReceiveStatus::Received
                     ? fmt::format("Block-volume usage feedback readback failed: {}", out->error())
                     : std::string("Block-volume usage feedback readback disconnected"));
    return false;
}

// Starts copying the usage bits to the CPU; poll_volume_usage_feedback picks them up later. One
// read-back runs at a time, and false means that none was started.
bool start_volume_usage_readback(const gpu::Device& device, gpu::Queue& queue, BlockVolumeGpu& g) {
    if (!g.feedback() || g.usage_receiver || !g.usage) return false;
    const std::uint64_t size = g.usage.size();
    // The usage buffer isn't created with MapRead, so the bits go through a separate mappable
    // buffer.
    auto readback = device.create_buffer({"", size, gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst});
    if (!readback) return false;
    auto encoder = device.create_command_encoder();
    encoder.copy_buffer_to_buffer(g.usage, 0, *readback, 0, size);
    auto commands = encoder.finish();
    if (!commands || !queue.submit(*commands)) return false;
    auto [sender, receiver] = make_one_shot_channel<VolumeUsageReadback>();
    // The callback holds the sender and the size but no reference to g, so it can run after the
    // volume has been dropped.
    gpu::map_read_async(*readback, [sender = std::move(sender), size](Result<std::span<const std::byte>> mapped) mutable {
        if (!mapped) {
            (void)sender.send(std::unexpected(mapped.error().message()));
            return;
        }
        if (size % 4 != 0 || mapped->size() < size) invariant_failure("brick usage is read back as whole words");
        std::vector<std::uint32_t> words(size / 4);
        // Copied out, so the message doesn't depend on the mapped memory.
        std::memcpy(words.data(), mapped->data(), size);
        (void)sender.send(std::move(words));  // an entry dropped meanwhile no longer listens
    });
    g.usage_receiver = std::move(receiver);
    return true;
}

void upload_volume_ranges_from_vec(gpu::Queue& queue, const gpu::Buffer& buffer, IndexWords pairs,
                                   const rendering::RenderLog* log) {
    // Joins neighbouring indices into one write of at most 16384 words, or 64 KiB. Indices 7, 8
    // and 12 become two words at byte 28 and one at byte 48.
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::uint32_t> run;
    for (std::size_t start = 0; start < pairs.size();) {
        std::size_t end = start + 1;
        while (end < pairs.size() && end - start < 16384 && pairs[end].first == pairs[end - 1].first + 1) ++end;
        run.clear();
        for (std::size_t i = start; i < end; ++i) run.push_back(pairs[i].second);
        write_went_through(queue.write_buffer(buffer, std::uint64_t(pairs[start].first) * 4, std::as_bytes(std::span(run))),
                           log, kVolumeCacheTarget);
        start = end;
    }
}

// One step of streaming for a view: take in usage data, choose again if needed, then upload a
// limited batch. Returns true while bricks are still queued, which means that further calls are
// needed to finish.
bool upkeep_volume_bricks(gpu::Queue& queue, BlockVolumeGpu& g, const Vec3& eye, std::uint64_t view_key,
                          const rendering::RenderLog* log) {
    if (!g.feedback()) return false;  // the pool was filled once, at the build
    poll_volume_usage_feedback(g, log);
    // Without an earlier selection the first call always chooses, using distance as long as no
    // usage has arrived.
    bool moved = !g.selection_eye;
    if (g.selection_eye) {
        const float dx = eye[0] - (*g.selection_eye)[0], dy = eye[1] - (*g.selection_eye)[1],
                    dz = eye[2] - (*g.selection_eye)[2];
        moved = std::sqrt(dx * dx + dy * dy + dz * dz) > g.reselect_distance;
    }
    // Eviction words go out before the new placements below, which may hand the same slots to
    // other bricks.
    if (g.usage_changed || moved) upload_volume_ranges_from_vec(queue, g.brick_info, select_volume_bricks_lod(g, eye), log);
    if (view_key != g.feedback_view) g.awaiting_usage = true;
    if (!g.upload_queue.empty()) {
        // At most 1024 bricks, or 1 MiB of cells, per call; the rest stays queued so that a large
        // change is spread over several calls.
        BrickRequests requests = collect_volume_brick_requests(g, 1024);
        // Cells are written before the info words that point at them, so the info buffer doesn't
        // name a slot whose contents haven't been queued yet.
        upload_pool(queue, g.cell_pool, g.volume->cells, std::move(requests.placements), log);
        upload_volume_ranges_from_vec(queue, g.brick_info, std::move(requests.info), log);
    }
    return !g.upload_queue.empty();
}

bool volume_rendering_available() { return true; }

}  // namespace vantric::rendering::scene
