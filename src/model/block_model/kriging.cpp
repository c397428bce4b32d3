/*
 * Estimates block values from scattered samples by ordinary kriging and returns them as a complete
 * block model. For each variable the run checks the request, files the samples in cells one range
 * wide, and estimates the block centres in parallel runs. An estimate gathers nearby samples,
 * reuses or renews a Cholesky factor kept in a workspace, and turns to Gauss-Jordan elimination if
 * factoring failed. The finished columns then become the content, which goes with a matching
 * regular grid through the assembly shared by loaders.
 */
#include "model/block_model/kriging.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <new>
#include <random>
#include <unordered_map>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "common/float_order.h"
#include "common/numeric.h"

namespace vantric::model::block_model {
namespace {

// Distances up to this count as zero in spherical_covariance, where the nugget is added.
constexpr double kEpsilon = 2.220446049250313e-16;
// Blocks per parallel run, and so the number of blocks a run estimates between two looks at the
// cancel flag.
constexpr std::uint64_t kCheckEvery = 256;

struct CellKey {
    std::int64_t x, y, z;
    friend bool operator==(const CellKey&, const CellKey&) = default;
};

// Each coordinate has its own multiplier, and bits of the running hash are folded in between, so
// that swapped coordinates do not simply cancel out. The arithmetic is unsigned and may wrap.
struct CellKeyHash {
    std::size_t operator()(const CellKey& k) const {
        std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E37'79B9'7F4A'7C15ull;
        h ^= static_cast<std::uint64_t>(k.y) * 0xC2B2'AE3D'27D4'EB4Full + (h >> 29);
        h ^= static_cast<std::uint64_t>(k.z) * 0x1656'67B1'9E37'79F9ull + (h >> 32);
        return static_cast<std::size_t>(h ^ (h >> 31));
    }
};

std::int64_t cell_coordinate(double v, double range) {
    // Floor rather than truncation: with a range of 10, the coordinates -3 and 3 go to cells -1
    // and 0, where truncation would put both in cell 0 and make that cell twice as wide.
    return saturating_cast<std::int64_t>(std::floor(v / range));
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    // A sum can overflow only in the direction of b, so the sign of b picks the limit.
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

using CellIndex = std::unordered_map<CellKey, std::vector<std::size_t>, CellKeyHash>;

// The index stores positions in samples, not copies, so the sample list must stay unchanged while
// the index is in use.
CellIndex build_cell_index(const std::vector<KrigingSample>& samples, double range) {
    CellIndex index;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const KrigingSample& s = samples[i];
        index[{cell_coordinate(s.x, range), cell_coordinate(s.y, range), cell_coordinate(s.z, range)}].push_back(i);
    }
    return index;
}

struct Candidate {
    std::size_t index;
    // Squared distance, which ranks neighbours the same way without a square root.
    double d2;
};

bool candidate_less(const Candidate& a, const Candidate& b) {
    const auto ka = total_order_key(a.d2), kb = total_order_key(b.d2);
    // Equal distances are decided by sample index. The order is then strict, and which samples
    // make the cut does not depend on the order in which cells were visited.
    return ka != kb ? ka < kb : a.index < b.index;
}

double distance(double ax, double ay, double az, double bx, double by, double bz) {
    const double dx = ax - bx, dy = ay - by, dz = az - bz;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Per-block scratch reused across consecutive blocks, with the factored system of the latest neighbour set.
struct Workspace {
    // Samples within range of the current block; after the partial sort the first n are the
    // nearest, in distance order.
    std::vector<Candidate> candidates;
    std::vector<double> system;  // (n + 1) x (n + 2), row-major
    // The neighbours of this block and of the latest one factored, by ascending sample index; with the
    // latter, the Cholesky factor of their covariances K and what it gives (v: their values).
    std::vector<std::size_t> neighbours;
    // Empty until the first set is factored, which forces that first factoring.
    std::vector<std::size_t> previous;
    std::vector<double> factor;  // lower triangle of K = L L', n x n row-major
    std::vector<double> ones;    // y = K^-1 1
    std::vector<double> values;  // z = K^-1 v
    double ones_sum = 0.0;       // 1 . y
    double values_sum = 0.0;     // 1 . z
    bool factored = false;       // false also when the latest set could not be factored
};

double covariance(const KrigingRequest& r, const KrigingSample& a, const KrigingSample& b) {
    return spherical_covariance(distance(a.x, a.y, a.z, b.x, b.y, b.z), r.range, r.sill, r.nugget);
}

// Solves L L' x = b in place.
void cholesky_solve(const std::vector<double>& L, std::size_t n, double* x) {
    // Forward pass through L: each step needs the entries before it to be solved already.
    for (std::size_t i = 0; i < n; ++i) {
        double sum = x[i];
        for (std::size_t k = 0; k < i; ++k) sum -= L[i * n + k] * x[k];
        x[i] = sum / L[i * n + i];
    }
    // Backward pass through the transpose, hence the swapped indices k and i. The test before the
    // decrement ends the unsigned count at zero without wrapping.
    for (std::size_t i = n; i-- > 0;) {
        double sum = x[i];
        for (std::size_t k = i + 1; k < n; ++k) sum -= L[k * n + i] * x[k];
        x[i] = sum / L[i * n + i];
    }
}

// Factors the covariances of the neighbours (ascending sample index) and solves for K^-1 1 and K^-1 v.
// False when a pivot comes near the point where elimination would call the system singular: the bordered
// system is then left to Gauss-Jordan elimination, which decides as it always has.
bool factor_neighbours(const KrigingRequest& r, const std::vector<KrigingSample>& samples, double eps, Workspace& w) {
    const std::size_t n = w.neighbours.size();
    std::vector<double>& L = w.factor;
    L.assign(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const KrigingSample& si = samples[w.neighbours[i]];
        for (std::size_t j = 0; j <= i; ++j) {
            double sum = covariance(r, si, samples[w.neighbours[j]]);
            // Two samples at the same place give identical rows. With nugget + sill = 1, eps is
            // 1e-10 and the second pivot comes out near 2e-10 instead of zero, which still passes
            // the test below.
            if (i == j) sum += eps;
            // Takes away what the columns before j already account for, so rows are filled from
            // the top and each row from the left.
            for (std::size_t k = 0; k < j; ++k) sum -= L[i * n + k] * L[j * n + k];
            if (i == j) {
                // Leaving here abandons a half-filled factor; the caller stores the false result
                // and does not read the factor for this set.
                if (!std::isfinite(sum) || !(sum > 1e-12)) return false;
                L[i * n + i] = std::sqrt(sum);
            } else {
                L[i * n + j] = sum / L[j * n + j];
            }
        }
    }
    w.ones.assign(n, 1.0);
    w.values.resize(n);
    // Values follow the order of the rows, that is ascending sample index, as the dot products in
    // estimate_block expect.
    for (std::size_t i = 0; i < n; ++i) w.values[i] = samples[w.neighbours[i]].value;
    cholesky_solve(L, n, w.ones.data());
    cholesky_solve(L, n, w.values.data());
    w.ones_sum = 0.0;
    w.values_sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) w.ones_sum += w.ones[i], w.values_sum += w.values[i];
    // The sum becomes the divisor for mu, so zero, negative and non-finite sums count as a failed
    // factoring.
    return std::isfinite(w.ones_sum) && w.ones_sum > 0.0;
}

double gauss_jordan_estimate(const KrigingRequest& r, const std::vector<KrigingSample>& samples, const Xyz& q,
                             std::size_t n, Workspace& w);

// The estimate at q from the nearest neighbours, or NaN.
//
// The ordinary kriging system [K 1; 1' 0] [w; mu] = [c; 1] is solved through the Cholesky factor of the
// covariances K alone: with y = K^-1 1 and z = K^-1 v, the estimate w . v is c . z - mu (1 . z) where
// mu = (c . y - 1) / (1 . y). The factor, y and z depend only on the neighbour set, so consecutive blocks
// with the same neighbours share them and cost a covariance vector and two dot products each.
double estimate_block(const KrigingRequest& r, const std::vector<KrigingSample>& samples, const CellIndex& cells,
                      const Xyz& q, Workspace& w) {
    const double range2 = r.range * r.range;
    const CellKey centre{cell_coordinate(q[0], r.range), cell_coordinate(q[1], r.range), cell_coordinate(q[2], r.range)};
    w.candidates.clear();
    // Cells are one range wide, so samples within range lie in the block's own cell or one next to
    // it. With a range of 10 and a block at 12, the search reaches from 2 to 22, which is cells 0
    // to 2.
    for (std::int64_t dz = -1; dz <= 1; ++dz)
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                const auto it = cells.find({saturating_add(centre.x, dx), saturating_add(centre.y, dy),
                                            saturating_add(centre.z, dz)});
                if (it == cells.end()) continue;
                for (std::size_t i : it->second) {
                    const KrigingSample& s = samples[i];
                    const double ex = s.x - q[0], ey = s.y - q[1], ez = s.z - q[2];
                    const double d2 = ex * ex + ey * ey + ez * ez;
                    if (d2 <= range2) w.candidates.push_back({i, d2});
                }
            }
    std::size_t n = w.candidates.size();
    if (n >= 2) {
        // Only the n nearest are put in order; the rest of the list stays unsorted and is not
        // used.
        n = std::min<std::size_t>(r.max_samples, n);
        std::partial_sort(w.candidates.begin(), w.candidates.begin() + static_cast<std::ptrdiff_t>(n),
                          w.candidates.end(), candidate_less);
    }
    // NaN marks a block without an estimate. The caller ensures min_samples is at least 1, so the
    // code below never sees an empty neighbour set.
    if (n < r.min_samples) return std::numeric_limits<double>::quiet_NaN();

