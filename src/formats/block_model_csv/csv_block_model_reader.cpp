#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "common/file_io.h"
#include "common/huge_pages.h"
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

using CategoryTable = std::unordered_map<std::string, std::uint32_t, TransparentStringHash, std::equal_to<>>;

// A byte that is neither white space nor part of a longer character.
bool visible_ascii(char c) { return c > ' ' && c < 0x7F; }

std::string_view trimmed(std::string_view text) {
    // Most fields start and end with such a byte and need no look at their characters.
    if (!text.empty() && visible_ascii(text.front()) && visible_ascii(text.back())) return text;
    return trim_unicode_whitespace(text);
}

std::string_view field_at(std::span<const std::string_view> fields, std::size_t column) {
    return column < fields.size() ? trimmed(fields[column]) : std::string_view{};
}

// One data record against the header's columns (`layout`): false for a blank record, which is skipped; else
// its box and one value per resource column in `values`. New category texts join `tables` and `kinds`; an
// ID is handed to `seen_before`, which says whether an earlier record had it (and may remember it).
template <typename SeenBefore>
Result<bool> read_block_record(const BlockModelCsvState& layout, std::vector<CategoryTable>& tables,
                               std::vector<CategoryCellKinds>& kinds, std::uint64_t record_number,
                               std::span<const std::string_view> fields, SeenBefore&& seen_before, BlockBox& box,
                               std::span<double> values) {
    const std::vector<std::string>& header = *layout.header;
    bool blank = true;
    for (const std::string_view f : fields)
        if (!trimmed(f).empty()) {
            blank = false;
            break;
        }
    if (blank) return false;
    if (fields.size() > header.size())
        return fail("CSV row {} has {} fields; the header has {}", record_number, fields.size(), header.size());

    double coordinates[6];
    for (int k = 0; k < 6; ++k) {
        const std::size_t column = layout.coordinate_columns[k];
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

    for (int a = 0; a < 3; ++a) {
        // Such a block would be kept without its extent, or without a finite one.
        const auto corners = csv_block_corners(coordinates[a], coordinates[3 + a]);
        if (!corners) return fail("CSV row {} block is too small or too large to be held at its position", record_number);
        box.min[a] = (*corners)[0];
        box.max[a] = (*corners)[1];
    }

    const std::size_t resources = layout.resource_columns.size();
    for (std::size_t r = 0; r < resources; ++r) {
        const std::size_t column = layout.resource_columns[r];
        const std::string_view text = field_at(fields, column);
        double value = std::numeric_limits<double>::quiet_NaN();
        switch (layout.resource_kinds[r]) {
            case BlockModelColumnRole::Category: {
                if (text.empty()) break;
                auto& table = tables[r];
                auto& kind = kinds[r];
                std::uint32_t code;
                if (const auto it = table.find(text); it != table.end()) {
                    code = it->second;
                } else {
                    if (table.size() >= (std::uint64_t{1} << 32))
                        return fail("CSV column '{}' has more categories than Vantric can represent", header[column]);
                    code = static_cast<std::uint32_t>(table.size());
                    table.emplace(std::string(text), code);
                    kind.code_is_number.push_back(parse_decimal_number(text).has_value() ? 1 : 0);
                }
                if (kind.code_is_number[code]) {
                    ++kind.numbers;
                } else {
                    ++kind.others;
                    if (kind.first_others.size() < kNamedInWarning) kind.first_others.emplace_back(record_number, text);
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
                if (seen_before(*parsed == 0.0 ? 0.0 : *parsed))
                    return fail("CSV row {}, column '{}': duplicate ID '{}'", record_number, header[column], text);
                value = *parsed;
                break;
            }
        }
        values[r] = value;
    }
    return true;
}

void widen_bounds(Xyz& minimum, Xyz& maximum, bool& has_bounds, const Xyz& low, const Xyz& high) {
    if (!has_bounds) {
        minimum = low;
        maximum = high;
        has_bounds = true;
        return;
    }
    for (int a = 0; a < 3; ++a) {
        minimum[a] = std::min(minimum[a], low[a]);
        maximum[a] = std::max(maximum[a], high[a]);
    }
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
    BlockBox box;
    std::vector<double> values(state.resource_columns.size());
    const auto seen_before = [&](double id) { return !state.used_ids.insert(id).second; };
    const std::vector<std::string_view> texts(fields.begin(), fields.end());
    // The values are appended only once the whole record has read, so that a failing record leaves the
    // columns of equal length (the import ends at the first error anyway).
    if (!VANTRIC_TRY(read_block_record(state, state.category_tables, state.category_cells, record_number, texts,
                                       seen_before, box, values)))
        return {};
    for (std::size_t r = 0; r < values.size(); ++r) state.values[r].push_back(values[r]);
    widen_bounds(state.minimum_corner, state.maximum_corner, state.has_bounds, box.min, box.max);
    state.boxes.push_back(box);
    state.block_records.push_back(record_number);
    return {};
}

namespace {

// The bits of a value as equality sees them: -0 as +0.
std::uint64_t value_bits(double v) { return std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v); }

std::uint64_t finish_hash(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

std::uint64_t box_hash(const BlockBox& box) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (const Xyz* corner : {&box.min, &box.max})
        for (const double v : *corner) h = std::rotl((h ^ value_bits(v)) * 0x87C37B91114253D5ull, 29);
    return finish_hash(h);
}

// For each of `count` items that equals an earlier one, its index and the index of the first item it equals,
// in index order. The items are dealt by the top bits of their hashes into buckets small enough for a
// table in the cache, keeping their order within each bucket, and each bucket is then read through its own
// flat table; both steps run on all threads, and no item costs a node.
template <typename Hash, typename Equal>
std::vector<std::pair<std::size_t, std::size_t>> repeated_items(std::size_t count, Hash&& hash, Equal&& equal) {
    std::vector<std::pair<std::size_t, std::size_t>> repeats;
    if (count < 2) return repeats;
    const int bucket_bits = std::min(16, static_cast<int>(std::bit_width(count / 4096)));
    const std::size_t buckets = std::size_t{1} << bucket_bits;
    const auto bucket_of = [&](std::uint64_t h) { return bucket_bits == 0 ? 0 : static_cast<std::size_t>(h >> (64 - bucket_bits)); };
    const std::size_t block = std::max<std::size_t>(std::size_t{1} << 16, count / 64 + 1);
    const std::size_t blocks = (count + block - 1) / block;

    // Where each block's items of each bucket go: buckets one after the other, blocks in order within each.
    std::vector<std::size_t> places(blocks * buckets, 0);
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
        std::size_t* own = places.data() + b * buckets;
        for (std::size_t i = b * block, end = std::min(count, i + block); i < end; ++i) ++own[bucket_of(hash(i))];
    });
    std::vector<std::size_t> bucket_begin(buckets + 1, 0);
    for (std::size_t k = 0, at = 0; k < buckets; ++k) {
        bucket_begin[k] = at;
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t n = places[b * buckets + k];
            places[b * buckets + k] = at;
            at += n;
        }
        bucket_begin[k + 1] = at;
    }
    std::vector<std::pair<std::uint64_t, std::size_t>> dealt(count);  // (hash, item)
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
        std::size_t* own = places.data() + b * buckets;
        for (std::size_t i = b * block, end = std::min(count, i + block); i < end; ++i) {
            const std::uint64_t h = hash(i);
            dealt[own[bucket_of(h)]++] = {h, i};
        }
    });

    std::mutex mutex;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, buckets), [&](const tbb::blocked_range<std::size_t>& r) {
        std::vector<std::pair<std::size_t, std::size_t>> found;
        std::vector<std::size_t> table;  // a position in `dealt` + 1; 0 while free
        for (std::size_t k = r.begin(); k < r.end(); ++k) {
            const std::size_t begin = bucket_begin[k], end = bucket_begin[k + 1];
            std::size_t capacity = 16;
            while (capacity < 2 * (end - begin)) capacity *= 2;
            table.assign(capacity, 0);
            for (std::size_t e = begin; e < end; ++e) {
                const auto [h, item] = dealt[e];
                for (std::size_t at = h & (capacity - 1);; at = (at + 1) & (capacity - 1)) {
                    if (table[at] == 0) {
                        table[at] = e + 1;
                        break;
                    }
                    const auto& [held_hash, held] = dealt[table[at] - 1];
                    if (held_hash == h && equal(held, item)) {
                        found.emplace_back(item, held);
                        break;
                    }
                }
            }
        }
        if (found.empty()) return;
        std::lock_guard lock(mutex);
        repeats.insert(repeats.end(), found.begin(), found.end());
    });
    std::sort(repeats.begin(), repeats.end());
    return repeats;
}

