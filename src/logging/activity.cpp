#include "logging/activity.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>

#include "common/utf8_text.h"
#include "logging/log.h"
#include "logging/message_listener.h"

namespace vantric::logging {
namespace {

thread_local std::optional<std::uint64_t> thread_current_activity;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::string local_clock_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    const std::size_t n = std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return std::string(text, n);
}

MonotonicInstant monotonic_now() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    return MonotonicInstant{static_cast<std::uint64_t>(seconds.count()), static_cast<std::uint32_t>(nanos.count())};
}

std::uint64_t elapsed_ms_since(MonotonicInstant start) {
    const auto now = monotonic_now();
    const auto to_nanos = [](MonotonicInstant t) -> unsigned __int128 {
        return static_cast<unsigned __int128>(t.seconds) * 1'000'000'000u + t.nanoseconds;
    };
    const auto a = to_nanos(start), b = to_nanos(now);
    if (b <= a) return 0;
    const auto ms = (b - a) / 1'000'000u;
    return ms > kMax ? kMax : static_cast<std::uint64_t>(ms);
}

Level log_level(MessageLevel level) {
    switch (level) {
        case MessageLevel::Error: return Level::Error;
        case MessageLevel::Warning: return Level::Warn;
        default: return Level::Info;
    }
}

std::string_view source_label(std::string_view target, MessageLevel level) {
    if (target.find("render") != std::string_view::npos || target.find(gpu_layer_log_target) != std::string_view::npos)
        return "Renderer";
    if (target.find("job") != std::string_view::npos || target.find("load") != std::string_view::npos)
        return "Background";
    if (level == MessageLevel::Error) return "System Error";
    return "System";
}

}  // namespace

std::string_view outcome_text(ActivityOutcome outcome) {
    switch (outcome) {
        case ActivityOutcome::Success: return "success";
        case ActivityOutcome::Warning: return "warning";
        case ActivityOutcome::Error: return "error";
        case ActivityOutcome::Cancelled: return "cancelled";
    }
    return "success";
}

std::uint64_t accounted_size(const ActivityEntry& entry) {
    return entry.started_clock.size() + entry.title.size() + entry.status.size() + entry.line_bytes + 32;
}

std::string status_line(std::string_view raw) {
    const std::string text = to_valid_utf8(raw);
    std::string joined;
    joined.reserve(std::min<std::size_t>(text.size(), 1024));
    std::size_t scalars = 0;
    std::size_t cut = std::string::npos;  // byte length after 179 scalars
    bool pending_space = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto scalar = decode_utf8(text, i);
        const std::size_t length = scalar ? scalar->length : 1;
        if (scalar && is_unicode_whitespace(scalar->value)) {
            pending_space = !joined.empty();
            i += length;
            continue;
        }
        if (pending_space) {
            joined.push_back(' ');
            if (++scalars == 179) cut = joined.size();
            pending_space = false;
        }
        joined.append(text, i, length);
        if (++scalars == 179) cut = joined.size();
        i += length;
        // Nothing past the 181st character can change the result.
        if (scalars > 180) break;
    }
    if (scalars > 180) {
        joined.resize(cut);
        joined += "\u2026";
    }
    return joined;
}

// ---- handles ----

ActivityHandle& ActivityHandle::operator=(ActivityHandle&& other) noexcept {
    if (this != &other) {
        if (registry_) registry_->release(id_, cancelled_);
        registry_ = std::exchange(other.registry_, nullptr);
        id_ = other.id_;
        cancelled_ = other.cancelled_;
    }
    return *this;
}

ActivityHandle::~ActivityHandle() {
    if (registry_) registry_->release(id_, cancelled_);
}

// ---- registry ----

struct ActivityRegistry::Completion {
    std::string title;
    std::string status;
    ActivityOutcome outcome = ActivityOutcome::Success;
    std::uint64_t id = 0;
    std::uint64_t elapsed_ms = 0;
    MessageLevel level = MessageLevel::Info;
};

