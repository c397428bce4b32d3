#include "formats/point_cloud/point_cloud_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "formats/point_cloud/ascii_reader.h"
#include "formats/point_cloud/las_reader.h"
#include "formats/point_cloud/pcd_reader.h"

namespace vantric::formats::point_cloud {
namespace {

Error system_error(int code) { return Error(std::strerror(code)); }

// A read-only shared mapping of a whole file, released with the object.
class MappedFile {
public:
    static Result<MappedFile> open(const std::filesystem::path& path) {
        int fd;
        do {
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return fail(system_error(errno).context(fmt::format("Failed to open point cloud file {}", path.string())));
        MappedFile mapped;
        struct stat info{};
        if (::fstat(fd, &info) != 0) {
            const int code = errno;
            ::close(fd);
            return fail(system_error(code).context(fmt::format("Failed to map point cloud file {}", path.string())));
        }
        if (info.st_size < 0) {
            ::close(fd);
            return fail(Error("memory map length overflows isize")
                            .context(fmt::format("Failed to map point cloud file {}", path.string())));
        }
        mapped.size_ = static_cast<size_t>(info.st_size);
        if (mapped.size_ > 0) {
            void* data = ::mmap(nullptr, mapped.size_, PROT_READ, MAP_SHARED, fd, 0);
            if (data == MAP_FAILED) {
                const int code = errno;
                ::close(fd);
                return fail(
                    system_error(code).context(fmt::format("Failed to map point cloud file {}", path.string())));
            }
            mapped.data_ = static_cast<const uint8_t*>(data);
        }
        ::close(fd);
        return mapped;
    }
    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    MappedFile& operator=(MappedFile&&) = delete;
    ~MappedFile() {
        if (data_ != nullptr) ::munmap(const_cast<uint8_t*>(data_), size_);
    }
    std::span<const uint8_t> bytes() const { return {data_, size_}; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace

Error allocation_overflow(const char* label) {
    return Error::format("{} allocation size overflows addressable memory", label);
}

Error allocation_failure(uint64_t bytes, const char* label) {
    return Error::format("Could not allocate {} bytes for {}", bytes, label);
}

std::optional<PointCloudFormat> point_cloud_format_from_extension(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    const std::string text = name.string();
    if (text.empty() || text == "." || text == "..") return std::nullopt;
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    std::string extension = text.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Non-ASCII bytes never match, so invalid UTF-8 needs no check of its own.
    if (extension == "las") return PointCloudFormat::Las;
    if (extension == "laz") return PointCloudFormat::Laz;
    if (extension == "xyz" || extension == "pts") return PointCloudFormat::Ascii;
    if (extension == "pcd") return PointCloudFormat::Pcd;
    return std::nullopt;
}

Result<PointCloudFileData> parse_point_cloud_bytes(PointCloudFormat format, std::span<const uint8_t> bytes,
                                                   const ProgressSpan& progress) {
    switch (format) {
        case PointCloudFormat::Las:
        case PointCloudFormat::Laz: return read_las_points(bytes, progress);
        case PointCloudFormat::Ascii: return read_ascii_points(bytes, progress);
        case PointCloudFormat::Pcd: return read_pcd_points(bytes, progress);
    }
    return fail("unknown point cloud format");
}

Result<PointCloudContent> read_point_cloud_file(const std::filesystem::path& path,
                                                std::shared_ptr<JobProgress> progress) {
    const std::string shown = path.string();
    const auto format = point_cloud_format_from_extension(path);
    if (!format) return fail("Unsupported point cloud extension: {}", shown);
    PointCloudFileData data;
    {
        auto mapped = VANTRIC_TRY(MappedFile::open(path));
        data = VANTRIC_TRY_CONTEXT(parse_point_cloud_bytes(*format, mapped.bytes(), ProgressSpan{progress, 0.0f, 0.8f}),
                                   "Failed to read point cloud {}", shown);
    }
    if (data.points.empty()) return fail("Point cloud {} contains no points", shown);
    PointCloudBounds bounds;
    if (data.header_bounds) {
        bounds = *data.header_bounds;
    } else {
        const auto computed = model::point_cloud::compute_point_cloud_bounds(data.points);
        if (!computed) return fail("Point cloud {} contains no finite points", shown);
        bounds = *computed;
    }
    std::optional<std::span<const uint32_t>> colors;
    if (data.colors) colors = std::span<const uint32_t>(*data.colors);
    auto chunks = std::make_shared<const PointCloudChunks>(
        model::point_cloud::build_point_cloud_chunks(data.points, colors, bounds));
    if (progress) {
        progress->items_total.store(0);
        progress->fraction_millionths.store(1000000);
    }
    PointCloudContent result;
    result.points = std::make_shared<const std::vector<PointXyz>>(std::move(data.points));
    result.chunks = std::move(chunks);
    if (data.colors) result.colors = std::make_shared<const std::vector<uint32_t>>(std::move(*data.colors));
    result.bounds = bounds;
    return result;
}

}  // namespace vantric::formats::point_cloud
