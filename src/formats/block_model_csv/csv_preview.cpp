#include "formats/block_model_csv/csv_preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/number_text.h"
#include "common/text.h"
#include "common/utf8_text.h"
#include "formats/csv/csv_text.h"

namespace vantric::formats::block_model_csv {
namespace {

constexpr std::size_t records_read = 1 + csv_preview_row_limit;

// The length of a cut text without the start of a character that the cut split: at most three bytes of an
// unfinished sequence at the very end.
std::size_t without_split_character(std::string_view bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back for the lead
        std::size_t needed = 1;
        if ((byte & 0xE0) == 0xC0) needed = 2;
        else if ((byte & 0xF0) == 0xE0) needed = 3;
        else if ((byte & 0xF8) == 0xF0) needed = 4;
        return needed > back ? size - back : size;
    }
    return size;
}

std::string lower_ascii_trimmed(std::string_view text) { return ascii_lower(trim_unicode_whitespace(text)); }

BlockModelColumnRole role_by_name(std::string_view name) {
    const std::string key = lower_ascii_trimmed(name);
    if (key == "x") return BlockModelColumnRole::X;
    if (key == "y") return BlockModelColumnRole::Y;
    if (key == "z") return BlockModelColumnRole::Z;
    if (key == "dx") return BlockModelColumnRole::DX;
    if (key == "dy") return BlockModelColumnRole::DY;
    if (key == "dz") return BlockModelColumnRole::DZ;
    if (key == "id") return BlockModelColumnRole::ID;
    return BlockModelColumnRole::Value;
}

std::vector<BlockModelColumnRole> guess_roles(const CsvPreview& preview) {
    std::vector<BlockModelColumnRole> roles;
    roles.reserve(preview.header.size());
    for (const auto& name : preview.header) {
        BlockModelColumnRole role = role_by_name(name);
        // A role other than Value goes to the first column that earns it only.
        if (role != BlockModelColumnRole::Value && std::find(roles.begin(), roles.end(), role) != roles.end())
            role = BlockModelColumnRole::Value;
        roles.push_back(role);
    }
    for (std::size_t column = 0; column < roles.size(); ++column) {
        if (roles[column] != BlockModelColumnRole::Value) continue;
        for (const auto& row : preview.rows) {
            if (column >= row.size()) continue;
            const std::string_view field = trim_unicode_whitespace(row[column]);
            if (!field.empty() && !parse_decimal_number(field)) {
                roles[column] = BlockModelColumnRole::Category;
                break;
            }
        }
    }
    return roles;
}

}  // namespace

Result<CsvPreview> preview_csv_bytes(std::string_view bytes, bool truncated) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (truncated) bytes = bytes.substr(0, without_split_character(bytes));
    if (!is_valid_utf8(bytes)) return fail("CSV file must be UTF-8 text");

    std::vector<std::vector<std::string>> records;
    csv::CsvRowSplitter splitter(csv::CarriageReturn::EndsRow);
    const Error enough("enough records");
    Status split = splitter.split(bytes, [&](std::span<const std::string_view> fields) -> Status {
        records.emplace_back(fields.begin(), fields.end());
        if (records.size() == records_read) return fail(enough);
        return {};
    });
    const bool complete = !split;  // stopped after the sixth record: the rest is never looked at
    if (!complete && splitter.unterminated()) {
        // A cut file's last record is unfinished by the cut, not by the writer: leave it out.
        if (!truncated)
            return fail("CSV row {} has an unterminated quoted field", splitter.record_number());
    } else if (!complete && truncated && !records.empty() && !bytes.ends_with('\n') && !bytes.ends_with('\r')) {
        records.pop_back();
    }

    if (records.empty()) return fail("CSV file is empty");
    CsvPreview preview;
    preview.header = std::move(records.front());
    if (preview.header.empty()) return fail("CSV header has no columns");
    preview.rows.assign(std::make_move_iterator(records.begin() + 1), std::make_move_iterator(records.end()));
    preview.roles = guess_roles(preview);
    return preview;
}

Result<CsvPreview> preread_csv(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(Error(std::strerror(errno)));
    // One byte past the limit tells whether the file goes on; a small file needs no more than its size.
    std::size_t capacity = csv_preview_byte_limit + 1;
    if (struct stat info {}; ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        capacity = std::min<std::size_t>(capacity, static_cast<std::size_t>(info.st_size) + 1);
    std::string bytes(capacity, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return fail(Error(std::strerror(error)));
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    const bool truncated = filled > csv_preview_byte_limit;
    bytes.resize(std::min(filled, csv_preview_byte_limit));
    return preview_csv_bytes(bytes, truncated);
}

}  // namespace vantric::formats::block_model_csv
