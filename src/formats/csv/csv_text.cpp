/*
 * Collects the rows that `CsvRowSplitter` finds into owned records, and refuses a header separated
 * by semicolons.
 */
#include "formats/csv/csv_text.h"

#include "common/utf8_text.h"

namespace vantric::formats::csv {

Result<std::vector<CsvRecord>> parse_csv_text(std::string_view bytes) {
    if (!is_valid_utf8(bytes)) return fail("CSV file must be UTF-8");
    std::vector<CsvRecord> records;
    CsvRowSplitter splitter(CarriageReturn::Dropped);
    const Status status = splitter.split(bytes, [&](std::span<const std::string_view> fields) -> Status {
        // The views may point into the splitter's buffer, which is cleared after this call, so
        // each field is copied into a string.
        records.emplace_back(fields.begin(), fields.end());
        return {};
    });
    if (!status) return fail(status.error());
    // Fields split at ASCII bytes of valid UTF-8 are valid UTF-8 themselves.
    if (splitter.unterminated()) return fail("CSV has an unterminated quoted field");
    return records;
}

Status check_comma_separated_header(std::span<const std::string> header) {
    // "x;y;z" is refused; "x;y,z" is two fields and passes.
    if (header.size() == 1 && header[0].find(';') != std::string::npos)
        return fail("CSV header is separated by semicolons; the separator of a CSV file is a comma");
    return {};
}

}  // namespace vantric::formats::csv
