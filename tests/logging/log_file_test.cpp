/*
 * Drives the daily log file from the outside: lines pass through a subscriber, a sink and a writer
 * thread into a file in a temporary folder, or go straight to the file object, and the tests then
 * read the file or list the folder. A clock passed in with the options decides which day's file is
 * opened, when it rolls over and what counts as today for pruning. Tests that read what the writer
 * thread wrote end the logging first, so that the queued lines have reached the file. Checks that
 * need Python or jq skip themselves where the program is not installed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "logging/json_line.h"
#include "logging/log.h"
#include "logging/log_filter.h"
#include "logging/log_writer.h"
#include "support/test_support.h"

namespace vantric::logging {
namespace {
namespace fs = std::filesystem;
using vantric::testing::TempDir;
using Clock = std::chrono::system_clock;

// Builds the instant from calendar fields without the local time zone: sys_days counts days in
// UTC, so the expected file names are the same on a machine in any zone.
Clock::time_point utc(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    using namespace std::chrono;
    return Clock::time_point(sys_days(year(y) / month(m) / day(d))) + hours(hh) + minutes(mm) + seconds(ss);
}

// A sorted set, because directory_iterator gives the entries in no particular order.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// The clock is asked again on later writes, not just at opening, so a lambda that captures a
// test's local by reference must not outlive that local.
DailyFileOptions options_in(const fs::path& dir, WallClock clock = {}, CreationTimeReader creation_time = {}) {
    DailyFileOptions options;
    options.directory = dir;
    options.clock = std::move(clock);
    options.creation_time = std::move(creation_time);
    return options;
}

// Installs a subscriber writing to a real daily file through the writer thread; the guard flushes.
struct FileLogging {
    // Opens the file, starts the writer thread on it and only then installs the subscriber, so
    // that no event arrives before there is a sink to take it.
    explicit FileLogging(DailyFileOptions options, std::string_view filter = "trace") {
        auto file = DailyFile::open(std::move(options));
        EXPECT_TRUE(file.has_value()) << (file ? "" : file.error().chain());
        // Read before the file is moved into the writer, after which it can no longer be asked.
        path = (*file)->current_path();
        auto started = start_log_writer(std::move(*file));
        guard.emplace(std::move(started.guard));
        auto subscriber = std::make_shared<Subscriber>();
        subscriber->filter = std::make_shared<const LogFilter>(parse_filter_spec(filter).directives);
        subscriber->sink = started.sink;
        previous = exchange_subscriber(std::move(subscriber));
    }
    // The guard goes first, so the queued lines are written before the subscriber is replaced.
    // Tests call this before they read the file; the destructor then finds the guard empty and
    // does not exchange the subscriber a second time.
    void stop() {
        guard.reset();
        exchange_subscriber(std::move(previous));
    }
    ~FileLogging() {
        if (guard) stop();
    }
    fs::path path;
    // Optional so that stop() can end the writer early; being empty, it also tells the destructor
    // that stop() has run.
    std::optional<LogWriterGuard> guard;
    std::shared_ptr<const Subscriber> previous;
};

TEST(LogFile, EveryLineIsJsonWithTheKeysInOrder) {
    if (!vantric::testing::have_program(vantric::testing::kDebianPython))
        GTEST_SKIP() << "python3 is not installed; skipping the JSON check";
    TempDir dir;
    FileLogging logging(options_in(dir.path()));
    // The quote, the tab and above all the line feed have to be escaped: a raw line feed would
    // split this event over two lines and upset the script's count of five.
    info("Vantric::app", "plain {} with \"quotes\", a tab\t, a line\nbreak and {}", 1, "Ünïcødé");
    // The bytes 0xff and 0xfe never occur in UTF-8. Each is replaced by one U+FFFD, which is why
    // the script expects two of them before " ok".
    warn("Vantric::app", "invalid bytes {}", std::string("\xff\xfe ok"));
    // Covers each kind of field value in turn. JSON has no number for NaN, so it is expected as
    // the string "NaN", and the control characters 0x01 and 0x7f must come back unchanged from the
    // JSON reader.
    emit(Level::Error, "vantric::activity",
         {{"message", std::string_view("fields")}, {"activity_id", std::uint64_t{7}}, {"delta", std::int64_t{-3}},
          {"ratio", 0.25}, {"nan", std::nan("")}, {"user_visible", true}, {"control", std::string_view("\x01\x7f")}});
    {
        // Both spans are open when the debug line is written: "span" holds the innermost,
        // read_layers, and "spans" lists them from the outermost inwards. They end at the closing
        // brace, so the trace line after it must have neither key.
        LogSpan outer("open_project", {{"path", std::string_view("/data/pit.omf")}});
        LogSpan inner("read_layers", {{"count", std::uint64_t{3}}});
        debug("Vantric::app", "inside spans");
    }
    trace("Vantric::app", "after the spans");
    logging.stop();

    const std::string script = R"PY(
import json, re, sys
stamp = re.compile(r'^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}Z$')
lines = open(sys.argv[1], encoding='utf-8').read().split('\n')
assert lines[-1] == '', 'file must end with a line feed'
lines = lines[:-1]
assert len(lines) == 5, len(lines)
for i, line in enumerate(lines):
    obj = json.loads(line)
    keys = list(obj.keys())
    expected = ['timestamp', 'level', 'fields', 'target'] + (['span', 'spans'] if i == 3 else [])
    assert keys == expected, (i, keys)
    assert stamp.match(obj['timestamp']), obj['timestamp']
    assert list(obj['fields'].keys())[0] == 'message', obj['fields']
f = [json.loads(l) for l in lines]
assert f[0]['level'] == 'INFO' and f[0]['target'] == 'Vantric::app'
assert f[0]['fields']['message'] == 'plain 1 with "quotes", a tab\t, a line\nbreak and \u00dcn\u00efc\u00f8d\u00e9'
assert f[1]['fields']['message'] == 'invalid bytes \ufffd\ufffd ok'
e = f[2]['fields']
assert list(e.keys()) == ['message', 'activity_id', 'delta', 'ratio', 'nan', 'user_visible', 'control'], list(e.keys())
assert e['activity_id'] == 7 and e['delta'] == -3 and e['ratio'] == 0.25 and e['user_visible'] is True
assert e['nan'] == 'NaN' and e['control'] == '\x01\x7f'
assert f[2]['level'] == 'ERROR'
assert f[3]['span'] == {'count': 3, 'name': 'read_layers'}, f[3]['span']
assert [s['name'] for s in f[3]['spans']] == ['open_project', 'read_layers']
assert f[3]['spans'][0]['path'] == '/data/pit.omf'
assert f[4]['level'] == 'TRACE'
for line in lines:
    for banned in ('thread', 'line_number', 'filename', '\x1b'):
        assert banned not in line, banned
print('ok')
)PY";
    const auto result = vantric::testing::run_python_script(script, {.arguments = {logging.path.string()}});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, "ok\n");
}

TEST(LogFile, JqReadsTheLines) {
    if (!vantric::testing::have_program("jq")) GTEST_SKIP() << "jq is not installed; skipping";
    TempDir dir;
    FileLogging logging(options_in(dir.path()));
    for (int i = 0; i < 50; ++i) info("Vantric::logging", "line {}", i);
    logging.stop();
    // keys_unsorted gives the keys in the order of the file, whereas jq's plain keys would sort
    // them and put "fields" first. The last line being number 49 shows that the writer kept the
    // order of the 50 lines.
    const auto result = vantric::testing::run_command(
        "jq -r '[keys_unsorted[0], .fields.message] | join(\" \")' " + logging.path.string() + " | tail -n 1");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "timestamp line 49\n");
}

TEST(LogFile, PruningKeepsTheNewestAndTouchesNothingElse) {
    struct Case {
        const char* name;
        bool with_today;
        std::size_t remaining_daily_files;
    };
    // Pruning brings twelve files down to nine. Without today's file among them, opening adds it
    // and makes ten; if it was already there it is one of the nine and is merely opened again.
    for (const Case& c : {Case{"twelve earlier days", false, 10}, Case{"twelve including today", true, 9}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto today = utc(2026, 1, 31, 12, 0, 0);
        const DailyFileOptions options = options_in(dir.path(), [&] { return today; });
        // Earlier days created first, so both birth times and names order them.
        std::vector<std::string> earlier;
        // Counts down from twelve days ago. Without today, i runs from 0 to 11 and gives 19 to 30
        // January; with today it stops at 10, which is 29 January, and today's file is added as
        // the twelfth.
        for (int i = 0; i < (c.with_today ? 11 : 12); ++i) {
            earlier.push_back(daily_file_name(options, utc_date(today - std::chrono::hours(24 * (12 - i)))));
        }
        if (c.with_today) earlier.push_back(daily_file_name(options, utc_date(today)));
        for (const auto& name : earlier) vantric::testing::write_file(dir / name, "{}\n");
        // Three bystanders: an ordinary file with another name, and a folder and a symbolic link
        // that carry the log files' suffix. Matching by name alone would take the link for a log
        // file.
        vantric::testing::write_file(dir / "notes.txt", "keep");
        fs::create_directory(dir / "folder.jsonl");
        fs::create_symlink(dir / "notes.txt", dir / "vantric.link.jsonl");

        auto file = DailyFile::open(options);
        ASSERT_TRUE(file.has_value());
        const auto names = names_in(dir.path());
        EXPECT_TRUE(names.contains("notes.txt"));
        EXPECT_TRUE(names.contains("folder.jsonl"));
        EXPECT_TRUE(names.contains("vantric.link.jsonl"));
        EXPECT_TRUE(names.contains("vantric.2026-01-31.jsonl"));
        std::size_t daily = 0;
        // The dated names share the prefix "vantric.20", which leaves out vantric.link.jsonl.
        for (const auto& name : names) daily += name.starts_with("vantric.20") ? 1 : 0;
        EXPECT_EQ(daily, c.remaining_daily_files);
        // The three oldest went.
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(names.contains(earlier[i])) << earlier[i];
    }
}

TEST(LogFile, WithoutCreationTimesTheDateInTheNameOrdersTheFiles) {
    TempDir dir;
    const auto today = utc(2026, 3, 15, 8, 0, 0);
    const DailyFileOptions options = options_in(
        dir.path(), [&] { return today; },
        [](const fs::path&) -> std::optional<Clock::time_point> { return std::nullopt; });
    std::vector<std::string> names;
    // Files for 1 to 11 March: two must go to leave nine, and today's then makes ten. If the
    // undated file were counted there would be twelve, and a third file would have to go.
    for (int i = 1; i <= 11; ++i) names.push_back(daily_file_name(options, LogDate{2026, 3, static_cast<unsigned>(i)}));
    // Newest written first: only the names can tell the order.
    for (auto it = names.rbegin(); it != names.rend(); ++it) vantric::testing::write_file(dir / *it, "{}\n");
    vantric::testing::write_file(dir / "vantric-undated.jsonl", "{}\n");  // no date, no birth time: not counted

    ASSERT_TRUE(DailyFile::open(options).has_value());
    const auto left = names_in(dir.path());
    EXPECT_FALSE(left.contains(names[0]));
    EXPECT_FALSE(left.contains(names[1]));
    EXPECT_TRUE(left.contains(names[2]));
    EXPECT_TRUE(left.contains("vantric-undated.jsonl"));
    EXPECT_TRUE(left.contains("vantric.2026-03-15.jsonl"));
}

TEST(LogFile, ALineAfterMidnightGoesIntoTheNextDaysFileAfterPruning) {
    TempDir dir;
    // The test's own time in whole seconds; the clock below reads it on each call, so adding to it
    // moves the file's time forward.
    std::atomic<std::int64_t> now_seconds{
        std::chrono::duration_cast<std::chrono::seconds>(utc(2026, 1, 31, 23, 59, 59).time_since_epoch()).count()};
    const DailyFileOptions options =
        options_in(dir.path(), [&] { return Clock::time_point(std::chrono::seconds(now_seconds.load())); });
    // Nine older days plus today's make ten: the roll must prune one before it opens a new file.
    for (unsigned d = 21; d <= 29; ++d)
        vantric::testing::write_file(dir / daily_file_name(options, LogDate{2026, 1, d}), "{}\n");

    auto file = DailyFile::open(options);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ((*file)->current_path().filename(), "vantric.2026-01-31.jsonl");
    (*file)->write_line("before midnight");
    (*file)->write_line("still the same day");
    // Opening found nine files and added today's. Ten is the limit itself, so the oldest is still
    // there.
    EXPECT_TRUE(fs::exists(dir / "vantric.2026-01-21.jsonl"));
    // 23:59:59 plus two seconds is 00:00:01 on 1 February. The next write notices the new date,
    // prunes and changes files before it writes its line.
    now_seconds += 2;
    (*file)->write_line("after midnight");
    (*file)->flush();
    EXPECT_EQ((*file)->current_path().filename(), "vantric.2026-02-01.jsonl");

    const auto first_day = vantric::testing::read_file(dir / "vantric.2026-01-31.jsonl");
    const auto next_day = vantric::testing::read_file(dir / "vantric.2026-02-01.jsonl");
    EXPECT_NE(first_day.find("before midnight"), std::string::npos);
    EXPECT_NE(first_day.find("still the same day"), std::string::npos);
    EXPECT_EQ(first_day.find("after midnight"), std::string::npos);
    EXPECT_NE(next_day.find("after midnight"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "vantric.2026-01-21.jsonl"));
    // Ten before the roll, less 21 January, plus 1 February.
    EXPECT_EQ(names_in(dir.path()).size(), 10u);
}

TEST(LogFile, AFolderThatCannotBeCreatedIsReported) {
    TempDir dir;
    // The wanted folder's parent is an ordinary file, so creating it fails even for root, which a
    // folder without write permission would not ensure.
    vantric::testing::write_file(dir / "blocker", "not a folder");
    auto file = DailyFile::open(options_in(dir / "blocker" / "logs"));
    ASSERT_FALSE(file.has_value());
    EXPECT_TRUE(file.error().message().starts_with("failed to create log directory: ")) << file.error().message();
}

TEST(LogFile, AFullQueueDropsLinesInsteadOfWaiting) {
    TempDir dir;
    auto file = DailyFile::open(options_in(dir.path()));
    ASSERT_TRUE(file.has_value());
    // With a queue that has room for no line, each write is dropped whatever the writer thread is
    // doing, so the count can be exact. The time limit below would catch a write that waited for
    // room.
    auto started = start_log_writer(std::move(*file), 0);
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) started.sink->write_line("x");
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
    EXPECT_EQ(dropped_log_lines(*started.sink), 1000u);
}

// A writer whose file takes nothing more (a pipe nobody reads yet) does not hold up the program's end: the
// stop gives it a second to write what is queued, then leaves it be; once the pipe is read the writer writes
// every queued line and ends on its own.
TEST(LogFile, AStopWaitsABoundedTimeForAWriterThatCannotFinish) {
    TempDir dir;
    fs::path path;
    {
        // Opens and closes the file once, only to learn the name it gets today. A named pipe then
        // takes that name, so the second opening finds the pipe.
        auto probe = DailyFile::open(options_in(dir.path()));
        ASSERT_TRUE(probe.has_value());
        path = (*probe)->current_path();
    }
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The reading end comes first, because opening a pipe for writing alone normally waits for a
    // reader. O_NONBLOCK lets this end open although there is no writer yet.
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    auto file = DailyFile::open(options_in(dir.path()));
    ASSERT_TRUE(file.has_value()) << file.error().chain();
    auto started = start_log_writer(std::move(*file));
    // Four times what a pipe holds: the writer blocks in a write with lines still queued.
    const std::string line(4095, 'x');
    // With its line feed each line is 4096 bytes, so 64 lines make 262144 bytes against the usual
    // 65536 of a Linux pipe.
    constexpr int lines = 64;
    for (int i = 0; i < lines; ++i) started.sink->write_line(line);
    // Held in an optional so that the stop happens exactly at the reset below and can be timed.
    std::optional<LogWriterGuard> guard(std::move(started.guard));
    const auto begin = std::chrono::steady_clock::now();
    guard.reset();
    const auto took = std::chrono::steady_clock::now() - begin;
    // The lower bound shows that the stop really waited for the writer; the upper one leaves a
    // busy machine two seconds to spare.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(3));

    started.sink.reset();  // the writer's thread holds it alone now, and closes the file when it ends
    std::size_t received = 0;
    for (;;) {
        // poll also wakes when the writer closes its end, and read then returns 0. Ten seconds
        // without either fails the test instead of hanging it.
        pollfd ready{reader, POLLIN, 0};
        ASSERT_GT(::poll(&ready, 1, 10'000), 0) << "the writer neither wrote nor ended";
        char buffer[65536];
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        if (n == 0) break;  // the writer ended and closed the file
        if (n < 0 && errno == EAGAIN) continue;
        ASSERT_GT(n, 0);
        received += static_cast<std::size_t>(n);
    }
    ::close(reader);
    // The extra byte is the line feed. An exact match shows that the bounded stop neither dropped
    // nor cut a queued line.
    EXPECT_EQ(received, std::size_t(lines) * (line.size() + 1));
}

TEST(LogFile, TimestampsAreUtcWithSixFractionalDigits) {
    // 42 microseconds must be padded on the left to .000042; without the zeros it would read as 42
    // hundredths. A time with no fraction still gets its six digits.
    const auto time = utc(2026, 1, 31, 23, 59, 59) + std::chrono::microseconds(42);
    EXPECT_EQ(format_timestamp(time), "2026-01-31T23:59:59.000042Z");
    EXPECT_EQ(format_timestamp(Clock::time_point{}), "1970-01-01T00:00:00.000000Z");
}

}  // namespace
}  // namespace vantric::logging