std::vector<std::pair<std::size_t, std::size_t>> repeated_boxes(std::span<const BlockBox> boxes) {
    return repeated_items(
        boxes.size(), [&](std::size_t i) { return box_hash(boxes[i]); },
        [&](std::size_t a, std::size_t b) { return boxes[a] == boxes[b]; });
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

// The text is read in pieces on all threads. A piece starts just after a line feed, where the splitter is
// either at the start of a record or inside a quoted field that the line feed belongs to; which of the two
// follows from the pieces before it, so each piece is first scanned for where it leaves the quotes from
// either start, then pieces that start inside a field join the piece before, and every piece left starts a
// record and is read on its own. The pieces' blocks are written straight into the columns that the model
// keeps, each piece at the place that its count of row ends bounds, and closed up afterwards where blank
// rows or line breaks inside quotes left a gap. Messages name records counted over the whole file: a
// piece's first failing record is read again with its number once the pieces before it are counted.

constexpr std::size_t kDefaultPieceBytes = std::size_t{1} << 20;

// Whether the text ends inside a quoted section when the splitter starts it at a record start ([0]) or
// inside a quoted field that already holds text ([1]), with the splitter's rules.
std::array<bool, 2> ends_inside_quotes(std::string_view text) {
    if (!std::memchr(text.data(), '"', text.size())) return {false, true};
    std::array<bool, 2> ends{};
    for (int start = 0; start < 2; ++start) {
        bool quoted = start == 1, field_empty = start == 0;
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p < end) {
            if (quoted) {
                const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
                if (!q) {
                    p = end;
                    break;
                }
                if (q > p) field_empty = false;
                if (q + 1 < end && q[1] == '"') {
                    field_empty = false;
                    p = q + 2;
                } else {
                    quoted = false;
                    p = q + 1;
                }
                continue;
            }
            switch (*p++) {
                case ',': case '\n': case '\r': field_empty = true; break;
                case '"':
                    if (field_empty) quoted = true;
                    break;
                default: field_empty = false; break;
            }
        }
        ends[start] = quoted;
    }
    return ends;
}

