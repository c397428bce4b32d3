// The threads that a side-by-side timing of scripts/bench runs on. `TimingThreads` holds the data-parallel
// pool to that many for the program's life; `print_timing_threads` writes the line "threads N" that the
// script reports beside the seconds, so that each pair says what each side ran on.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

namespace vantric::bench {

// The threads the pool may use: its limit, or the machine's when that is lower.
inline std::size_t timing_threads() {
    return std::min<std::size_t>(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism),
                                 static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()));
}

inline void print_timing_threads(std::size_t threads) { std::printf("threads %zu\n", threads); }
inline void print_timing_threads() { print_timing_threads(timing_threads()); }

class TimingThreads {
public:
    // A text that is not a positive number leaves the pool as it is, on every thread the process may use.
    explicit TimingThreads(const char* threads)
        : control_(tbb::global_control::max_allowed_parallelism, limit(threads)) {}

private:
    static std::size_t limit(const char* threads) {
        const long n = threads ? std::strtol(threads, nullptr, 10) : 0;
        return n > 0 ? static_cast<std::size_t>(n)
                     : tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    }
    tbb::global_control control_;
};

}  // namespace vantric::bench
