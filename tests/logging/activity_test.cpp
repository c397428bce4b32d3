/*
 * Drives an ActivityRegistry through console messages, activities and handles, then checks two
 * outputs of the same calls: the JSON log events caught by LogCapture and the entries in the
 * registry's snapshot. Each test builds its own registry, so ids restart at 1 and can be written
 * as constants. An activity runs from start_activity to finish_activity, and its completion waits
 * until the owner has finished and the outstanding handles are released. CurrentActivityScope
 * makes an activity current for a block, which is how messages and new handles find it.
 */
#include "logging/activity.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "logging/log_capture.h"

namespace vantric::logging {
namespace {

using nlohmann::ordered_json;

// Parses the whole capture again on each call, so a later call also sees events logged since the
// previous one. Emission order is kept, and the tests index by it. A line without a target
// compares as null and is skipped, while one that is not JSON throws and fails the test.
std::vector<ordered_json> activity_events(const vantric::testing::LogCapture& capture) {
    std::vector<ordered_json> events;
    for (const auto& line : capture.lines()) {
        auto event = ordered_json::parse(line);
        if (event["target"] == activity_log_target) events.push_back(std::move(event));
    }
    return events;
}

// Copies the vector out of the shared snapshot, so the result stays as it was when the registry
// changes later.
std::vector<ActivityEntry> entries(ActivityRegistry& registry) { return *registry.activity_snapshot().entries; }

TEST(ActivityRegistry, ConsoleMessagesMergeOnlyIntoTheNewestEntryOfTheirSource) {
    vantric::testing::LogCapture capture;
    ActivityRegistry registry;
    registry.log_user_text(MessageLevel::Info, "Vantric::rendering::graphics", "first   render\nmessage");
    registry.log_user_text(MessageLevel::Info, "Vantric::rendering::graphics", "second render message");
    registry.log_user_text(MessageLevel::Info, "Vantric::app::jobs", "a job message");
    registry.log_user_text(MessageLevel::Warning, "Vantric::rendering::graphics", "third render message");
    registry.log_user_text(MessageLevel::Error, "Vantric::app", "broken");
    registry.log_user_text(MessageLevel::Info, "Vantric::app::loader", "loaded");
    registry.log_user_text(MessageLevel::Info, "vulkan::validation", "gpu layer");

    const auto all = entries(registry);
    // Seven messages give six entries because just the first two are adjacent and from the same
    // source. The fourth is from the renderer again, but a Background entry is newest by then, so
    // it opens an entry of its own.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0].title, "Renderer");
    EXPECT_EQ(all[0].status, "2 messages");
    // Merging moves the texts into lines and turns the status into a count; a lone message sits in
    // the status with lines empty, as the next entry shows.
    EXPECT_EQ(all[0].lines, (std::vector<std::string>{"first render message", "second render message"}));
    EXPECT_EQ(all[1].title, "Background");
    EXPECT_EQ(all[1].status, "a job message");
    EXPECT_TRUE(all[1].lines.empty());
    EXPECT_EQ(all[2].title, "Renderer");
    EXPECT_EQ(all[2].level, MessageLevel::Warning);
    EXPECT_EQ(all[3].title, "System Error");
    EXPECT_EQ(all[4].title, "Background");
    EXPECT_EQ(all[5].title, "Renderer");
    // Ids start at 1 and every entry takes the next one.
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].id, i + 1);

    // Console messages are events of their own, never activity starts or completions.
    const auto events = activity_events(capture);
    // Merging affects entries only: the log still gets one event per message, with the raw spaces
    // and line break that the entry collapses.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0]["fields"].dump(),
              R"({"source_target":"Vantric::rendering::graphics","user_visible":true,"message":"first   render\nmessage"})");
    EXPECT_EQ(events[3]["level"], "WARN");
    EXPECT_EQ(events[4]["level"], "ERROR");
}

TEST(ActivityRegistry, StatusLinesAreOneLineOfAtMost180Characters) {
    // Tabs, line breaks and the ideographic space U+3000 count as whitespace too; runs become one
    // space and the ends are trimmed.
    EXPECT_EQ(status_line("  a \t b\n\n c\u3000d  "), "a b c d");
    const std::string long_word(500, 'x');
    const std::string cut = status_line(long_word);
    // The ellipsis counts towards the limit: 179 characters plus one make 180. A text of exactly
    // 180 is left whole.
    EXPECT_EQ(cut, std::string(179, 'x') + "\u2026");
    EXPECT_EQ(status_line(std::string(180, 'y')), std::string(180, 'y'));
    // Characters, not bytes: 200 two-byte letters are cut after 179 of them.
    std::string umlauts;
    for (int i = 0; i < 200; ++i) umlauts += "\u00e4";
    std::string expected;
    for (int i = 0; i < 179; ++i) expected += "\u00e4";
    EXPECT_EQ(status_line(umlauts), expected + "\u2026");
}

