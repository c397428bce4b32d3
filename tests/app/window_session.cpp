/*
 * Starts the real program through window_session.sh under xvfb-run and gathers what the run left
 * behind. Results come back in two ways: NAME=VALUE lines on the command's output and files in the
 * work folder. A test first asks window_session_unavailable whether the tools are there, then
 * calls run_window_session, and may pass a screenshot to decode_screenshot to examine its pixels.
 * Later sessions need a work folder of their own, because the file names in it are fixed.
 */
#include "window_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "support/test_support.h"

namespace vantric::app::test {
namespace fs = std::filesystem;

// The right and bottom edges are excluded. The rectangle must lie inside the image, since at()
// does not check its coordinates.
int Screenshot::saturated(int x0, int y0, int x1, int y1, int spread) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto p = at(x, y);
            // The comparison adds 1 or 0. With a spread of 20, the pixel (200, 180, 190) differs
            // by exactly 20 and is not counted, while (200, 179, 190) is.
            n += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > spread;
        }
    return n;
}

Screenshot decode_screenshot(const fs::path& png, const fs::path& work) {
    Screenshot shot;
    // Named after the PNG's stem, so two images of the same name decoded into one folder share
    // this file.
    const fs::path raw = work / (png.stem().string() + ".rgb");
    std::istringstream size(vantric::testing::run_command("convert '" + png.string() + "' -format '%w %h' info:").out);
    size >> shot.width >> shot.height;
    if (vantric::testing::run_command("convert '" + png.string() + "' -depth 8 'rgb:" + raw.string() + "'").status != 0)
        return {};
    shot.rgb = vantric::testing::read_file(raw);
    // Three bytes per pixel: 1280 by 800 needs 3,072,000. Any other length would make at() read
    // the wrong place. Widening first keeps the product out of int.
    if (shot.rgb.size() != std::size_t(shot.width) * shot.height * 3) return {};
    return shot;
}

fs::path started_program(const fs::path& in_build) {
    // An unset label passes, so the binary can be run by hand. The failure is not fatal: the path
    // is still returned and the test goes on.
    if (const char* label = std::getenv("VANTRIC_TEST_LABEL"); label && std::string_view(label) != "window")
        ADD_FAILURE() << "this test starts the real program: its suite belongs among WINDOW_SUITES in "
                         "tests/app/CMakeLists.txt";
    return vantric::testing::build_dir() / in_build;
}

std::optional<std::string> window_session_unavailable() {
    // The first missing tool is the one reported, so several may have to be installed in turn.
    for (const char* tool : {"xvfb-run", "Xvfb", "xdotool", "xprop", "import"})
        if (!vantric::testing::have_program(tool))
            return std::string(tool) + " is not installed (packages xvfb, xdotool, x11-utils, imagemagick)";
    if (!vantric::testing::python_imports("Xlib"))
        return "python3-xlib is not installed";
    if (!fs::exists(vantric::testing::build_dir() / "src" / "vantric")) return "the program is not built";
    return std::nullopt;
}

WindowSession run_window_session(const fs::path& work, const std::string& environment, SessionEnd end,
                                 SessionAction action, const fs::path& program_in_build, std::vector<int> points,
                                 const std::vector<std::string>& steps) {
    const fs::path program = started_program(program_in_build);
    const fs::path script = vantric::testing::source_dir() / "tests" / "app" / "window_session.sh";
    const fs::path close_tool = vantric::testing::source_dir() / "tools" / "close_window.py";
    // The order of the arguments is a contract with the script: program, work folder, close tool,
    // way of ending, then the action if there is one. The paths and the environment stand in
    // single quotes and so must not contain one. The -a option picks a free display number, which
    // lets sessions run side by side.
    std::string command = "VANTRIC_SESSION_ENV='" + environment + "' xvfb-run -a -s '-screen 0 1280x800x24' '" +
                          script.string() + "' '" + program.string() + "' '" + work.string() + "' '" +
                          close_tool.string() + "' " +
                          (end == SessionEnd::Sigterm          ? "sigterm"
                           : end == SessionEnd::Kill           ? "kill"
                           : end == SessionEnd::SaveOnQuestion ? "save"
                                                               : "window") +
                          (action == SessionAction::Drag     ? " drag"
                           : action == SessionAction::Menu   ? " menu"
                           : action == SessionAction::Settle ? " settle"
                           : action == SessionAction::Export ? " export"
                           : action == SessionAction::Steps  ? " steps"
                           : action == SessionAction::Click  ? " click"
                                                             : "");
    // Points and steps follow the action word, so Export with 30, 10, 40, 60 ends in "export 30 10
    // 40 60". Each step word is quoted as an argument of its own.
    for (const int p : points) command += " " + std::to_string(p);
    for (const auto& word : steps) command += " '" + word + "'";
    const auto output = vantric::testing::run_command(command);
    WindowSession session;
    std::istringstream lines(output.out);
    for (std::string line; std::getline(lines, line);) {
        // Split at the first equals sign, so a value may contain more of them. Lines without one
        // are passed over, and a repeated name keeps its last value.
        const auto equals = line.find('=');
        if (equals != std::string::npos) session.values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    if (fs::exists(work / "xprop.txt")) session.xprop = vantric::testing::read_file(work / "xprop.txt");
    // The picture paths are filled in whether or not the session took those pictures, so a test
    // checks the matching status value or the file itself.
    session.screenshot = work / "shot.png";
    session.dragged = work / "dragged.png";
    session.menu = work / "menu.png";
    session.clicked = work / "clicked.png";
    if (fs::exists(work / "stderr.txt")) session.stderr_text = vantric::testing::read_file(work / "stderr.txt");
    session.config_home = work / "home" / ".config";
    session.work = work;
    return session;
}

std::optional<fs::path> only_log_file(const fs::path& logs) {
    // Checked first because iterating over a missing folder would throw.
    if (!fs::is_directory(logs)) return std::nullopt;
    std::optional<fs::path> found;
    for (const auto& entry : fs::directory_iterator(logs)) {
        // A second entry of whatever kind, a folder included, makes the answer empty.
        if (found) return std::nullopt;
        found = entry.path();
    }
    return found;
}

}  // namespace vantric::app::test
