// SDL's log lines reach the installed callback with their priority and category, SDL's own limit follows the
// level asked for, and an empty callback gives SDL its own output back.
#include "platform/window/sdl_log.h"

#include <SDL2/SDL_log.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantric::platform::window {
namespace {

// Owns its strings, so the entries can be compared after the callback has returned; the defaulted
// equality lets a whole vector be checked at once, order included.
struct Seen {
    SdlLogPriority priority;
    std::string category;
    std::string text;
    friend bool operator==(const Seen&, const Seen&) = default;
};

TEST(SdlLog, LinesAtOrAboveTheLevelReachTheCallback) {
    std::vector<Seen> seen;
    forward_sdl_log(SdlLogPriority::Info, [&](const SdlLogLine& line) {
        seen.push_back({line.priority, std::string(line.category), std::string(line.text)});
    });
    // SDL expands the format before it calls the output function, so the callback gets "display 2
    // lost".
    SDL_LogWarn(SDL_LOG_CATEGORY_VIDEO, "display %d lost", 2);
    // Debug ranks below Info, so this line must leave no entry in the list.
    SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "below the limit");
    SDL_LogError(SDL_LOG_CATEGORY_RENDER, "no renderer");
    // Numbers from SDL_LOG_CATEGORY_CUSTOM upwards belong to the application; the offset 3 does
    // not show in the expected name.
    SDL_LogCritical(SDL_LOG_CATEGORY_CUSTOM + 3, "custom");
    // SDL_Log logs as application at Info, which is exactly the limit and so still passes.
    SDL_Log("plain");
    EXPECT_EQ(seen, (std::vector<Seen>{{SdlLogPriority::Warn, "video", "display 2 lost"},
                                       {SdlLogPriority::Error, "render", "no renderer"},
                                       {SdlLogPriority::Critical, "custom", "custom"},
                                       {SdlLogPriority::Info, "application", "plain"}}));
    EXPECT_EQ(SDL_LogGetPriority(SDL_LOG_CATEGORY_VIDEO), SDL_LOG_PRIORITY_INFO);

    // Without a level only critical lines pass.
    seen.clear();
    forward_sdl_log(std::nullopt, [&](const SdlLogLine& line) { seen.push_back({line.priority, "", std::string(line.text)}); });
    // Error is the priority just below Critical, so it is the closest line that has to be dropped.
    SDL_LogError(SDL_LOG_CATEGORY_RENDER, "dropped");
    SDL_LogCritical(SDL_LOG_CATEGORY_RENDER, "kept");
    EXPECT_EQ(seen, (std::vector<Seen>{{SdlLogPriority::Critical, "", "kept"}}));
    EXPECT_EQ(SDL_LogGetPriority(SDL_LOG_CATEGORY_APPLICATION), SDL_LOG_PRIORITY_CRITICAL);
}

TEST(SdlLog, AnEmptyCallbackGivesSdlItsOwnOutputBack) {
    SDL_LogOutputFunction original = nullptr;
    void* original_data = nullptr;
    // Puts SDL's own output in place first, whatever an earlier test installed, so the pair read
    // next is a valid baseline.
    forward_sdl_log(SdlLogPriority::Warn, {});
    SDL_LogGetOutputFunction(&original, &original_data);
    ASSERT_NE(original, nullptr);

    int calls = 0;
    forward_sdl_log(SdlLogPriority::Warn, [&](const SdlLogLine&) { ++calls; });
    SDL_LogOutputFunction forwarding = nullptr;
    void* forwarding_data = nullptr;
    SDL_LogGetOutputFunction(&forwarding, &forwarding_data);
    EXPECT_NE(forwarding, original);
    // Has to come before the callback is removed: this one line makes the final count 1.
    SDL_LogWarn(SDL_LOG_CATEGORY_SYSTEM, "counted");

    forward_sdl_log(SdlLogPriority::Warn, {});
    SDL_LogOutputFunction restored = nullptr;
    void* restored_data = nullptr;
    SDL_LogGetOutputFunction(&restored, &restored_data);
    EXPECT_EQ(restored, original);
    EXPECT_EQ(restored_data, original_data);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vantric::platform::window
