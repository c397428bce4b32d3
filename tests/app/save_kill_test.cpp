// A save killed with SIGKILL at a table of moments: a child process (this test program, started again for one
// test) saves a large project over an older file of the same name through the program's save path, and is
// killed once its temporary file exists, has reached a share of the final size, or has just replaced the
// target. The target then always opens, with the old content until the replacement and the new after it, and
// the next start of the program leaves no temporary file behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/commands/projects/project_saving.h"
#include "large_project.h"
#include "project_files.h"
#include "support/test_support.h"

extern char** environ;

namespace vantric::app::commands::projects {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* child_target_variable = "VANTRIC_TEST_SAVE_TARGET";

// The child's project: the small project with a large surface and scan added, saved over the target.
void save_large_project(const fs::path& target) {
    App app;
    test::install_project(app, target, true);
    test::add_large_datasets(app, 800, 3'000'000);
    ASSERT_TRUE(save_active_project(app));
    ASSERT_TRUE(test::finish_saves(app, 600s));
    ASSERT_TRUE(fs::exists(target));
}

// Runs only as the child that the kill test starts.
TEST(SaveKillChild, SavesTheLargeProject) {
    const char* target = std::getenv(child_target_variable);
    if (!target) GTEST_SKIP() << "started by the kill test only";
    save_large_project(target);
}

pid_t start_child(const fs::path& target) {
    const std::string self = fs::read_symlink("/proc/self/exe");
    std::vector<std::string> args{self, "--gtest_filter=SaveKillChild.SavesTheLargeProject"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text{std::string(child_target_variable) + "=" + target.string()};
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind(child_target_variable, 0) != 0) env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    return pid;
}

std::optional<fs::path> temporary_beside(const fs::path& target) {
    for (const auto& entry : fs::directory_iterator(target.parent_path()))
        if (entry.path().filename().native().rfind(target.filename().native() + ".tmp-", 0) == 0) return entry.path();
    return std::nullopt;
}

std::uint64_t inode_of(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

std::string fingerprint_of_file(const fs::path& path) {
    App app;
    if (!test::open_project_file(app, path) || !active_document(app)) return "does not open";
    return test::content_fingerprint(app);
}

struct Moment {
    const char* name;
    double share;    // of the final size the temporary file has reached; negative: once it exists
    bool replaced;   // once the target has been replaced
};

TEST(SaveKill, AKilledSaveLeavesTheOldFileAndTheNextStartRemovesItsTemporary) {
    vantric::testing::TempHome home;
    vantric::testing::TempDir dir;
    const fs::path target = dir / "pit.omf";

    // The old file, saved by this process; its path is tracked in the session file the next start reads.
    App old_app;
    test::install_project(old_app, target, true);
    ASSERT_TRUE(save_active_project(old_app));
    ASSERT_TRUE(test::finish_saves(old_app));
    const std::string old_bytes = [&] {
        std::ifstream in(target, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const std::string old_fingerprint = fingerprint_of_file(target);
    ASSERT_NE(old_fingerprint, "does not open");

    // A save run to its end gives the new content and the size the moments are measured against.
    const fs::path full = dir / "full.omf";
    fs::copy_file(target, full);
    const pid_t whole = start_child(full);
    int status = 0;
    ASSERT_EQ(::waitpid(whole, &status, 0), whole);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::uint64_t final_size = fs::file_size(full);
    const std::string new_fingerprint = fingerprint_of_file(full);
    ASSERT_NE(new_fingerprint, old_fingerprint);
    fs::remove(full);

    const std::vector<Moment> moments{{"the temporary file was just created", -1.0, false},
                                      {"a tenth written", 0.1, false},
                                      {"half written", 0.5, false},
                                      {"nine tenths written", 0.9, false},
                                      {"the target was just replaced", 0.0, true}};
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        { std::ofstream(target, std::ios::binary | std::ios::trunc) << old_bytes; }
        const std::uint64_t old_inode = inode_of(target);
        const pid_t child = start_child(target);
        bool hit = false;
        const auto until = std::chrono::steady_clock::now() + 300s;
        while (!hit && std::chrono::steady_clock::now() < until) {
            if (moment.replaced) {
                hit = inode_of(target) != old_inode;
            } else if (const auto temp = temporary_beside(target)) {
                std::error_code ec;
                const auto size = fs::file_size(*temp, ec);
                hit = !ec && (moment.share < 0 || static_cast<double>(size) >= moment.share * static_cast<double>(final_size));
            }
            if (!hit) {
                if (::waitpid(child, &status, WNOHANG) == child) break;
                std::this_thread::sleep_for(200us);
            }
        }
        if (hit) {
            ::kill(child, SIGKILL);
            ASSERT_EQ(::waitpid(child, &status, 0), child);
        }
        ASSERT_TRUE(hit) << "the child ended before the moment was reached";

        EXPECT_EQ(fingerprint_of_file(target), moment.replaced ? new_fingerprint : old_fingerprint);
        if (!moment.replaced) {
            EXPECT_TRUE(temporary_beside(target)) << "the killed writer had no time to clean up";
        }

        // The next start of the program.
        const App next = new_app();
        EXPECT_FALSE(temporary_beside(target)) << "no temporary file is left after the next start";
        EXPECT_EQ(next.session.tracked_project_paths, (std::vector<fs::path>{target}));
    }
}

}  // namespace
}  // namespace vantric::app::commands::projects