TEST(ActivityRegistry, LogInActivityMakesAOneShotActivity) {
    vantric::testing::LogCapture capture;
    ActivityRegistry registry;
    registry.log_in_activity({"Import", "Working\u2026"}, "Imported   12 objects");
    const auto events = activity_events(capture);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["fields"]["message"], "Activity started");
    EXPECT_EQ(events[0]["fields"].dump(),
              R"({"message":"Activity started","activity_id":1,"phase":"started","user_visible":true,"title":"Import","summary":"Working…"})");
    EXPECT_EQ(events[1]["fields"]["activity_id"], 1);
    EXPECT_EQ(events[1]["fields"]["source_target"], "Vantric::logging");
    // The completion carries a measured elapsed_ms, so its text differs between runs; the key
    // order is compared instead of the whole dump. This relies on ordered_json keeping insertion
    // order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : events[2]["fields"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"message", "activity_id", "phase", "outcome", "elapsed_ms",
                                              "user_visible", "title", "summary"}));
    EXPECT_EQ(events[2]["fields"]["outcome"], "success");
    EXPECT_EQ(events[2]["fields"]["summary"], "Imported 12 objects");
    EXPECT_EQ(events[2]["level"], "INFO");
    // The one-shot activity must not stay current, or later messages on this thread would be
    // attached to it.
    EXPECT_FALSE(current_activity().has_value());
}

TEST(ActivityRegistry, CompletionRules) {
    // One row per completion; status is expected both as the summary of the completion event and
    // as the status of the entry.
    struct Case {
        const char* name;
        const char* summary;
        bool error;
        const char* outcome;
        const char* status;
        const char* level;
    };
    // An empty or "Working…" summary says nothing about the result, so success replaces it with
    // "Completed". Any other summary survives success, but an error replaces it.
    const Case cases[] = {
        {"empty summary", "", false, "success", "Completed", "INFO"},
        {"working summary", "Working\u2026", false, "success", "Completed", "INFO"},
        {"own summary kept", "Reading pit.omf", false, "success", "Reading pit.omf", "INFO"},
        {"finished with an error", "Reading pit.omf", true, "error", "Could not open pit.omf: no such file: os error 2",
         "ERROR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vantric::testing::LogCapture capture;
        ActivityRegistry registry;
        const auto id = registry.start_activity({"Open", c.summary});
        // Each context goes in front of what is already there, so the last one added is read
        // first: "Could not open pit.omf: no such file: os error 2".
        Error error = Error("os error 2").context("no such file").context("Could not open pit.omf");
        registry.finish_activity(id, c.error ? &error : nullptr);
        registry.finish_activity(id);  // a second finish emits nothing more
        const auto events = activity_events(capture);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1]["fields"]["outcome"], c.outcome);
        EXPECT_EQ(events[1]["fields"]["summary"], c.status);
        EXPECT_EQ(events[1]["level"], c.level);
        const auto entry = entries(registry).back();
        EXPECT_EQ(entry.status, c.status);
        if (c.error) {
            EXPECT_EQ(entry.lines.back(), "Could not open pit.omf: no such file: os error 2");
        }
    }
}

TEST(ActivityRegistry, AHandleHeldByAJobDelaysTheCompletion) {
    vantric::testing::LogCapture capture;
    ActivityRegistry registry;
    const auto id = registry.start_activity({"Export", ""});
    std::optional<ActivityHandle> job;
    {
        CurrentActivityScope scope(id);
        job = registry.current_activity_handle();
    }
    // The handle was taken inside the scope but keeps the activity open after the scope has ended.
    ASSERT_TRUE(job.has_value());
    auto callback = registry.retain_activity(*job);
    registry.finish_activity(id);
    EXPECT_EQ(activity_events(capture).size(), 1u);  // only the start
    job.reset();
    EXPECT_EQ(activity_events(capture).size(), 1u);  // the callback's handle still holds it
    callback.mark_cancelled();
    { auto released = std::move(callback); }
    // Moving the callback into a block-local variable released the last handle at the closing
    // brace. The owner had already finished, so that release reports the completion, with the
    // cancelled mark deciding the outcome.
    const auto events = activity_events(capture);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["fields"]["outcome"], "cancelled");
    EXPECT_EQ(events[1]["fields"]["summary"], "Cancelled");
    EXPECT_EQ(events[1]["level"], "INFO");
}

