/*
 * Writes a block model as CSV rows. export_block_model_csv refuses a cancelled job or a rotated
 * model, then hands write_rows the open temporary file; that function checks the row counts,
 * writes the header and walks either the listed blocks or all of them. Variable values are read a
 * chunk at a time and text gathers in a buffer that is flushed when large, so neither grows with
 * the number of blocks. An error from any step ends the export before the target is replaced.
 */
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>

#include <unistd.h>

#include "common/number_text.h"
#include "common/safe_file.h"
#include "formats/block_model_csv/csv_block_model.h"
#include "model/block_model/block_variable_data.h"
#include "model/block_model/world_bounds.h"

namespace vantric::formats::block_model_csv {

namespace block_model = model::block_model;
namespace {

namespace bm = block_model;

constexpr std::uint64_t kChunkBlocks = 16384;
constexpr std::size_t kFlushBytes = 1 << 20;

struct ExportedVariable {
    const bm::BlockVariable* variable;
    std::optional<double> declared_missing;
    bool categorical;
    std::vector<double> chunk;  // values of the current chunk
};

Status write_bytes(int fd, std::string_view bytes) {
    return write_all(fd, std::as_bytes(std::span<const char>(bytes.data(), bytes.size())));
}

void append_value(std::string& out, const ExportedVariable& v, double value) {
    // A missing value appends nothing, which leaves the field empty between its commas.
    if (bm::is_missing_block_value(value, v.declared_missing, v.categorical)) return;
    // The cast to a 32-bit code is valid only for values in this range, so they are tested first.
    // A code without a label, or any other value, is written as a number.
    if (v.categorical && value >= 0.0 && value <= 4294967295.0 && std::floor(value) == value) {
        const auto it = v.variable->category_labels.find(static_cast<std::uint32_t>(value));
        if (it != v.variable->category_labels.end()) {
            append_csv_text_field(out, it->second);
            return;
        }
    }
    append_plain_shortest(out, value);
}

Status write_rows(const BlockModelCsvExport& job, int fd) {
    const bm::BlockModelContent& content = job.content;
    const std::uint64_t geometry_rows = job.geometry ? job.geometry->block_count() : 0;
    // A null geometry counts as 0 rows, so past this check a model with at least one block has a
    // geometry to dereference.
    if (geometry_rows != content.block_count)
        return fail("block model has {} geometry rows but {} data rows", geometry_rows, content.block_count);

    std::vector<ExportedVariable> exported;
    for (const bm::BlockVariable* v : bm::list_colorable_block_variables(content.variables)) {
        if (v->hidden) continue;
        exported.push_back({v, bm::block_variable_empty_value(*v), bm::is_categorical_block_type(v->type_name), {}});
    }

    std::string out;
    // The extra 4096 bytes give the row that crosses the flush threshold room to finish, usually
    // without a reallocation.
    out.reserve(kFlushBytes + 4096);
    out += "x,y,z,dx,dy,dz";
    for (const ExportedVariable& v : exported) {
        out.push_back(',');
        append_csv_text_field(out, v.variable->name);
    }
    out.push_back('\n');

    const std::vector<std::uint64_t>* list =
        job.renderable && !job.renderable->is_all() ? &*job.renderable->indices : nullptr;
    const std::uint64_t count = content.block_count;

    // Both bounds start at 0, so the first listed block falls outside and loads its chunk.
    std::uint64_t chunk_start = 0, chunk_end = 0;
    const auto load_chunk = [&](std::uint64_t start) -> Status {
        chunk_start = start;
        chunk_end = std::min(count, start + kChunkBlocks);
        // Every column is loaded for the same range, so block - chunk_start indexes all of them.
        for (ExportedVariable& v : exported)
            v.chunk = VANTRIC_TRY(bm::read_block_variable_range(content, v.variable->name, chunk_start, chunk_end));
        return {};
    };
    const auto write_block = [&](std::uint64_t block) -> Status {
        const auto box = bm::block_local_box(*job.geometry, block);
        if (!box) return fail("missing block geometry row {}", block);
        bm::Xyz centre;
        for (int a = 0; a < 3; ++a) centre[a] = (box->min[a] + box->max[a]) / 2.0;
        const bm::Xyz world = bm::local_to_world(content, centre);
        // A block far from the origin whose size rounds away there, or whose corners overflow, would write a
        // row that cannot be read again.
        for (int a = 0; a < 3; ++a)
            if (!csv_block_corners(world[a], box->max[a] - box->min[a]))
                return fail("Block {} of the block model is too small or too large to be written at its position", block);
        for (int a = 0; a < 3; ++a) {
            append_plain_shortest(out, world[a]);
            out.push_back(',');
        }
        // These are local sizes; they hold along the world axes because rotated models were
        // refused earlier.
        for (int a = 0; a < 3; ++a) {
            append_plain_shortest(out, box->max[a] - box->min[a]);
            if (a < 2) out.push_back(',');
        }
        for (const ExportedVariable& v : exported) {
            out.push_back(',');
            append_value(out, v, v.chunk[block - chunk_start]);
        }
        out.push_back('\n');
        if (out.size() >= kFlushBytes) {
            VANTRIC_TRY(write_bytes(fd, out));
            out.clear();
        }
        return {};
    };

    if (list) {
        bool first = true;
        std::uint64_t previous = 0;
        for (std::uint64_t block : *list) {
            // Strict ascent lets the walk move forward through chunks without loading one twice; a
            // smaller block could fall below chunk_start and index outside the loaded values.
            if (!first && block <= previous) return fail("renderable block indices must be ordered and contain no duplicates");
            if (block >= count) return fail("renderable block index {} is outside the model", block);
            first = false;
            previous = block;
            // Chunks start at multiples of 16384: block 20000 loads from 16384 up to 32768, or up
            // to the block count if that is lower.
            if (block >= chunk_end) VANTRIC_TRY(load_chunk(block - block % kChunkBlocks));
            VANTRIC_TRY(write_block(block));
        }
    } else {
        for (std::uint64_t start = 0; start < count; start += kChunkBlocks) {
            VANTRIC_TRY(load_chunk(start));
            for (std::uint64_t block = chunk_start; block < chunk_end; ++block) VANTRIC_TRY(write_block(block));
        }
    }
    // Writes the rows still below the flush threshold, or the header alone when there are no
    // blocks.
    return write_bytes(fd, out);
}

}  // namespace

void append_csv_text_field(std::string& out, std::string_view text) {
    if (text.find_first_of("\",\n\r") == std::string_view::npos) {
        out += text;
        return;
    }
    out.push_back('"');
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

Status export_block_model_csv(const BlockModelCsvExport& job, const std::atomic<bool>& cancel) {
    if (cancel.load(std::memory_order_relaxed)) return fail("Cancelled");
    // The rows hold world centres and sizes along x, y and z: a rotated model would come back as other
    // blocks, so it is refused before the target is touched.
    const auto is_axis = [](const bm::Xyz& axis, int along) {
        // The negated comparison also refuses NaN components, and 1e-12 leaves room for rounding
        // in the axes.
        for (int a = 0; a < 3; ++a)
            if (!(std::abs(axis[a] - (a == along ? 1.0 : 0.0)) <= 1e-12)) return false;
        return true;
    };
    const bm::BlockModelContent& content = job.content;
    if (!is_axis(content.axis_u, 0) || !is_axis(content.axis_v, 1) || !is_axis(content.axis_w, 2))
        return fail("Block model is rotated; a CSV block model holds blocks along x, y and z only and cannot carry "
                    "its rotation");
    // Exceptions from the write, such as a failed allocation, become a failed Status here rather
    // than leaving the function.
    try {
        return replace_file_with(job.target, [&](int fd, const std::filesystem::path&) { return write_rows(job, fd); });
    } catch (const std::exception& fault) {
        return fail("background task panicked: {}", fault.what());
    } catch (...) {
        return fail("background task panicked: {}", "unknown panic");
    }
}

}  // namespace vantric::formats::block_model_csv
