// The log file side: one file per UTC day in a folder (prefix.YYYY-MM-DD.suffix), at most a fixed number
// kept, written by one writer thread from a bounded queue of lines. Emitting threads never wait for the
// disk: a line that finds the queue full is dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/error.h"
#include "logging/log.h"

namespace vantric::logging {

using WallClock = std::function<std::chrono::system_clock::time_point()>;
// The creation time of a file, or nothing when the file system does not report one.
using CreationTimeReader =
    std::function<std::optional<std::chrono::system_clock::time_point>(const std::filesystem::path&)>;

std::optional<std::chrono::system_clock::time_point> file_creation_time(const std::filesystem::path& path);

struct DailyFileOptions {
    std::filesystem::path directory;
    std::string prefix = "vantric";
    std::string suffix = "jsonl";
    std::size_t max_files = 10;
    WallClock clock;                     // empty: the system clock
    CreationTimeReader creation_time;    // empty: the file system's birth time
};

// A UTC calendar date.
struct LogDate {
    int year = 1970;
    unsigned month = 1;
    unsigned day = 1;
    friend bool operator==(const LogDate&, const LogDate&) = default;
};

LogDate utc_date(std::chrono::system_clock::time_point time);
std::string daily_file_name(const DailyFileOptions& options, LogDate date);

// Deletes the oldest log files (by creation time; by the date in the name where the file system has no
// creation time) until `max_files - 1` remain, when there are `max_files` or more. Only regular files whose
// names are valid UTF-8 and carry the prefix and suffix count; others are never touched. Problems are
// reported on standard error.
void prune_log_directory(const DailyFileOptions& options);

// The file for the current day, switched when a line is written on a later UTC day. Writer thread only.
class DailyFile {
public:
    // Prunes, then opens (append, create) today's file, creating the folder when the first open fails.
    // Errors: "failed to create log directory: …" or "failed to create log file: …".
    static Result<std::unique_ptr<DailyFile>> open(DailyFileOptions options);
    ~DailyFile();

    // Buffers one line (a line feed is added); a failed write loses what was buffered.
    void write_line(std::string_view line);
    // Hands the buffered lines to the file.
    void flush();
    const std::filesystem::path& current_path() const { return path_; }

private:
    DailyFile(DailyFileOptions options, LogDate date, std::filesystem::path path, int fd);
    std::chrono::system_clock::time_point now() const;

    DailyFileOptions options_;
    LogDate date_;
    std::filesystem::path path_;
    int fd_ = -1;
    std::string pending_;
    bool reported_switch_failure_ = false;
};

inline constexpr std::size_t log_queue_capacity = 128000;

class LogWriter;

// Held by main while the application runs; releasing it stops the writer thread after the queued lines
// are written (up to 100 ms to queue the stop, up to 1 s for the writer to finish).
class LogWriterGuard {
public:
    explicit LogWriterGuard(std::shared_ptr<LogWriter> writer) : writer_(std::move(writer)) {}
    ~LogWriterGuard();
    LogWriterGuard(LogWriterGuard&&) = default;
    LogWriterGuard& operator=(LogWriterGuard&&) = delete;
    LogWriterGuard(const LogWriterGuard&) = delete;
    LogWriterGuard& operator=(const LogWriterGuard&) = delete;

private:
    std::shared_ptr<LogWriter> writer_;
};

// A sink that queues lines for its writer thread. `start` returns the sink and the guard that stops it.
struct StartedWriter {
    std::shared_ptr<LogSink> sink;
    LogWriterGuard guard;
};
StartedWriter start_log_writer(std::unique_ptr<DailyFile> file, std::size_t capacity = log_queue_capacity);

// Lines dropped because the queue was full (kept for diagnosis; reported nowhere).
std::uint64_t dropped_log_lines(const LogSink& sink);

}  // namespace vantric::logging
