// Splitting comma-separated text into records of fields: comma separator, double-quote quoting with a
// doubled quote as escape, a quote opening a quoted section only at the very start of a field, and text
// after a closing quote continuing the same field. Fields come back exactly as written, untrimmed.
//
// Pure functions over bytes already in memory; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace vantric::formats::csv {

using CsvRecord = std::vector<std::string>;

// The whole file as records. A carriage return outside quotes is dropped wherever it stands; a blank line
// is a record of one empty field; a byte-order mark is kept as the start of the first field. Errors (plain
// messages): "CSV file must be UTF-8", "CSV has an unterminated quoted field".
Result<std::vector<CsvRecord>> parse_csv_text(std::string_view bytes);

// A header that is one field holding semicolons was written with another separator: refused with a message
// that names the comma, instead of being read as a single column.
Status check_comma_separated_header(std::span<const std::string> header);

// How a carriage return outside quotes is read.
enum class CarriageReturn : std::uint8_t {
    Dropped,   // ignored wherever it stands
    EndsRow,   // ends the row; directly followed by a line feed it is one row end
};

// Calls `row(fields)` for every record of already validated UTF-8 text, with the record's fields as views
// that stay valid during the call: a field written as it stands is a view of the text, one with quotes (or
// with a dropped carriage return) is unquoted into a buffer of the splitter. Returns false when the text
// ends inside a quoted section. The callback returns a Status; its first error stops the scan and is
// returned.
class CsvRowSplitter {
public:
    explicit CsvRowSplitter(CarriageReturn carriage_return) : carriage_return_(carriage_return) {}

    // The record being read, counted from 1: after a failure, the record at which it happened.
    std::uint64_t record_number() const { return record_number_; }
    // True after `split` when the text ended inside a quoted section.
    bool unterminated() const { return unterminated_; }
    // The bytes of the text up to the end of the last record finished, its row end included: during the
    // callback, those of the record passed to it.
    std::size_t consumed() const { return consumed_; }

    template <typename RowFn>
    Status split(std::string_view text, RowFn&& row);

private:
    // A finished field of the current record: bytes of the text, or of `unquoted_` when `unquoted`.
    struct Field {
        std::size_t begin;
        std::size_t size;
        bool unquoted;
    };

    // The bytes that end a plain run of a field.
    static constexpr auto special_ = [] {
        std::array<bool, 256> special{};
        for (const unsigned char c : {',', '\n', '\r', '"'}) special[c] = true;
        return special;
    }();

    CarriageReturn carriage_return_;
    std::vector<Field> fields_;  // the first `count_` are the current record's
    std::size_t count_ = 0;
    std::vector<std::string_view> views_;
    std::string unquoted_;  // the current record's fields that could not stay views
    std::uint64_t record_number_ = 1;
    std::size_t consumed_ = 0;
    bool unterminated_ = false;
};

template <typename RowFn>
Status CsvRowSplitter::split(std::string_view text, RowFn&& row) {
    const char* const base = text.data();
    const char* p = base;
    const char* const end = p + text.size();
    bool quoted = false;
    bool field_started = false;  // a quoted section opened or a byte was appended since the last field end
    // The field being read is [field_begin, p) of the text until a byte of it has to be left out; from then on
    // it is unquoted_ from unquoted_begin.
    const char* field_begin = p;
    bool copied = false;
    std::size_t unquoted_begin = 0;
    const auto field_empty = [&] { return copied ? unquoted_.size() == unquoted_begin : p == field_begin; };
    const auto copy_field = [&] {
        if (copied) return;
        unquoted_begin = unquoted_.size();
        unquoted_.append(field_begin, p);
        copied = true;
    };
    // Ends the field at the byte at `p` (a separator, a row end or the end of the text).
    const auto end_field = [&] {
        if (count_ == fields_.size()) fields_.emplace_back();
        if (copied) fields_[count_++] = {unquoted_begin, unquoted_.size() - unquoted_begin, true};
        else fields_[count_++] = {static_cast<std::size_t>(field_begin - base), static_cast<std::size_t>(p - field_begin), false};
        copied = false;
        field_started = false;
    };
    const auto finish_record = [&]() -> Status {
        consumed_ = static_cast<std::size_t>(p - base);
        if (views_.size() < count_) views_.resize(count_);
        for (std::size_t k = 0; k < count_; ++k)
            views_[k] = {(fields_[k].unquoted ? unquoted_.data() : base) + fields_[k].begin, fields_[k].size};
        Status status = row(std::span<const std::string_view>(views_.data(), count_));
        count_ = 0;
        unquoted_.clear();
        field_begin = p;
        if (!status) return status;
        ++record_number_;
        return {};
    };
    while (p < end) {
        if (quoted) {
            // Copy the run up to the next quote in one step.
            const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
            if (!q) {
                unquoted_.append(p, end);
                p = end;
                break;
            }
            unquoted_.append(p, q);
            if (q + 1 < end && q[1] == '"') {
                unquoted_.push_back('"');
                p = q + 2;
            } else {
                quoted = false;
                p = q + 1;
            }
            continue;
        }
        switch (*p) {
            case ',':
                end_field();
                field_begin = ++p;
                break;
            case '\n':
                end_field();
                ++p;
                if (Status s = finish_record(); !s) return s;
                break;
            case '\r':
                if (carriage_return_ == CarriageReturn::EndsRow) {
                    end_field();
                    if (++p < end && *p == '\n') ++p;
                    if (Status s = finish_record(); !s) return s;
                } else {
                    copy_field();
                    ++p;
                }
                break;
            case '"':
                if (field_empty()) {
                    copy_field();
                    quoted = true;
                    field_started = true;
                } else if (copied) {
                    unquoted_.push_back('"');
                }
                ++p;
                break;
            default: {
                // The plain run up to the next special byte.
                const char* q = p + 1;
                while (q < end && !special_[static_cast<unsigned char>(*q)]) ++q;
                if (copied) unquoted_.append(p, q);
                p = q;
                field_started = true;
                break;
            }
        }
    }
    if (quoted) {
        unterminated_ = true;
        return {};
    }
    if (!field_empty() || field_started || count_ > 0) {
        end_field();
        return finish_record();
    }
    return {};
}

}  // namespace vantric::formats::csv
