/*
 * Tests the replacement of files through a temporary beside the target, and the paths of the
 * configuration folder. The file tests work on a real file system, each in a temporary folder of
 * its own, and many list that folder afterwards to show that nothing was left behind. Several
 * touch state of the whole process, such as the umask, the file-size limit, the current folder or
 * the counter behind temporary names. What they change of the first three is put back before the
 * assertions that depend on the result.
 */
#include "common/safe_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "app/config_dir.h"
#include "support/test_support.h"

namespace vantric {
namespace {
using app::config_dir;
using app::logs_entry;
using app::settings_file_entry;
namespace fs = std::filesystem;
using vantric::testing::TempDir;
using vantric::testing::read_file;
using vantric::testing::write_file;

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type that st_mode also carries, so the result can be compared with
    // plain values such as 0600.
    return info.st_mode & 07777;
}

// Only the named files: a temporary file left behind would show up here.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, and the tests compare against whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SafeFile, NewTargetsGetTheDefaultModeAndExistingOnesKeepTheirs) {
    TempDir dir;
    const fs::path fresh = dir / "nested" / "deeper" / "config.toml";
    ASSERT_TRUE(replace_file_atomically(fresh, "dark_mode = true\n"));
    EXPECT_EQ(read_file(fresh), "dark_mode = true\n");
    // The umask can only be read by setting it, so it is set to 0 and put back at once. With a
    // mask of 022, the mode expected for a new file is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode_of(fresh), 0666 & ~mask);

    const fs::path kept = dir / "secret.toml";
    write_file(kept, "old");
    ::chmod(kept.c_str(), 0600);
    ASSERT_TRUE(replace_file_atomically(kept, "new"));
    EXPECT_EQ(read_file(kept), "new");
    EXPECT_EQ(mode_of(kept), 0600u);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"nested", "secret.toml"}));
}

TEST(SafeFile, ASymbolicLinkIsFollowedAndItsFileReplaced) {
    TempDir dir;
    fs::create_directory(dir / "real");
    const fs::path real = dir / "real" / "pit.omf";
    write_file(real, "old content");
    ::chmod(real.c_str(), 0640);
    // The relative target is resolved from the link's own folder, not from the current one, so the
    // replacement has to do the same to reach the real file.
    fs::create_symlink("real/pit.omf", dir / "link.omf");

    ASSERT_TRUE(replace_file_atomically(dir / "link.omf", "new content"));
    // symlink_status looks at the link itself. A plain rename onto the link's path would have put
    // a regular file there and left the real one with its old content.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.omf")));
    EXPECT_EQ(read_file(real), "new content");
    EXPECT_EQ(mode_of(real), 0640u);
    EXPECT_EQ(names_in(dir / "real"), (std::vector<std::string>{"pit.omf"}));
}

TEST(SafeFile, AFailingWriteKeepsTheOldFileAndLeavesNoTemporary) {
    TempDir dir;
    const fs::path target = dir / "last_session.toml";
    write_file(target, "project_paths = []\n");

    // A file-size limit stands in for a full disk: the write of the new content fails part way.
    struct rlimit old_limit {};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    // By default SIGXFSZ ends the process. While it is ignored, a write beyond the limit returns
    // EFBIG instead, which is the error expected below.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    // Only the soft limit is lowered, because an unprivileged process can't raise a hard limit
    // again. The 64 KiB of new content are sixteen times what fits. Limit and handler are restored
    // before the first assertion on the result, so a failing test can't pass them on to later
    // ones.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto result = replace_file_atomically(target, std::string(64 * 1024, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), std::error_code(EFBIG, std::system_category()).message());
    EXPECT_EQ(read_file(target), "project_paths = []\n");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"last_session.toml"}));

    // The content-step form: a writer whose descriptor is gone fails the same way.
    const auto closed = replace_file_with(target, [](int fd, const fs::path&) {
        ::close(fd);
        return write_all(fd, std::as_bytes(std::span("data", 4)));
    });
    ASSERT_FALSE(closed);
    EXPECT_EQ(read_file(target), "project_paths = []\n");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"last_session.toml"}));
}

