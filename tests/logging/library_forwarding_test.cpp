#include <SDL2/SDL_log.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "logging/init_logging.h"
#include "logging/log_capture.h"
#include "model/diagnostics.h"

namespace vantric::logging {
namespace {

TEST(LibraryForwarding, SdlMessagesBecomeEventsUnderTheirOwnTarget) {
    vantric::testing::LogCapture capture("info");
    install_sdl_log_forwarding(Level::Info);
    SDL_LogWarn(SDL_LOG_CATEGORY_VIDEO, "display %d lost", 2);
    SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "below the limit");
    SDL_LogError(SDL_LOG_CATEGORY_RENDER, "no renderer");
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    const auto first = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(first["target"], "sdl2::video");
    EXPECT_EQ(first["level"], "WARN");
    EXPECT_EQ(first["fields"]["message"], "display 2 lost");
    EXPECT_EQ(nlohmann::json::parse(lines[1])["target"], "sdl2::render");
    EXPECT_EQ(SDL_LogGetPriority(SDL_LOG_CATEGORY_VIDEO), SDL_LOG_PRIORITY_INFO);

    forward_library_log(Level::Error, vulkan_validation_log_target, "VUID-vkCmdDraw-None-02699");
    const auto validation = nlohmann::json::parse(capture.lines().back());
    EXPECT_EQ(validation["target"], "vulkan::validation");
    EXPECT_EQ(validation["fields"]["message"], "VUID-vkCmdDraw-None-02699");
    SDL_LogSetOutputFunction(nullptr, nullptr);
}

TEST(LibraryForwarding, ModelDiagnosticsGoToTheLog) {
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

}  // namespace
}  // namespace vantric::logging
