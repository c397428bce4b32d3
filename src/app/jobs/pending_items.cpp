#include "app/jobs/pending_items.h"

#include <algorithm>
#include <cmath>

#include "app/app_state.h"

namespace vantric::app::jobs {

void update_busy_pointer(App& app) {
    if (!app.view.window) return;
    const bool busy = !app.jobs.running_job_ids.empty() || !app.jobs.awaiting_draw_job_ids.empty();
    app.view.window->set_cursor(busy ? platform::window::CursorIcon::Progress : platform::window::CursorIcon::Default);
}

std::pair<JobId, std::shared_ptr<JobProgress>> allocate_job_id(App& app, std::string label) {
    auto& t = app.jobs;
    JobId id = 0;
    for (;;) {
        id = t.next_job_id++;
        if (t.awaiting_draw_job_ids.contains(id)) continue;
        if (t.running_job_ids.insert(id).second) break;
    }
    update_busy_pointer(app);
    app.view.redraw_requested = true;
    auto progress = std::make_shared<JobProgress>();
    t.pending_items.push_back(PendingItem{std::move(label), progress, id});
    return {id, std::move(progress)};
}

namespace {

void remove_items(JobTracking& t, JobId job, ItemOutcome outcome) {
    std::erase_if(t.pending_items, [job](const PendingItem& item) { return item.job == job; });
    t.ended_items.emplace_back(job, outcome);
}

// How the job's item ended since the last refresh: a failure or cancellation outweighs a finish reported for
// the same item (a loader ends its item when its data is installed, its completion once more afterwards).
ItemOutcome ended_outcome(const JobTracking& t, JobId job) {
    ItemOutcome outcome = ItemOutcome::Finished;
    for (const auto& [id, ended] : t.ended_items)
        if (id == job && ended != ItemOutcome::Finished) outcome = ended;
    return outcome;
}

}  // namespace

void finish_pending_item(App& app, JobId job, bool awaiting_draw, ItemOutcome outcome) {
    auto& t = app.jobs;
    remove_items(t, job, outcome);
    if (t.running_job_ids.erase(job) != 0 && awaiting_draw) t.awaiting_draw_job_ids.insert(job);
    update_busy_pointer(app);
}

void cancel_pending_item(App& app, JobId job) {
    auto& t = app.jobs;
    remove_items(t, job, ItemOutcome::Cancelled);
    if (t.running_job_ids.erase(job) == 0) t.awaiting_draw_job_ids.erase(job);
    update_busy_pointer(app);
}

std::string trim_progress_label(std::string label) {
    static constexpr std::string_view ellipsis = "\xE2\x80\xA6";
    for (;;) {
        if (!label.empty() && (label.back() == ' ' || label.back() == '.')) {
            label.pop_back();
        } else if (label.ends_with(ellipsis)) {
            label.resize(label.size() - ellipsis.size());
        } else {
            return label;
        }
    }
}

std::pair<std::string, std::optional<float>> progress_snapshot(App& app) {
    auto& t = app.jobs;
    ProgressSnapshot next;
    if (!t.pending_items.empty()) {
        const PendingItem& front = t.pending_items.front();
        const std::uint64_t millionths = front.progress->fraction_millionths.load(std::memory_order_relaxed);
        next.label = front.label;
        next.job = front.job;
        if (millionths == JobProgress::no_fraction) {
            next.state = 0;
        } else {
            next.has_fraction = true;
            next.fraction = static_cast<float>(millionths) / 1'000'000.0f;
            const std::uint64_t total = front.progress->items_total.load(std::memory_order_relaxed);
            if (total != 0) {
                next.state = 1;
                next.steps_total = total;
                next.steps_done = front.progress->items_done.load(std::memory_order_relaxed);
            } else {
                next.state = 0;
            }
        }
        app.view.redraw_requested = true;
    }
    const ProgressSnapshot& old = t.progress;
    if ((old.state == 0 || old.state == 1) && (next.state == 2 || next.label != old.label)) {
        const bool still_pending = std::any_of(t.pending_items.begin(), t.pending_items.end(),
                                               [&](const PendingItem& item) { return item.job == old.job; });
        const ItemOutcome outcome = still_pending ? ItemOutcome::Finished : ended_outcome(t, old.job);
        t.previous_progress = PreviousProgress{old.state,   old.steps_total,  trim_progress_label(old.label),
                                               outcome,     old.has_fraction, old.fraction};
    }
    t.ended_items.clear();
    t.progress = std::move(next);
    std::optional<float> fraction;
    if (t.progress.has_fraction) fraction = t.progress.fraction;
    return {t.progress.label, fraction};
}

}  // namespace vantric::app::jobs