    // Scaled to the total variance, with 1e-10 as the smallest value: a nugget of 5 and a sill of
    // 45 give 5e-9.
    const double eps = 1e-10 * std::max(1.0, r.nugget + r.sill);
    w.neighbours.resize(n);
    for (std::size_t a = 0; a < n; ++a) w.neighbours[a] = w.candidates[a].index;
    // Ordering by index makes equal sets compare equal whatever their distances: neighbours found
    // as 7, 2, 5 for one block and 5, 7, 2 for the next both become 2, 5, 7 and share one factor.
    std::sort(w.neighbours.begin(), w.neighbours.end());
    if (w.previous.empty() || w.neighbours != w.previous) {
        // Remembered even if factoring then fails, so later blocks with the same set go straight
        // to elimination without another attempt.
        w.previous = w.neighbours;
        w.factored = factor_neighbours(r, samples, eps, w);
    }
    if (!w.factored) return gauss_jordan_estimate(r, samples, q, n, w);
    double cy = 0.0, cz = 0.0;
    for (std::size_t a = 0; a < n; ++a) {
        const KrigingSample& s = samples[w.neighbours[a]];
        const double c = spherical_covariance(distance(s.x, s.y, s.z, q[0], q[1], q[2]), r.range, r.sill, r.nugget);
        cy += c * w.ones[a];
        cz += c * w.values[a];
    }
    // The correction makes the weights sum to one. With a single neighbour of value v it cancels
    // the effect of distance, and the estimate is v up to rounding.
    const double mu = (cy - 1.0) / w.ones_sum;
    const double estimate = cz - mu * w.values_sum;
    return std::isfinite(estimate) ? estimate : std::numeric_limits<double>::quiet_NaN();
}

// The bordered system solved as a whole by Gauss-Jordan elimination with partial pivoting, neighbours in
// distance order: the fallback for systems too near singular to factor.
double gauss_jordan_estimate(const KrigingRequest& r, const std::vector<KrigingSample>& samples, const Xyz& q,
                             std::size_t n, Workspace& w) {
    // The columns hold the n weights, then the multiplier, then the right-hand side.
    const std::size_t cols = n + 2;
    w.system.assign((n + 1) * cols, 0.0);
    double* K = w.system.data();
    const auto at = [&](std::size_t row, std::size_t col) -> double& { return K[row * cols + col]; };
    const double eps = 1e-10 * std::max(1.0, r.nugget + r.sill);
    for (std::size_t a = 0; a < n; ++a) {
        const KrigingSample& sa = samples[w.candidates[a].index];
        for (std::size_t b = a; b < n; ++b) {
            const KrigingSample& sb = samples[w.candidates[b].index];
            const double c = spherical_covariance(distance(sa.x, sa.y, sa.z, sb.x, sb.y, sb.z), r.range, r.sill, r.nugget);
            at(a, b) = c;
            at(b, a) = c;
        }
        at(a, a) += eps;
        at(a, n) = 1.0;
        at(a, n + 1) = spherical_covariance(distance(sa.x, sa.y, sa.z, q[0], q[1], q[2]), r.range, r.sill, r.nugget);
    }
    // The last row states that the weights sum to one.
    for (std::size_t b = 0; b < n; ++b) at(n, b) = 1.0;
    at(n, n) = 0.0;
    at(n, n + 1) = 1.0;

    // Gauss-Jordan elimination with partial pivoting (the later row wins ties).
    for (std::size_t col = 0; col <= n; ++col) {
        // Only rows from col down are searched, because the rows above already hold the pivots of
        // earlier columns.
        std::size_t pivot_row = col;
        double best = std::fabs(at(col, col));
        for (std::size_t row = col + 1; row <= n; ++row) {
            const double m = std::fabs(at(row, col));
            if (m >= best) {
                best = m;
                pivot_row = row;
            }
        }
        // Copied to a local because the division below overwrites this very cell with 1.
        const double pivot = at(pivot_row, col);
        // Too small a pivot means the system has no usable unique solution, so the block stays
        // without an estimate.
        if (!std::isfinite(pivot) || std::fabs(pivot) < 1e-14) return std::numeric_limits<double>::quiet_NaN();
        if (pivot_row != col)
            std::swap_ranges(&at(pivot_row, 0), &at(pivot_row, 0) + cols, &at(col, 0));
        // Starting at col is enough: the earlier columns of this row have already been cleared.
        for (std::size_t j = col; j < cols; ++j) at(col, j) /= pivot;
        // Rows above and below are both cleared, so no back substitution is needed and the last
        // column ends up holding the solution.
        for (std::size_t row = 0; row <= n; ++row) {
            if (row == col) continue;
            const double factor = at(row, col);
            if (factor == 0.0) continue;
            for (std::size_t j = col; j < cols; ++j) at(row, j) -= factor * at(col, j);
        }
    }
    double estimate = 0.0;
    // Row a holds the weight of candidate a, in distance order, unlike the factored path with its
    // index order. The multiplier in row n is not needed.
    for (std::size_t a = 0; a < n; ++a) estimate += at(a, n + 1) * samples[w.candidates[a].index].value;
    return std::isfinite(estimate) ? estimate : std::numeric_limits<double>::quiet_NaN();
}

std::optional<std::uint64_t> checked_product(const Dims& d) {
    std::uint64_t xy, xyz;
    if (__builtin_mul_overflow(d[0], d[1], &xy) || __builtin_mul_overflow(xy, d[2], &xyz)) return std::nullopt;
    return xyz;
}

bool positive(double v) { return std::isfinite(v) && v > 0.0; }

}  // namespace

