#include "formats/dxf/dxf_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "formats/dxf/dxf_frames.h"
#include "formats/dxf/dxf_palette.h"
#include "model/polyline_geometry.h"

namespace vantric::model::formats::dxf {
namespace {

namespace pdxf = vantric::platform::dxf;

constexpr double radians_to_degrees = 57.29577951308232;

std::string errno_text(int error) { return std::strerror(error); }

const Layer* find_layer(const std::vector<Layer>& layers, LayerId id) {
    for (const Layer& layer : layers) {
        if (layer.id == id) return &layer;
    }
    return nullptr;
}

bool is_planar(const std::vector<PolyVertex>& verts) {
    double z0 = verts.front().pos.z;
    for (const PolyVertex& v : verts) {
        if (!(std::abs(v.pos.z - z0) < 1e-9)) return false;
    }
    return true;
}

std::optional<pdxf::OutputEntity> entity_for(const DesignObject& object, const Layer& layer) {
    pdxf::EntityStyle style;
    style.layer = layer.name;
    nearest_aci_color(style, object.color());
    if (const auto* point = object.get_if<DesignPoint>()) {
        pdxf::PointEntity e;
        e.style = style;
        e.location = {point->pos.x, point->pos.y, point->pos.z};
        return e;
    }
    if (const auto* text = object.get_if<DesignText>()) {
        pdxf::TextEntity e;
        e.style = style;
        double h = text->height, t = text->rotation;
        e.insertion = {text->pos.x + h * std::sin(t), text->pos.y - h * std::cos(t), text->pos.z};
        e.height = h;
        e.value = text->content;
        e.rotation_degrees = t * radians_to_degrees;
        e.text_style = "STANDARD";
        return e;
    }
    const auto& polyline = *object.get_if<DesignPolyline>();
    if (polyline.verts.size() < 2) return std::nullopt;
    if (is_planar(polyline.verts)) {
        pdxf::LwPolylineEntity e;
        e.style = style;
        for (const PolyVertex& v : polyline.verts) e.vertices.push_back({v.pos.x, v.pos.y, 0.0, 0.0, v.bulge});
        e.closed = polyline.closed;
        e.elevation = polyline.verts.front().pos.z;
        return e;
    }
    pdxf::Polyline3dEntity e;
    e.style = style;
    e.closed = polyline.closed;
    bool has_arc = false;
    for (const PolyVertex& v : polyline.verts) has_arc = has_arc || std::abs(v.bulge) > dxf_epsilon;
    if (has_arc) {
        for (const Vec3& p : flatten_polyline(polyline.verts, polyline.closed)) e.vertices.push_back({p.x, p.y, p.z});
    } else {
        for (const PolyVertex& v : polyline.verts) e.vertices.push_back({v.pos.x, v.pos.y, v.pos.z});
    }
    return e;
}

// A new file `<name>.tmp-<pid>-<n>` beside the target, created exclusively with mode 0600.
Result<std::pair<std::filesystem::path, int>> create_temporary_beside(const std::filesystem::path& target) {
    static std::atomic<std::uint64_t> counter{0};
    std::string base = target.filename().empty() ? std::string("output") : target.filename().string();
    std::filesystem::path dir = target.parent_path();
    for (int attempt = 0; attempt < 128; ++attempt) {
        std::string name = base + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
        std::filesystem::path candidate = dir.empty() ? std::filesystem::path(name) : dir / name;
        int fd;
        do {
            fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) return std::pair{candidate, fd};
        if (errno != EEXIST) return fail("create {}: {}", candidate.string(), errno_text(errno));
    }
    return fail("could not allocate a unique temporary beside {}", target.string());
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("{}", errno_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

void nearest_aci_color(pdxf::EntityStyle& style, const ObjectColor& color) {
    if (!color.is_fixed()) {
        style.color = 256;
        style.true_color.reset();
        style.transparency.reset();
        return;
    }
    const auto& rgba = color.rgba();
    std::uint8_t rgb[3] = {linear_to_srgb_byte(rgba[0]), linear_to_srgb_byte(rgba[1]), linear_to_srgb_byte(rgba[2])};
    int best = 1;
    long best_distance = -1;
    const auto& palette = aci_palette();
    for (int i = 1; i <= 254; ++i) {
        long distance = 0;
        for (int c = 0; c < 3; ++c) {
            long diff = static_cast<long>(palette[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)]) - rgb[c];
            distance += diff * diff;
        }
        if (best_distance < 0 || distance < best_distance) best = i, best_distance = distance;
    }
    style.color = best;
    style.true_color = (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
    float alpha = std::isnan(rgba[3]) ? 0.0f : std::clamp(rgba[3], 0.0f, 1.0f);
    style.transparency = 0x02000000u + static_cast<std::uint32_t>(std::round(alpha * 255.0f));
}

pdxf::OutputDrawing build_dxf_drawing(const DxfExportJob& job) {
    pdxf::OutputDrawing drawing;
    for (const Layer& layer : job.layers) {
        if (job.single_layer && layer.id != job.layer_id) continue;
        pdxf::OutputLayer out;
        out.name = layer.name;
        out.color = layer.color_index ? (*layer.color_index == 0 ? 1 : *layer.color_index) : 7;
        out.linetype = "CONTINUOUS";
        out.on = layer.visible;
        drawing.layers.push_back(std::move(out));
    }
    for (const DesignObject& object : job.objects) {
        if (job.single_layer && object.layer() != job.layer_id) continue;
        const Layer* layer = find_layer(job.layers, object.layer());
        if (!layer) continue;
        if (auto entity = entity_for(object, *layer)) drawing.entities.push_back(std::move(*entity));
    }
    return drawing;
}

Status write_dxf_file(const std::filesystem::path& requested, const pdxf::OutputDrawing& drawing) {
    std::filesystem::path target = requested;
    std::error_code ec;
    if (std::filesystem::is_symlink(target, ec)) {
        auto resolved = std::filesystem::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    struct stat existing {};
    bool target_exists = ::stat(target.c_str(), &existing) == 0;

    auto created = create_temporary_beside(target);
    if (!created) return fail(std::move(created.error()));
    auto [temporary, fd] = *created;
    auto abandon = [&, fd = fd, temporary = temporary](Error error) -> Status {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        return fail(std::move(error));
    };

    Status written = pdxf::write_drawing(drawing, [&](std::string_view piece) { return write_all(fd, piece); });
    if (!written) return abandon(std::move(written.error()).context("write {}", requested.string()));
    if (target_exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
        return abandon(Error(errno_text(errno)).context("preserve permissions for {}", requested.string()));
    int sync_result;
    do {
        sync_result = ::fsync(fd);
    } while (sync_result != 0 && errno == EINTR);
    if (sync_result != 0) return abandon(Error(errno_text(errno)).context("sync {}", temporary.string()));
    if (::close(fd) != 0 && errno != EINTR) {
        int error = errno;
        ::unlink(temporary.c_str());
        return fail(Error(errno_text(error)).context("sync {}", temporary.string()));
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return fail(Error(errno_text(error)).context("replace {}", requested.string()));
    }
    std::filesystem::path dir = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);  // best effort: the file itself is already durable
        ::close(dir_fd);
    }
    return {};
}

void export_dxf_drawing(DxfExportJob job) {
    Status outcome = write_dxf_file(job.target, build_dxf_drawing(job));
    if (job.send_result) job.send_result(std::move(outcome));
    if (job.wake) job.wake();
}

}  // namespace vantric::model::formats::dxf