// The line feeds of a text, eight bytes at a time.
std::uint64_t count_line_feeds(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull, low = 0x7F7F7F7F7F7F7F7Full;
    std::uint64_t count = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        const std::uint64_t x = word ^ (ones * '\n');  // a zero byte for each line feed
        // The high bit of each byte set where the byte is zero; their sum gathered in the top byte.
        count += (((~(((x & low) + low) | x) & high) >> 7) * ones) >> 56;
    }
    for (; i < text.size(); ++i) count += text[i] == '\n' ? 1 : 0;
    return count;
}

// The records a text can hold at most: its line feeds and its carriage returns not followed by one.
std::uint64_t row_end_bound(std::string_view text) {
    std::uint64_t ends = count_line_feeds(text);
    for (const char* p = text.data(), *const end = p + text.size();;) {
        p = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
        if (!p) break;
        if (++p == end || *p != '\n') ++ends;
    }
    return ends;
}

struct Piece {
    std::size_t begin = 0, end = 0;  // bytes of the text after the header
    std::uint64_t bound = 0;         // blocks it can hold at most
    std::size_t slot = 0;            // where its blocks are written while it is read
    // What reading it found; records are counted from 1 within the piece.
    std::uint64_t blocks = 0;
    std::uint64_t records = 0;  // finished records, when it read to its end
    std::vector<CategoryTable> tables;
    std::vector<CategoryCellKinds> kinds;
    Xyz minimum{}, maximum{};
    bool has_bounds = false;
    std::uint64_t failed_record = 0;  // 0: none
    std::vector<std::string> failed_fields;
    std::optional<Error> error;
    bool unterminated = false;
    std::uint64_t open_record = 0;  // the record that the text ends inside, when unterminated
};