Result<Dims> validate_block_grid(const Xyz& grid_min, const Xyz& grid_max, const Xyz& block_size) {
    bool valid = true;
    for (int a = 0; a < 3; ++a)
        valid = valid && std::isfinite(grid_min[a]) && std::isfinite(grid_max[a]) && std::isfinite(block_size[a]) &&
                grid_min[a] < grid_max[a];
    if (!valid || !(std::min({block_size[0], block_size[1], block_size[2]}) > 0.0))
        return fail("Block-model bounds and cell sizes must be finite and positive");
    Dims dims{};
    for (int a = 0; a < 3; ++a) {
        // Rounding up lets the last block reach past grid_max: a span of 10 with blocks of 3 gives
        // 4 blocks covering 12.
        const double count = std::ceil((grid_max[a] - grid_min[a]) / block_size[a]);
        // A span that overflows to infinity fails the upper test, and a ratio that underflows to
        // zero fails the lower one.
        if (!(count >= 1.0) || count > 18446744073709551616.0) return fail("Block-grid dimension is outside the supported range");
        dims[a] = saturating_cast<std::uint64_t>(count);
    }
    // Three counts that fit on their own can still overflow when multiplied.
    const auto count = checked_product(dims);
    if (!count) return fail("Block-grid cell count overflows");
    // A column holds at most this many values: such a grid is refused before anything is estimated or
    // allocated for it, and the dialog shows it as invalid while the user types.
    if (*count > max_block_values)
        return fail("Block grid of {} blocks exceeds the limit of {} blocks", *count, max_block_values);
    return dims;
}

