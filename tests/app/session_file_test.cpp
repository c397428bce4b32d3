#include "app/session_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/toml_check.h"

namespace vantric::app {
namespace {
namespace fs = std::filesystem;

TEST(SessionFile, TextForms) {
    const std::vector<fs::path> none;
    const std::vector<fs::path> one = {"/data/pit.omf"};
    const std::vector<fs::path> two = {"/data/pit.omf", "/data/dump.omf"};
    EXPECT_EQ(*session_file_text(none, std::nullopt), "project_paths = []\n");
    EXPECT_EQ(*session_file_text(one, std::nullopt), "project_paths = [\"/data/pit.omf\"]\n");
    EXPECT_EQ(*session_file_text(two, fs::path("/data/pit.omf")),
              "project_paths = [\n"
              "    \"/data/pit.omf\",\n"
              "    \"/data/dump.omf\",\n"
              "]\n"
              "current_project_path = \"/data/pit.omf\"\n");
    const auto bad = session_file_text(std::vector<fs::path>{"/data/\xff.omf"}, std::nullopt);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "path contains invalid UTF-8 characters");
}

TEST(SessionFile, PathsReadBackUnchangedByPython) {
    if (!vantric::testing::have_tomllib()) GTEST_SKIP() << "Python 3.11 tomllib is not available; skipping";
    const std::vector<fs::path> paths = {
        "/data/plain.omf",
        "/data/with\ttab.omf",
        "/data/\"quoted\".omf",
        "C:\\mine\\pit.omf",
        "/data/it's \"both\" \\ here.omf",
        "/data/line\nbreak.omf",
        "/data/control\x01\x7f.omf",
        "/data/Grube \u00dcbersicht \u5730\u56f3.omf",
        "/data/apostrophe's.omf",
    };
    vantric::testing::TempDir dir;
    const auto text = session_file_text(paths, paths[4]);
    ASSERT_TRUE(text);
    vantric::testing::write_file(dir / "last_session.toml", *text);
    const auto json_text = vantric::testing::toml_as_json(dir / "last_session.toml");
    ASSERT_TRUE(json_text);
    const auto json = nlohmann::json::parse(*json_text);
    ASSERT_EQ(json["project_paths"].size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(json["project_paths"][i], paths[i].string()) << i;
    EXPECT_EQ(json["current_project_path"], paths[4].string());

    const auto read = load_session(*text);
    ASSERT_TRUE(read) << read.error().chain();
    EXPECT_EQ(read->project_paths, paths);
    EXPECT_EQ(read->current_project_path, paths[4]);
}

TEST(SessionFile, ReadingRules) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        SessionFile expected;
    };
    const Case cases[] = {
        {"empty file", "", true, {}},
        {"active_path is the current path", "project_paths = [\"/a.omf\"]\nactive_path = \"/b.omf\"\n", true,
         {{"/a.omf"}, fs::path("/b.omf")}},
        {"unknown keys ignored", "window = 3\n[extra]\nx = 1\n", true, {}},
        {"project_paths twice", "project_paths = []\nproject_paths = []\n", false, {}},
        {"project_paths as a string", "project_paths = \"/a.omf\"\n", false, {}},
        {"a path that is not a string", "project_paths = [1]\n", false, {}},
        {"both names for the current path", "current_project_path = \"/a\"\nactive_path = \"/b\"\n", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = load_session(c.text);
        ASSERT_EQ(read.has_value(), c.ok) << (read ? "" : read.error().chain());
        if (c.ok) {
            EXPECT_EQ(*read, c.expected);
        }
    }
}

}  // namespace
}  // namespace vantric::app