// The columns of every block, as the model keeps them.
struct BlockColumns {
    std::vector<BlockBox> boxes;
    std::vector<std::vector<double>> values;
    std::vector<std::uint64_t> records;

    void move_blocks(std::size_t from, std::size_t to, std::size_t count) {
        std::memmove(boxes.data() + to, boxes.data() + from, count * sizeof(BlockBox));
        std::memmove(records.data() + to, records.data() + from, count * sizeof(std::uint64_t));
        for (auto& column : values) std::memmove(column.data() + to, column.data() + from, count * sizeof(double));
    }
    // Storage for `count` blocks, its pages brought in on all threads before they are cleared.
    void allocate(std::size_t count) {
        resize_with_huge_pages(boxes, count);
        resize_with_huge_pages(records, count);
        for (auto& column : values) resize_with_huge_pages(column, count);
    }
    void resize(std::size_t count) {
        boxes.resize(count);
        records.resize(count);
        for (auto& column : values) column.resize(count);
    }
};

// Pieces of about `piece_bytes` that start just after a line feed.
std::vector<Piece> cut_pieces(std::string_view text, std::size_t piece_bytes) {
    std::vector<Piece> pieces;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.size();
        if (text.size() - begin > piece_bytes) {
            const std::size_t feed = text.find('\n', begin + piece_bytes - 1);
            if (feed != std::string_view::npos) end = feed + 1;
        }
        Piece piece;
        piece.begin = begin;
        piece.end = end;
        pieces.push_back(std::move(piece));
        begin = end;
    }
    return pieces;
}

template <typename Fn>
void for_each_piece(std::vector<Piece>& pieces, Fn&& fn) {
    tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t k) { fn(pieces[k]); });
}

void read_piece(std::string_view data, const BlockModelCsvState& layout, Piece& piece, BlockColumns& columns) {
    const std::size_t resources = layout.resource_columns.size();
    piece.tables.assign(resources, {});
    piece.kinds.assign(resources, {});
    std::vector<double> values(resources);
    std::size_t at = piece.slot;
    const auto ids_checked_later = [](double) { return false; };
    csv::CsvRowSplitter splitter(csv::CarriageReturn::EndsRow);
    const Status status = splitter.split(data.substr(piece.begin, piece.end - piece.begin), [&](std::span<const std::string_view> fields) -> Status {
        BlockBox box;
        auto read = read_block_record(layout, piece.tables, piece.kinds, splitter.record_number(), fields,
                                      ids_checked_later, box, values);
        if (!read) {
            piece.failed_record = splitter.record_number();
            piece.failed_fields.assign(fields.begin(), fields.end());
            piece.error = read.error();
            return fail(std::move(read.error()));
        }
        if (!*read) return {};
        if (at == piece.slot + piece.bound) invariant_failure("CSV piece holds more blocks than row ends");
        columns.boxes[at] = box;
        columns.records[at] = splitter.record_number();
        for (std::size_t r = 0; r < resources; ++r) columns.values[r][at] = values[r];
        widen_bounds(piece.minimum, piece.maximum, piece.has_bounds, box.min, box.max);
        ++at;
        return {};
    });
    piece.blocks = at - piece.slot;
    if (status) {
        piece.unterminated = splitter.unterminated();
        piece.open_record = splitter.record_number();
        piece.records = splitter.record_number() - 1;
    }
}

// The trimmed text of a resource column in a record of a piece, read again from the piece's text.
std::string field_of_record(std::string_view data, const Piece& piece, std::uint64_t record, std::size_t column) {
    std::string text;
    csv::CsvRowSplitter splitter(csv::CarriageReturn::EndsRow);
    (void)splitter.split(data.substr(piece.begin, piece.end - piece.begin), [&](std::span<const std::string_view> fields) -> Status {
        if (splitter.record_number() < record) return {};
        text = field_at(fields, column);
        return fail("found");
    });
    return text;
}