double spherical_covariance(double h, double range, double sill, double nugget) {
    // The nugget counts at zero distance only, so covariance drops by that amount as soon as two
    // points separate.
    if (h <= kEpsilon) return nugget + sill;
    if (h >= range) return 0.0;
    const double r = h / range;
    // Falls smoothly from the sill to 0 at the range. With a sill of 8 and h at half the range, it
    // gives 8 * (1 - 0.75 + 0.0625) = 2.5.
    return sill * (1.0 - 1.5 * r + 0.5 * r * r * r);
}

std::string random_uuid_v4() {
    std::random_device device;
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; i += 4) {
        const std::uint32_t v = device();
        for (int k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    // Sets the version digit to 4 and keeps the low four random bits: 0xAB becomes 0x4B. The next
    // line fixes the two top bits of byte 8 as the variant in the same way.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::string out;
    static constexpr char hex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(hex[bytes[i] >> 4]);
        out.push_back(hex[bytes[i] & 0x0F]);
    }
    return out;
}

Result<BlockModelLoad> run_ordinary_kriging(const KrigingRequest& r, const std::atomic<bool>& cancel,
                                            const ProgressFn& progress) {
    if (r.variables.empty()) return fail("No variables were selected for kriging");
    const std::size_t variable_count = r.variables.size();
    std::vector<BlockModelResource> kriged;
    std::optional<Dims> first_dims;
    std::uint64_t first_estimates = 0;
    for (std::size_t v = 0; v < variable_count; ++v) {
        const std::string& field = r.variables[v];
        // Without a sample source the list is empty, and one of the checks below then ends the run
        // with an error.
        const std::vector<KrigingSample> samples = r.samples ? r.samples(field) : std::vector<KrigingSample>{};
        if (samples.size() < r.min_samples)
            return fail("Variable '{}' has only {} usable interval samples; at least {} are required", field,
                        samples.size(), r.min_samples);
        const Dims dims = VANTRIC_TRY(validate_block_grid(r.grid_min, r.grid_max, r.block_size));
        const auto count = checked_product(dims);
        if (!count) return fail("Block-grid cell count overflows");
        bool finite = !samples.empty();
        for (const KrigingSample& s : samples)
            finite = finite && std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z) && std::isfinite(s.value);
        if (!finite) return fail("Ordinary kriging requires at least one finite sample");
        // Has to precede the cell index, which divides by the range.
        if (!positive(r.range) || !positive(r.sill) || !std::isfinite(r.nugget) || r.nugget < 0.0)
            return fail("Variogram range and sill must be positive; nugget must be non-negative");
        if (r.min_samples == 0 || r.max_samples < r.min_samples || r.max_samples > kMaxKrigingNeighbours)
            return fail("Neighbour counts must satisfy 1 <= minimum <= maximum <= 64");

        const CellIndex cells = build_cell_index(samples, r.range);
        std::vector<double> estimates;
        try {
            // Starting from NaN means a block reads as not estimated until its result is written.
            estimates.assign(*count, std::numeric_limits<double>::quiet_NaN());
        } catch (const std::exception& e) {
            return Error(e.what()).context("Not enough memory to allocate {} {}", *count, "kriging estimates");
        }

        // Each variable gets an equal share of the progress: the second of four runs from 0.25 to
        // 0.5.
        const float start = static_cast<float>(v) / static_cast<float>(variable_count);
        const float span = std::max(static_cast<float>(v + 1) / static_cast<float>(variable_count) - start, 0.0f);
        // Fractions in single precision, as the progress record shows them.
        const auto report = [&](float fraction) {
            if (progress) progress(fraction_to_millionths(std::min(fraction, 1.0f)));
        };
        const auto [nx, ny, nz] = dims;
        // Runs of kCheckEvery consecutive blocks are estimated in parallel, each run on one thread with its
        // own workspace, so that neighbouring blocks share factored systems. Every run starts by reading the
        // cancel flag; the progress counts finished blocks and is reported by one thread at a time, never
        // after a cancel was seen, and only forward.
        if (cancel.load(std::memory_order_relaxed)) return fail("Cancelled");
        report(start);
        std::mutex report_mutex;
        std::uint64_t finished = 0;
        float reported = start;
        std::atomic<bool> cancelled{false};
        // Rounds up so that a short last run is included: 600 blocks make 3 runs, the last with 88
        // blocks.
        const std::uint64_t runs = (*count + kCheckEvery - 1) / kCheckEvery;
        tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, runs, 1), [&](const tbb::blocked_range<std::uint64_t>& range) {
            // Local to this body, so threads share no scratch. It also keeps a factor from
            // outliving its variable: the same indices would otherwise match although they refer
            // to other samples.
            Workspace workspace;
            for (std::uint64_t run = range.begin(); run != range.end(); ++run) {
                if (cancelled.load(std::memory_order_relaxed) || cancel.load(std::memory_order_relaxed)) {
                    cancelled = true;
                    return;
                }
                const std::uint64_t first = run * kCheckEvery, last = std::min(first + kCheckEvery, *count);
                for (std::uint64_t i = first; i < last; ++i) {
                    // The x index runs fastest, then y, then z. With nx = 4 and ny = 3, block 17
                    // has ix = 1, iy = 1 and iz = 1.
                    const std::uint64_t ix = i % nx, iy = (i / nx) % ny, iz = i / (nx * ny);
                    // The half step moves from the block's lower corner to its centre: origin 100,
                    // size 10 and ix = 1 give 115.
                    const Xyz q{r.grid_min[0] + (static_cast<double>(ix) + 0.5) * r.block_size[0],
                                r.grid_min[1] + (static_cast<double>(iy) + 0.5) * r.block_size[1],
                                r.grid_min[2] + (static_cast<double>(iz) + 0.5) * r.block_size[2]};
                    // Runs do not overlap, so each element has one writer and needs no lock.
                    estimates[i] = estimate_block(r, samples, cells, q, workspace);
                }
                // Guards finished, reported and the progress call; the estimation above stays
                // outside so that runs do not wait for each other.
                const std::lock_guard lock(report_mutex);
                finished += last - first;
                if (cancel.load(std::memory_order_relaxed)) {
                    cancelled = true;
                    return;
                }
                const float fraction =
                    start + std::min(static_cast<float>(finished) / static_cast<float>(*count), 1.0f) * span;
                // The last run leaves its report to the code after the loop. In single precision a
                // small gain can round to no gain, and such a step is not reported.
                if (finished < *count && fraction > reported) {
                    reported = fraction;
                    report(fraction);
                }
            }
        });
        if (cancelled) return fail("Cancelled");
        report(start + span);
        // Single blocks may stay NaN, but a column without one finite estimate ends the whole run
        // with an error.
        if (std::none_of(estimates.begin(), estimates.end(), [](double e) { return std::isfinite(e); }))
            return fail("Variable '{}' has no block centres with at least {} samples inside the search radius", field,
                        r.min_samples);
        if (!first_dims) {
            first_dims = dims;
            // Taken before the estimates are moved into the resource, which leaves the vector
            // without its values.
            first_estimates = estimates.size();
        }
        BlockModelResource resource;
        resource.kind = ResourceKind::Numeric;
        resource.name = field;
        resource.values = std::make_shared<const ValueArray>(std::move(estimates));
        kriged.push_back(std::move(resource));
    }

    const Dims dims = *first_dims;
    const auto count = checked_product(dims);
    if (!count) return fail("regular block-grid dimensions overflow");
    bool sizes_ok = true;
    for (int a = 0; a < 3; ++a) sizes_ok = sizes_ok && positive(r.block_size[a]);
    if (*count == 0 || !sizes_ok) return fail("regular block-grid dimensions and cell sizes must be positive");
    Xyz upper{};
    // The upper corner follows from whole blocks, not from grid_max: an origin of 0 with 4 blocks
    // of 3 gives 12 even if 10 was asked for.
    for (int a = 0; a < 3; ++a) upper[a] = r.grid_min[a] + static_cast<double>(dims[a]) * r.block_size[a];
    BlockModelContent content = VANTRIC_TRY(create_in_memory_block_model(*count, r.grid_min, upper, std::move(kriged)));
    // The store sees only a list of values; the model reports the grid it was estimated on.
    content.dimensions = dims;
    if (*count != first_estimates)
        return fail("regular block-grid dimensions imply {} blocks, metadata reports {}", *count, first_estimates);
    RegularBlocks grid;
    grid.origin = r.grid_min;
    grid.dims = dims;
    grid.count = *count;
    for (int a = 0; a < 3; ++a) {
        // Derived from the same corners the content was given, so grid and content describe the
        // same box.
        grid.cell_size[a] = (upper[a] - r.grid_min[a]) / static_cast<double>(dims[a]);
        if (!std::isfinite(r.grid_min[a]) || !std::isfinite(upper[a]) || !positive(grid.cell_size[a]))
            return fail("regular block-grid bounds are invalid");
    }
    GeneratedBlockModelSource source{fmt::format("generated/{}.blockmodel", random_uuid_v4())};
    DatasetHeader header = build_dataset_header(source.path, std::nullopt);
    // The header was built from the source path beforehand, because source is moved away here. No
    // progress function is passed on, so the assembly's own steps do not set back the progress
    // reported above.
    return BlockModelLoad{std::move(source), assemble_loaded_block_model(r.output_name, std::move(header),
                                                                         std::move(content), BlockGeometry{grid})};
}

}  // namespace vantric::model::block_model
