// The task that turns a finished dialog into the request its owner builds, and the pending result a dialog
// thread completes.
#include "platform/dialogs/file_dialog_task.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/dialogs/detail/pending_result.h"

namespace vantric::platform::dialogs {
namespace {

// A dialog with one filter and a suggested name, as a file command opens one.
FileDialogOptions dialog_options(FileDialogMode mode, FileFilter filter, std::string name = {}) {
    FileDialogOptions options;
    options.mode = mode;
    options.filters = {std::move(filter)};
    options.current_name = std::move(name);
    return options;
}

// What an owner would build: here simply the paths and a captured id.
struct TestOperation {
    std::vector<std::filesystem::path> paths;
    int id = 0;
};

// A launcher whose dialogs the test completes by hand.
struct ManualDialogs {
    std::vector<FileDialogOptions> started;
    // Stays empty until the launcher runs, so a test must poll the task once before it completes
    // anything. A second launch would replace the completer and leave the first dialog out of
    // reach.
    std::optional<detail::Completer<FileDialogResult>> completer;

    // The returned closure holds this object's address, so a ManualDialogs has to outlive the task
    // and stay where it is.
    FileDialogTask<TestOperation>::Launcher launcher() {
        return [this](FileDialogOptions options) {
            started.push_back(options);
            auto [pending, completer_end] = detail::make_pending<FileDialogResult>();
            completer.emplace(std::move(completer_end));
            // A structured binding is not moved implicitly on return, so the move has to be
            // written out.
            return std::move(pending);
        };
    }
};

FileSelection chose(std::vector<std::filesystem::path> paths) {
    FileSelection selection;
    selection.paths = std::move(paths);
    return selection;
}

TEST(FileDialogTask, StartsOnFirstPollAndYieldsTheOperationOnce) {
    ManualDialogs dialogs;
    FileDialogTask<TestOperation> task(
        dialog_options(FileDialogMode::Save, {"DXF", {"dxf"}}, "Benches.dxf"),
        [](std::vector<std::filesystem::path> paths) { return TestOperation{std::move(paths), 7}; }, dialogs.launcher());
    EXPECT_EQ(task.state(), FileDialogTaskState::NotStarted);
    EXPECT_TRUE(dialogs.started.empty()) << "nothing starts before the first poll";

    EXPECT_FALSE(task.poll().finished);
    EXPECT_EQ(task.state(), FileDialogTaskState::Waiting);
    ASSERT_EQ(dialogs.started.size(), 1u);
    EXPECT_EQ(dialogs.started[0].current_name, "Benches.dxf");
    EXPECT_FALSE(task.poll().finished);
    EXPECT_EQ(dialogs.started.size(), 1u) << "polling again does not open a second dialog";

    // A save dialog hands on one path, exactly as the platform gave it (no extension added).
    dialogs.completer->complete(chose({"/data/Benches", "/data/ignored.dxf"}));
    // The task takes up the completed result in this poll: it drops all but the first path and
    // runs the builder, which adds the 7.
    auto done = task.poll();
    ASSERT_TRUE(done.finished);
    ASSERT_TRUE(done.operation);
    EXPECT_EQ(done.operation->paths, std::vector<std::filesystem::path>{"/data/Benches"});
    EXPECT_EQ(done.operation->id, 7);
    EXPECT_FALSE(done.failure);
    EXPECT_EQ(task.state(), FileDialogTaskState::Finished);
    // The operation is handed over once. Polling a finished task breaks its contract and throws
    // instead of returning a second, empty outcome.
    EXPECT_THROW(task.poll(), InvariantFailure);
}

TEST(FileDialogTask, DismissalOrFailureYieldsNothingAndDropsThePayload) {
    struct Case {
        const char* what;
        FileDialogResult result;
        bool failure;
    };
    // A dismissal arrives as a selection without paths, not as an Error, which is why this case
    // expects no failure while the other one does.
    FileSelection dismissed;
    dismissed.portal_response = 2;
    const Case cases[] = {
        {"dismissed", dismissed, false},
        {"no dialog available", Error("No file dialog available"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManualDialogs dialogs;
        auto snapshot = std::make_shared<int>(42);  // stands for a payload such as a project snapshot
        bool made = false;
        FileDialogTask<TestOperation> task(
            dialog_options(FileDialogMode::Save, {"Open Mining Format", {"omf"}}, "pit.omf"),
            [snapshot, &made](std::vector<std::filesystem::path> paths) {
                // Set by reference, so the test can tell a builder that was never called from one
                // whose operation was thrown away.
                made = true;
                return TestOperation{std::move(paths), *snapshot};
            },
            dialogs.launcher());
        // The weak pointer is taken before the local owner lets go. After the reset the builder
        // held by the task is the only owner left, and the task is still in scope at the last
        // check, so the payload can expire there only because finishing released the builder.
        std::weak_ptr<int> watch = snapshot;
        snapshot.reset();
        EXPECT_FALSE(task.poll().finished);
        dialogs.completer->complete(c.result);
        auto done = task.poll();
        ASSERT_TRUE(done.finished);
        EXPECT_FALSE(done.operation);
        EXPECT_EQ(done.failure.has_value(), c.failure);
        EXPECT_FALSE(made);
        EXPECT_TRUE(watch.expired()) << "the payload outlived the dismissed dialog";
    }
}

TEST(FileDialogTask, OpenSeveralKeepsEveryPathInOrder) {
    ManualDialogs dialogs;
    FileDialogTask<TestOperation> task(
        dialog_options(FileDialogMode::OpenSeveral, {"GeoTIFF", {"tif", "tiff"}}),
        [](std::vector<std::filesystem::path> paths) { return TestOperation{std::move(paths), 0}; }, dialogs.launcher());
    task.poll();
    dialogs.completer->complete(chose({"/b.tif", "/a.TIF", "/c"}));
    auto done = task.poll();
    ASSERT_TRUE(done.operation);
    // The order is the one the dialog gave, not a sorted one, and neither the upper-case extension
    // nor the missing one is altered.
    EXPECT_EQ(done.operation->paths, (std::vector<std::filesystem::path>{"/b.tif", "/a.TIF", "/c"}));
}

TEST(PendingResult, DroppedWorkerDeliversAnErrorAndWakes) {
    int woken = 0;
    auto [pending, completer] = detail::make_pending<FileDialogResult>([&] { ++woken; });
    { auto gone = std::move(completer); }
    // The inner scope has destroyed the completer unused, and that delivers the error, so the
    // result is ready without a wait.
    ASSERT_TRUE(pending.finished());
    auto result = pending.poll();
    ASSERT_TRUE(result);
    // The outer optional says that a result came; the value inside it is an Error, hence false.
    EXPECT_FALSE(*result);
    EXPECT_EQ(woken, 1);
    EXPECT_THROW(pending.poll(), InvariantFailure);
}

}  // namespace
}  // namespace vantric::platform::dialogs
