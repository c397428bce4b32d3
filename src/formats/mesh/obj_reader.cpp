// Wavefront OBJ: vertex ("v") and face ("f") records only. One sequential pass sorts the lines into
// records; vertex and face records are then parsed on the data-parallel pool, results joined in record
// order so that the output does not depend on the number of threads.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>

#include <tbb/parallel_for.h>

#include "common/text.h"
#include "common/utf8_text.h"
#include "formats/mesh/mesh_reader.h"

namespace vantric::formats::mesh {

using model::triangulation::Face;
using model::triangulation::TriangulationMesh;
using model::Vec3;

namespace {

// A stage 3 task covers exactly this many face records, so both the task count and each task's
// range are computed from it. In the vertex stage it is the grain size, which only guides how the
// range is split.
constexpr std::size_t records_per_task = 4096;

struct VertexRecord {
    // A view into the caller's content, already cut at '#' and trimmed, so the content has to
    // outlive all three stages.
    std::string_view text;
    std::uint64_t line;
};

struct FaceRecord {
    std::string_view text;
    std::uint64_t line;
    // Vertex records seen earlier in the file than this face. The sequential pass captures it
    // because a relative index counts back from the face's own position, which the parallel stage
    // could no longer tell.
    std::uint64_t vertices_before;
};

bool is_obj_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The next token separated by OBJ white space, advancing `pos`; empty at the end.
std::string_view next_token(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && is_obj_space(text[pos])) ++pos;
    std::size_t start = pos;
    while (pos < text.size() && !is_obj_space(text[pos])) ++pos;
    // At the end of the text, start equals the size, which substr accepts, so callers get an empty
    // token as their stop signal and not an exception.
    return text.substr(start, pos - start);
}

// The first error of a parallel stage; the others stop taking records once it is set.
struct ErrorSlot {
    std::mutex mutex;
    std::optional<Error> error;
    std::atomic<bool> stop{false};

    // Keeps the error that takes the lock first and drops later ones. Relaxed order is enough for
    // the flag: it only tells the other tasks to quit early, and the error itself is read after
    // parallel_for has joined them.
    void set(Error e) {
        std::lock_guard lock(mutex);
        if (!error) error = std::move(e);
        stop.store(true, std::memory_order_relaxed);
    }
};

struct StageProgress {
    ProgressSpan span;
    std::uint64_t total;
    std::atomic<std::uint64_t> done{0};

