// Job ids, the progress entries the status display shows, the two id sets behind the busy pointer and the
// per-frame progress snapshot.
//
// Interface thread only, except JobProgress, which the job writes and the frame reads (plain atomics).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/job_progress.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::jobs {

using JobId = std::uint64_t;

// A job's progress: the completed fraction in millionths (no_fraction until known) and optional step counts
// (items_total 0: none). The record the readers and exporters report through (ProgressSpan), so a job hands
// its pending item's record straight to them. Written without a lock: a reader may see a fraction and steps
// from different moments.
using JobProgress = vantric::JobProgress;

struct PendingItem {
    std::string label;  // "Creating triangulation…"
    std::shared_ptr<JobProgress> progress;
    JobId job = 0;
};

// How a pending item ended: its result arrived and was applied; the job failed or ended without a result; or
// it was withdrawn, cancelled or its result discarded as stale.
enum class ItemOutcome : std::uint8_t { Finished, Failed, Cancelled };

struct ProgressSnapshot {
    std::uint8_t state = 2;  // 0 an item without step counts, 1 with step counts, 2 no item
    std::uint64_t steps_done = 0;
    std::uint64_t steps_total = 0;
    std::string label;
    bool has_fraction = false;
    float fraction = 0.0f;
};

// The item that ended last, as the progress display keeps showing it.
struct PreviousProgress {
    std::uint8_t state = 2;
    std::uint64_t steps_total = 0;
    std::string label;  // without trailing blanks, full stops and "…"
    ItemOutcome outcome = ItemOutcome::Finished;
    // How far it had got when it ended, for an item that did not finish.
    bool has_fraction = false;
    float fraction = 0.0f;
    JobId job = 0;
};

// An end reported since the snapshot was last refreshed. `item` is what the display keeps of it when the
// job's item was still pending then; a second end reported for the same job (a loader's completion after
// its data was installed) has none and only changes how the item ended.
struct EndedItem {
    JobId job = 0;
    ItemOutcome outcome = ItemOutcome::Finished;
    std::optional<PreviousProgress> item;
};

struct JobTracking {
    JobId next_job_id = 1;
    std::vector<PendingItem> pending_items;
    std::unordered_set<JobId> running_job_ids;
    std::unordered_set<JobId> awaiting_draw_job_ids;
    ProgressSnapshot progress;
    std::optional<PreviousProgress> previous_progress;
    // The items ended since the snapshot was last refreshed, in the order they ended.
    std::vector<EndedItem> ended_items;
    // Set while a job's result is applied, when the handler refused it (see `refuse_applied_result`).
    bool applied_result_refused = false;
};

// Issues the next unused id, registers its pending item and returns the id with the shared progress.
std::pair<JobId, std::shared_ptr<JobProgress>> allocate_job_id(App& app, std::string label);
// Ends the item of a job or loader; loaders whose data still has to reach the GPU pass awaiting_draw. The outcome
// is what the progress display shows for the item once it has ended.
void finish_pending_item(App& app, JobId job, bool awaiting_draw, ItemOutcome outcome = ItemOutcome::Finished);
// Ends the item of an abandoned job or loader, shown as cancelled.
void cancel_pending_item(App& app, JobId job);
// Refreshes the snapshot from the oldest pending item and keeps the item that ended last, even one that
// started and ended between two refreshes; returns the current item's label and fraction.
std::pair<std::string, std::optional<float>> progress_snapshot(App& app);
// The pointer shows progress while any job runs or waits for its first drawing.
void update_busy_pointer(App& app);

// The label with every trailing " ", "." and "…" removed.
std::string trim_progress_label(std::string label);

}  // namespace vantric::app::jobs