namespace {

void emit_activity_completed(const std::string& title, const std::string& status, ActivityOutcome outcome,
                             std::uint64_t id, std::uint64_t elapsed_ms, MessageLevel level) {
    const Level log = level == MessageLevel::Error     ? Level::Error
                      : level == MessageLevel::Warning ? Level::Warn
                                                       : Level::Info;
    if (!enabled(log, activity_log_target)) return;
    emit(log, activity_log_target,
         {{"message", std::string_view("Activity completed")},
          {"activity_id", id},
          {"phase", std::string_view("completed")},
          {"outcome", outcome_text(outcome)},
          {"elapsed_ms", elapsed_ms},
          {"user_visible", true},
          {"title", std::string_view(title)},
          {"summary", std::string_view(status)}});
}

}  // namespace

ActivityEntry* ActivityRegistry::find_locked(std::uint64_t id) {
    // Ids grow with every push, so the queue is ordered by id.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [](const ActivityEntry& entry, std::uint64_t value) { return entry.id < value; });
    if (it != entries_.end() && it->id == id) return &*it;
    // An id counter that wrapped past the top breaks the order; fall back to a scan.
    for (auto& entry : entries_)
        if (entry.id == id) return &entry;
    return nullptr;
}

std::uint64_t ActivityRegistry::take_id_locked() {
    const std::uint64_t id = next_id_;
    next_id_ = next_id_ == kMax ? 1 : next_id_ + 1;
    return id;
}

void ActivityRegistry::changed_locked() {
    ++generation_;
    snapshot_.reset();
}

void ActivityRegistry::trim_locked() {
    while (entries_.size() > 1 && accounted_ > budget_) {
        const std::uint64_t size = accounted_size(entries_.front());
        accounted_ = accounted_ > size ? accounted_ - size : 0;
        entries_.pop_front();
    }
}

void ActivityRegistry::push_locked(ActivityEntry entry) {
    const std::uint64_t size = accounted_size(entry);
    accounted_ = size > kMax - accounted_ ? kMax : accounted_ + size;
    entries_.push_back(std::move(entry));
    trim_locked();
    changed_locked();
}

template <typename Change>
bool ActivityRegistry::update_locked(std::uint64_t id, Change&& change) {
    ActivityEntry* entry = find_locked(id);
    if (!entry) return false;
    const std::uint64_t before = accounted_size(*entry);
    change(*entry);
    const std::uint64_t after = accounted_size(*entry);
    const std::uint64_t rest = accounted_ > before ? accounted_ - before : 0;
    accounted_ = after > kMax - rest ? kMax : rest + after;
    trim_locked();
    changed_locked();
    return true;
}

bool ActivityRegistry::mark_completion_due_locked(ActivityEntry& entry) {
    if (!entry.finished || entry.handles != 0 || entry.completion_reported) return false;
    entry.completion_reported = true;
    if (!entry.cancelled && entry.level == MessageLevel::Info) {
        entry.level = MessageLevel::Success;
        if (entry.status.empty() || entry.status == "Working\u2026") entry.status = "Completed";
    }
    return true;
}

std::optional<ActivityRegistry::Completion> ActivityRegistry::take_completion_locked(std::uint64_t id) {
    const ActivityEntry* entry = find_locked(id);
    if (!entry) return std::nullopt;  // trimmed away in the same step: no completion event
    Completion completion;
    completion.title = entry->title;
    completion.status = entry->status;
    completion.id = entry->id;
    completion.level = entry->level;
    completion.elapsed_ms = elapsed_ms_since(entry->started);
    if (entry->cancelled) completion.outcome = ActivityOutcome::Cancelled;
    else if (entry->level == MessageLevel::Error) completion.outcome = ActivityOutcome::Error;
    else if (entry->level == MessageLevel::Warning) completion.outcome = ActivityOutcome::Warning;
    else completion.outcome = ActivityOutcome::Success;
    return completion;
}

