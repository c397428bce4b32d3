// The zenity and kdialog fallback against fake programs that record their arguments: hostile names stay
// single arguments, outputs and exit codes, the order of the backends, cancellation.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "desktop_fakes.h"
#include "platform/dialogs/detail/fallback_dialogs.h"
#include "platform/dialogs/file_dialog.h"

namespace vantric::platform::dialogs {
namespace {

using namespace std::chrono_literals;
using testing::FakePrograms;

// The wait is a non-fatal EXPECT, so a timeout still reaches poll() and comes back as the error
// "no result" instead of leaving the caller with an empty optional. Call it once per dialog,
// because the result is moved out to the caller.
FileDialogResult finish(PendingFileDialog& dialog) {
    EXPECT_TRUE(dialog.wait_for(15s)) << "no result in time";
    auto result = dialog.poll();
    if (!result) return Error("no result");
    return std::move(*result);
}

// Compares paths as their native strings. Path equality works component by component and would
// accept "/a//b" for "/a/b", while these tests need the exact characters, line breaks included.
std::vector<std::string> texts(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> out;
    for (const auto& path : paths) out.push_back(path.native());
    return out;
}

using Args = std::vector<std::string>;

// A save name and title that a shell, an option parser or a line-based reader would each get wrong.
const std::string kHostileName = "-rf \"quoted\" 'single' $(touch x)\nsecond line.omf";
// Looks like an option itself, so the expected argument is "--title=--title=evil "quote"", a
// single element with its quotes intact.
const std::string kHostileTitle = "--title=evil \"quote\"";

// Every program here exits with 1 and prints nothing, so each dialog ends as a dismissal and the
// interest lies in the recorded arguments. The whole vector is compared, so the order of the
// options counts as well as their text.
TEST(FallbackDialogs, ArgumentsReachTheProgramOneByOne) {
    struct Case {
        const char* what;
        DialogBackend backend;
        FileDialogOptions options;
        Args expected;  // without argv[0]
    };
    // Mode and title keep their defaults, which shows up below as the title "Open File" and no
    // "--multiple".
    FileDialogOptions open_one;
    open_one.filters = {{"GeoTIFF", {"tif", "tiff"}}};
    // The folder is given without a trailing slash, but both programs must receive "/data/pit
    // one/", so that it reads as a folder to start in and not as a file name in "/data". The
    // filter without extensions has to become a plain "*".
    FileDialogOptions open_several;
    open_several.mode = FileDialogMode::OpenSeveral;
    open_several.current_folder = "/data/pit one";
    open_several.filters = {{"Project", {"omf"}}, {"Any", {}}};
    // No current_folder is set, so the suggested name is joined to the environment's working
    // folder. That prefix also keeps a name starting with "-rf" from standing at the front of an
    // argument. The parent window reaches kdialog as "--attach=0x1a2b" and appears in no zenity
    // argument.
    FileDialogOptions save;
    save.mode = FileDialogMode::Save;
    save.title = kHostileTitle;
    save.current_name = kHostileName;
    save.filters = {{"Project", {"omf"}}};
    save.parent = ParentWindow::x11(0x1a2b);

    testing::TempDir dir;
    // Must name the same folder that FakePrograms gets in the loop, because the expected arguments
    // are built from it before any program is installed.
    const std::string work = (dir.path() / "bin").native();  // the working folder of the fallback environment
    // The two programs spell one filter differently. For "tif", zenity gets a bracket pair per
    // letter, "*.[tT][iI][fF]", and one argument per filter; kdialog gets "*.tif *.TIF" and all
    // filters in one argument, joined by "|". The zenity separator is "//" because a selected
    // absolute path without doubled slashes cannot contain it.
    const Case cases[] = {
        {"zenity open one", DialogBackend::Zenity, open_one,
         {"--file-selection", "--title=Open File", "--file-filter=GeoTIFF | *.[tT][iI][fF] *.[tT][iI][fF][fF]"}},
        {"zenity open several", DialogBackend::Zenity, open_several,
         {"--file-selection", "--title=Open Files", "--multiple", "--separator=//", "--filename=/data/pit one/",
          "--file-filter=Project | *.[oO][mM][fF]", "--file-filter=Any | *"}},
        {"zenity save", DialogBackend::Zenity, save,
         {"--file-selection", "--title=" + kHostileTitle, "--save", "--confirm-overwrite",
          "--filename=" + work + "/" + kHostileName, "--file-filter=Project | *.[oO][mM][fF]"}},
        {"kdialog open one", DialogBackend::Kdialog, open_one,
         {"--title=Open File", "--getopenfilename", work + "/", "GeoTIFF (*.tif *.TIF *.tiff *.TIFF)"}},
        {"kdialog open several", DialogBackend::Kdialog, open_several,
         {"--title=Open Files", "--multiple", "--separate-output", "--getopenfilename", "/data/pit one/",
          "Project (*.omf *.OMF)|Any (*)"}},
        {"kdialog save", DialogBackend::Kdialog, save,
         {"--title=" + kHostileTitle, "--attach=0x1a2b", "--getsavefilename", work + "/" + kHostileName,
          "Project (*.omf *.OMF)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePrograms programs(dir.path() / "bin");
        // Declared after the temporary folder, so its destructor joins the worker threads before
        // the folder object goes away.
        testing::ThreadExecutor executor;
        const char* name = c.backend == DialogBackend::Zenity ? "zenity" : "kdialog";
        // All cases share one folder. Without this, a program that never ran could pass on the
        // record an earlier case left behind.
        std::filesystem::remove(programs.folder() / (std::string(name) + ".argv"));
        programs.install(name, "", 1);
        // The desktop name picks the backend: the folder is shared, so zenity from the earlier
        // cases may still be there when a kdialog case runs, and "KDE" puts kdialog first.
        auto dialog = start_file_dialog(c.options, {testing::fallback_environment(programs, c.backend == DialogBackend::Kdialog ? "KDE" : "GNOME"), {}, &executor});
        const FileDialogResult result = finish(dialog);
        ASSERT_TRUE(result) << result.error().chain();
        EXPECT_EQ(result->backend, c.backend);
        EXPECT_FALSE(result->chosen());
        // arguments() yields an empty optional when the program did not run, and that never equals
        // a vector, so this also proves the start.
        EXPECT_EQ(programs.arguments(name), c.expected);
    }
}

// Calls the two output parsers directly, without a process or an executor, so odd outputs can be
// tried for each mode.
TEST(FallbackDialogs, OutputBecomesPaths) {
    struct Case {
        const char* what;
        bool zenity;
        FileDialogMode mode;
        std::string output;
        std::optional<Args> expected;  // none: an error
    };
    // Just one final line break belongs to the program: "/a/b\n\n" yields "/a/b\n". For several
    // files zenity's "/a/x|y.tif///b/c\nd.tif" splits at the first "//", and the third slash
    // starts the second path. kdialog separates by line, so "/a\nb" reads as "/a" and "b"; the
    // relative "b" makes the whole output an error rather than a wrong path.
    const Case cases[] = {
        {"zenity single", true, FileDialogMode::OpenOne, "/a/b c.omf\n", Args{"/a/b c.omf"}},
        {"zenity single keeps '|' and line breaks", true, FileDialogMode::Save, "/a/x|y\nz.omf\n",
         Args{"/a/x|y\nz.omf"}},
        {"zenity single name ending in a line break", true, FileDialogMode::OpenOne, "/a/b\n\n", Args{"/a/b\n"}},
        {"zenity several", true, FileDialogMode::OpenSeveral, "/a/x|y.tif///b/c\nd.tif\n",
         Args{"/a/x|y.tif", "/b/c\nd.tif"}},
        {"zenity nothing", true, FileDialogMode::OpenSeveral, "\n", Args{}},
        {"zenity relative", true, FileDialogMode::OpenOne, "a.omf\n", std::nullopt},
        {"kdialog several", false, FileDialogMode::OpenSeveral, "/a/b c.tif\n/d/e.tif\n", Args{"/a/b c.tif", "/d/e.tif"}},
        {"kdialog single keeps a line break", false, FileDialogMode::Save, "/a/x\ny.omf\n", Args{"/a/x\ny.omf"}},
        {"kdialog several with a relative line", false, FileDialogMode::OpenSeveral, "/a\nb\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto paths = c.zenity ? detail::fallback::zenity_paths(c.output, c.mode) : detail::fallback::kdialog_paths(c.output, c.mode);
        // Success and expectation must agree before going on; this is what makes reading
        // *c.expected below valid.
        ASSERT_EQ(bool(paths), c.expected.has_value()) << (paths ? "" : paths.error().chain());
        if (paths) {
            EXPECT_EQ(texts(*paths), *c.expected);
        }
    }
}

// An empty list of chosen paths means a dismissal, which is a successful result, while no list
// means an error. Status 0 alone is not enough for success: the relative "a.omf" still fails.
TEST(FallbackDialogs, ExitStatusDecidesTheOutcome) {
    struct Case {
        const char* program;
        std::string output;
        int status;
        FileDialogMode mode;
        std::optional<Args> chosen;  // none: an error
    };
    const Case cases[] = {
        {"zenity", "/data/a.omf\n", 0, FileDialogMode::OpenOne, Args{"/data/a.omf"}},
        {"zenity", "/data/a.omf///data/b.omf\n", 0, FileDialogMode::OpenSeveral, Args{"/data/a.omf", "/data/b.omf"}},
        {"zenity", "", 1, FileDialogMode::OpenOne, Args{}},          // Cancel or Escape
        {"zenity", "", 5, FileDialogMode::OpenOne, Args{}},          // timeout
        {"zenity", "", 255, FileDialogMode::OpenOne, std::nullopt},  // usage error
        {"zenity", "a.omf\n", 0, FileDialogMode::OpenOne, std::nullopt},
        {"kdialog", "/data/a.omf\n/data/b.omf\n", 0, FileDialogMode::OpenSeveral, Args{"/data/a.omf", "/data/b.omf"}},
        {"kdialog", "", 1, FileDialogMode::Save, Args{}},
        {"kdialog", "", 2, FileDialogMode::Save, std::nullopt},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.program << " status " << c.status);
        FakePrograms programs(dir.path() / "bin");
        testing::ThreadExecutor executor;
        programs.install(c.program, c.output, c.status);
        FileDialogOptions options;
        options.mode = c.mode;
        // The desktop is "KDE" for the zenity cases too. zenity runs there because kdialog is not
        // installed, not because it is preferred.
        auto dialog = start_file_dialog(options, {testing::fallback_environment(programs, "KDE"), {}, &executor});
        const FileDialogResult result = finish(dialog);
        ASSERT_EQ(bool(result), c.chosen.has_value()) << (result ? "" : result.error().chain());
        if (result) {
            EXPECT_EQ(texts(result->paths), *c.chosen);
        }
        // Leaves the search path empty for the next case, so that the program named in a case is
        // the one that can answer it.
        std::filesystem::remove(programs.folder() / c.program);
    }
}

// Each installed program prints a path and exits with 0, so whichever is tried first wins and
// result->backend shows the order.
TEST(FallbackDialogs, BackendOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> installed;
        std::string desktop;
        bool display;
        std::optional<DialogBackend> used;  // none: no dialog available
        const char* reason;
    };
    // The desktop value is matched inside a colon-separated list and without regard to case, as
    // "plasma:kde" shows. A reason is given just for the cases without a backend, and is read in
    // that branch alone.
    const Case cases[] = {
        {"KDE prefers kdialog", {"zenity", "kdialog"}, "KDE", true, DialogBackend::Kdialog, nullptr},
        {"KDE in a list", {"zenity", "kdialog"}, "plasma:kde", true, DialogBackend::Kdialog, nullptr},
        {"elsewhere zenity first", {"zenity", "kdialog"}, "ubuntu:GNOME", true, DialogBackend::Zenity, nullptr},
        {"kdialog when zenity is missing", {"kdialog"}, "XFCE", true, DialogBackend::Kdialog, nullptr},
        {"zenity when kdialog is missing on KDE", {"zenity"}, "KDE", true, DialogBackend::Zenity, nullptr},
        {"nothing installed", {}, "GNOME", true, std::nullopt, "zenity: not found"},
        {"no display", {"zenity", "kdialog"}, "GNOME", false, std::nullopt, "no display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder per case, since the set of installed programs is the thing being varied.
        testing::TempDir dir;
        FakePrograms programs(dir.path() / "bin");
        testing::ThreadExecutor executor;
        for (const auto& name : c.installed) programs.install(name, "/data/" + name + ".omf\n", 0);
        auto env = testing::fallback_environment(programs, c.desktop);
        env.has_display = c.display;
        auto dialog = start_file_dialog(FileDialogOptions{}, {env, {}, &executor});
        const FileDialogResult result = finish(dialog);
        if (c.used) {
            ASSERT_TRUE(result) << result.error().chain();
            EXPECT_EQ(result->backend, *c.used);
            // The portal is tried before either program, so its failure must lead the list even
            // when a fallback succeeds.
            EXPECT_EQ(result->skipped_backends.front(), "portal: no session bus");
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message(), "No file dialog available");
            EXPECT_NE(result.error().chain().find(c.reason), std::string::npos) << result.error().chain();
            // Matters for the case without a display: both programs are installed there, and
            // neither may be started just to find out that it cannot open a window.
            for (const auto& name : c.installed) EXPECT_FALSE(programs.arguments(name)) << name << " ran";
        }
    }
}

// A file that is found and executable can still fail to start, here because its interpreter does
// not exist. The request must then move on to the next backend and keep the reason.
TEST(FallbackDialogs, ProgramThatCannotStartCountsAsMissing) {
    testing::TempDir dir;
    FakePrograms programs(dir.path() / "bin");
    testing::ThreadExecutor executor;
    programs.install("kdialog", "/data/k.omf\n", 0);
    testing::write_file(programs.folder() / "zenity", "#!/nonexistent/interpreter\n");
    // The execute permission makes the failure come from starting the program and not from the
    // search passing over it.
    std::filesystem::permissions(programs.folder() / "zenity", std::filesystem::perms::owner_all);
    auto dialog = start_file_dialog(FileDialogOptions{}, {testing::fallback_environment(programs), {}, &executor});
    const FileDialogResult result = finish(dialog);
    ASSERT_TRUE(result) << result.error().chain();
    EXPECT_EQ(result->backend, DialogBackend::Kdialog);
    EXPECT_EQ(texts(result->paths), Args{"/data/k.omf"});
    // The portal is entry 0 and zenity entry 1; the size is asserted first so that the index below
    // is valid.
    ASSERT_EQ(result->skipped_backends.size(), 2u);
    EXPECT_TRUE(result->skipped_backends[1].starts_with("zenity: Cannot start")) << result->skipped_backends[1];
}

TEST(FallbackDialogs, ProgramGetsNoDescriptorOfOursAndNoBadFilter) {
    testing::TempDir dir;
    FakePrograms programs(dir.path() / "bin");
    testing::ThreadExecutor executor;
    programs.install("zenity", "/data/a.omf\n", 0);
    const int inherited = ::open("/dev/null", O_RDONLY);  // without close-on-exec, like a careless library's
    // Numbers 0 to 2 are the standard streams, which the child has open anyway, so a lower number
    // would make the leak check meaningless.
    ASSERT_GE(inherited, 3);
    auto dialog = start_file_dialog(FileDialogOptions{}, {testing::fallback_environment(programs), {}, &executor});
    // The descriptor has to stay open until the dialog has finished. The program is started from a
    // worker thread, and closing earlier could leave nothing to inherit.
    const FileDialogResult result = finish(dialog);
    ::close(inherited);
    ASSERT_TRUE(result) << result.error().chain();
    const std::vector<int> fds = programs.descriptors("zenity");
    EXPECT_EQ(std::count(fds.begin(), fds.end(), inherited), 0) << "descriptor " << inherited << " leaked";

    FileDialogOptions options;
    options.filters = {{"", {"omf"}}};
    // Clears the record of the first run, so that the last check speaks for the refused request
    // alone.
    std::filesystem::remove(programs.folder() / "zenity.argv");
    auto refused = start_file_dialog(options, {testing::fallback_environment(programs), {}, &executor});
    const FileDialogResult bad = finish(refused);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "A file dialog filter needs a caption");
    EXPECT_FALSE(programs.arguments("zenity"));
}

TEST(FallbackDialogs, CancellingEndsTheProgramAndWhatItStarted) {
    // The owner's cancel and the executor's (the end of the program) both end the dialog program.
    for (const bool by_executor : {false, true}) {
        SCOPED_TRACE(by_executor ? "the executor cancels" : "the owner cancels");
        testing::TempDir dir;
        FakePrograms programs(dir.path() / "bin");
        testing::ThreadExecutor executor;
        // The holding program's child keeps the output open. Ending the program alone would leave
        // that child running and the output without an end.
        programs.install("zenity", "", 0, true);
        auto dialog = start_file_dialog(FileDialogOptions{}, {testing::fallback_environment(programs), {}, &executor});
        EXPECT_EQ(executor.names(), std::vector<std::string>{"file-dialog"});
        // Waits for the child to be running, so that the cancel meets a live program and not a
        // request still on its way.
        const auto held = programs.held_child("zenity", 10s);
        ASSERT_TRUE(held) << "the fake dialog did not start";
        EXPECT_FALSE(dialog.finished());
        if (by_executor) {
            executor.cancel_all();
        } else {
            dialog.cancel();
        }
        const FileDialogResult result = finish(dialog);
        ASSERT_TRUE(result) << result.error().chain();
        // A cancel by the application is a successful result with a flag and no paths, not an
        // error.
        EXPECT_TRUE(result->cancelled_by_app);
        EXPECT_FALSE(result->chosen());
        EXPECT_TRUE(testing::wait_for_process_end(*held, 5s)) << "the dialog's own child outlived the cancel";
    }
}

// Both failures must be there as soon as start_file_dialog returns, hence finished() is checked
// before any waiting. zenity is installed and would succeed, so the missing record at the end
// shows that nothing was started.
TEST(FallbackDialogs, WithoutAnExecutorOrWhenItRefusesTheRequestFailsAtOnce) {
    testing::TempDir dir;
    FakePrograms programs(dir.path() / "bin");
    testing::ThreadExecutor executor;
    executor.refuse();
    programs.install("zenity", "/data/a.omf\n", 0);
    struct Case {
        const char* what;
        Executor* executor;
        const char* message;
    };
    const Case cases[] = {
        {"no executor", nullptr, "No executor to run the file dialog on"},
        {"executor refuses", &executor, "The file dialog could not start: the program is shutting down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto dialog = start_file_dialog(FileDialogOptions{}, {testing::fallback_environment(programs), {}, c.executor});
        EXPECT_TRUE(dialog.finished());
        const FileDialogResult result = finish(dialog);
        ASSERT_FALSE(result);
        // Compares the whole chain, so no further cause may be attached to the message.
        EXPECT_EQ(result.error().chain(), c.message);
    }
    EXPECT_FALSE(programs.arguments("zenity")) << "no dialog may open";
}

}  // namespace
}  // namespace vantric::platform::dialogs
