#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "common/file_io.h"
#include "common/number_text.h"
#include "common/utf8_text.h"
#include "common/utf8.h"
#include "model/dataset_header.h"
#include "formats/block_model_csv/csv_block_model.h"
#include "formats/csv/csv_text.h"

namespace vantric::formats::block_model_csv {


namespace block_model = model::block_model;
using model::block_model::BlockBox;
namespace {

constexpr const char* kCoordinateNames[6] = {"x", "y", "z", "dx", "dy", "dz"};
// How many cells or rows a warning names before it counts the rest.
constexpr std::size_t kNamedInWarning = 3;

std::string_view field_at(std::span<const std::string> fields, std::size_t column) {
    return column < fields.size() ? trim_unicode_whitespace(fields[column]) : std::string_view{};
}

}  // namespace

Status validate_block_model_column_roles(std::span<const std::uint8_t> roles, std::size_t header_fields) {
    if (roles.size() != header_fields)
        return fail("CSV mapping has {} columns but the file has {}", roles.size(), header_fields);
    for (std::uint8_t role = 4; role <= 9; ++role) {
        std::size_t count = 0;
        for (std::uint8_t r : roles) count += r == role ? 1 : 0;
        if (count != 1)
            return fail("Select exactly one '{}' column (currently selected {})", kCoordinateNames[role - 4], count);
    }
    std::size_t ids = 0;
    for (std::uint8_t r : roles) ids += r == static_cast<std::uint8_t>(BlockModelColumnRole::ID) ? 1 : 0;
    if (ids > 1) return fail("Select at most one 'ID' column (currently selected {})", ids);
    return {};
}

std::optional<std::array<double, 2>> csv_block_corners(double centre, double size) {
    const double low = centre - size / 2.0, high = centre + size / 2.0;
    if (!(high > low) || !std::isfinite(low) || !std::isfinite(high)) return std::nullopt;
    return std::array<double, 2>{low, high};
}

Status parse_csv_block_model(BlockModelCsvState& state, std::uint64_t record_number,
                             std::span<const std::string> fields) {
    if (record_number == 1) {
        VANTRIC_TRY(csv::check_comma_separated_header(fields));
        VANTRIC_TRY(validate_block_model_column_roles(state.roles, fields.size()));
        // Hashed, so that a header of thousands of equal names costs about as much as one of distinct names.
        std::unordered_set<std::string> taken;
        std::unordered_map<std::string, std::uint64_t> next_suffix;
        for (std::size_t column = 0; column < fields.size(); ++column) {
            const auto role = static_cast<BlockModelColumnRole>(state.roles[column]);
            switch (role) {
                case BlockModelColumnRole::Ignore: continue;
                case BlockModelColumnRole::X: case BlockModelColumnRole::Y: case BlockModelColumnRole::Z:
                case BlockModelColumnRole::DX: case BlockModelColumnRole::DY: case BlockModelColumnRole::DZ:
                    state.coordinate_columns[static_cast<std::size_t>(role) - 4] = column;
                    continue;
                case BlockModelColumnRole::Value: case BlockModelColumnRole::Category: case BlockModelColumnRole::ID:
                    break;
                default:
                    // Unknown role codes import nothing, like an ignored column.
                    continue;
            }
            std::string name(trim_unicode_whitespace(fields[column]));
            if (name.empty()) name = fmt::format("resource_{}", column + 1);
            if (!taken.insert(name).second) {
                // Names are only ever added, so the suffixes below the last one tried for this name are taken.
                std::uint64_t& k = next_suffix.try_emplace(name, 2).first->second;
                for (;; ++k) {
                    std::string candidate = fmt::format("{}_{}", name, k);
                    if (taken.insert(candidate).second) {
                        name = std::move(candidate);
                        break;
                    }
                }
            }
            state.resource_columns.push_back(column);
            state.resource_kinds.push_back(role);
            state.resource_names.push_back(std::move(name));
        }
        state.values.assign(state.resource_columns.size(), {});
        state.category_tables.assign(state.resource_columns.size(), {});
        state.category_cells.assign(state.resource_columns.size(), {});
        state.header = std::vector<std::string>(fields.begin(), fields.end());
        return {};
    }
    if (!state.header) invariant_failure("CSV block-model record {} arrived before the header", record_number);
    const std::vector<std::string>& header = *state.header;

    bool blank = true;
    for (const std::string& f : fields)
        if (!trim_unicode_whitespace(f).empty()) {
            blank = false;
            break;
        }
    if (blank) return {};
    if (fields.size() > header.size())
        return fail("CSV row {} has {} fields; the header has {}", record_number, fields.size(), header.size());

    double coordinates[6];
    for (int k = 0; k < 6; ++k) {
        const std::size_t column = state.coordinate_columns[k];
        const std::string_view text = field_at(fields, column);
        const auto value = parse_decimal_number(text);
        if (!value)
            return fail("CSV row {}, column '{}': expected a number, found '{}'", record_number, header[column], text);
        coordinates[k] = *value;
    }
    if (!std::isfinite(coordinates[0]) || !std::isfinite(coordinates[1]) || !std::isfinite(coordinates[2]))
        return fail("CSV row {} contains a non-finite block position", record_number);
    for (int k = 3; k < 6; ++k)
        if (!std::isfinite(coordinates[k]) || !(coordinates[k] > 0.0))
            return fail("CSV row {} block sizes must all be finite and greater than zero", record_number);

    BlockBox box;
    for (int a = 0; a < 3; ++a) {
        // Such a block would be kept without its extent, or without a finite one.
        const auto corners = csv_block_corners(coordinates[a], coordinates[3 + a]);
        if (!corners) return fail("CSV row {} block is too small or too large to be held at its position", record_number);
        box.min[a] = (*corners)[0];
        box.max[a] = (*corners)[1];
    }

    // Resource fields are checked before anything is appended, so that a failing record leaves the columns
    // of equal length (the import ends at the first error anyway).
    const std::size_t resources = state.resource_columns.size();
    for (std::size_t r = 0; r < resources; ++r) {
        const std::size_t column = state.resource_columns[r];
        const std::string_view text = field_at(fields, column);
        double value = std::numeric_limits<double>::quiet_NaN();
        switch (state.resource_kinds[r]) {
            case BlockModelColumnRole::Category: {
                if (text.empty()) break;
                auto& table = state.category_tables[r];
                auto& kinds = state.category_cells[r];
                std::uint32_t code;
                if (const auto it = table.find(text); it != table.end()) {
                    code = it->second;
                } else {
                    if (table.size() >= (std::uint64_t{1} << 32))
                        return fail("CSV column '{}' has more categories than Vantric can represent", header[column]);
                    code = static_cast<std::uint32_t>(table.size());
                    table.emplace(std::string(text), code);
                    kinds.code_is_number.push_back(parse_decimal_number(text).has_value() ? 1 : 0);
                }
                if (kinds.code_is_number[code]) {
                    ++kinds.numbers;
                } else {
                    ++kinds.others;
                    if (kinds.first_others.size() < kNamedInWarning) kinds.first_others.emplace_back(record_number, text);
                }
                value = code;
                break;
            }
            case BlockModelColumnRole::Value: {
                if (text.empty()) break;
                const auto parsed = parse_decimal_number(text);
                if (!parsed)
                    return fail("CSV row {}, column '{}': expected {}, found '{}'", record_number, header[column],
                                "a number or blank", text);
                value = *parsed;
                break;
            }
            default: {  // ID
                const auto parsed = parse_decimal_number(text);
                if (!parsed)
                    return fail("CSV row {}, column '{}': expected {}, found '{}'", record_number, header[column],
                                "a numeric ID", text);
                if (!std::isfinite(*parsed))
                    return fail("CSV row {}, column '{}': ID must be finite", record_number, header[column]);
                const double id = *parsed == 0.0 ? 0.0 : *parsed;
                if (!state.used_ids.insert(id).second)
                    return fail("CSV row {}, column '{}': duplicate ID '{}'", record_number, header[column], text);
                value = *parsed;
                break;
            }
        }
        state.values[r].push_back(value);
    }

    if (!state.has_bounds) {
        state.minimum_corner = box.min;
        state.maximum_corner = box.max;
        state.has_bounds = true;
    } else {
        for (int a = 0; a < 3; ++a) {
            state.minimum_corner[a] = std::min(state.minimum_corner[a], box.min[a]);
            state.maximum_corner[a] = std::max(state.maximum_corner[a], box.max[a]);
        }
    }
    state.boxes.push_back(box);
    state.block_records.push_back(record_number);
    return {};
}

namespace {

// Two boxes that are equal hash equally: a zero corner hashes as +0 whatever its sign.
std::uint64_t box_hash(const BlockBox& box) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (const Xyz* corner : {&box.min, &box.max})
        for (const double v : *corner) {
            h = (h ^ std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v)) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 33;
        }
    return h;
}