TEST(ActivityRegistry, CancellationNeitherHidesAFailureNorRewritesACompletedActivity) {
    vantric::testing::LogCapture capture;
    ActivityRegistry registry;
    // A job fails while the owner still waits for it; its cancelled release must keep the error.
    const auto failed = registry.start_activity({"Import", ""});
    std::optional<ActivityHandle> job;
    {
        CurrentActivityScope scope(failed);
        job = registry.current_activity_handle();
    }
    const Error error("the file is damaged");
    // The error is recorded now, but the completion waits for the job's handle.
    registry.finish_activity(failed, &error);
    job->mark_cancelled();
    job.reset();

    // A handle released as cancelled after the activity completed changes nothing.
    const auto done = registry.start_activity({"Save", ""});
    std::optional<ActivityHandle> late;
    {
        CurrentActivityScope scope(done);
        late = registry.current_activity_handle();
        late->mark_cancelled();
        auto extra = registry.retain_activity(*late);
        late.reset();  // cancels the still running activity
        extra.mark_cancelled();
    }

    const auto events = activity_events(capture);
    std::vector<ordered_json> completed;
    for (const auto& e : events)
        if (e["fields"]["message"] == "Activity completed") completed.push_back(e);
    // Only the failed import has completed. The save has lost both handles, yet its owner has not
    // finished it.
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0]["fields"]["outcome"], "error");
    EXPECT_EQ(completed[0]["fields"]["summary"], "the file is damaged");
    EXPECT_EQ(completed[0]["level"], "ERROR");

    // Finishing without an error reports the completion but keeps the cancelled status instead of
    // turning it into success.
    registry.finish_activity(done);
    const auto save = entries(registry).back();
    EXPECT_TRUE(save.completion_reported);
    EXPECT_EQ(save.status, "Cancelled");
    // The second cancelled release came after the completion was reported: still one completion event.
    std::size_t completions = 0;
    for (const auto& e : activity_events(capture)) completions += e["fields"]["message"] == "Activity completed";
    EXPECT_EQ(completions, 2u);
}

TEST(ActivityRegistry, OldestEntriesGoWhenTheTextExceedsTheBudget) {
    ActivityRegistry registry;
    const std::string big(700 * 1024, 'm');
    for (int i = 0; i < 5; ++i) {
        const auto id = registry.start_activity({"Big " + std::to_string(i), ""});
        CurrentActivityScope scope(id);
        registry.log_user_text(MessageLevel::Info, "Vantric::app", big);
    }
    auto all = entries(registry);
    // Two texts of 700 KiB fit, while a third would bring the total to at least 2100 KiB. The
    // activities were never finished, so running ones are trimmed as well.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].title, "Big 3");
    EXPECT_LE(registry.accounted_bytes(), default_activity_budget);
    std::uint64_t sum = 0;
    for (const auto& entry : all) sum += accounted_size(entry);
    // The running total must equal the sum over the surviving entries, which fails if trimming
    // forgets to subtract what it drops.
    EXPECT_EQ(sum, registry.accounted_bytes());

    // A message into an activity that was trimmed away stays in the log only.
    {
        // Id 1 is "Big 0", the first to be trimmed. The message must neither bring it back nor
        // open a console entry.
        CurrentActivityScope scope(1);
        registry.log_user_text(MessageLevel::Info, "Vantric::app", "lost");
    }
    EXPECT_EQ(entries(registry).size(), 2u);

    // One entry larger than the budget stays.
    const auto id = registry.start_activity({"Huge", ""});
    {
        CurrentActivityScope scope(id);
        registry.log_user_text(MessageLevel::Info, "Vantric::app", std::string(3 * 1024 * 1024, 'h'));
    }
    all = entries(registry);
    // The newest entry is kept even when it alone exceeds the budget; the older two are dropped.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].title, "Huge");
}

TEST(ActivityRegistry, SnapshotsAreSharedUntilSomethingChanges) {
    ActivityRegistry registry;
    registry.log_user_text(MessageLevel::Info, "Vantric::app", "one");
    const auto first = registry.activity_snapshot();
    const auto again = registry.activity_snapshot();
    EXPECT_EQ(first.generation, again.generation);
    // Same pointer, not just equal content: an unchanged registry hands out the vector it already
    // built.
    EXPECT_EQ(first.entries.get(), again.entries.get());
    registry.log_user_text(MessageLevel::Info, "Vantric::app", "two");
    const auto changed = registry.activity_snapshot();
    EXPECT_GT(changed.generation, first.generation);
    EXPECT_EQ(first.entries->size(), 1u);
    // "two" merges into the existing entry, so the entry count stays 1 and the change shows in the
    // status and generation.
    EXPECT_EQ(changed.entries->front().status, "2 messages");
}

}  // namespace
}  // namespace vantric::logging
