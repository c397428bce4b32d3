/*
 * Turns filter texts into filters and asks them about pairs of level and target. Each row of the
 * main table sets or unsets two environment variables, checks which items the parser rejects,
 * builds the filter from the environment and puts its probes to it. The variables belong to the
 * whole process, so they are put back after each row.
 */
#include "logging/log_filter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vantric::logging {
namespace {

struct Probe {
    Level level;
    const char* target;
    bool written;
};

struct FilterCase {
    const char* name;
    std::optional<std::string> vantric_log;   // absent: unset
    std::optional<std::string> include_diag;  // absent: unset
    // Compared only when vantric_log is present, since otherwise there is no text to parse.
    std::vector<std::string> invalid;
    std::vector<Probe> probes;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        // Copied into a string before the change, because setenv may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Not a copy: the name must outlive this object, as the string literals passed here do.
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(LogFilter, DirectivesFromTheEnvironment) {
    // A directive also covers the targets below its own, so Vantric::app admits
    // Vantric::app::release_check. Once one valid directive is given, a target that none covers is
    // silent even at Error, unless a bare level such as warn sets a default. An empty
    // VANTRIC_INCLUDE_DIAG differs from an unset one: its presence alone turns on debug for
    // vantric::include.
    const std::vector<FilterCase> cases = {
        {"unset: info and above of every target",
         std::nullopt, std::nullopt, {},
         {{Level::Info, "Vantric::app", true}, {Level::Warn, "vantric::activity", true},
          {Level::Error, "sdl2::video", true}, {Level::Debug, "Vantric::app", false},
          {Level::Trace, "vantric::panic", false}}},
        {"debug for one target only",
         "Vantric::app=debug", std::nullopt, {},
         {{Level::Debug, "Vantric::app", true}, {Level::Debug, "Vantric::app::release_check", true},
          {Level::Trace, "Vantric::app", false}, {Level::Error, "vantric::activity", false},
          {Level::Error, "vantric::panic", false}, {Level::Info, "Vantric::model", false}}},
        {"an unknown level name is reported and skipped",
         "Vantric::app=loud,warn", std::nullopt, {"Vantric::app=loud"},
         {{Level::Warn, "Vantric::app", true}, {Level::Error, "vantric::panic", true},
          {Level::Info, "Vantric::app", false}}},
        {"include diagnostics present but empty",
         std::nullopt, "", {},
         {{Level::Info, "Vantric::app", true}, {Level::Debug, "vantric::include", true},
          {Level::Debug, "Vantric::app", false}, {Level::Trace, "vantric::include", false}}},
        {"the longest target wins; off silences",
         "info,Vantric::model=off,Vantric::model::spatial=TRACE", std::nullopt, {},
         {{Level::Info, "Vantric::app", true}, {Level::Error, "Vantric::model", false},
          {Level::Trace, "Vantric::model::spatial", true}}},
        {"a target alone admits every level of it and nothing else",
         "sdl2", std::nullopt, {},
         {{Level::Trace, "sdl2::video", true}, {Level::Error, "Vantric::app", false}}},
        {"only invalid or empty items fall back to info",
         ",,=debug, x y ,", std::nullopt, {"=debug", " x y "},
         {{Level::Info, "anything", true}, {Level::Debug, "anything", false}}},
        {"not valid UTF-8 counts as unset",
         std::string("Vantric::app=\xff"), std::nullopt, {"Vantric::app=\xff"},
         {{Level::Info, "Vantric::app", true}, {Level::Debug, "Vantric::app", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv log("VANTRIC_LOG", c.vantric_log);
        ScopedEnv diag("VANTRIC_INCLUDE_DIAG", c.include_diag);
        if (c.vantric_log) {
            EXPECT_EQ(parse_filter_spec(*c.vantric_log).invalid_items, c.invalid);
        }
        // Reads the variables as the two objects above have just set them, so it has to stay
        // within their scope.
        const LogFilter filter = filter_from_environment();
        for (const auto& probe : c.probes) {
            EXPECT_EQ(filter.enabled(probe.level, probe.target), probe.written)
                << level_name(probe.level) << " " << probe.target;
        }
    }
}

TEST(LogFilter, MostVerboseLevelBoundsTheCheapTest) {
    // Debug is the answer although it holds for Vantric::app only. A quick test against this level
    // can therefore rule a message out but not let it in; that still takes the target. With "off"
    // there is no level to compare with.
    EXPECT_EQ(LogFilter(parse_filter_spec("warn,Vantric::app=debug").directives).max_level(), Level::Debug);
    EXPECT_EQ(LogFilter(parse_filter_spec("off").directives).max_level(), std::nullopt);
    EXPECT_FALSE(LogFilter(parse_filter_spec("off").directives).enabled(Level::Error, "x"));
}

}  // namespace
}  // namespace vantric::logging