TEST(SafeFile, AFailedRenameLeavesNoTemporary) {
    TempDir dir;
    // A file can't be renamed over a folder, so the replacement gets through writing the temporary
    // and fails at its last step.
    fs::create_directories(dir / "occupied" / "child");
    const auto result = replace_file_atomically(dir / "occupied", "text");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "replace " + (dir / "occupied").string());
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"occupied"}));
    EXPECT_TRUE(fs::is_directory(dir / "occupied" / "child"));
}

TEST(SafeFile, TheContentStepFormDoesNotCreateFolders) {
    TempDir dir;
    // The message names the temporary, so the failure comes from creating it, before there is any
    // content to write. In contrast, replace_file_atomically makes missing parent folders, as the
    // first test shows.
    const auto result = replace_file_with(dir / "missing" / "drawing.dxf", [](int, const fs::path&) -> Status { return {}; });
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message().starts_with("create " + (dir / "missing" / "drawing.dxf.tmp-").string()))
        << result.error().message();
}

TEST(SafeFile, AfterAll128NamesAreTakenTheCounterHasMovedOn) {
    TempDir dir;
    const fs::path target = dir / "export.csv";
    // Read at run time, because earlier tests in the same process may have moved the counter. If
    // it stands at 7, the loop takes the numbers 7 to 134, the failed call leaves it at 135, and
    // the next call succeeds with 135 at its first try.
    const std::uint64_t first = peek_temp_counter();
    const std::string pid = std::to_string(::getpid());
    for (std::uint64_t i = 0; i < 128; ++i)
        write_file(dir / ("export.csv.tmp-" + pid + "-" + std::to_string(first + i)), "");
    const auto result = unique_temp_path_beside(target);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "could not allocate a unique temporary beside " + target.string());
    EXPECT_TRUE(result.error().causes().empty());
    EXPECT_EQ(peek_temp_counter(), first + 128);

    const auto next = unique_temp_path_beside(target);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->path.filename(), "export.csv.tmp-" + pid + "-" + std::to_string(first + 128));
    ::close(next->fd);
}

TEST(SafeFile, ABareNameIsReplacedInTheCurrentFolder) {
    TempDir dir;
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir.path());
    const auto result = replace_file_atomically("notes.txt", "hello");
    // A path that ends in ".." offers no usable file name, so the temporary is named after
    // "output" instead.
    const auto temp = unique_temp_path_beside("..");
    // Restored before the assertions, since ASSERT_TRUE leaves the test at once and later tests
    // would otherwise start in a folder that is gone.
    fs::current_path(old_cwd);
    ASSERT_TRUE(result);
    EXPECT_EQ(read_file(dir / "notes.txt"), "hello");
    ASSERT_TRUE(temp);
    EXPECT_TRUE(temp->path.filename().string().starts_with("output.tmp-"));
    ::close(temp->fd);
}

TEST(ConfigDir, BaseDirectoryFromTheEnvironment) {
    vantric::testing::TempHome home;
    struct Case {
        const char* name;
        const char* xdg;   // null: unset
        const char* home;  // null: unset
        std::string expected;
    };
    // The table keeps pointers into this string, so it has to outlive the loop.
    const std::string h = home.home().string();
    const Case cases[] = {
        {"absolute XDG_CONFIG_HOME", "/tmp/x", h.c_str(), "/tmp/x/vantric/config.toml"},
        {"relative XDG_CONFIG_HOME is ignored", "cfg", h.c_str(), h + "/.config/vantric/config.toml"},
        {"empty XDG_CONFIG_HOME", "", h.c_str(), h + "/.config/vantric/config.toml"},
        {"relative HOME is used as it is", nullptr, "rel", "rel/.config/vantric/config.toml"},
    };
    // Both variables are set or removed in each pass, so no row depends on the one before. The
    // rows show a difference: a relative XDG_CONFIG_HOME is passed over in favour of HOME, while a
    // relative HOME is used.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.xdg) ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        if (c.home) ::setenv("HOME", c.home, 1);
        else ::unsetenv("HOME");
        const auto path = config_dir(settings_file_entry);
        ASSERT_TRUE(path);
        EXPECT_EQ(path->string(), c.expected);
    }
    // An empty HOME falls through to the user database, which names some home folder.
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "", 1);
    const auto fallback = config_dir(logs_entry);
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(fallback->string().ends_with("/.config/vantric/logs")) << fallback->string();
}

}  // namespace
}  // namespace vantric
