// The modification times that the explorer's tooltips show beside a project's path: read by a background job,
// never on the interface thread, and kept for 30 seconds in one process-wide cache guarded by a mutex, so a
// hovered row costs one lookup per frame.
//
// Any thread: the interface thread looks entries up and marks them pending, the job stores its result.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vantric::ui::panels {

// The tooltip's line for the file: "\tModified 05-Jan-2026 14:03" in local time; none when the file's
// metadata or its time cannot be read.
std::optional<std::string> modification_line(const std::filesystem::path& path);

class ModificationTimes {
public:
    using Clock = std::chrono::steady_clock;
    // Runs the job in the background; false when it was refused (it then does not run).
    using Submit = std::function<bool(std::function<void()>)>;

    static constexpr std::chrono::seconds max_age{30};

    // The cached line of the path while it is younger than `max_age`. Without an entry, or with an older one,
    // marks the path pending and submits a fetch; while pending, and when the fetch found nothing, none. `pending`
    // tells the caller that a result is on its way, so that it can ask for another frame.
    std::optional<std::string> line(const std::filesystem::path& path, const Submit& submit, bool& pending,
                                    Clock::time_point now = Clock::now());

    // Stores a fetched result (what the job does).
    void store(const std::filesystem::path& path, std::optional<std::string> line, Clock::time_point at = Clock::now());

private:
    struct Entry {
        bool pending = true;
        std::optional<std::string> line;
        Clock::time_point fetched;
    };
    std::mutex mutex_;
    std::map<std::filesystem::path, Entry> entries_;
};

// The program's cache.
ModificationTimes& modification_times();

}  // namespace vantric::ui::panels
