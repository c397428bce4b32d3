// What the geometry jobs share: starting a job body on the job workers with its sources and its handler,
// and the progress sink through which the bodies that report from several threads fill the job's record.
//
// Interface thread only, except the sink, which the job body calls on its workers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/jobs/completions.h"
#include "common/error.h"
#include "common/job_progress.h"
#include "model/ids.h"

namespace vantric::app::commands::datasets {

// A sink that stores millionths in the record with no item counts. Valid while the body runs.
inline ProgressSink job_progress_sink(JobProgress& progress) {
    return [&progress](std::uint64_t millionths) {
        progress.items_total.store(0, std::memory_order_relaxed);
        progress.fraction_millionths.store(millionths, std::memory_order_relaxed);
    };
}

inline jobs::JobSource triangulation_source(model::TriangulationId id) {
    return jobs::JobSource{jobs::JobSourceKind::LoadedTriangulation, 0, id.value};
}

// Registers the pending item under `label`, submits the body to the job workers and registers the
// completion, which hands a fresh result to `apply` once while every source is still there.
template <typename T>
jobs::JobId start_geometry_job(
    App& app, std::string label, std::vector<jobs::JobSource> sources,
    std::move_only_function<Result<T>(const std::atomic<bool>& cancel, JobProgress& progress)> work,
    std::function<void(App&, Result<T>)> apply) {
    jobs::JobRequest<T> request{std::move(label), std::move(sources), std::move(work), std::move(apply),
                                jobs::PoolChoice::Jobs};
    return jobs::start_job<T>(app, std::move(request), app.view.window);
}

}  // namespace vantric::app::commands::datasets