// For each box equal to an earlier one, its index and the index of the first box it equals, in index order.
// One flat table of indices, so that a million rows cost a few milliseconds.
std::vector<std::pair<std::size_t, std::size_t>> repeated_boxes(std::span<const BlockBox> boxes) {
    std::size_t capacity = 16;
    while (capacity < 2 * boxes.size()) capacity *= 2;
    const std::size_t mask = capacity - 1;
    std::vector<std::uint64_t> slots(capacity, 0);  // a box's index + 1; 0 while free
    std::vector<std::pair<std::size_t, std::size_t>> repeats;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t at = box_hash(boxes[i]) & mask;; at = (at + 1) & mask) {
            if (slots[at] == 0) {
                slots[at] = i + 1;
                break;
            }
            if (boxes[slots[at] - 1] == boxes[i]) {
                repeats.emplace_back(i, slots[at] - 1);
                break;
            }
        }
    return repeats;
}

// "a, b, c and 4 more" of the first few of `total` items.
template <typename Item, typename Format>
std::string named_list(const std::vector<Item>& items, std::uint64_t total, Format&& format) {
    std::string out;
    const std::size_t named = std::min(items.size(), kNamedInWarning);
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) out += i + 1 == named && total == named ? " and " : ", ";
        out += format(items[i]);
    }
    if (total > named) out += fmt::format(" and {} more", total - named);
    return out;
}

}  // namespace