// The texts of each category column in one table, codes in order of first appearance over the pieces, and
// the pieces' own codes rewritten to them.
Status merge_categories(const BlockModelCsvState& layout, std::vector<Piece>& pieces, std::span<const std::size_t> first_block,
                        BlockColumns& columns, BlockModelCsvState& merged) {
    const std::size_t resources = layout.resource_columns.size();
    merged.category_tables.assign(resources, {});
    merged.category_cells.assign(resources, {});
    std::vector<std::vector<std::vector<double>>> recode(pieces.size(), std::vector<std::vector<double>>(resources));
    for (std::size_t r = 0; r < resources; ++r) {
        if (layout.resource_kinds[r] != BlockModelColumnRole::Category) continue;
        CategoryTable& table = merged.category_tables[r];
        CategoryCellKinds& kinds = merged.category_cells[r];
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            CategoryTable& own = pieces[k].tables[r];
            const CategoryCellKinds& own_kinds = pieces[k].kinds[r];
            kinds.numbers += own_kinds.numbers;
            kinds.others += own_kinds.others;
            for (const auto& cell : own_kinds.first_others)
                if (kinds.first_others.size() < kNamedInWarning) kinds.first_others.push_back(cell);
            std::vector<const std::string*> texts(own.size());
            for (const auto& [text, code] : own) texts[code] = &text;
            std::vector<double>& codes = recode[k][r];
            codes.resize(own.size());
            bool same = true;
            for (std::size_t code = 0; code < texts.size(); ++code) {
                auto [it, added] = table.try_emplace(*texts[code], static_cast<std::uint32_t>(table.size()));
                if (added) {
                    if (table.size() > (std::uint64_t{1} << 32))
                        return fail("CSV column '{}' has more categories than Vantric can represent",
                                    (*layout.header)[layout.resource_columns[r]]);
                    kinds.code_is_number.push_back(own_kinds.code_is_number[code]);
                }
                codes[code] = it->second;
                same = same && it->second == code;
            }
            if (same) codes.clear();
            own = {};
        }
    }
    tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t k) {
        for (std::size_t r = 0; r < resources; ++r) {
            const std::vector<double>& codes = recode[k][r];
            if (codes.empty()) continue;
            double* values = columns.values[r].data() + first_block[k];
            for (std::size_t b = 0; b < pieces[k].blocks; ++b)
                if (!std::isnan(values[b])) values[b] = codes[static_cast<std::size_t>(values[b])];
        }
    });
    return {};
}

