/*
 * Writes log lines to one file per UTC day, on a thread of its own. Emitting threads put lines
 * into LogWriter's bounded queue; its run loop takes them out and passes them to DailyFile, which
 * buffers them, changes file when the date changes and removes old files before opening a new one.
 * The mutex guards the queue and its counters, not the file, which the writer thread uses alone
 * once started. Destroying the guard queues a stop request behind the waiting lines and waits a
 * limited time for the thread to finish.
 */
#include "logging/log_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "common/owned_thread.h"
#include "common/utf8_text.h"

namespace vantric::logging {
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

std::optional<Clock::time_point> file_creation_time(const fs::path& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0) return std::nullopt;
    // statx can succeed on a file system that records no birth time; only the returned mask tells
    // whether the field was filled in.
    if (!(info.stx_mask & STATX_BTIME)) return std::nullopt;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(info.stx_btime.tv_sec) + std::chrono::nanoseconds(info.stx_btime.tv_nsec)));
}

LogDate utc_date(Clock::time_point time) {
    const std::time_t t = Clock::to_time_t(time);
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    return LogDate{utc.tm_year + 1900, static_cast<unsigned>(utc.tm_mon + 1), static_cast<unsigned>(utc.tm_mday)};
}

// With prefix "app" and suffix "log", 31 January 2026 gives app.2026-01-31.log. date_in_name reads
// this same layout back, so the two must change together.
std::string daily_file_name(const DailyFileOptions& options, LogDate date) {
    return fmt::format("{}.{:04}-{:02}-{:02}.{}", options.prefix, date.year, date.month, date.day, options.suffix);
}

namespace {

Clock::time_point now_of(const DailyFileOptions& options) { return options.clock ? options.clock() : Clock::now(); }

// The date in a name of the form prefix.YYYY-MM-DD.suffix, as midnight UTC of that day.
std::optional<Clock::time_point> date_in_name(const DailyFileOptions& options, std::string_view name) {
    const std::size_t expected = options.prefix.size() + 1 + 10 + 1 + options.suffix.size();
    // The exact length check makes the fixed offsets below valid: for "app" and "log" it is 3 + 1
    // + 10 + 1 + 3 = 18 characters. The prefix and suffix texts themselves are compared by the
    // caller.
    if (name.size() != expected) return std::nullopt;
    std::string_view date = name.substr(options.prefix.size() + 1, 10);
    if (name[options.prefix.size()] != '.' || name[options.prefix.size() + 11] != '.') return std::nullopt;
    if (date[4] != '-' || date[7] != '-') return std::nullopt;
    int year = 0;
    unsigned month = 0, day = 0;
    auto parse = [](std::string_view digits, auto& value) {
        // from_chars would accept a minus sign for the signed year, so the characters are checked
        // to be digits first.
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
        return std::from_chars(digits.data(), digits.data() + digits.size(), value).ec == std::errc();
    };
    if (!parse(date.substr(0, 4), year) || !parse(date.substr(5, 2), month) || !parse(date.substr(8, 2), day))
        return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    // Rejects dates that do not exist, such as 2026-02-30.
    if (!ymd.ok()) return std::nullopt;
    return Clock::time_point(std::chrono::sys_days(ymd));
}

std::string system_error_text(int error) { return std::strerror(error); }

}  // namespace

