// CSV block models: the column roles a user maps onto the header, the per-record reader that turns records
// into block boxes and resource columns, the whole-file import into a loaded block model, and the export.
// Runs on worker threads; nothing here touches application state.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/error.h"
#include "model/block_model/block_model.h"
#include "model/block_model/block_model_load.h"
#include "model/block_model/job_callbacks.h"

namespace vantric::formats::block_model_csv {

namespace block_model = model::block_model;
using model::block_model::BlockBox;
using model::block_model::Xyz;

using block_model::BlockBox;
using block_model::Xyz;

// The target under which the import's warnings are logged.
inline constexpr std::string_view log_target = "Vantric::model::formats::block_model_csv";

enum class BlockModelColumnRole : std::uint8_t {
    Value = 0,     // numeric resource column; blank cells allowed
    Category = 1,  // text resource column; each distinct text becomes a category code
    Ignore = 2,
    ID = 3,  // unique finite numeric identifier, also kept as a resource column
    X = 4,
    Y = 5,
    Z = 6,
    DX = 7,
    DY = 8,
    DZ = 9,
};

// As many roles as header fields, exactly one each of x, y, z, dx, dy, dz, and at most one ID.
Status validate_block_model_column_roles(std::span<const std::uint8_t> roles, std::size_t header_fields);

struct TransparentStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// What the texts of one category column are: a column of numbers with a stray text among them is read as
// categories as a whole, which the user is told of with the first texts that are not numbers.
struct CategoryCellKinds {
    std::vector<std::uint8_t> code_is_number;  // per category code: its text reads as a number
    std::uint64_t numbers = 0;                 // filled cells whose text reads as a number
    std::uint64_t others = 0;                  // filled cells whose text does not
    std::vector<std::pair<std::uint64_t, std::string>> first_others;  // (record, text), the first few
};

struct BlockModelCsvState {
    std::vector<std::uint8_t> roles;
    std::optional<std::vector<std::string>> header;
    std::array<std::size_t, 6> coordinate_columns{};  // columns of x, y, z, dx, dy, dz
    std::vector<std::size_t> resource_columns;
    std::vector<BlockModelColumnRole> resource_kinds;
    std::vector<std::string> resource_names;
    std::vector<std::vector<double>> values;
    std::vector<std::unordered_map<std::string, std::uint32_t, TransparentStringHash, std::equal_to<>>> category_tables;
    std::vector<CategoryCellKinds> category_cells;  // per resource column; filled for category columns only
    std::unordered_set<double> used_ids;  // filled record by record; the file import checks its IDs at once
    Xyz minimum_corner{};
    Xyz maximum_corner{};
    bool has_bounds = false;
    std::vector<BlockBox> boxes;
    std::vector<std::uint64_t> block_records;  // the record number of each box, for the warnings
};

// The corners a row's centre and size give on one axis, as the import keeps them, or nothing when the
// size rounds away at that centre (both corners land on one number) or a corner overflows. The export
// checks each row it writes with it, so that every row it writes reads again.
std::optional<std::array<double, 2>> csv_block_corners(double centre, double size);

// One record: record 1 is the header; later records add a box and one value per resource column, or are
// skipped when blank. Returns the first problem's message.
Status parse_csv_block_model(BlockModelCsvState& state, std::uint64_t record_number,
                             std::span<const std::string> fields);

// The model name of a path: its file stem when not blank, else the default.
std::string file_stem_or_default(const std::filesystem::path& path, std::string_view fallback);

// The warnings of a finished read, in this order: each category column whose cells are partly numbers, by
// column; then the rows that hold the same block as an earlier row.
std::vector<std::string> csv_block_model_warnings(const BlockModelCsvState& state);

// Reads, splits and parses a CSV block-model file and builds the loaded model (free-form boxes, one variable
// per resource column, derived facts and initial colouring) with the read's warnings. Progress is written only while the model is
// assembled. Errors: "Only CSV block-model sources are supported", "Failed to read CSV block model {}", and
// under "Failed to parse CSV block model {}" the text and row messages.
Result<block_model::BlockModelLoad> load_csv_block_model(const block_model::BlockModelSource& source,
                                                         std::string name, const block_model::ProgressFn& progress = {});
// The same over bytes already in memory; `path` names the file in messages and in the result. The records
// are read in pieces on all threads, with the same result and the same messages at the same records as
// reading them one by one with `parse_csv_block_model`; `piece_bytes` sets the pieces' size (0: chosen from
// the size of the text and the threads).
Result<block_model::BlockModelLoad> load_csv_block_model_bytes(std::string_view bytes,
                                                               const block_model::CsvBlockModelSource& source,
                                                               std::string name, const block_model::ProgressFn& progress = {},
                                                               std::size_t piece_bytes = 0);

struct BlockModelCsvExport {
    std::filesystem::path target;
    block_model::BlockModelContent content;  // variables, count, placement; value arrays shared
    std::shared_ptr<const block_model::BlockGeometry> geometry;
    std::shared_ptr<const block_model::RenderableBlocks> renderable;  // a list limits the rows; All or null: every block
};

// Writes one row per block (world centre, local size, one field per exported variable) through the safe
// replacement of the target: the target keeps its old content on every failure. Looks at the cancel flag
// once, first ("Cancelled").
Status export_block_model_csv(const BlockModelCsvExport& job, const std::atomic<bool>& cancel);

// The CSV text of a field: quoted (with doubled quotes) when it holds a quote, comma, line feed or carriage return.
void append_csv_text_field(std::string& out, std::string_view text);

}  // namespace vantric::formats::block_model_csv
