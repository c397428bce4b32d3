/*
 * Checks the session file's text in both directions: session_file_text turns the project paths and
 * the current path into TOML, and load_session turns TOML back into a SessionFile or an error.
 * Python's tomllib serves as a second reader, so a mistake shared by the writer and the reader
 * here still shows; the tests that need it are skipped where it is not available.
 */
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
    // The layout depends on the number of paths: none or one stays on a single line, two are
    // written one to a line with a comma after the last. The current path gets a line only when
    // there is one.
    EXPECT_EQ(*session_file_text(none, std::nullopt), "project_paths = []\n");
    EXPECT_EQ(*session_file_text(one, std::nullopt), "project_paths = [\"/data/pit.omf\"]\n");
    EXPECT_EQ(*session_file_text(two, fs::path("/data/pit.omf")),
              "project_paths = [\n"
              "    \"/data/pit.omf\",\n"
              "    \"/data/dump.omf\",\n"
              "]\n"
              "current_project_path = \"/data/pit.omf\"\n");
    // The byte 0xff never occurs in UTF-8. A path may hold it but a TOML file may not, so the
    // writer returns an error instead of text that no reader would accept.
    const auto bad = session_file_text(std::vector<fs::path>{"/data/\xff.omf"}, std::nullopt);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "path contains invalid UTF-8 characters");
}

TEST(SessionFile, PathsReadBackUnchangedByPython) {
    if (!vantric::testing::have_tomllib()) GTEST_SKIP() << "Python 3.11 tomllib is not available; skipping";
    // Each path strains the quoting in its own way. The fifth has both kinds of quote and a
    // backslash: a one-line literal string cannot hold the apostrophe, and a basic string needs
    // escapes for the rest. It is also used as the current path below.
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

    // The same text goes through the program's own reader, which must give the list in the same
    // order.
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
    // The expected value counts only where ok is true; for refused texts it is left empty. Either
    // name for the current path is accepted alone, but both together are an error, so neither
    // silently wins.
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
        // Must be an ASSERT: it ends the test on a wrong verdict, so the value is not taken from a
        // failed read below.
        ASSERT_EQ(read.has_value(), c.ok) << (read ? "" : read.error().chain());
        if (c.ok) {
            EXPECT_EQ(*read, c.expected);
        }
    }
}


// A settings or session file with a non-ASCII character anywhere: in strings of every kind, comments and
// quoted keys it reads as Python's tomllib reads it; outside them it is refused, as tomllib refuses it.
// Before, such characters where the TOML library skips white space were undefined behaviour.
TEST(SessionFile, NonAsciiCharactersReadLikeTomllibOrAreRefused) {
    if (!vantric::testing::have_tomllib()) GTEST_SKIP() << "Python 3.11 tomllib is not available; skipping";
    vantric::testing::TempDir dir;
    const std::string script =
        "import json, sys, tomllib\n"
        "try:\n"
        "    with open(sys.argv[1], 'rb') as f: data = tomllib.load(f)\n"
        "except tomllib.TOMLDecodeError:\n"
        "    print('refused'); sys.exit(0)\n"
        "print(json.dumps({'paths': data.get('project_paths', []), 'current': data.get('current_project_path')}))\n";
    vantric::testing::write_file(dir / "read.py", script);
    // Overwrites one case file and starts Python once per call: ten forms with nine characters
    // make 90 runs.
    auto tomllib_reading = [&](const std::string& text) {
        vantric::testing::write_file(dir / "case.toml", text);
        return vantric::testing::run_python_file(dir / "read.py", {.arguments = {(dir / "case.toml").string()}});
    };
    // Code points from each range where the library went astray, and one beyond the 16-bit range.
    const char* characters[] = {"\u00e9", "\u00a1", "\u0499", "\u2c6e", "\u3001", "\u3068", "\ufb06", "\ufefe", "\U0001F600"};
    struct Form {
        const char* name;
        // A plain function pointer, so the lambdas in the table can have no captures; the
        // character comes in as the argument.
        std::string (*text)(const std::string& x);
        bool refused;
    };
    // Two forms need care. The line-ending backslash swallows the white space up to the character,
    // so skipping stops right at it. In the multi-line literal the first line break is dropped and
    // the five closing quotes are two of content and three of delimiter: é gives /d/é'"\q.omf''.
    // The second quoted key ends in 2 so that it does not repeat the first.
    const Form forms[] = {
        {"basic string", [](const std::string& x) { return "project_paths = [\"/d/" + x + ".omf\", \"b\\t" + x + "\"]\n"; }, false},
        {"literal string with a backslash and a quote",
         [](const std::string& x) { return "project_paths = ['C:\\d" + x + "\\\"pit\".omf']\n"; }, false},
        {"multi-line string after a line-ending backslash",
         [](const std::string& x) { return "current_project_path = \"\"\"/d/\\   \n    " + x + ".omf\"\"\"\n"; }, false},
        {"multi-line literal with quotes at its end",
         [](const std::string& x) { return "current_project_path = '''\n/d/" + x + "'\"\\q.omf'''''\n"; }, false},
        {"comments", [](const std::string& x) { return "# " + x + "\nproject_paths = [\"/a\"] # " + x + "\n"; }, false},
        {"quoted keys", [](const std::string& x) { return "\"" + x + "\" = 1\n'" + x + "2' = 2\nproject_paths = [\"/a\"]\n"; }, false},
        {"after a value", [](const std::string& x) { return "project_paths = [\"/a\"] " + x + "\n"; }, true},
        {"a bare key", [](const std::string& x) { return x + " = 1\n"; }, true},
        {"inside an array", [](const std::string& x) { return "project_paths = [\n    \"/a\",\n    " + x + "\n]\n"; }, true},
        {"escaped by a backslash", [](const std::string& x) { return "project_paths = [\"/a\\" + x + "\"]\n"; }, true},
    };
    for (const Form& form : forms) {
        for (const char* x : characters) {
            const std::string text = form.text(x);
            SCOPED_TRACE(std::string(form.name) + ": " + text);
            const auto outside = tomllib_reading(text);
            ASSERT_EQ(outside.status, 0) << outside.out;
            const auto read = load_session(text);
            // Python's answer is checked first, so the table's own claim is tested too. For these
            // forms the output is the word refused and not JSON, hence the continue before the
            // parse.
            if (form.refused) {
                EXPECT_EQ(outside.out, "refused\n");
                ASSERT_FALSE(read);
                EXPECT_TRUE(read.error().chain().starts_with("TOML parse error at line ")) << read.error().chain();
                continue;
            }
            ASSERT_TRUE(read) << read.error().chain();
            const auto json = nlohmann::json::parse(outside.out);
            ASSERT_EQ(read->project_paths.size(), json["paths"].size());
            for (std::size_t i = 0; i < read->project_paths.size(); ++i)
                EXPECT_EQ(read->project_paths[i].string(), json["paths"][i].get<std::string>());
            // A null in the JSON stands for an absent optional, so absence has to agree as well as
            // the value.
            ASSERT_EQ(read->current_project_path.has_value(), !json["current"].is_null());
            if (read->current_project_path) {
                EXPECT_EQ(read->current_project_path->string(), json["current"].get<std::string>());
            }
        }
    }
    // Where the refusal stands: the line of the character, its column counted in characters.
    const auto refused = load_session("project_paths = [\n    \"/a\", \u00e9\n]\n");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain(), "TOML parse error at line 2, column 11: unexpected character U+00E9");
}

}  // namespace
}  // namespace vantric::app