std::vector<std::string> csv_block_model_warnings(const BlockModelCsvState& state) {
    std::vector<std::string> warnings;
    if (!state.header) return warnings;
    for (std::size_t r = 0; r < state.category_cells.size(); ++r) {
        const CategoryCellKinds& kinds = state.category_cells[r];
        if (kinds.numbers == 0 || kinds.others == 0) continue;
        const std::string cells = named_list(kinds.first_others, kinds.others, [](const auto& cell) {
            return fmt::format("row {} '{}'", cell.first, cell.second);
        });
        warnings.push_back(fmt::format(
            "CSV column '{}' is read as categories although {} of its {} filled cells are numbers; cells that are "
            "not numbers: {}",
            (*state.header)[state.resource_columns[r]], kinds.numbers, kinds.numbers + kinds.others, cells));
    }
    const auto repeats = repeated_boxes(state.boxes);
    if (repeats.size() == 1) {
        warnings.push_back(fmt::format("CSV row {} holds the same block as row {}; both are kept",
                                       state.block_records[repeats[0].first], state.block_records[repeats[0].second]));
    } else if (!repeats.empty()) {
        const std::string rows = named_list(repeats, repeats.size(), [&](const auto& repeat) {
            return fmt::format("row {} as row {}", state.block_records[repeat.first], state.block_records[repeat.second]);
        });
        warnings.push_back(
            fmt::format("{} CSV rows hold the same block as an earlier row; all are kept: {}", repeats.size(), rows));
    }
    return warnings;
}

std::string file_stem_or_default(const std::filesystem::path& path, std::string_view fallback) {
    const std::filesystem::path last = path.filename();
    const std::string name = last.string();
    if (name.empty() || name == "." || name == "..") return std::string(fallback);
    const auto dot = name.rfind('.');
    const std::string stem_bytes = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string stem = u32_to_utf8(utf8_to_u32(stem_bytes));  // invalid sequences become U+FFFD
    if (trim_unicode_whitespace(stem).empty()) return std::string(fallback);
    return stem;
}

