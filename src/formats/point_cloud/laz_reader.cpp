/*
 * Turns the compressed point data of a LAZ file into points and packed colours.
 * `open_laz_point_source` checks the laszip record and picks a decompressor, trying the parallel
 * one first; `decompress_laz_source` then runs the one picked. Both kinds share one batch loop,
 * which grows the output lists and has the decompressor push raw records into a sink that decodes
 * them in place. Colours leave here in the provisional form, so `finish_las_colors` has to run
 * over the complete list afterwards.
 */
#include "formats/point_cloud/laz_reader.h"

#include <fmt/format.h>

namespace vantric::formats::point_cloud {
namespace {

namespace laz = platform::laz;

constexpr uint64_t kBatchBytes = 536870912;  // 512 MiB

// Each batch's records are decoded straight into the point and colour lists: the decompressor hands them
// over a few thousand at a time from buffers of its threads' own, so no buffer of the batch's records is
// ever made. Batches still set the pace of the progress reports.
template <typename Decompressor>
Status run_batches(Decompressor& decompressor, const LasPointLayout& layout, std::vector<PointXyz>& points,
                   std::vector<uint32_t>& colors, const ProgressSpan& progress) {
    const uint64_t count = layout.point_count;
    if (count == 0) return {};
    const uint64_t batch = laz_batch_points(count, layout.record_length);
    const bool with_color = layout.color_offset.has_value();
    uint64_t remaining = count;
    while (remaining > 0) {
        const uint64_t n = std::min(batch, remaining);
        const size_t first = points.size();
        points.resize(first + n);
        if (with_color) colors.resize(first + n);
        // Taken after both resizes, since growing a list can move its storage. Nothing resizes the
        // lists again until the next batch, so the sink can write through these pointers.
        PointXyz* const point_out = points.data() + first;
        uint32_t* const color_out = with_color ? colors.data() + first : nullptr;
        // `at` counts records from the start of this batch, and each call writes at that position
        // instead of appending, so the calls need not come in file order.
        const laz::RecordSink sink = [&](uint64_t at, std::span<const uint8_t> records) {
            decode_las_records(records, layout, point_out + at, color_out ? color_out + at : nullptr);
        };
        // On failure the lists keep the size they were grown to, including entries that may not
        // have been decoded, so the caller must discard them.
        VANTRIC_TRY_CONTEXT(decompressor.decompress_into(n, sink), "Failed to decompress LAZ point records");
        remaining -= n;
        report_read_progress(progress, count - remaining, count);
    }
    return {};
}

}  // namespace

// `record_length` divides, so it must not be zero. With 34-byte records a batch holds 536870912 /
// 34 = 15790320 of them, and 40000000 points take two full batches and one of 8419360.
uint64_t laz_batch_points(uint64_t point_count, uint16_t record_length) {
    const uint64_t per_batch = std::max<uint64_t>(1, kBatchBytes / record_length);
    return std::min(point_count, per_batch);
}

Result<laz::LaszipVlr> find_laszip_vlr(std::span<const uint8_t> bytes, const LasPointLayout& layout) {
    const auto found = VANTRIC_TRY(laz::find_las_vlr(bytes, layout.header, laz::kLaszipUserId, laz::kLaszipRecordId));
    if (!found) return fail("LAZ file has no laszip VLR; cannot decompress");
    auto vlr = laz::parse_laszip_vlr(bytes.subspan(found->payload_offset, found->payload_length));
    if (!vlr) return fail(std::move(vlr).error().context("Invalid laszip VLR"));
    // Records are cut apart by the header's length when decoded, so a different size in the VLR
    // would put the fields at wrong offsets.
    if (vlr->point_size() != layout.record_length)
        return fail("Laszip VLR point size {} does not match LAS record length {}", vlr->point_size(),
                    layout.record_length);
    if (vlr->chunk_size == 0) vlr->chunk_size = laz::kVariableChunkSize;
    return vlr;
}

Result<LazPointSource> open_laz_point_source(std::span<const uint8_t> bytes, const LasPointLayout& layout) {
    const laz::LaszipVlr vlr = VANTRIC_TRY(find_laszip_vlr(bytes, layout));
    LazPointSource source;
    // Checked after the laszip record, so a file of no points still fails when that record is
    // absent or invalid. The decompressor stays `monostate`.
    if (layout.point_count == 0) return source;
    auto parallel = laz::ParallelDecompressor::create(bytes, layout.point_data_offset, vlr, layout.point_count);
    // A failure here is not reported: its error is dropped and the sequential decompressor is
    // tried instead.
    if (parallel) {
        const laz::ChunkTablePoints held = parallel->table_points();
        const uint64_t declared = layout.point_count;
        // An inexact count is a lower bound that the table exceeds, hence `>=` there and `>` here.
        // With 1000 points declared, an exact 1000 gives no warning, while an inexact 1000 does.
        if (held.exact && held.points > declared)
            source.warning = fmt::format(
                "LAZ header declares {} points, but its chunk table holds {}; only the first {} were read", declared,
                held.points, declared);
        else if (!held.exact && held.points >= declared)
            source.warning = fmt::format(
                "LAZ header declares {} points, but its chunk table holds more than {}; only the first {} were read",
                declared, held.points, declared);
        source.decompressor = std::move(*parallel);
        return source;
    }
    auto sequential = laz::SequentialDecompressor::create(bytes, layout.point_data_offset, vlr, layout.point_count);
    if (!sequential) return fail(std::move(sequential).error().context("Failed to initialise LAZ decompressor"));
    source.decompressor = std::move(*sequential);
    return source;
}

Status decompress_laz_points_parallel(laz::ParallelDecompressor& decompressor, const LasPointLayout& layout,
                                      std::vector<PointXyz>& points, std::vector<uint32_t>& colors,
                                      const ProgressSpan& progress) {
    return run_batches(decompressor, layout, points, colors, progress);
}

Status decompress_laz_points(laz::SequentialDecompressor& decompressor, const LasPointLayout& layout,
                             std::vector<PointXyz>& points, std::vector<uint32_t>& colors, const ProgressSpan& progress) {
    return run_batches(decompressor, layout, points, colors, progress);
}

Status decompress_laz_source(LazPointSource& source, const LasPointLayout& layout, std::vector<PointXyz>& points,
                             std::vector<uint32_t>& colors, const ProgressSpan& progress) {
    if (auto* parallel = std::get_if<laz::ParallelDecompressor>(&source.decompressor))
        return decompress_laz_points_parallel(*parallel, layout, points, colors, progress);
    if (auto* sequential = std::get_if<laz::SequentialDecompressor>(&source.decompressor))
        return decompress_laz_points(*sequential, layout, points, colors, progress);
    // The source holds no decompressor, as for a file of no points: success, with the lists
    // untouched.
    return {};
}

}  // namespace vantric::formats::point_cloud
