// Splitting comma-separated text into records of fields: comma separator, double-quote quoting with a
// doubled quote as escape, a quote opening a quoted section only at the very start of a field, and text
// after a closing quote continuing the same field. Fields come back exactly as written, untrimmed.
//
// Pure functions over bytes already in memory; any thread.
#pragma once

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

// Calls `row(fields)` for every record of already validated UTF-8 text, reusing one field list, and
// returns false when the text ends inside a quoted section. The callback returns a Status; its first error
// stops the scan and is returned.
class CsvRowSplitter {
public:
    explicit CsvRowSplitter(CarriageReturn carriage_return) : carriage_return_(carriage_return) {}

    // The record being read, counted from 1: after a failure, the record at which it happened.
    std::uint64_t record_number() const { return record_number_; }
    // True after `split` when the text ended inside a quoted section.
    bool unterminated() const { return unterminated_; }

    template <typename RowFn>
    Status split(std::string_view text, RowFn&& row);

private:
    void end_field() {
        if (count_ == fields_.size()) fields_.emplace_back();
        fields_[count_].swap(field_);
        field_.clear();
        ++count_;
    }

    CarriageReturn carriage_return_;
    std::vector<std::string> fields_;  // the first `count_` entries are the current record
    std::size_t count_ = 0;
    std::string field_;
    std::uint64_t record_number_ = 1;
    bool unterminated_ = false;
};

template <typename RowFn>
Status CsvRowSplitter::split(std::string_view text, RowFn&& row) {
    const char* p = text.data();
    const char* const end = p + text.size();
    bool quoted = false;
    bool field_started = false;  // a quoted section opened or a byte was appended since the last field end
    const auto finish_record = [&]() -> Status {
        end_field();
        Status status = row(std::span<const std::string>(fields_.data(), count_));
        count_ = 0;
        field_started = false;
        if (!status) return status;
        ++record_number_;
        return {};
    };
    while (p < end) {
        if (quoted) {
            // Copy the run up to the next quote in one step.
            const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
            if (!q) {
                field_.append(p, end);
                p = end;
                break;
            }
            field_.append(p, q);
            if (q + 1 < end && q[1] == '"') {
                field_.push_back('"');
                p = q + 2;
            } else {
                quoted = false;
                p = q + 1;
            }
            continue;
        }
        const char c = *p++;
        switch (c) {
            case ',':
                end_field();
                field_started = false;
                break;
            case '\n':
                if (Status s = finish_record(); !s) return s;
                break;
            case '\r':
                if (carriage_return_ == CarriageReturn::EndsRow) {
                    if (p < end && *p == '\n') ++p;
                    if (Status s = finish_record(); !s) return s;
                }
                break;
            case '"':
                if (field_.empty()) {
                    quoted = true;
                    field_started = true;
                } else {
                    field_.push_back(c);
                }
                break;
            default: {
                // Copy the plain run up to the next special byte.
                const char* q = p;
                while (q < end && *q != ',' && *q != '\n' && *q != '\r' && *q != '"') ++q;
                field_.push_back(c);
                field_.append(p, q);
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
    if (!field_.empty() || field_started || count_ > 0) return finish_record();
    return {};
}

}  // namespace vantric::formats::csv
