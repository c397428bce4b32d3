/*
 * Formats a file's last write time and caches the line by path. A lookup that misses marks the
 * path pending and submits a job, which reads the file without holding the mutex and clears the
 * mark through store().
 */
#include "ui/panels/modification_times.h"

#include <chrono>
#include <ctime>
#include <system_error>

namespace vantric::ui::panels {

std::optional<std::string> modification_line(const std::filesystem::path& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    const auto system = std::chrono::file_clock::to_sys(written);
    const std::time_t t = std::chrono::system_clock::to_time_t(system);
    std::tm local{};
    if (!localtime_r(&t, &local)) return std::nullopt;
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, "\tModified %d-%b-%Y %H:%M", &local);
    // strftime returns 0 when the text does not fit.
    if (n == 0) return std::nullopt;
    return std::string(text, n);
}

std::optional<std::string> ModificationTimes::line(const std::filesystem::path& path, const Submit& submit, bool& pending,
                                                   Clock::time_point now) {
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(path);
        if (it != entries_.end()) {
            if (it->second.pending) {
                pending = true;
                return std::nullopt;
            }
            if (now - it->second.fetched < max_age) {
                pending = false;
                return it->second.line;
            }
        }
        // Marked under the same lock as the lookup, so a second caller does not submit another
        // job.
        entries_[path] = Entry{};
    }
    pending = true;
    // The lock is released by now; a submit that ran the job at once would otherwise deadlock in
    // store().
    const bool taken = submit([this, path] { store(path, modification_line(path)); });
    if (!taken) {
        std::lock_guard lock(mutex_);
        // Without this, a refused path would stay pending and never be fetched.
        entries_.erase(path);
        pending = false;
    }
    return std::nullopt;
}

void ModificationTimes::store(const std::filesystem::path& path, std::optional<std::string> line, Clock::time_point at) {
    std::lock_guard lock(mutex_);
    // An empty result is cached too, so an unreadable file is not retried every frame.
    entries_[path] = Entry{false, std::move(line), at};
}

ModificationTimes& modification_times() {
    static ModificationTimes* times = new ModificationTimes;  // never destroyed: jobs may finish during exit
    return *times;
}

}  // namespace vantric::ui::panels