std::uint64_t ActivityRegistry::start_activity(ActivityLabel label) {
    ActivityEntry entry;
    entry.started_clock = local_clock_text();
    entry.title = std::move(label.title);
    entry.status = label.summary;
    entry.started = monotonic_now();
    std::string title = entry.title;
    std::uint64_t id;
    {
        std::lock_guard lock(mutex_);
        id = take_id_locked();
        entry.id = id;
        push_locked(std::move(entry));
    }
    if (enabled(Level::Info, activity_log_target)) {
        emit(Level::Info, activity_log_target,
             {{"message", std::string_view("Activity started")},
              {"activity_id", id},
              {"phase", std::string_view("started")},
              {"user_visible", true},
              {"title", std::string_view(title)},
              {"summary", std::string_view(label.summary)}});
    }
    return id;
}

void ActivityRegistry::finish_activity(std::uint64_t id, const Error* error) {
    std::optional<Completion> completion;
    {
        std::lock_guard lock(mutex_);
        bool due = false;
        update_locked(id, [&](ActivityEntry& entry) {
            entry.finished = true;
            if (error) {
                std::string text = error->chain();
                entry.level = MessageLevel::Error;
                entry.status = status_line(text);
                entry.append_line(std::move(text));
            }
            due = mark_completion_due_locked(entry);
        });
        if (due) completion = take_completion_locked(id);
    }
    if (completion)
        emit_activity_completed(completion->title, completion->status, completion->outcome, completion->id,
                                completion->elapsed_ms, completion->level);
}

void ActivityRegistry::release(std::uint64_t id, bool cancelled) {
    std::optional<Completion> completion;
    {
        std::lock_guard lock(mutex_);
        bool due = false;
        update_locked(id, [&](ActivityEntry& entry) {
            if (entry.handles > 0) --entry.handles;
            // A cancelled release marks work that has not completed yet; it never turns a failure into a
            // cancellation and never rewrites an activity whose completion was already reported.
            if (cancelled && !entry.completion_reported && entry.level != MessageLevel::Error) {
                entry.cancelled = true;
                entry.status = "Cancelled";
                entry.level = MessageLevel::Info;
            }
            due = mark_completion_due_locked(entry);
        });
        if (due) completion = take_completion_locked(id);
    }
    if (completion)
        emit_activity_completed(completion->title, completion->status, completion->outcome, completion->id,
                                completion->elapsed_ms, completion->level);
}

void ActivityRegistry::add_handle(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    update_locked(id, [](ActivityEntry& entry) {
        if (entry.handles != kMax) ++entry.handles;
    });
}

std::optional<ActivityHandle> ActivityRegistry::current_activity_handle() {
    const auto id = current_activity();
    if (!id) return std::nullopt;
    add_handle(*id);
    return ActivityHandle(this, *id);
}

ActivityHandle ActivityRegistry::retain_activity(const ActivityHandle& handle) {
    add_handle(handle.id());
    return ActivityHandle(this, handle.id());
}

void ActivityRegistry::log_user_text(MessageLevel level, std::string_view target, std::string text) {
    const auto current = current_activity();
    const Level log = log_level(level);
    if (enabled(log, activity_log_target)) {
        if (current) {
            emit(log, activity_log_target,
                 {{"source_target", target}, {"activity_id", *current}, {"user_visible", true},
                  {"message", std::string_view(text)}});
        } else {
            emit(log, activity_log_target,
                 {{"source_target", target}, {"user_visible", true}, {"message", std::string_view(text)}});
        }
    }
    std::lock_guard lock(mutex_);
    if (current) {
        // An activity that is gone keeps the message in the log file only.
        update_locked(*current, [&](ActivityEntry& entry) {
            entry.level = std::max(entry.level, level);
            entry.status = status_line(text);
            entry.append_line(std::move(text));
        });
        return;
    }
    std::string clock = local_clock_text();
    const std::string_view label = source_label(target, level);
    if (!entries_.empty() && entries_.back().title == label && entries_.back().completion_reported) {
        update_locked(entries_.back().id, [&](ActivityEntry& entry) {
            entry.level = std::max(entry.level, level);
            if (entry.lines.empty()) entry.append_line(entry.status);
            entry.append_line(std::move(text));
            entry.status = fmt::format("{} messages", entry.lines.size());
        });
        return;
    }
    ActivityEntry entry;
    entry.started_clock = std::move(clock);
    entry.title = std::string(label);
    entry.status = status_line(text);
    entry.started = monotonic_now();
    entry.id = take_id_locked();
    entry.completion_reported = true;
    entry.finished = true;
    entry.level = level;
    push_locked(std::move(entry));
}

