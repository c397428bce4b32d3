// The "io-worker" pool: two detached threads (io-worker-0, io-worker-1) that share one unbounded queue of
// one-shot jobs, created on first use. File opening, saving, exporting and the release check run here.
//
// Any thread may submit.
#pragma once

#include <functional>
#include <optional>

namespace vantric::app {

using IoJob = std::function<void()>;

// Queues the job; one of the two threads runs it once. When the pool cannot take it (its threads could not
// be started), the job is handed back to the caller, which drops it unrun.
std::optional<IoJob> submit_to_io_workers(IoJob job);

}  // namespace vantric::app