namespace {

Result<block_model::BlockModelLoad> parse_csv_block_model_text(std::string_view bytes,
                                                               const block_model::CsvBlockModelSource& source,
                                                               std::string name, const block_model::ProgressFn& progress) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (!is_valid_utf8(bytes)) return fail("CSV file must be UTF-8 text");

    BlockModelCsvState state;
    state.roles = source.column_roles;
    // Line feeds bound the number of block rows: reserving once spares the copies of growing columns.
    const auto line_feeds = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    csv::CsvRowSplitter splitter(csv::CarriageReturn::EndsRow);
    VANTRIC_TRY(splitter.split(bytes, [&](std::span<const std::string> fields) {
        const bool header = splitter.record_number() == 1;
        Status status = parse_csv_block_model(state, splitter.record_number(), fields);
        if (header && status) {
            state.boxes.reserve(line_feeds);
            state.block_records.reserve(line_feeds);
            for (auto& column : state.values) column.reserve(line_feeds);
            if (std::find(state.resource_kinds.begin(), state.resource_kinds.end(), BlockModelColumnRole::ID) !=
                state.resource_kinds.end())
                state.used_ids.reserve(line_feeds);
        }
        return status;
    }));
    if (splitter.unterminated()) return fail("CSV row {} has an unterminated quoted field", splitter.record_number());
    if (!state.header) return fail("CSV file is empty");
    if (state.boxes.empty()) return fail("CSV file has no block rows");
    std::vector<std::string> warnings = csv_block_model_warnings(state);
    state.block_records = {};
    state.category_cells = {};

    std::vector<block_model::BlockModelResource> resources;
    resources.reserve(state.resource_columns.size());
    for (std::size_t r = 0; r < state.resource_columns.size(); ++r) {
        block_model::BlockModelResource resource;
        resource.name = state.resource_names[r];
        resource.values = std::make_shared<const std::vector<double>>(std::move(state.values[r]));
        if (state.resource_kinds[r] == BlockModelColumnRole::Category) {
            resource.kind = block_model::ResourceKind::Categorical;
            for (auto& [label, code] : state.category_tables[r]) resource.category_labels.emplace(code, label);
        }
        resources.push_back(std::move(resource));
    }
    state.category_tables.clear();
    const std::uint64_t count = state.boxes.size();
    block_model::BlockModelContent content = VANTRIC_TRY(
        create_in_memory_block_model(count, state.minimum_corner, state.maximum_corner, std::move(resources)));

    block_model::BlockGeometry geometry{block_model::FreeFormBlocks{std::move(state.boxes)}};
    block_model::BlockModelLoad load{
        source, block_model::assemble_loaded_block_model(std::move(name), model::dataset_header_from_path(source.path),
                                                         std::move(content), std::move(geometry), progress),
                              std::move(warnings)};
    return load;
}

}  // namespace

Result<block_model::BlockModelLoad> load_csv_block_model_bytes(std::string_view bytes,
                                                               const block_model::CsvBlockModelSource& source,
                                                               std::string name, const block_model::ProgressFn& progress) {
    return parse_csv_block_model_text(bytes, source, std::move(name), progress)
        .context("Failed to parse CSV block model {}", source.path.string());
}

Result<block_model::BlockModelLoad> load_csv_block_model(const block_model::BlockModelSource& source, std::string name,
                                                         const block_model::ProgressFn& progress) {
    const auto* csv_source = std::get_if<block_model::CsvBlockModelSource>(&source);
    if (!csv_source) return fail("Only CSV block-model sources are supported");
    const std::string bytes = VANTRIC_TRY_CONTEXT(read_whole_file(csv_source->path), "Failed to read CSV block model {}",
                                                  csv_source->path.string());
    return load_csv_block_model_bytes(bytes, *csv_source, std::move(name), progress);
}

}  // namespace vantric::formats::block_model_csv
