#include "app/jobs/pending_items.h"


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

// One reading of a job's progress record: the fraction once known, and the step counts when the job counts.
struct ProgressReading {
    std::uint8_t state = 0;  // as in ProgressSnapshot: 1 with step counts, else 0
    bool has_fraction = false;
    float fraction = 0.0f;
    std::uint64_t steps_done = 0, steps_total = 0;
};

ProgressReading read_progress(const JobProgress& progress) {
    ProgressReading r;
    const std::uint64_t millionths = progress.fraction_millionths.load(std::memory_order_relaxed);
    if (millionths == JobProgress::no_fraction) return r;
    r.has_fraction = true;
    r.fraction = static_cast<float>(millionths) / 1'000'000.0f;
    r.steps_total = progress.items_total.load(std::memory_order_relaxed);
    if (r.steps_total != 0) {
        r.state = 1;
        r.steps_done = progress.items_done.load(std::memory_order_relaxed);
    }
    return r;
}

// What the display keeps of a pending item that ends now: its label and how far its progress had got.
PreviousProgress ended_item_record(const PendingItem& item, ItemOutcome outcome) {
    const ProgressReading r = read_progress(*item.progress);
    return PreviousProgress{r.state,  r.steps_total,  trim_progress_label(item.label), outcome,
                            r.has_fraction, r.fraction, item.job};
}

void remove_items(JobTracking& t, JobId job, ItemOutcome outcome) {
    EndedItem ended{job, outcome, std::nullopt};
    for (const PendingItem& item : t.pending_items)
        if (item.job == job && !ended.item) ended.item = ended_item_record(item, outcome);
    std::erase_if(t.pending_items, [job](const PendingItem& item) { return item.job == job; });
    t.ended_items.push_back(std::move(ended));
}

// A failure or cancellation outweighs a finish reported for the same item.
ItemOutcome worse(ItemOutcome kept, ItemOutcome reported) {
    return reported == ItemOutcome::Finished ? kept : reported;
}

// The item that ended last keeps the display; later reports for the job already shown (a loader ends its
// item when its data is installed, its completion once more afterwards) change only how it ended.
void keep_last_ended_item(JobTracking& t) {
    for (const EndedItem& ended : t.ended_items) {
        if (ended.item) {
            t.previous_progress = *ended.item;
        } else if (t.previous_progress && t.previous_progress->job == ended.job) {
            t.previous_progress->outcome = worse(t.previous_progress->outcome, ended.outcome);
        }
    }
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
        const ProgressReading r = read_progress(*front.progress);
        next.label = front.label;
        next.state = r.state;
        next.has_fraction = r.has_fraction;
        next.fraction = r.fraction;
        next.steps_done = r.steps_done;
        next.steps_total = r.steps_total;
        app.view.redraw_requested = true;
    }
    keep_last_ended_item(t);
    t.ended_items.clear();
    t.progress = std::move(next);
    std::optional<float> fraction;
    if (t.progress.has_fraction) fraction = t.progress.fraction;
    return {t.progress.label, fraction};
}

}  // namespace vantric::app::jobs
