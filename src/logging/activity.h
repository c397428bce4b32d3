// The activity registry behind the console: every piece of work the user started is an activity (started,
// messages logged into it, completed once with an outcome), and messages logged outside any activity are
// grouped into console entries by their source ("Renderer", "Background", "System", "System Error").
// Every start, message and completion is also a log event with the target "vantric::activity".
//
// Any thread: one mutex guards the registry, held only for in-memory work; log events are emitted outside
// it. The current activity is per thread. Handles carry an activity to background work; an activity
// completes at the later of its owner's `finish_activity` and the release of its last handle.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "common/error.h"
#include "common/message_level.h"

namespace vantric::logging {

inline constexpr std::string_view activity_log_target = "vantric::activity";
inline constexpr std::string_view logging_log_target = "Vantric::logging";
// Messages from targets that contain this (or "render") are filed under "Renderer".
inline constexpr std::string_view gpu_layer_log_target = "vulkan";
inline constexpr std::uint64_t default_activity_budget = 2'097'152;

using vantric::MessageLevel;

struct ActivityLabel {
    std::string title;
    std::string summary;  // may be empty
};

enum class ActivityOutcome : std::uint8_t { Success, Warning, Error, Cancelled };
// "success", "warning", "error", "cancelled".
std::string_view outcome_text(ActivityOutcome outcome);

struct MonotonicInstant {
    std::uint64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
};

struct ActivityEntry {
    std::string started_clock;  // local "%H:%M:%S" at creation
    std::string title;
    std::string status;
    std::vector<std::string> lines;
    MonotonicInstant started;
    std::uint64_t id = 0;
    std::uint64_t handles = 0;
    bool completion_reported = false;
    bool finished = false;
    bool cancelled = false;
    MessageLevel level = MessageLevel::Info;
    std::uint64_t line_bytes = 0;  // sum of the lines' sizes plus one per line, kept by append_line

    // Adds a line and keeps `line_bytes` in step, so that re-counting an entry costs no walk of its lines.
    void append_line(std::string line) {
        line_bytes += line.size() + 1;
        lines.push_back(std::move(line));
    }
};

// Bytes of the texts plus 1 per line plus 32: what the 2 MiB budget counts.
std::uint64_t accounted_size(const ActivityEntry& entry);

// The one-line form of a message: white-space runs become single blanks; more than 180 characters are cut
// to 179 and "…".
std::string status_line(std::string_view text);

struct ActivitySnapshot {
    std::uint64_t generation = 0;
    std::shared_ptr<const std::vector<ActivityEntry>> entries;
};

class ActivityRegistry;

// A counted claim on an activity that keeps it from completing. Move-only; dropping it releases the claim.
// Mark it cancelled before dropping it when the work it stands for was cancelled.
class ActivityHandle {
public:
    ActivityHandle(ActivityHandle&& other) noexcept
        : registry_(std::exchange(other.registry_, nullptr)), id_(other.id_), cancelled_(other.cancelled_) {}
    ActivityHandle& operator=(ActivityHandle&& other) noexcept;
    ActivityHandle(const ActivityHandle&) = delete;
    ActivityHandle& operator=(const ActivityHandle&) = delete;
    ~ActivityHandle();

    std::uint64_t id() const { return id_; }
    bool cancelled() const { return cancelled_; }
    void mark_cancelled() { cancelled_ = true; }

private:
    friend class ActivityRegistry;
    ActivityHandle(ActivityRegistry* registry, std::uint64_t id) : registry_(registry), id_(id) {}

    ActivityRegistry* registry_;
    std::uint64_t id_;
    bool cancelled_ = false;
};

class ActivityRegistry {
public:
    explicit ActivityRegistry(std::uint64_t budget = default_activity_budget) : budget_(budget) {}
    ActivityRegistry(const ActivityRegistry&) = delete;
    ActivityRegistry& operator=(const ActivityRegistry&) = delete;

    std::uint64_t start_activity(ActivityLabel label);
    // The owner's end; `error` is the failure the work returned (absent on success).
    void finish_activity(std::uint64_t id, const Error* error = nullptr);
    void log_user_text(MessageLevel level, std::string_view target, std::string text);
    void log_in_activity(ActivityLabel label, std::string_view message);
    std::optional<ActivityHandle> current_activity_handle();
    ActivityHandle retain_activity(const ActivityHandle& handle);
    void release_activity_handle(ActivityHandle handle) { (void)handle; }
    ActivitySnapshot activity_snapshot();

    std::uint64_t accounted_bytes() const;
    std::uint64_t budget() const { return budget_; }

private:
    friend class ActivityHandle;
    struct Completion;

    void release(std::uint64_t id, bool cancelled);
    void add_handle(std::uint64_t id);
    ActivityEntry* find_locked(std::uint64_t id);
    std::uint64_t take_id_locked();
    void push_locked(ActivityEntry entry);
    template <typename Change>
    bool update_locked(std::uint64_t id, Change&& change);
    void trim_locked();
    void changed_locked();
    bool mark_completion_due_locked(ActivityEntry& entry);
    std::optional<Completion> take_completion_locked(std::uint64_t id);

    const std::uint64_t budget_;
    mutable std::mutex mutex_;
    std::deque<ActivityEntry> entries_;
    std::uint64_t accounted_ = 0;
    std::uint64_t generation_ = 0;
    std::uint64_t next_id_ = 1;
    std::optional<ActivitySnapshot> snapshot_;
};

// The process-wide registry, created on first use and never destroyed.
ActivityRegistry& activity_registry();

// The calling thread's current activity.
std::optional<std::uint64_t> current_activity();
void set_current_activity(std::optional<std::uint64_t> id);

// Makes an activity current for one scope and puts the previous one back on every way out.
class CurrentActivityScope {
public:
    explicit CurrentActivityScope(std::optional<std::uint64_t> id) : previous_(current_activity()) {
        set_current_activity(id);
    }
    ~CurrentActivityScope() { set_current_activity(previous_); }
    CurrentActivityScope(const CurrentActivityScope&) = delete;
    CurrentActivityScope& operator=(const CurrentActivityScope&) = delete;

private:
    std::optional<std::uint64_t> previous_;
};

// The process-wide registry's operations.
std::uint64_t start_activity(ActivityLabel label);
void finish_activity(std::uint64_t id, const Error* error = nullptr);
std::optional<ActivityHandle> current_activity_handle();
ActivityHandle retain_activity(const ActivityHandle& handle);
void release_activity_handle(ActivityHandle handle);
ActivitySnapshot activity_snapshot();
void log_in_activity(ActivityLabel label, std::string message);
void log_str_in_activity(ActivityLabel label, std::string_view message);

void log_user_text(MessageLevel level, std::string_view target, std::string text);

template <typename... Args>
void log_user_message(MessageLevel level, std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
    log_user_text(level, target, fmt::format(text, std::forward<Args>(args)...));
}

}  // namespace vantric::logging