// Deletes the oldest matching files to make room for the one about to be opened. It is best
// effort: failures go to standard error and do not stop the caller from opening its file.
void prune_log_directory(const DailyFileOptions& options) {
    struct Candidate {
        Clock::time_point created;
        fs::path path;
    };
    std::vector<Candidate> candidates;
    std::error_code ec;
    fs::directory_iterator it(options.directory, ec);
    if (ec) {
        // A missing folder is normal on a first start, as open_day_file creates it afterwards, so
        // it is not reported.
        if (ec != std::errc::no_such_file_or_directory)
            std::fprintf(stderr, "could not read the log directory %s: %s\n", options.directory.c_str(),
                         ec.message().c_str());
        return;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto& entry = *it;
        std::error_code status_ec;
        // is_regular_file follows symbolic links, so links need their own test to be left alone.
        if (!entry.is_regular_file(status_ec) || entry.is_symlink(status_ec)) continue;
        const std::string name = entry.path().filename().string();
        if (!is_valid_utf8(name) || !name.starts_with(options.prefix) || !name.ends_with(options.suffix)) continue;
        auto created = options.creation_time ? options.creation_time(entry.path()) : file_creation_time(entry.path());
        // File systems without birth times: the date in the name still orders the daily files.
        if (!created) created = date_in_name(options, name);
        if (!created) continue;
        candidates.push_back(Candidate{*created, entry.path()});
    }
    if (ec) std::fprintf(stderr, "could not read the log directory %s: %s\n", options.directory.c_str(), ec.message().c_str());
    if (candidates.size() < options.max_files) return;
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        // Files with equal creation times are ordered by path, which for daily names of one prefix
        // is date order.
        if (a.created != b.created) return a.created < b.created;
        return a.path < b.path;
    });
    // One place is left for the new file. With max_files 7 and 9 candidates, keep is 6, so the 3
    // oldest go and the new file brings the total back to 7. Zero is handled apart because the
    // unsigned subtraction would wrap.
    const std::size_t keep = options.max_files == 0 ? 0 : options.max_files - 1;
    const std::size_t remove = candidates.size() - keep;
    for (std::size_t i = 0; i < remove; ++i) {
        std::error_code remove_ec;
        fs::remove(candidates[i].path, remove_ec);
        if (remove_ec)
            std::fprintf(stderr, "could not remove the old log file %s: %s\n", candidates[i].path.c_str(),
                         remove_ec.message().c_str());
    }
}

namespace {

Result<int> open_append(const fs::path& path) {
    // O_APPEND makes a restart on the same day continue the existing file, and O_CLOEXEC keeps the
    // descriptor out of programs this process executes.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return fail("{}", system_error_text(errno));
    return fd;
}

// Prune, open, and on failure create the folder and open once more.
Result<int> open_day_file(const DailyFileOptions& options, const fs::path& path) {
    prune_log_directory(options);
    auto fd = open_append(path);
    if (fd) return fd;
    std::error_code ec;
    // The first failure may have any cause. If the folder already exists this call reports no
    // error, and the second open then yields the actual reason.
    fs::create_directories(options.directory, ec);
    if (ec) return fail("failed to create log directory: {}", ec.message());
    fd = open_append(path);
    if (!fd) return fail("failed to create log file: {}", fd.error().message());
    return fd;
}

}  // namespace

Result<std::unique_ptr<DailyFile>> DailyFile::open(DailyFileOptions options) {
    const LogDate date = utc_date(now_of(options));
    fs::path path = options.directory / daily_file_name(options, date);
    auto fd = VANTRIC_TRY(open_day_file(options, path));
    return std::unique_ptr<DailyFile>(new DailyFile(std::move(options), date, std::move(path), fd));
}

DailyFile::DailyFile(DailyFileOptions options, LogDate date, fs::path path, int fd)
    : options_(std::move(options)), date_(date), path_(std::move(path)), fd_(fd) {}

DailyFile::~DailyFile() {
    flush();
    if (fd_ >= 0) ::close(fd_);
}

Clock::time_point DailyFile::now() const { return now_of(options_); }

void DailyFile::write_line(std::string_view line) {
    const LogDate today = utc_date(now());
    // Tested for inequality, not for a later date, so a clock set back to the previous day returns
    // to that day's file and appends to it.
    if (today != date_) {
        fs::path path = options_.directory / daily_file_name(options_, today);
        // Buffered lines belong to the old day and must go out while fd_ still refers to its file.
        flush();
        // The old descriptor is closed only after the new one is open, so fd_ stays usable if the
        // switch fails. date_ then keeps its old value, which is what triggers the next attempt.
        if (auto fd = open_day_file(options_, path)) {
            ::close(fd_);
            fd_ = *fd;
            date_ = today;
            path_ = std::move(path);
            reported_switch_failure_ = false;
        } else if (!reported_switch_failure_) {
            // Keep writing into the previous day's file rather than losing lines; retried at the next line.
            std::fprintf(stderr, "could not open the log file %s: %s\n", path.c_str(), fd.error().chain().c_str());
            reported_switch_failure_ = true;
        }
    }
    pending_.append(line);
    pending_.push_back('\n');
    if (pending_.size() >= 64 * 1024) flush();
}

