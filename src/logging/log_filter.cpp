/*
 * Turns filter text into directives and decides with them which events pass.
 * filter_from_environment reads the variables, parse_filter_spec cuts the list at commas and
 * parse_directive reads one item. The LogFilter constructor then sorts the result once, which lets
 * enabled stop at the first directive that matches.
 */
#include "logging/log_filter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/text.h"
#include "common/utf8_text.h"

namespace vantric::logging {
namespace {

std::string_view trim_ascii(std::string_view text) {
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// Refuses the empty string, blanks, control characters and the punctuation listed here, so an item
// such as "gpu[x]=info" is reported as invalid instead of becoming a prefix that is compared with
// targets.
bool valid_target(std::string_view target) {
    if (target.empty()) return false;
    return std::none_of(target.begin(), target.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '=' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"' ||
               static_cast<unsigned char>(c) < 0x20;
    });
}

}  // namespace

std::optional<FilterLevel> parse_filter_level(std::string_view name) {
    const std::string lower = ascii_lower(name);
    if (lower == "trace") return FilterLevel::Trace;
    if (lower == "debug") return FilterLevel::Debug;
    if (lower == "info") return FilterLevel::Info;
    if (lower == "warn") return FilterLevel::Warn;
    if (lower == "error") return FilterLevel::Error;
    if (lower == "off") return FilterLevel::Off;
    return std::nullopt;
}

std::optional<Directive> parse_directive(std::string_view text) {
    text = trim_ascii(text);
    if (text.empty()) return std::nullopt;
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) {
        // A level name is tried before a target, so "warn" alone sets the level for every target,
        // while "gpu" alone opens all levels of gpu.
        if (auto level = parse_filter_level(text)) return Directive{std::nullopt, *level};
        if (!valid_target(text)) return std::nullopt;
        return Directive{std::string(text), FilterLevel::Trace};
    }
    const auto target = trim_ascii(text.substr(0, equals));
    const auto level = parse_filter_level(trim_ascii(text.substr(equals + 1)));
    // Both sides must be present and valid: "=info" fails on its empty target, "gpu=" on its empty
    // level.
    if (!level || !valid_target(target)) return std::nullopt;
    return Directive{std::string(target), *level};
}

LogFilter::LogFilter(std::vector<Directive> directives) : directives_(std::move(directives)) {
    // Most specific first: the longest target wins, bare levels last. Among equals the later item wins,
    // as a later directive for the same target overrides an earlier one.
    std::vector<std::size_t> order(directives_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted rather than directives because the original position breaks ties.
    // "info,gpu=warn,gpu=debug" becomes gpu=debug, gpu=warn, info: a bare level counts as length
    // -1 and so comes last.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto length = [&](std::size_t i) -> long {
            return directives_[i].target ? static_cast<long>(directives_[i].target->size()) : -1;
        };
        if (length(a) != length(b)) return length(a) > length(b);
        return a > b;
    });
    std::vector<Directive> sorted;
    sorted.reserve(order.size());
    for (auto i : order) sorted.push_back(directives_[i]);
    directives_ = std::move(sorted);
    for (const auto& directive : directives_) {
        if (directive.level == FilterLevel::Off) continue;
        // The cast relies on both enums using the same numbers from Trace to Error; Off has no
        // Level counterpart and is skipped above.
        const auto level = static_cast<Level>(directive.level);
        if (!max_level_ || level < *max_level_) max_level_ = level;
    }
}

bool LogFilter::enabled(Level level, std::string_view target) const {
    if (!max_level_ || level < *max_level_) return false;
    for (const auto& directive : directives_) {
        // This is a plain, case-sensitive prefix test that ignores "::" boundaries: "gpu" matches
        // "gpu::queue" and also "gpus".
        if (directive.target && !target.starts_with(*directive.target)) continue;
        // Off ends the search, so with "info,gpu=off" even an Error from gpu is refused and the
        // bare info is not consulted.
        if (directive.level == FilterLevel::Off) return false;
        return static_cast<std::uint8_t>(level) >= static_cast<std::uint8_t>(directive.level);
    }
    return false;
}

ParsedFilter parse_filter_spec(std::string_view spec) {
    ParsedFilter parsed;
    std::size_t begin = 0;
    // The condition includes equality so that the empty item after a trailing comma is visited
    // too; the last round sets begin to size + 1 and ends the loop.
    while (begin <= spec.size()) {
        auto end = spec.find(',', begin);
        if (end == std::string_view::npos) end = spec.size();
        const auto item = spec.substr(begin, end - begin);
        if (!trim_ascii(item).empty()) {
            if (auto directive = parse_directive(item)) parsed.directives.push_back(std::move(*directive));
            else parsed.invalid_items.emplace_back(item);
        }
        begin = end + 1;
    }
    if (parsed.directives.empty()) parsed.directives.push_back(Directive{std::nullopt, FilterLevel::Info});
    return parsed;
}

LogFilter filter_from_environment() {
    std::string_view spec;
    if (const char* value = std::getenv("VANTRIC_LOG"); value && is_valid_utf8(std::string_view(value))) spec = value;
    auto parsed = parse_filter_spec(spec);
    for (const auto& item : parsed.invalid_items) {
        std::fprintf(stderr, "ignoring invalid log directive in VANTRIC_LOG: \"%s\"\n", item.c_str());
    }
    if (std::getenv("VANTRIC_INCLUDE_DIAG") != nullptr) {
        // Added after parsing, so the default "info" still applies when VANTRIC_LOG is empty.
        // Being last, it also wins over a directive for the same target from VANTRIC_LOG.
        parsed.directives.push_back(Directive{std::string("vantric::include"), FilterLevel::Debug});
    }
    return LogFilter(std::move(parsed.directives));
}

}  // namespace vantric::logging