void ActivityRegistry::log_in_activity(ActivityLabel label, std::string_view message) {
    if (current_activity()) {
        log_user_text(MessageLevel::Info, logging_log_target, std::string(message));
        return;
    }
    const std::uint64_t id = start_activity(std::move(label));
    {
        CurrentActivityScope scope(id);
        log_user_text(MessageLevel::Info, logging_log_target, std::string(message));
    }
    finish_activity(id);
}

ActivitySnapshot ActivityRegistry::activity_snapshot() {
    std::lock_guard lock(mutex_);
    if (snapshot_ && snapshot_->generation == generation_) return *snapshot_;
    auto copy = std::make_shared<const std::vector<ActivityEntry>>(entries_.begin(), entries_.end());
    snapshot_ = ActivitySnapshot{generation_, std::move(copy)};
    return *snapshot_;
}

std::uint64_t ActivityRegistry::accounted_bytes() const {
    std::lock_guard lock(mutex_);
    return accounted_;
}

// ---- process-wide ----

namespace {

struct MessageListener {
    std::mutex mutex;
    std::shared_ptr<const std::function<void()>> call;
};

MessageListener& message_listener() {
    static MessageListener* listener = new MessageListener();  // lives until the process ends
    return *listener;
}

void tell_message_listener() {
    MessageListener& listener = message_listener();
    std::shared_ptr<const std::function<void()>> call;
    {
        std::lock_guard lock(listener.mutex);
        call = listener.call;
    }
    if (call) (*call)();
}

}  // namespace

void set_message_listener(std::function<void()> listener) {
    auto call = listener ? std::make_shared<const std::function<void()>>(std::move(listener)) : nullptr;
    MessageListener& held = message_listener();
    std::lock_guard lock(held.mutex);
    held.call = std::move(call);
}

ActivityRegistry& activity_registry() {
    static ActivityRegistry* registry = new ActivityRegistry();  // lives until the process ends
    return *registry;
}

std::optional<std::uint64_t> current_activity() { return thread_current_activity; }
void set_current_activity(std::optional<std::uint64_t> id) { thread_current_activity = id; }

std::uint64_t start_activity(ActivityLabel label) { return activity_registry().start_activity(std::move(label)); }
void finish_activity(std::uint64_t id, const Error* error) { activity_registry().finish_activity(id, error); }
std::optional<ActivityHandle> current_activity_handle() { return activity_registry().current_activity_handle(); }
ActivityHandle retain_activity(const ActivityHandle& handle) { return activity_registry().retain_activity(handle); }
void release_activity_handle(ActivityHandle handle) { (void)handle; }
ActivitySnapshot activity_snapshot() { return activity_registry().activity_snapshot(); }
void log_in_activity(ActivityLabel label, std::string message) {
    activity_registry().log_in_activity(std::move(label), message);
    tell_message_listener();
}
void log_str_in_activity(ActivityLabel label, std::string_view message) {
    activity_registry().log_in_activity(std::move(label), message);
    tell_message_listener();
}
void log_user_text(MessageLevel level, std::string_view target, std::string text) {
    activity_registry().log_user_text(level, target, std::move(text));
    tell_message_listener();
}

}  // namespace vantric::logging
