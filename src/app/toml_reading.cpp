/*
 * Turns TOML text into a parsed table and gives callers what they need to walk it and report on
 * it. The text first goes through a character-by-character rewrite that tracks which kind of
 * string or comment it is in, and only the result reaches the library's parser. Failures from
 * either step carry a line and a column in the same wording. The two remaining helpers work on the
 * parsed nodes: one orders a table's entries by source position, the other names a node's kind.
 */
#include "app/toml_reading.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include <fmt/format.h>

#include "common/utf8_text.h"

namespace vantric::app::detail {

namespace {

void append_escape(std::string& out, char32_t cp) {
    out += cp <= 0xFFFF ? fmt::format("\\u{:04X}", static_cast<std::uint32_t>(cp))
                        : fmt::format("\\U{:08X}", static_cast<std::uint32_t>(cp));
}

}  // namespace

// toml++ 3.3 reaches an unreachable point (undefined behaviour) when, skipping white space, it meets some
// non-ASCII code points; inside strings that happens after a line-ending backslash. So the parser is given
// only ASCII: a non-ASCII character in a basic string becomes its \u escape, a literal string holding one
// is written as the basic string of the same value, one in a comment becomes '?', and one anywhere else is
// a syntax error reported here. Lines stay where they were; columns of later characters on such a line
// may move.
Result<std::string> ascii_toml_text(std::string_view text) {
    // Plain ASCII input is returned byte for byte, so literal strings are rewritten only in a
    // document that holds at least one non-ASCII byte.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text);
    enum class State { Outside, Comment, Basic, MultiBasic, Literal, MultiLiteral };
    State state = State::Outside;
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    // Position in the original text, counted from 1; a multi-byte character advances the column by
    // one, not by its byte count.
    std::uint64_t line = 1, column = 1;
    // Length of the run of the given quote character starting at i; it tells a single quote from a
    // triple delimiter.
    auto run_of = [&](std::size_t i, char quote) {
        std::size_t n = 0;
        while (i + n < text.size() && text[i + n] == quote) ++n;
        return n;
    };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const auto decoded = decode_utf8(text, i);
            if (!decoded) return fail("TOML parse error at line {}, column {}: invalid UTF-8", line, column);
            switch (state) {
                case State::Outside:
                    return fail("TOML parse error at line {}, column {}: unexpected character U+{:04X}", line, column,
                                static_cast<std::uint32_t>(decoded->value));
                // One '?' stands for the whole character, however many bytes it took.
                case State::Comment: out += '?'; break;
                default: append_escape(out, decoded->value); break;
            }
            i += decoded->length;
            ++column;
            continue;
        }
        if (c == '\n') {
            ++line, column = 1;
            // Single-line strings end at the newline even when unclosed, so one missing quote does
            // not change how later lines are read; the parser still receives the unclosed string.
            // The multi-line states carry on.
            if (state == State::Comment || state == State::Basic || state == State::Literal) state = State::Outside;
            out += c;
            ++i;
            continue;
        }
        switch (state) {
            case State::Outside:
                if (c == '#') {
                    state = State::Comment;
                } else if (c == '"') {
                    // Exactly two quotes are an empty string: the first opens it here and the
                    // second closes it on the next pass.
                    if (run_of(i, '"') >= 3) {
                        out += "\"\"\"";
                        i += 3, column += 3;
                        state = State::MultiBasic;
                        continue;
                    }
                    state = State::Basic;
                } else if (c == '\'') {
                    // Written as the basic string of the same value.
                    if (run_of(i, '\'') >= 3) {
                        out += "\"\"\"";
                        i += 3, column += 3;
                        state = State::MultiLiteral;
                        continue;
                    }
                    // The opening quote changes from single to double, so the closing quote and
                    // the content must be converted to match in the Literal branch.
                    out += '"';
                    ++i, ++column;
                    state = State::Literal;
                    continue;
                }
                out += c;
                break;
            case State::Comment: out += c; break;
            case State::Basic:
            case State::MultiBasic:
                if (c == '\\') {
                    // An escape: the backslash and the character after it as written; a non-ASCII character
                    // there is no escape at all.
                    out += c;
                    if (i + 1 < text.size()) {
                        if (static_cast<unsigned char>(text[i + 1]) >= 0x80)
                            return fail("TOML parse error at line {}, column {}: invalid escape sequence", line, column);
                        // A newline after the backslash is left for the next pass, where the
                        // newline branch advances the line count.
                        if (text[i + 1] != '\n') {
                            out += text[i + 1];
                            i += 2, column += 2;
                            continue;
                        }
                    }
                    ++i, ++column;
                    continue;
                }
                if (c == '"') {
                    const std::size_t n = run_of(i, '"');
                    if (state == State::Basic || n >= 3) {
                        // In a multi-line string the whole run is taken, because quotes may stand
                        // directly before the delimiter: a run of four is one quote of content and
                        // the closing three.
                        const std::size_t taken = state == State::Basic ? 1 : n;
                        out.append(taken, '"');
                        i += taken, column += taken;
                        state = State::Outside;
                        continue;
                    }
                    out.append(n, '"');
                    i += n, column += n;
                    continue;
                }
                out += c;
                break;
            case State::Literal:
            case State::MultiLiteral:
                if (c == '\'') {
                    const std::size_t n = run_of(i, '\'');
                    if (state == State::Literal || n >= 3) {
                        // Quotes past the closing three belong to the value.
                        const std::size_t content = state == State::Literal ? 0 : n - 3;
                        // With four single quotes ending a multi-line literal, n is 4 and content
                        // is 1: one single quote is written, then three double quotes.
                        out.append(content, '\'');
                        out += state == State::Literal ? "\"" : "\"\"\"";
                        i += state == State::Literal ? 1 : n, column += state == State::Literal ? 1 : n;
                        state = State::Outside;
                        continue;
                    }
                    out.append(n, '\'');
                    i += n, column += n;
                    continue;
                }
                // Backslashes and double quotes are ordinary characters in a literal string but
                // special in a basic one, so each gains a backslash: 'a\b' becomes "a\\b".
                if (c == '\\' || c == '"') out += '\\';
                out += c;
                break;
        }
        ++i, ++column;
    }
    return out;
}