// Reads the records after the header into `state`, with the same messages at the same records as reading
// them one by one with `parse_csv_block_model`.
Status read_block_records(std::string_view data, BlockModelCsvState& state, std::size_t piece_bytes) {
    std::vector<Piece> pieces = cut_pieces(data, piece_bytes);
    std::vector<std::array<bool, 2>> quote_ends(pieces.size());
    tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t k) {
        const std::string_view text = data.substr(pieces[k].begin, pieces[k].end - pieces[k].begin);
        quote_ends[k] = ends_inside_quotes(text);
        pieces[k].bound = row_end_bound(text);
    });
    // A piece that starts inside a quoted field belongs to the piece before it.
    std::vector<Piece> joined;
    bool quoted = false;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (quoted) {
            joined.back().end = pieces[k].end;
            joined.back().bound += pieces[k].bound;
        } else {
            joined.push_back(pieces[k]);
        }
        quoted = quote_ends[k][quoted ? 1 : 0];
    }
    pieces = std::move(joined);
    if (!pieces.empty()) pieces.back().bound += 1;  // a last record without a row end

    std::size_t slots = 0;
    for (Piece& piece : pieces) {
        piece.slot = slots;
        slots += piece.bound;
    }
    const std::size_t resources = state.resource_columns.size();
    BlockColumns columns;
    columns.values.resize(resources);
    columns.allocate(slots);
    for_each_piece(pieces, [&](Piece& piece) { read_piece(data, state, piece, columns); });

    // Only the pieces up to the first that failed count; their records are numbered on from the header.
    std::size_t used = pieces.size();
    for (std::size_t k = 0; k < pieces.size(); ++k)
        if (pieces[k].failed_record != 0 || pieces[k].unterminated) {
            used = k + 1;
            break;
        }
    pieces.resize(used);
    std::vector<std::uint64_t> first_record(used);  // the record number before the piece's first
    std::vector<std::size_t> first_block(used);
    std::uint64_t record = 1;
    std::size_t blocks = 0;
    for (std::size_t k = 0; k < used; ++k) {
        first_record[k] = record;
        record += pieces[k].records;
        if (blocks != pieces[k].slot) columns.move_blocks(pieces[k].slot, blocks, pieces[k].blocks);
        first_block[k] = blocks;
        blocks += pieces[k].blocks;
    }
    columns.resize(blocks);
    tbb::parallel_for(std::size_t{0}, used, [&](std::size_t k) {
        std::uint64_t* records = columns.records.data() + first_block[k];
        for (std::size_t b = 0; b < pieces[k].blocks; ++b) records[b] += first_record[k];
        for (auto& kinds : pieces[k].kinds)
            for (auto& cell : kinds.first_others) cell.first += first_record[k];
    });
    VANTRIC_TRY(merge_categories(state, pieces, first_block, columns, state));

    // The first record whose ID an earlier record has is the first failure, unless a record before it failed.
    const auto id_column = std::find(state.resource_kinds.begin(), state.resource_kinds.end(), BlockModelColumnRole::ID);
    if (id_column != state.resource_kinds.end()) {
        const std::size_t r = static_cast<std::size_t>(id_column - state.resource_kinds.begin());
        const std::vector<double>& ids = columns.values[r];
        const auto repeats = repeated_items(
            blocks, [&](std::size_t i) { return finish_hash(value_bits(ids[i])); },
            [&](std::size_t a, std::size_t b) { return ids[a] == ids[b]; });
        if (!repeats.empty()) {
            const std::size_t b = repeats.front().first;
            const std::size_t k = static_cast<std::size_t>(
                std::upper_bound(first_block.begin(), first_block.end(), b) - first_block.begin() - 1);
            const std::uint64_t number = columns.records[b];
            const std::size_t column = state.resource_columns[r];
            return fail("CSV row {}, column '{}': duplicate ID '{}'", number, (*state.header)[column],
                        field_of_record(data, pieces[k], number - first_record[k], column));
        }
    }
    if (used > 0 && pieces.back().failed_record != 0) {
        // Read again with its number in the file and the IDs of the records before it.
        const Piece& failed = pieces.back();
        std::unordered_set<double> earlier;
        if (id_column != state.resource_kinds.end()) {
            const auto& ids = columns.values[static_cast<std::size_t>(id_column - state.resource_kinds.begin())];
            earlier.insert(ids.begin(), ids.end());
        }
        std::vector<CategoryTable> tables(resources);
        std::vector<CategoryCellKinds> kinds(resources);
        std::vector<double> values(resources);
        BlockBox box;
        const std::vector<std::string_view> texts(failed.failed_fields.begin(), failed.failed_fields.end());
        const auto read = read_block_record(state, tables, kinds, first_record.back() + failed.failed_record, texts,
                                            [&](double id) { return earlier.contains(id); }, box, values);
        // Only a piece's own count of categories fails it without failing the record on its own, and that
        // message names no record.
        return fail(read ? *failed.error : read.error());
    }
    if (used > 0 && pieces.back().unterminated)
        return fail("CSV row {} has an unterminated quoted field", first_record.back() + pieces.back().open_record);

    for (const Piece& piece : pieces)
        if (piece.has_bounds)
            widen_bounds(state.minimum_corner, state.maximum_corner, state.has_bounds, piece.minimum, piece.maximum);
    state.boxes = std::move(columns.boxes);
    state.values = std::move(columns.values);
    state.block_records = std::move(columns.records);
    return {};
}

std::size_t default_piece_bytes(std::size_t size) {
    // About four pieces per thread for balance, none so small that its own tables cost more than its work.
    const auto threads = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    return std::max(kDefaultPieceBytes, size / (4 * threads) + 1);
}

// UTF-8 checked on all threads, in pieces cut at line feeds, which no character of valid text spans.
bool valid_utf8_text(std::string_view text) {
    std::vector<Piece> pieces = cut_pieces(text, default_piece_bytes(text.size()));
    std::atomic<bool> valid{true};
    for_each_piece(pieces, [&](Piece& piece) {
        if (!is_valid_utf8(text.substr(piece.begin, piece.end - piece.begin))) valid = false;
    });
    return valid;
}

