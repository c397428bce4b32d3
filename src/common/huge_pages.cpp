/*
 * Tunes how the memory pages of large buffers are obtained and given back, with madvise and
 * parallel loops over 2 MB pieces. Buffers below a minimum size are left alone.
 */
#include "common/huge_pages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace vantric {

void advise_huge_pages(void* data, std::size_t bytes) {
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    if (data == nullptr || bytes < 2 * huge) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Rounds the start up and the end down, so only whole 2 MB pages are advised: 6 MB starting at
    // address 3 MB gives the range from 4 to 8 MB.
    const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
    const std::uintptr_t last = (begin + bytes) & ~(huge - 1);
    // A refusal (no transparent huge pages on this system) leaves the ordinary pages; nothing to report.
    if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void fault_in_on_all_threads(void* data, std::size_t bytes) {
    constexpr std::size_t piece = std::size_t{2} << 20;
    if (data == nullptr || bytes < 32 * piece) return;
    auto* begin = static_cast<unsigned char*>(data);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, (bytes + piece - 1) / piece), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k) {
            // The last piece may be short: 65 MB makes 33 pieces, the last of 1 MB.
            const std::size_t end = std::min(piece, bytes - k * piece);
            // The volatile store keeps the compiler from dropping the write. It overwrites data,
            // so the range must hold nothing of value yet.
            for (std::size_t at = 0; at < end; at += 4096) static_cast<volatile unsigned char*>(begin)[k * piece + at] = 0;
        }
    });
}

void release_pages_on_all_threads(void* data, std::size_t bytes) {
    constexpr std::uintptr_t page = 4096, piece = std::uintptr_t{2} << 20;
    if (data == nullptr || bytes < 32 * piece) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Rounding inwards spares the edge pages, which may also hold neighbouring allocations whose
    // contents would be lost.
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = (begin + bytes) & ~(page - 1);
    tbb::parallel_for(tbb::blocked_range<std::uintptr_t>(0, (last - first + piece - 1) / piece), [&](const tbb::blocked_range<std::uintptr_t>& r) {
        const std::uintptr_t from = first + r.begin() * piece, to = std::min(last, first + r.end() * piece);
        // A refusal leaves the pages to the free that follows.
        (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    });
}

}  // namespace vantric
