/*
 * Checks the text report on the program's environment: how an optional variable is written, and
 * the ten report lines built around such values. The report reads its variables through a lookup
 * function, so the tests hand it a map, and the variables of the machine they run on play no part.
 * A name absent from the map counts as unset, which the report keeps apart from a name set to
 * empty text.
 */
#include "app/environment_report.h"

#include <gtest/gtest.h>

#include <map>

namespace vantric::app {
namespace {

RawEnvironment environment(std::map<std::string, std::string> values) {
    // The map is captured by copy, because the parameter is gone once the function has returned.
    return [values](const char* name) -> std::optional<std::string> {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

TEST(EnvironmentReport, OptionalValuesAreEscapedLikeDebugText) {
    struct Case {
        std::optional<std::string> value;
        const char* shown;
    } cases[] = {{std::nullopt, "None"},
                 {"", "Some(\"\")"},
                 {"en_AU.UTF-8", "Some(\"en_AU.UTF-8\")"},
                 {"a\"b\\c", "Some(\"a\\\"b\\\\c\")"},
                 {std::string("t\tn\nr\rz\0", 8), "Some(\"t\\tn\\nr\\rz\\0\")"},
                 {"bad\xff\xfe", "Some(\"bad\\xFF\\xFE\")"},
                 {"\x1b[0m", "Some(\"\\u{1b}[0m\")"},
                 {"caf\xC3\xA9", "Some(\"caf\xC3\xA9\")"}};
    for (const auto& c : cases) EXPECT_EQ(optional_value_form(c.value), c.shown);
}

TEST(EnvironmentReport, TenLinesInOrder) {
    const auto lines = environment_report_lines(
        environment({{"LANG", "C.UTF-8"}, {"LC_ALL", ""}, {"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", ""}}));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "APPLICATION NAME: Vantric");
    EXPECT_EQ(lines[1], "Application ID: io.vantric.Vantric");
    EXPECT_EQ(lines[2], "Release Version: 0.3.0");
    EXPECT_EQ(lines[3], "Build Target: linux-x86_64");
    EXPECT_EQ(lines[4], "Pointer Width: 64-bit");
    EXPECT_EQ(lines[5], "Build Host: unknown");
    // The number differs in each run, so only the prefix is compared.
    EXPECT_TRUE(lines[6].starts_with("Process ID: "));
    EXPECT_EQ(lines[7], "Locale Env: LANG=Some(\"C.UTF-8\"), LC_ALL=Some(\"\"), TZ=None");
    EXPECT_EQ(lines[8], "Operating System: GNU / Linux");
    EXPECT_EQ(lines[9], "Desktop Session: XDG_SESSION_TYPE=None, XDG_CURRENT_DESKTOP=None, "
                        "WAYLAND_DISPLAY=Some(\"\"), DISPLAY=Some(\":0\")");
    EXPECT_EQ(environment_report_lines(environment({{"HOST", "ci-runner"}}))[5], "Build Host: ci-runner");
    // A host name that is not valid UTF-8 is treated like a missing one.
    EXPECT_EQ(environment_report_lines(environment({{"HOST", "bad\xff"}}))[5], "Build Host: unknown");
}

}  // namespace
}  // namespace vantric::app
