/*
 * Turns a path into a private read-only mapping: the file is opened, its kind and size are read
 * through the descriptor, and the bytes are mapped before the descriptor is closed. The resulting
 * object owns a pointer and a length, and a null pointer stands for no mapping. Moves hand both
 * values over and leave the source empty, so one object at a time unmaps a given region.
 */
#include "common/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vantric {

namespace {

std::unexpected<MapError> map_failure(MapStep step, int code) {
    return std::unexpected(MapError{step, Error(std::strerror(code))});
}

}  // namespace

std::expected<MappedFile, MapError> MappedFile::open(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return map_failure(MapStep::open, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved first because close() may overwrite errno.
        const int code = errno;
        ::close(fd);
        return map_failure(MapStep::map, code);
    }
    // A folder opens and reports a size, but has no bytes to map: say what it is rather than the mapping's
    // "No such device".
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return map_failure(MapStep::open, EISDIR);
    }
    if (info.st_size < 0) {
        ::close(fd);
        return std::unexpected(MapError{MapStep::map, Error("memory map length overflows isize")});
    }
    MappedFile mapped;
    mapped.size_ = static_cast<std::size_t>(info.st_size);
    // mmap rejects a length of zero, so an empty file keeps the null pointer and still counts as
    // success.
    if (mapped.size_ > 0) {
        void* data = ::mmap(nullptr, mapped.size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            const int code = errno;
            ::close(fd);
            mapped.size_ = 0;
            return map_failure(MapStep::map, code);
        }
        mapped.data_ = static_cast<const std::uint8_t*>(data);
    }
    ::close(fd);  // the mapping stays valid without the descriptor
    return mapped;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        // The region held so far has to go first: overwriting data_ would lose the pointer needed
        // to unmap it.
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() { release(); }

void MappedFile::release() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace vantric
