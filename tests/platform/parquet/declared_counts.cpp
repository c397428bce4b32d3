/*
 * Rewrites only the footer of a Parquet file held in memory, so that its declared row counts
 * change while its pages stay as they were. Both public functions pass an edit to with_metadata,
 * which decodes the footer, applies the edit and writes the footer back.
 */
#include "declared_counts.h"

#include <span>

#include "common/byte_order.h"
#include "platform/parquet/detail/metadata.h"

namespace vantric::platform::parquet::testing {

namespace {

// The footer's metadata changed by `change`, which says whether it could; nothing when it could not.
template <typename Change>
std::optional<std::vector<std::uint8_t>> with_metadata(std::vector<std::uint8_t> file, Change&& change) {
    // The smallest frame is the opening magic, the footer length and the closing magic, four bytes
    // each.
    if (file.size() < 12) return std::nullopt;
    const std::uint32_t footer_length = load_le32(file.data() + file.size() - 8);
    if (footer_length > file.size() - 12) return std::nullopt;
    // For a 100-byte file with a 30-byte footer, the footer starts at 62.
    const std::size_t footer_start = file.size() - 8 - footer_length;
    auto metadata = detail::decode_file_metadata(std::span(file).subspan(footer_start, footer_length));
    if (!metadata || !change(*metadata)) return std::nullopt;
    // Everything before the footer keeps its position, so page offsets in the metadata still hold.
    file.resize(footer_start);
    std::vector<std::uint8_t> footer;
    detail::encode_file_metadata(*metadata, footer);
    file.insert(file.end(), footer.begin(), footer.end());
    // The length is taken anew because changed counts can encode to a different size.
    append_le<std::uint32_t>(file, static_cast<std::uint32_t>(footer.size()));
    file.insert(file.end(), {'P', 'A', 'R', '1'});
    return file;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> with_declared_rows(std::vector<std::uint8_t> file, std::int64_t rows) {
    return with_metadata(std::move(file), [&](detail::FileMetaData& metadata) {
        if (metadata.row_groups.empty()) return false;
        metadata.num_rows = rows;
        metadata.row_groups[0].num_rows = rows;
        for (auto& chunk : metadata.row_groups[0].columns)
            if (chunk.meta_data) chunk.meta_data->num_values = rows;
        return true;
    });
}

std::optional<std::vector<std::uint8_t>> with_row_group_rows(std::vector<std::uint8_t> file, const std::vector<std::int64_t>& rows) {
    return with_metadata(std::move(file), [&](detail::FileMetaData& metadata) {
        // Checked before any edit, so rows[g] is in range for each group.
        if (metadata.row_groups.size() != rows.size()) return false;
        for (std::size_t g = 0; g < rows.size(); ++g) {
            metadata.row_groups[g].num_rows = rows[g];
            for (auto& chunk : metadata.row_groups[g].columns)
                if (chunk.meta_data && rows[g] >= 0) chunk.meta_data->num_values = rows[g];
        }
        return true;
    });
}

}  // namespace vantric::platform::parquet::testing