Result<toml::table> parse_toml_document(std::string_view original) {
    const std::string ascii = VANTRIC_TRY(ascii_toml_text(original));
    const std::string_view text = ascii;
#if TOML_EXCEPTIONS
    // With exceptions enabled the library throws on a syntax error; otherwise it returns a result
    // to test. Both branches produce the same message, with positions taken from the rewritten
    // text.
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& error) {
        const auto& where = error.source().begin;
        return fail("TOML parse error at line {}, column {}: {}", where.line, where.column, error.description());
    }
#else
    auto result = toml::parse(text);
    if (!result) {
        const auto& where = result.error().source().begin;
        return fail("TOML parse error at line {}, column {}: {}", where.line, where.column,
                    result.error().description());
    }
    return std::move(result).table();
#endif
}

// The views and node pointers refer into the table, so the entries are valid only while it lives
// and is not modified.
std::vector<std::pair<std::string_view, const toml::node*>> entries_in_document_order(const toml::table& table) {
    std::vector<std::pair<std::string_view, const toml::node*>> entries;
    for (const auto& [key, node] : table) entries.emplace_back(key.str(), &node);
    // Compares where the values begin, by line and then by column, so entries sharing a line keep
    // their written order. Entries with equal positions stay in key order.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const auto& pa = a.second->source().begin;
        const auto& pb = b.second->source().begin;
        if (pa.line != pb.line) return pa.line < pb.line;
        return pa.column < pb.column;
    });
    return entries;
}

// The article is part of the returned text, which is a string literal and so outlives the node.
std::string_view toml_kind(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::table: return "a table";
        case toml::node_type::array: return "an array";
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "an integer";
        case toml::node_type::floating_point: return "a float";
        case toml::node_type::boolean: return "a boolean";
        case toml::node_type::date: return "a date";
        case toml::node_type::time: return "a time";
        case toml::node_type::date_time: return "a date-time";
        default: return "nothing";
    }
}

}  // namespace vantric::app::detail