void DailyFile::flush() {
    const char* data = pending_.data();
    std::size_t left = pending_.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // what is left is lost; later lines are tried afresh
        // write may take only part of the buffer; the loop carries on from the first unwritten
        // byte.
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // Cleared after a failed write as well, so the buffer does not keep growing while the disk
    // refuses data.
    pending_.clear();
}

// The queue between emitting threads and the writer thread.
class LogWriter : public LogSink, public std::enable_shared_from_this<LogWriter> {
public:
    LogWriter(std::unique_ptr<DailyFile> file, std::size_t capacity) : file_(std::move(file)), capacity_(capacity) {}

    void start() {
        // The thread's function holds a shared pointer to the writer, which keeps the queue and
        // file alive until run returns. shared_from_this needs an existing shared owner, so this
        // cannot move into the constructor.
        if (auto started = OwnedThread::start("log-writer", [self = shared_from_this()] { self->run(); }))
            thread_.emplace(std::move(*started));
    }

    void write_line(std::string line) override {
        {
            std::lock_guard lock(mutex_);
            // Emitting threads do not wait for room: a line that finds the queue full or closed is
            // counted and discarded.
            if (closed_ || queue_.size() >= capacity_) {
                ++dropped_;
                return;
            }
            queue_.push_back(Item{std::move(line), false});
        }
        wake_.notify_one();
    }

    std::uint64_t dropped() const {
        std::lock_guard lock(mutex_);
        return dropped_;
    }

    // A writer that cannot take the stop request or does not finish in time keeps its thread, unjoined, to the
    // end of the process (see OwnedThread); the lines it still writes may reach the file.
    void stop() {
        using namespace std::chrono_literals;
        std::unique_lock lock(mutex_);
        if (closed_) return;
        // The stop request goes behind every queued line; give up when no room appears within 100 ms.
        const bool queued = space_.wait_for(lock, 100ms, [&] { return queue_.size() < capacity_; });
        if (queued) queue_.push_back(Item{{}, true});
        // Set under the same lock that queued the stop request, so no line can be placed behind
        // it.
        closed_ = true;
        lock.unlock();
        if (!queued) return;
        wake_.notify_one();
        if (thread_) thread_->join_until(std::chrono::steady_clock::now() + 1s);
    }

private:
    struct Item {
        std::string line;
        bool stop = false;
    };

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return !queue_.empty(); });
            Item item = std::move(queue_.front());
            queue_.pop_front();
            // Flushing waits until the queue has run empty, so a burst is written together: of
            // three queued lines, only the third triggers the flush here. A lone line is flushed
            // at once.
            const bool now_empty = queue_.empty();
            // The file work below runs without the mutex, so a slow disk does not hold up threads
            // that are queueing lines.
            lock.unlock();
            space_.notify_one();
            if (item.stop) {
                // The request comes behind the accepted lines, so they have all been passed to the
                // file by now and only its buffer is left to write.
                file_->flush();
                return;
            }
            file_->write_line(item.line);
            if (now_empty) file_->flush();
            lock.lock();
        }
    }

    std::unique_ptr<DailyFile> file_;
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    // The writer thread sleeps on wake_ until there is an item; stop waits on space_ for a free
    // place.
    std::condition_variable wake_, space_;
    std::deque<Item> queue_;
    std::uint64_t dropped_ = 0;
    bool closed_ = false;
    std::optional<OwnedThread> thread_;  // none when the system could not start it: lines then stay queued
};

LogWriterGuard::~LogWriterGuard() {
    if (writer_) writer_->stop();
}

StartedWriter start_log_writer(std::unique_ptr<DailyFile> file, std::size_t capacity) {
    auto writer = std::make_shared<LogWriter>(std::move(file), capacity);
    writer->start();
    // The sink and the guard share one writer, so lines sent after the guard has stopped it still
    // reach a live object, which counts them as dropped.
    return StartedWriter{writer, LogWriterGuard(writer)};
}

std::uint64_t dropped_log_lines(const LogSink& sink) {
    // Any other kind of sink makes the cast yield null and reports zero.
    if (auto* writer = dynamic_cast<const LogWriter*>(&sink)) return writer->dropped();
    return 0;
}

}  // namespace vantric::logging