    // fetch_add gives each caller a distinct count, so one thread alone reports a given multiple
    // of 4096 or the total. With 5000 records the reports come at 4096 and 5000.
    void tick() {
        std::uint64_t now = done.fetch_add(1, std::memory_order_relaxed) + 1;
        if (now % 4096 == 0 || now == total) report_read_progress(span, now, total);
    }
};

// Reads three tokens after the keyword and ignores anything further on the line. Infinities and
// NaN are refused along with unparsable text, and the message names the axis that failed.
Result<Vec3> parse_vertex(const VertexRecord& record) {
    std::size_t pos = 0;
    next_token(record.text, pos);  // "v"
    static constexpr const char* names[3] = {"invalid vertex x", "invalid vertex y", "invalid vertex z"};
    double xyz[3];
    for (int i = 0; i < 3; ++i) {
        auto value = parse_decimal_f64(next_token(record.text, pos));
        if (!value || !std::isfinite(*value)) return parse_fail(record.line, names[i]);
        xyz[i] = *value;
    }
    return Vec3{xyz[0], xyz[1], xyz[2]};
}

// Turns a 1-based or relative index into a 0-based one, accepting only vertices that appear before
// the face. With 5 vertices before it, 5 gives 4, -1 gives 5 - 1 = 4 and -5 gives 0, while 6 and
// -6 are out of range.
Result<std::uint32_t> next_obj_face_index(std::string_view text, std::uint64_t vertices_before, std::uint64_t line) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    std::int64_t value = 0;
    bool ok = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (ok) {
        // Parse with the sign so that the full signed 64-bit range is accepted.
        std::string_view signed_text = negative ? text : digits;
        // from_chars understands a leading minus but not a plus, so the plus is dropped and the
        // minus kept. A number beyond 64 bits comes back with an error code and is reported as
        // invalid.
        auto [ptr, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
        ok = ec == std::errc{} && ptr == signed_text.data() + signed_text.size();
    }
    if (!ok) return parse_fail(line, "invalid OBJ vertex index");
    if (value == 0) return parse_fail(line, "OBJ indices cannot be zero");
    const std::int64_t n = static_cast<std::int64_t>(std::min<std::uint64_t>(vertices_before, INT64_MAX));
    std::int64_t resolved = value > 0 ? value - 1 : n + value;
    if (resolved < 0 || resolved >= n) return parse_fail(line, "OBJ vertex index is out of range");
    // Face corners are 32 bits wide; without this test the cast below would silently wrap a larger
    // index.
    if (resolved > 0xFFFF'FFFFll) return fail(count_limit_error("vertex"));
    return static_cast<std::uint32_t>(resolved);
}

// The corners vector is scratch space of the calling task, cleared here so that its capacity is
// reused from face to face. Each index is below vertices_before and therefore also within
// vertices.
Result<void> parse_face(const FaceRecord& record, const std::vector<Vec3>& vertices, std::vector<Face>& out,
                            std::vector<std::uint32_t>& corners) {
    corners.clear();
    std::size_t pos = 0;
    next_token(record.text, pos);  // "f"
    for (;;) {
        std::string_view token = next_token(record.text, pos);
        if (token.empty()) break;
        // Only the part before the first slash counts: 7/2/5 and 7//5 both give 7. Without a
        // slash, find returns npos and the whole token is taken.
        std::string_view index_text = token.substr(0, token.find('/'));
        auto index = next_obj_face_index(index_text, record.vertices_before, record.line);
        if (!index) return std::unexpected(std::move(index.error()));
        corners.push_back(*index);
    }
    return triangulate_mesh_face(corners, vertices, out, record.line);
}

}  // namespace

Result<TriangulationMesh> read_obj_mesh(std::string_view content, const ProgressSpan& progress) {
    if (!is_valid_utf8(content)) return parse_fail(std::nullopt, "OBJ is not valid UTF-8");

    // Stage 1: sort the lines into records.
    const ProgressSpan classify_span = progress.sub(0.0f, 0.4f);
    std::vector<VertexRecord> vertex_records;
    std::vector<FaceRecord> face_records;
    for_each_mesh_line(content, [&](std::string_view line, std::size_t index, std::size_t bytes_through) {
        if (index % 4096 == 0) report_read_progress(classify_span, bytes_through, content.size());
        std::string_view text = trim_unicode_whitespace(line.substr(0, line.find('#')));
        std::size_t pos = 0;
        std::string_view first = next_token(text, pos);
        // Whole tokens are compared, so "vt" and "vn" lines match neither branch and are passed
        // over.
        if (first == "v")
            vertex_records.push_back({text, index + 1});
        else if (first == "f")
            face_records.push_back({text, index + 1, vertex_records.size()});
        return true;
    });
    report_stage_fraction(classify_span, 1.0f);

    // Stage 2: vertices.
    std::vector<Vec3> vertices(vertex_records.size());
    {
        ErrorSlot slot;
        StageProgress stage{progress.sub(0.4f, 0.2f), vertex_records.size()};
        // The vertices vector already has its final size, so tasks write to separate elements
        // without a lock, and none may resize it. Stage 3 reads it only after this loop has
        // joined.
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, vertex_records.size(), records_per_task),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                              for (std::size_t i = range.begin(); i != range.end(); ++i) {
                                  if (slot.stop.load(std::memory_order_relaxed)) return;
                                  auto v = parse_vertex(vertex_records[i]);
                                  if (!v) return slot.set(std::move(v.error()));
                                  vertices[i] = *v;
                                  stage.tick();
                              }
                          });
        if (slot.error) return fail(std::move(*slot.error));
    }

    // Stage 3: faces, each task filling the triangle list of its own run of records.
    const std::size_t tasks = (face_records.size() + records_per_task - 1) / records_per_task;
    // The task count is rounded up so that a partial run gets its own list: 10000 records give
    // (10000 + 4095) / 4096 = 3 tasks, the last covering records 8192 to 9999.
    std::vector<std::vector<Face>> per_task(tasks);
    {
        ErrorSlot slot;
        StageProgress stage{progress.sub(0.6f, 0.4f), face_records.size()};
        tbb::parallel_for(std::size_t{0}, tasks, [&](std::size_t task) {
            std::vector<Face>& out = per_task[task];
            std::vector<std::uint32_t> corners;
            std::size_t end = std::min(face_records.size(), (task + 1) * records_per_task);
            for (std::size_t i = task * records_per_task; i < end; ++i) {
                if (slot.stop.load(std::memory_order_relaxed)) return;
                auto done = parse_face(face_records[i], vertices, out, corners);
                if (!done) return slot.set(std::move(done.error()));
                stage.tick();
            }
        });
        if (slot.error) return fail(std::move(*slot.error));
    }

    // Task order is record order, so joining the lists by task number restores the order of the
    // file. Counting first lets the result be allocated once.
    std::size_t triangle_count = 0;
    for (const auto& list : per_task) triangle_count += list.size();
    std::vector<Face> triangles;
    triangles.reserve(triangle_count);
    for (const auto& list : per_task) triangles.insert(triangles.end(), list.begin(), list.end());
    return validate_mesh(std::move(vertices), std::move(triangles));
}

}  // namespace vantric::formats::mesh
