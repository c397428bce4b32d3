// The test support's own helpers, where a mistake would make the comparisons with outside tools check the
// wrong thing.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vantric::testing {
namespace {

// Every argument reaches the script as one word, unchanged, whatever the shell would make of it unquoted;
// the script and its input may lie in a folder whose name has blanks and quotes.
TEST(PythonFile, ArgumentsAndPathsReachTheScriptUnchanged) {
    if (!have_program(kDebianPython)) GTEST_SKIP() << "python3 not installed; skipping";
    TempDir dir;
    const auto folder = dir / "it's a \"folder\" $HOME";
    std::filesystem::create_directories(folder);
    // Each argument ends in a NUL, so that empty ones and line breaks show.
    write_file(folder / "echo.py",
               "import os, sys\n"
               "sys.stdout.write(''.join(a + '\\0' for a in sys.argv[1:]))\n"
               "sys.stdout.write(os.environ['PROBE'] + '|' + sys.stdin.read())\n");
    write_file(folder / "in put's.txt", "read from the input");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"plain"},
        {"a path with spaces/and a quote's end"},
        {"'", "''", "'\\''", ""},
        {"$HOME", "`echo no`", "$(echo no)", "a;b", "a|b", "a&&b", "*", "~", "a > b", "#"},
        {"\"double\"", "back\\slash", "line\nbreak", "tab\there", "-c", "--"},
    };
    for (const auto& arguments : cases) {
        std::string expected;
        for (const auto& a : arguments) expected += a + '\0';
        expected += "probe value|read from the input";
        const auto out = run_python_file(folder / "echo.py", {.arguments = arguments,
                                                              .environment = "PROBE='probe value'",
                                                              .input = folder / "in put's.txt",
                                                              .errors = PythonErrors::Left});
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(out.out, expected) << (arguments.empty() ? "no arguments" : arguments.front());
    }
}

// What a comparison parses is the script's standard output alone, and a script that fails is a test failure,
// never an empty answer that a comparison could take for agreement.
TEST(PythonOutput, ParsesStandardOutputAloneAndRecordsAFailingScript) {
    if (!have_program(kDebianPython)) GTEST_SKIP() << "python3 not installed; skipping";
    EXPECT_EQ(python_output("import sys\nsys.stderr.write('a warning\\n')\nprint(sys.stdin.read().upper())\n", "fed"),
              "FED\n");
    std::optional<std::string> failed = std::string("not run");
    EXPECT_NONFATAL_FAILURE(failed = python_output("import sys\nprint('partial')\nsys.exit(3)\n"),
                            "exited with status 3");
    EXPECT_FALSE(failed);
}

}  // namespace
}  // namespace vantric::testing
