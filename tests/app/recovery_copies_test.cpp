// Recovery copies after repeated render failures: the unsaved project written to the recovery folder under
// its name, the time and its runtime id, as an ordinary project file that opens again; nothing for a clean
// project; and the shutdown that waits for the running writes.
#include <gtest/gtest.h>

#include <regex>

#include "app/exit_flow.h"
#include "app/frame_loop.h"
#include "event_fakes.h"
#include "large_project.h"
#include "logging/log_capture.h"
#include "project_files.h"
#include "support/test_support.h"

namespace vantric::app {
namespace {

namespace fs = std::filesystem;
using rendering::graphics::RenderFrameError;

// A missing folder counts as no files, because directory_iterator would throw on it. The iterator
// gives no fixed order, so callers may rely on the count, or on files[0] once the count is known
// to be one.
std::vector<fs::path> recovery_files(const vantric::testing::TempHome& home) {
    std::vector<fs::path> files;
    const fs::path folder = home.config_home() / "vantric" / "recovery";
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    return files;
}

// Each pass queues one failing result and then runs the frame that meets it. The failure streak is
// kept in the running app, so calls add up: fail_frames(r, 3) followed by fail_frames(r, 2) makes
// five failures in a row.
void fail_frames(test::RunningApp& r, int count) {
    r.app.settings.frame_rate_cap = 1000;
    for (int i = 0; i < count; ++i) {
        r.renderer->results.push_back(std::unexpected(RenderFrameError::Validation));
        r.app.frame.last_frame_time.reset();
        run_frame(r.app, r.loop);
    }
}

TEST(RecoveryCopies, RepeatedRenderFailuresWriteTheUnsavedProjectAsAFileThatOpens) {
    vantric::testing::TempHome home;
    vantric::testing::TempDir dir;
    vantric::testing::LogCapture capture("info");
    test::RunningApp r;
    test::install_project(r.app, dir / "pit.omf", true);
    test::add_large_datasets(r.app, 40, 5000);
    // Taken before the first failure, as the reference for the reopened copy at the end.
    const std::string before = test::content_fingerprint(r.app);
    const std::uint32_t id = active_document(r.app)->document_number;

    const auto start = std::chrono::system_clock::now();
    fail_frames(r, 3);
    EXPECT_TRUE(recovery_files(home).empty()) << "three counted failures are retried";
    fail_frames(r, 2);
    // The folder was still empty after three failures and holds a single file after five, so the
    // writing happened in the second batch, and no further failure of that batch added another
    // copy.
    const auto files = recovery_files(home);
    ASSERT_EQ(files.size(), 1u) << "once per streak";
    std::smatch parts;
    const std::string name = files[0].filename().string();
    ASSERT_TRUE(std::regex_match(name, parts, std::regex("pit-([0-9]+)-([0-9]+)\\.recovery\\.omf"))) << name;
    // The cast cuts the start down to whole seconds, as the file name does not carry fractions. A
    // start at 100.9 becomes 100, so a copy stamped 100 within that same second still meets the
    // lower bound.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(start.time_since_epoch()).count();
    EXPECT_GE(std::stoll(parts[1]), seconds);
    EXPECT_LE(std::stoll(parts[1]), seconds + 60);
    EXPECT_EQ(parts[2], std::to_string(id));
    EXPECT_EQ(capture.lines_containing("Recovery copy written: " + files[0].string()).size(), 1u);
    EXPECT_EQ(capture.lines_containing("Fatal renderer failure: renderer validation error").size(), 2u)
        << "the log file's record and the console's warning";
    EXPECT_TRUE(r.app.exit_flow.shutdown_after_renderer_failure);
    EXPECT_FALSE(fs::exists(dir / "pit.omf")) << "the project's own file is not touched";

    // The copy is an ordinary project file. Reopened under the copy's name, the design differs only by name.
    App reopened;
    ASSERT_TRUE(test::open_project_file(reopened, files[0]));
    ASSERT_TRUE(active_document(reopened));
    active_document(reopened)->design.name = "pit";
    EXPECT_EQ(test::content_fingerprint(reopened), before);
}

TEST(RecoveryCopies, ACleanProjectWritesNothingAndTheProgramStillEnds) {
    vantric::testing::TempHome home;
    vantric::testing::TempDir dir;
    vantric::testing::LogCapture capture("info");
    test::RunningApp r;
    test::install_project(r.app, dir / "pit.omf", false);
    // Called directly, without any failed frame, to separate the writing from the counting of
    // failures. The shutdown flag and the session file are expected even though there is no copy
    // to write.
    write_recovery_copies(r.app);
    EXPECT_TRUE(recovery_files(home).empty());
    EXPECT_EQ(capture.lines_containing("No unsaved project content; nothing to recover").size(), 1u);
    EXPECT_TRUE(r.app.exit_flow.shutdown_after_renderer_failure);
    EXPECT_TRUE(fs::exists(home.config_home() / "vantric" / "last_session.toml"));
}

}  // namespace
}  // namespace vantric::app