Result<block_model::BlockModelLoad> parse_csv_block_model_text(std::string_view bytes,
                                                               const block_model::CsvBlockModelSource& source,
                                                               std::string name, const block_model::ProgressFn& progress,
                                                               std::size_t piece_bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (!valid_utf8_text(bytes)) return fail("CSV file must be UTF-8 text");

    BlockModelCsvState state;
    state.roles = source.column_roles;
    csv::CsvRowSplitter header(csv::CarriageReturn::EndsRow);
    const Error stop("header read");
    bool has_header = false;
    const Status split = header.split(bytes, [&](std::span<const std::string_view> fields) -> Status {
        VANTRIC_TRY(parse_csv_block_model(state, 1, std::vector<std::string>(fields.begin(), fields.end())));
        has_header = true;
        return fail(stop);
    });
    if (!has_header) {
        if (!split) return fail(split.error());
        if (header.unterminated()) return fail("CSV row 1 has an unterminated quoted field");
        return fail("CSV file is empty");
    }
    VANTRIC_TRY(read_block_records(bytes.substr(header.consumed()), state,
                                   piece_bytes ? piece_bytes : default_piece_bytes(bytes.size())));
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
                                                               std::string name, const block_model::ProgressFn& progress,
                                                               std::size_t piece_bytes) {
    return parse_csv_block_model_text(bytes, source, std::move(name), progress, piece_bytes)
        .context("Failed to parse CSV block model {}", source.path.string());
}

namespace {

// A file's bytes: read on all threads into storage that is not cleared first, or in one go.
struct FileText {
    std::unique_ptr<char[]> pieces;
    std::size_t size = 0;
    std::string whole;
    std::string_view text() const { return pieces ? std::string_view(pieces.get(), size) : std::string_view(whole); }
};

// A large regular file is read in pieces on all threads, so that the kernel's copying and the faults that
// bring the pages in are shared out; a small one, or one that grows or shrinks while it is read, is read in
// one go as the other readers read theirs.
Result<FileText> read_file_text(const std::filesystem::path& path) {
    constexpr std::size_t piece = std::size_t{4} << 20;
    const auto whole = [&]() -> Result<FileText> {
        FileText file;
        file.whole = VANTRIC_TRY(read_whole_file(path));
        return file;
    };
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return whole();
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) < 2 * piece) {
        ::close(fd);
        return whole();
    }
    FileText file;
    file.size = static_cast<std::size_t>(info.st_size);
    file.pieces = std::make_unique_for_overwrite<char[]>(file.size);
    advise_huge_pages(file.pieces.get(), file.size);
    std::atomic<int> error{0};
    std::atomic<bool> short_read{false};
    tbb::parallel_for(std::size_t{0}, (file.size + piece - 1) / piece, [&](std::size_t k) {
        for (std::size_t at = k * piece, end = std::min(file.size, at + piece); at < end;) {
            const ssize_t n = ::pread(fd, file.pieces.get() + at, end - at, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error = errno;
            if (n == 0) short_read = true;
            if (n <= 0) return;
            at += static_cast<std::size_t>(n);
        }
    });
    char probe;
    const bool grew = error == 0 && ::pread(fd, &probe, 1, static_cast<off_t>(file.size)) > 0;
    ::close(fd);
    if (error != 0) return fail("{}", std::strerror(error));
    if (short_read || grew) return whole();
    return file;
}

}  // namespace

Result<block_model::BlockModelLoad> load_csv_block_model(const block_model::BlockModelSource& source, std::string name,
                                                         const block_model::ProgressFn& progress) {
    const auto* csv_source = std::get_if<block_model::CsvBlockModelSource>(&source);
    if (!csv_source) return fail("Only CSV block-model sources are supported");
    const FileText file = VANTRIC_TRY_CONTEXT(read_file_text(csv_source->path), "Failed to read CSV block model {}",
                                              csv_source->path.string());
    return load_csv_block_model_bytes(file.text(), *csv_source, std::move(name), progress);
}

}  // namespace vantric::formats::block_model_csv
