/*
 * Turns a triangulation into OBJ, PLY or binary STL bytes and puts them in place of the target. A
 * job settles its format from the target's name, then runs the matching writer inside the safe
 * replacement, which supplies the descriptor. The writers gather records in a buffer, pass it on
 * in pieces and must flush it once more at the end. One progress context serves the whole run, so
 * its redraw throttle holds across vertices and faces. Failures travel back as statuses, and the
 * job sends its outcome before asking for a redraw.
 */
#include "formats/mesh/mesh_export.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "common/byte_order.h"
#include "common/safe_file.h"
#include "common/text.h"
#include "common/utf8_text.h"

namespace vantric::formats::mesh {

using model::triangulation::Face;
using model::triangulation::TriangulationMesh;
using model::Vec3;

namespace {

constexpr std::size_t buffer_size = 8192;

// Nothing is flushed on destruction: a writer that returned without a last flush() would lose the
// bytes still waiting. The descriptor is borrowed and stays open.
class BufferedFile {
public:
    // Twice the piece size, because a piece is sent only after the record that fills it: 8,191
    // waiting bytes and one more record still fit without growing the buffer.
    explicit BufferedFile(int fd) : fd_(fd) { buffer_.reserve(buffer_size * 2); }

    fmt::memory_buffer& buffer() { return buffer_; }
    Status maybe_flush() { return buffer_.size() >= buffer_size ? flush() : Status{}; }
    Status flush() {
        Status written = write_all(fd_, std::as_bytes(std::span(buffer_.data(), buffer_.size())));
        // Emptied even when the write failed, so the piece cannot be sent again; the writers stop
        // at the first failed status.
        buffer_.clear();
        return written;
    }

private:
    int fd_;
    fmt::memory_buffer buffer_;
};

// Fixed notation with 12 decimals, correctly rounded, no exponent; inf, -inf and NaN spelled out.
void append_fixed(fmt::memory_buffer& out, double value) {
    // fmt would print "nan" in lower case, with a minus when the sign bit is set. Infinities go
    // through fmt below.
    if (std::isnan(value)) {
        out.append(std::string_view("NaN"));
        return;
    }
    fmt::format_to(std::back_inserter(out), "{:.12f}", value);
}

Status io_failure(std::string text) { return fail("{}", text); }

Status write_text(MeshFormat format, const TriangulationMesh& mesh, int fd, MeshExportProgress& progress) {
    const auto& vertices = mesh.vertices();
    const auto& faces = mesh.faces();
    const std::uint64_t n = vertices.size(), m = faces.size();
    // Vertices and faces count as one run: with 8 vertices and 12 faces, the first face reports 8
    // of 20. The lower bound of 1 keeps an empty mesh from reporting a total of zero.
    const std::uint64_t total = std::max<std::uint64_t>(n + m, 1);
    BufferedFile file(fd);
    auto& out = file.buffer();
    if (format == MeshFormat::Obj) {
        out.append(std::string_view("# exported by Vantric\n"));
    } else {
        fmt::format_to(std::back_inserter(out),
                       "ply\nformat ascii 1.0\ncomment exported by Vantric\nelement vertex {}\nproperty double x\n"
                       "property double y\nproperty double z\nelement face {}\nproperty list uchar uint "
                       "vertex_indices\nend_header\n",
                       n, m);
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        if (i % 4096 == 0) report_mesh_export_progress(progress, i, total);
        const Vec3& v = vertices[i];
        if (format == MeshFormat::Obj) out.append(std::string_view("v "));
        append_fixed(out, v.x);
        out.push_back(' ');
        append_fixed(out, v.y);
        out.push_back(' ');
        append_fixed(out, v.z);
        out.push_back('\n');
        VANTRIC_TRY(file.maybe_flush());
    }
    for (std::uint64_t j = 0; j < m; ++j) {
        if (j % 4096 == 0) report_mesh_export_progress(progress, n + j, total);
        const Face& f = faces[j];
        // OBJ numbers vertices from 1 and PLY from 0, so face (0, 1, 2) becomes "f 1 2 3" or "3 0
        // 1 2". Widening to 64 bits before the addition keeps index 4294967295 from wrapping to 0.
        if (format == MeshFormat::Obj)
            fmt::format_to(std::back_inserter(out), "f {} {} {}\n", std::uint64_t{f[0]} + 1, std::uint64_t{f[1]} + 1,
                           std::uint64_t{f[2]} + 1);
        else
            fmt::format_to(std::back_inserter(out), "3 {} {} {}\n", f[0], f[1], f[2]);
        VANTRIC_TRY(file.maybe_flush());
    }
    report_mesh_export_progress(progress, total, total);
    return file.flush();
}

struct StlNormal {
    double x, y, z;
};

// The corners (0,0,0), (2,0,0), (0,2,0) give the cross product (0,0,4), length 4 and normal
// (0,0,1). When the squared length is zero the product is returned undivided, since dividing 0 by
// 0 would store NaN.
StlNormal stl_normal(const Vec3& p1, const Vec3& p2, const Vec3& p3, double& length) {
    Vec3 u = p2 - p1, w = p3 - p1;
    double nx = u.y * w.z - w.y * u.z, ny = u.z * w.x - u.x * w.z, nz = u.x * w.y - w.x * u.y;
    double l2 = nx * nx + ny * ny + nz * nz;
    length = std::sqrt(l2);
    if (l2 > 0.0) return {nx / length, ny / length, nz / length};
    return {nx, ny, nz};
}

void put_f32(fmt::memory_buffer& out, double value) {
    char bytes[4];
    store_le(bytes, static_cast<float>(value));
    out.append(bytes, bytes + 4);
}

Status write_stl(const TriangulationMesh& mesh, int fd, MeshExportProgress& progress) {
    const auto& vertices = mesh.vertices();
    const auto& faces = mesh.faces();
    if (faces.size() > 0xFFFF'FFFFull) return io_failure("STL face count exceeds the format limit");
    // Values are judged after narrowing, so 1e39 fails although it is finite as a double. Vertices
    // that no face uses are checked too. Both checking passes come before the first byte, so a
    // refusal writes nothing to the descriptor.
    for (const Vec3& v : vertices)
        if (!std::isfinite(static_cast<float>(v.x)) || !std::isfinite(static_cast<float>(v.y)) ||
            !std::isfinite(static_cast<float>(v.z)))
            return io_failure("STL coordinate is outside the finite f32 range");
    for (const Face& f : faces) {
        double length = 0.0;
        stl_normal(vertices[f[0]], vertices[f[1]], vertices[f[2]], length);
        if (!std::isfinite(length)) return io_failure("STL triangle normal is not finite");
    }
    BufferedFile file(fd);
    auto& out = file.buffer();
    static constexpr char title[] = "binary STL from Vantric";
    char header[80] = {};
    std::memcpy(header, title, sizeof title - 1);
    out.append(header, header + 80);
    char count_bytes[4];
    store_le(count_bytes, static_cast<std::uint32_t>(faces.size()));
    out.append(count_bytes, count_bytes + 4);
    const std::uint64_t total = std::max<std::uint64_t>(faces.size(), 1);
    for (std::size_t j = 0; j < faces.size(); ++j) {
        if (j % 4096 == 0) report_mesh_export_progress(progress, j, total);
        const Face& f = faces[j];
        const Vec3 &p1 = vertices[f[0]], &p2 = vertices[f[1]], &p3 = vertices[f[2]];
        double length = 0.0;
        // Taken from the double coordinates, not the rounded ones stored after it, so a small
        // triangle far from the origin keeps its direction even if its corners merge in single
        // precision.
        StlNormal normal = stl_normal(p1, p2, p3, length);
        put_f32(out, normal.x), put_f32(out, normal.y), put_f32(out, normal.z);
        for (const Vec3* p : {&p1, &p2, &p3}) put_f32(out, p->x), put_f32(out, p->y), put_f32(out, p->z);
        // The zero attribute count closes a record of 12 floats and 2 bytes, 50 in all; 12 faces
        // thus give 84 + 12 * 50 = 684 bytes.
        out.push_back('\0'), out.push_back('\0');
        VANTRIC_TRY(file.maybe_flush());
    }
    report_mesh_export_progress(progress, total, total);
    return file.flush();
}

}  // namespace

Result<MeshFormat> mesh_export_format(const std::filesystem::path& target) {
    std::filesystem::path name = target.filename();
    std::string extension;
    if (!name.empty() && name != "..") {
        const std::string& text = name.native();
        std::size_t dot = text.rfind('.');
        // "part.obj" gives "obj", while ".obj" gives nothing. Text that is not valid UTF-8 also
        // counts as no extension, which keeps its raw bytes out of the error message.
        if (dot != std::string::npos && dot != 0 && is_valid_utf8(std::string_view(text).substr(dot + 1)))
            extension = text.substr(dot + 1);
    }
    if (auto format = mesh_format_from_extension(extension); format && !extension.empty()) return *format;
    return fail(unsupported_extension_error(extension));
}

Error format_mesh_export_message(const std::filesystem::path& target, const Error& error) {
    return Error::format("Failed to write {}: {}", target.string(), error.chain());
}

void report_mesh_export_progress(MeshExportProgress& context, std::uint64_t done, std::uint64_t total) {
    if (context.progress) set_progress_items(*context.progress, done, total);
    auto now = std::chrono::steady_clock::now();
    // Only the redraw is throttled; the counts above are stored on every call. The first call has
    // no earlier time and passes. A final report may be held back here, but the job's own closing
    // redraw covers it.
    if (context.last_redraw && now - *context.last_redraw < std::chrono::milliseconds(100)) return;
    context.last_redraw = now;
    if (context.request_redraw) context.request_redraw();
}

Status write_mesh_content(MeshFormat format, const TriangulationMesh& mesh, int fd, MeshExportProgress& progress) {
    return format == MeshFormat::Stl ? write_stl(mesh, fd, progress) : write_text(format, mesh, fd, progress);
}

StlRounding stl_rounding(const TriangulationMesh& mesh, double tolerance) {
    StlRounding out;
    const auto& vertices = mesh.vertices();
    std::vector<bool> written(vertices.size(), false);
    for (const Face& f : mesh.faces())
        for (std::uint32_t k : f) written[k] = true;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        if (!written[i]) continue;
        ++out.vertices_written;
        const Vec3& v = vertices[i];
        double shift = 0.0;
        // As a float 7,000,000.3 becomes 7,000,000.5, a shift of about 0.2: the vertex counts as
        // moved at a tolerance of 0.1 but not at 0.25.
        for (const double c : {v.x, v.y, v.z})
            shift = std::max(shift, std::abs(static_cast<double>(static_cast<float>(c)) - c));
        out.largest_shift = std::max(out.largest_shift, shift);
        if (shift > tolerance) ++out.vertices_moved;
    }
    return out;
}

void export_mesh_file(MeshExportJob job) {
    Status outcome;
    auto format = mesh_export_format(job.target);
    if (!format) {
        outcome = fail(format_mesh_export_message(job.target, format.error()));
    } else if (!job.mesh) {
        outcome = fail(format_mesh_export_message(job.target, Error("nothing to write")));
    } else {
        MeshExportProgress progress{job.progress, job.request_redraw, std::nullopt};
        Status written = replace_file_with(job.target, [&](int fd, const std::filesystem::path&) {
            return write_mesh_content(*format, *job.mesh, fd, progress);
        });
        if (!written) outcome = fail(format_mesh_export_message(job.target, written.error()));
    }
    // The result goes out first, so that the redraw can already show it.
    if (job.send_result) job.send_result(std::move(outcome));
    if (job.request_redraw) job.request_redraw();
}

}  // namespace vantric::formats::mesh
