// The app points the libraries' lines at the log: SDL's under "sdl2::<category>" with SDL's limit from the log's
// filter, the model's diagnostics under their own targets, the model's user messages into the console.
#include "app/log_forwarding.h"

#include <SDL2/SDL_log.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/gpu_frame_renderer.h"
#include "logging/activity.h"
#include "logging/log_capture.h"
#include "model/diagnostics.h"
#include "platform/window/sdl_log.h"

namespace vantric::app {
namespace {

// The capture has to be in place before the forwarding is installed, because the install reads the
// log's filter to set SDL's own limit. Three messages are sent and two arrive: with the filter at
// info, the debug one is dropped, so the lines are the warning and then the error, in call order.
TEST(LogForwarding, SdlMessagesBecomeEventsUnderTheirOwnTarget) {
    vantric::testing::LogCapture capture("info");
    install_sdl_log_forwarding();
    SDL_LogWarn(SDL_LOG_CATEGORY_VIDEO, "display %d lost", 2);
    SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "below the limit");
    SDL_LogError(SDL_LOG_CATEGORY_RENDER, "no renderer");
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    const auto first = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(first["target"], "sdl2::video");
    EXPECT_EQ(first["level"], "WARN");
    EXPECT_EQ(first["fields"]["message"], "display 2 lost");
    const auto second = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(second["target"], "sdl2::render");
    EXPECT_EQ(second["level"], "ERROR");
    EXPECT_EQ(SDL_LogGetPriority(SDL_LOG_CATEGORY_VIDEO), SDL_LOG_PRIORITY_INFO);

    // SDL's limit follows the most verbose level of the log installed when forwarding is installed.
    vantric::testing::LogCapture verbose("Vantric::app=warn,sdl2=debug");
    // Installed a second time because SDL still has the info limit from the first install; a new
    // capture alone does not change it, and the debug message below would be dropped. Of the two
    // directives, sdl2=debug is the more verbose, so the limit becomes debug.
    install_sdl_log_forwarding();
    EXPECT_EQ(SDL_LogGetPriority(SDL_LOG_CATEGORY_VIDEO), SDL_LOG_PRIORITY_DEBUG);
    SDL_LogDebug(SDL_LOG_CATEGORY_INPUT, "now kept");
    ASSERT_EQ(verbose.lines().size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(verbose.lines()[0])["target"], "sdl2::input");
    // SDL's logging setup belongs to the whole process and would outlive the captures of this
    // test, so the test ends by passing no level and an empty handler.
    platform::window::forward_sdl_log(std::nullopt, {});
}

// The directive names only Vantric::model, yet it governs the longer target
// Vantric::model::spatial: the warning passes and the debug line does not. The sink is
// process-wide, so it is cleared before the test ends.
TEST(LogForwarding, ModelDiagnosticsGoToTheLog) {
    vantric::testing::LogCapture capture("Vantric::model=warn");
    install_model_diagnostics_forwarding();
    model::report_diagnostic(model::DiagnosticLevel::Warn, "Vantric::model::spatial", "index built for another mesh");
    model::report_diagnostic(model::DiagnosticLevel::Debug, "Vantric::model::spatial", "filtered out");
    model::set_diagnostic_sink(nullptr);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    const auto event = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(event["target"], "Vantric::model::spatial");
    EXPECT_EQ(event["level"], "WARN");
    EXPECT_EQ(event["fields"]["message"], "index built for another mesh");
}

TEST(LogForwarding, TheRenderersDebugLinesAreComposedAndWrittenOnlyWhereTheFilterWantsThem) {
    // The volume cache's summary line: a debug line of its own target, wanted by that target's directive alone.
    constexpr std::string_view volumes = "Vantric::rendering::scene::block_model_volume_cache";
    {
        // The inner scope ends this capture before the next one starts, so each renderer_log()
        // call is checked against one filter.
        vantric::testing::LogCapture capture("Vantric::rendering::scene::block_model_volume_cache=debug");
        const auto log = renderer_log();
        EXPECT_TRUE(log.wants_debug(volumes));
        // A sibling target under the same parent is not wanted, so the answer depends on the full
        // target and not on a debug level somewhere in the filter.
        EXPECT_FALSE(log.wants_debug("Vantric::rendering::scene::gpu_cache"));
        log.log(rendering::kLevelDebug, volumes, "Block model 'M' volume: 1x1x1 bricks");
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        const auto event = nlohmann::json::parse(lines[0]);
        EXPECT_EQ(event["target"], volumes);
        EXPECT_EQ(event["level"], "DEBUG");
        EXPECT_EQ(event["fields"]["message"], "Block model 'M' volume: 1x1x1 bricks");
    }
    vantric::testing::LogCapture info("info");
    EXPECT_FALSE(renderer_log().wants_debug(volumes)) << "the default filter writes no debug line";
}

TEST(LogForwarding, ModelUserMessagesJoinTheCurrentActivity) {
    vantric::testing::LogCapture capture("vantric::activity=info");
    install_user_message_forwarding();
    const std::uint64_t job = logging::start_activity({"Clip Surface", ""});
    {
        // The message below carries no activity id; this scope is what ties it to the job. The
        // scope closes before the activity is finished.
        logging::CurrentActivityScope scope(job);
        model::report_user_message(MessageLevel::Warning, "Vantric::app::commands::triangulation::cuts",
                                   "Ignored 1 vertical or degenerate reference topology face(s) with no XY area");
    }
    logging::finish_activity(job);
    model::set_user_message_sink(nullptr);
    auto snapshot = logging::activity_snapshot();
    const logging::ActivityEntry* entry = nullptr;
    // Entries are searched by id because the snapshot may hold activities of other tests in the
    // process. The pointer refers into the snapshot, which must stay alive while the entry is
    // read.
    for (const auto& e : *snapshot.entries)
        if (e.id == job) entry = &e;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->lines,
              std::vector<std::string>{"Ignored 1 vertical or degenerate reference topology face(s) with no XY area"});
    EXPECT_EQ(entry->level, MessageLevel::Warning);
    // The event passes a filter that names only vantric::activity, so the message's own target is
    // looked for in the source_target field.
    const auto events = capture.lines_containing("\"source_target\":\"Vantric::app::commands::triangulation::cuts\"");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(events[0])["level"], "WARN");
}

}  // namespace
}  // namespace vantric::app
