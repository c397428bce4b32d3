// Runs the real program in a private X server (xvfb-run) and reports what a person would see: its window's
// properties, a screenshot, and how it ended after a close request.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantric::app::test {

struct WindowSession {
    std::map<std::string, std::string> values;  // window, import_status, close_status, close_requests, exit, exit_ms
    std::string xprop;                          // WM_CLASS, WM_NAME, WM_NORMAL_HINTS as xprop prints them
    std::filesystem::path screenshot;
    std::filesystem::path dragged;  // the screenshot after the drag, with SessionAction::Drag
    std::filesystem::path menu;     // the screenshot with the File menu open, with SessionAction::Menu
    std::filesystem::path clicked;   // the screenshot after the click, with SessionAction::Click
    std::string stderr_text;
    std::filesystem::path config_home;  // the program's XDG_CONFIG_HOME
    std::filesystem::path work;

    // The screenshot a "shot NAME" step took, with SessionAction::Steps (value shot_NAME).
    std::filesystem::path shot(const std::string& name) const { return work / (name + ".png"); }
};

// A screenshot's 8-bit RGB pixels, rows from the top, as ImageMagick decodes them.
struct Screenshot {
    int width = 0, height = 0;
    std::string rgb;
    std::array<int, 3> at(int x, int y) const {
        const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (std::size_t(y) * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
    int brightness(int x, int y) const {
        const auto p = at(x, y);
        return p[0] + p[1] + p[2];
    }
    // Pixels in the rectangle whose strongest channel exceeds the weakest by more than `spread`.
    int saturated(int x0, int y0, int x1, int y1, int spread) const;
};

// The PNG decoded through ImageMagick (its raw pixels written beside it in `work`); empty when it cannot be read.
Screenshot decode_screenshot(const std::filesystem::path& png, const std::filesystem::path& work);

// The path of a program of the build tree (relative to the build folder) for a test that starts it. Such a
// test belongs to one of the suites that tests/app/CMakeLists.txt names as window suites (label `window`), which
// scripts/test runs apart and retries once; run by CTest outside them, the test fails here.
std::filesystem::path started_program(const std::filesystem::path& in_build = "src/vantric");

// Why the session cannot run here (a missing tool), or nothing when it can.
std::optional<std::string> window_session_unavailable();

// Kill ends the program by SIGKILL, for sessions whose edits would make it ask about saving before it exits;
// SaveOnQuestion answers that question as a user would: a close request (sent again if it was lost), then
// Enter ("Save and Exit").
enum class SessionEnd { CloseRequest, Sigterm, Kill, SaveOnQuestion };

// Between the first screenshot and the end: nothing, or the idle measurement, a right-button drag across the
// view from the point the two numbers of `points` give (window pixels) and the screenshot after it (`dragged`
// in the session's folder; values geometry, idle_ticks and dragged_status).
// Every screenshot is taken once the program reports that it has presented a frame and has nothing left to do
// (value idle_timeouts: the waits for that which ran out).
// With SessionAction::Menu: a click on the menu bar's "File" title and the screenshot with its menu open (`menu`,
// value menu_status). With Settle: the screenshot taken again, which shows windows that measure themselves in
// their first frames too (settle_status).
// With Export: the start screen closed, a click on a menu title and one on its entry (the four numbers of
// `points`), a wait for a file in the work folder's chosen/ (export_status) and a screenshot (export_window.png).
// With Steps: the window at the screen's size and the steps of `steps`, each a word and its arguments, window
// pixels for positions: "click X Y", "move X Y" (the pointer moved without a click), "key NAME" (an xdotool
// key name), "idle NAME" (the program's processor clock ticks over two still seconds, value idle_NAME) and
// "shot NAME" (a screenshot once the picture has settled, at `shot(NAME)`).
// With Click: the window at the screen's size and one left click at the point whose two numbers of `points`
// are percentages of the window's width and height, and the screenshot after it (`clicked`, click_status).
enum class SessionAction { None, Drag, Menu, Settle, Export, Steps, Click };

// One session in `work` (its home and runtime folders are made there). `environment` adds NAME=VALUE words;
// the program is ended as `end` says. `program` is a program of the build
// tree other than the program itself (relative to the build folder), started the same way.
WindowSession run_window_session(const std::filesystem::path& work, const std::string& environment = "",
                                 SessionEnd end = SessionEnd::CloseRequest, SessionAction action = SessionAction::None,
                                 const std::filesystem::path& program = "src/vantric",
                                 std::vector<int> points = {}, const std::vector<std::string>& steps = {});

// The day's only log file of a session, if there is exactly one.
std::optional<std::filesystem::path> only_log_file(const std::filesystem::path& logs);

}  // namespace vantric::app::test
