/*
 * Feeds literal CSV strings to two entry points: parse_csv_text, which returns the records of a
 * whole text or an error, and CsvRowSplitter, which hands each record to a callback as it scans.
 * Two tables hold the accepted and the refused inputs of the first. The last test runs the
 * splitter with carriage returns as row ends and reads its counters during and after the scan.
 * Each split there uses a splitter of its own, so no count carries over.
 */
#include "formats/csv/csv_text.h"

#include <gtest/gtest.h>

#include <tuple>

namespace vantric::formats::csv {
namespace {

using Records = std::vector<CsvRecord>;

struct SplitCase {
    const char* label;
    // Views a string literal, which outlives the table; a temporary std::string put here would
    // dangle.
    std::string_view input;
    // No records at all, {}, differs from {{""}}, one record with one empty field, which is what a
    // lone line feed gives.
    Records expected;
};

TEST(CsvText, SplitsRecordsAndFields) {
    const SplitCase cases[] = {
        {"empty input", "", {}},
        {"no final line feed", "a,b", {{"a", "b"}}},
        {"final line feed", "a,b\n", {{"a", "b"}}},
        {"a line feed alone", "\n", {{""}}},
        {"two line feeds", "\n\n", {{""}, {""}}},
        {"trailing comma", "a,\n", {{"a", ""}}},
        {"a comma alone", ",", {{"", ""}}},
        {"CR LF line ends", "a\r\nb\r\n", {{"a"}, {"b"}}},
        {"CR inside a line", "a\r,b", {{"a", "b"}}},
        {"quoted comma", "\"a,b\",c", {{"a,b", "c"}}},
        {"doubled quote", "\"a\"\"b\"", {{"a\"b"}}},
        {"two quotes alone", "\"\"", {{""}}},
        {"four quotes alone", "\"\"\"\"", {{"\""}}},
        {"quote inside an unquoted field", "x\"y", {{"x\"y"}}},
        {"quoted line feed and CR", "\"a\nb\r\",c\nd", {{"a\nb\r", "c"}, {"d"}}},
        {"text after the closing quote", "\"ab\"cd", {{"abcd"}}},
        {"space before a later quote", "\"a\" \"b\"", {{"a \"b\""}}},
        {"spaces stay", " a , b ", {{" a ", " b "}}},
        {"byte-order mark stays", "\xEF\xBB\xBFx,y", {{"\xEF\xBB\xBFx", "y"}}},
        {"ragged records", "a,b,c\nd\n", {{"a", "b", "c"}, {"d"}}},
        {"non-ASCII text", "Grès,Über\n", {{"Grès", "Über"}}},
    };
    for (const SplitCase& c : cases) {
        const auto records = parse_csv_text(c.input);
        // ASSERT_TRUE leaves the whole test, so a case that fails to parse also keeps the later
        // rows from running.
        ASSERT_TRUE(records.has_value()) << c.label << ": " << records.error().chain();
        EXPECT_EQ(*records, c.expected) << c.label;
    }
}

TEST(CsvText, RejectsUnterminatedQuotesAndInvalidUtf8) {
    const std::pair<std::string_view, const char*> cases[] = {
        {"\"abc", "CSV has an unterminated quoted field"},
        {"a\n\"b\"\"", "CSV has an unterminated quoted field"},  // the final pair is an escape
        {"a,\xFF\n", "CSV file must be UTF-8"},
        {"\"\xC3\x28\"", "CSV file must be UTF-8"},            // invalid even inside quotes
        {"\xED\xA0\x80", "CSV file must be UTF-8"},            // a UTF-16 surrogate
        {"\xC0\xAF", "CSV file must be UTF-8"},                // an overlong form
        {"abc\xE2\x82", "CSV file must be UTF-8"},             // cut inside a sequence
    };
    for (const auto& [input, message] : cases) {
        const auto records = parse_csv_text(input);
        ASSERT_FALSE(records.has_value()) << input;
        EXPECT_EQ(records.error().chain(), message) << input;
    }
}

TEST(CsvText, RowSplitterCountsRecordsAndEndsRowsAtCarriageReturns) {
    CsvRowSplitter splitter(CarriageReturn::EndsRow);
    std::vector<std::tuple<std::uint64_t, std::size_t, CsvRecord>> seen;
    const Status status = splitter.split("a\rb\r\nc\n\"d\ne\"\nf", [&](std::span<const std::string_view> fields) -> Status {
        // Both counters are read while the callback runs, so they must already include the record
        // being delivered.
        seen.emplace_back(splitter.record_number(), splitter.consumed(), CsvRecord(fields.begin(), fields.end()));
        return {};
    });
    ASSERT_TRUE(status.has_value());
    // Each record with the bytes read up to its end, row end included.
    const std::vector<std::tuple<std::uint64_t, std::size_t, CsvRecord>> expected = {
        {1, 2, {"a"}}, {2, 5, {"b"}}, {3, 7, {"c"}}, {4, 13, {"d\ne"}}, {5, 14, {"f"}}};
    // CR LF is one row end: "b" starts at byte 2 and its record ends at 5. The quoted line feed
    // does not end record 4, which runs from byte 7 to 13.
    EXPECT_EQ(seen, expected);

    // The callback's error stops the scan at that record.
    CsvRowSplitter stopping(CarriageReturn::EndsRow);
    const Status stopped = stopping.split("h\n1\n2\n3\n", [&](std::span<const std::string_view> fields) -> Status {
        // The header counts as record 1, so the row "2" is record 3.
        if (fields[0] == "2") return fail("stop at {}", stopping.record_number());
        return {};
    });
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error().message(), "stop at 3");

    CsvRowSplitter open_quote(CarriageReturn::EndsRow);
    // An open quote does not make split fail; the caller has to ask unterminated() afterwards. The
    // record left open is counted, hence 4.
    ASSERT_TRUE(open_quote.split("h\n1\n2\n\"4", [](auto) -> Status { return {}; }).has_value());
    EXPECT_TRUE(open_quote.unterminated());
    EXPECT_EQ(open_quote.record_number(), 4u);
}

}  // namespace
}  // namespace vantric::formats::csv
