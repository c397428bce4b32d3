#include "common/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tbb/parallel_for.h>

#include "common/huge_pages.h"

namespace vantric {
namespace {

// One read(2), retried when a signal interrupts it; -1 only for a real error (errno tells which).
ssize_t read_some(int fd, void* into, std::size_t size) {
    ssize_t n;
    do {
        n = ::read(fd, into, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

template <typename Buffer>
Result<Buffer> read_into(const std::filesystem::path& path, std::size_t chunk, const ReadProgress& progress) {
    if (chunk == 0) chunk = 1;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail("{}", std::strerror(errno));
    struct stat info {};
    Buffer bytes;
    std::size_t used = 0;
    std::uint64_t expected = 0;
    int read_error = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        expected = static_cast<std::uint64_t>(info.st_size);
        try {
            bytes.resize(static_cast<std::size_t>(info.st_size));
        } catch (const std::bad_alloc&) {
            ::close(fd);
            return fail("the file is too large to read into memory");
        }
    }
    for (;;) {
        // At the reported size a small read shows whether the file ends there, so that the whole buffer is not
        // grown (and copied) only to learn that it does.
        if (used == bytes.size() && used > 0 && used == expected) {
            char probe[4096];
            const ssize_t n = read_some(fd, probe, sizeof probe);
            if (n < 0) read_error = errno;
            if (n <= 0) break;
            bytes.insert(bytes.end(), probe, probe + n);
            used += static_cast<std::size_t>(n);  // the file grew: read on in steps
            if (progress) progress(used, expected);
            continue;
        }
        // Without a reported size (or past it) the buffer grows in steps until the end shows.
        if (used == bytes.size()) bytes.resize(bytes.size() + std::min<std::size_t>(chunk, 1 << 16));
        const std::size_t want = std::min(chunk, bytes.size() - used);
        const ssize_t n = read_some(fd, bytes.data() + used, want);
        if (n < 0) read_error = errno;
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
        if (progress) progress(used, expected);
    }
    ::close(fd);
    if (read_error != 0) return fail("{}", std::strerror(read_error));
    bytes.resize(used);
    return bytes;
}

constexpr std::size_t whole = std::numeric_limits<std::size_t>::max();

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path) { return read_into<std::string>(path, whole, {}); }

Result<std::string> read_whole_file(const std::filesystem::path& path, std::size_t chunk, const ReadProgress& progress) {
    return read_into<std::string>(path, chunk, progress);
}

namespace {

// A regular file of at least this size is read in pieces on all cores, into room brought in on all cores:
// one read(2) of hundreds of megabytes copies them on one thread, into a buffer cleared on one thread first.
constexpr std::size_t parallel_read_bytes = 64u << 20;
constexpr std::size_t read_piece_bytes = 16u << 20;

// The whole file read that way, or nothing when it cannot be (not a large regular file, a read that fails
// or comes up short, a file that grows while it is read): the caller then reads it in order, which reports
// what went wrong as such a read meets it.
std::optional<std::vector<std::uint8_t>> read_in_pieces(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < static_cast<off_t>(parallel_read_bytes))
        return std::nullopt;
    const auto size = static_cast<std::size_t>(info.st_size);
    std::vector<std::uint8_t> bytes;
    try {
        resize_with_huge_pages(bytes, size);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    std::atomic<bool> complete{true};
    tbb::parallel_for(std::size_t{0}, (size + read_piece_bytes - 1) / read_piece_bytes, [&](std::size_t k) {
        for (std::size_t at = k * read_piece_bytes, end = std::min(size, at + read_piece_bytes); at < end && complete;) {
            ssize_t n;
            do {
                n = ::pread(fd, bytes.data() + at, end - at, static_cast<off_t>(at));
            } while (n < 0 && errno == EINTR);
            if (n <= 0) complete = false;
            else at += static_cast<std::size_t>(n);
        }
    });
    std::uint8_t probe;
    if (!complete || ::pread(fd, &probe, 1, static_cast<off_t>(size)) != 0) return std::nullopt;
    return bytes;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_whole_file_bytes(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        auto bytes = read_in_pieces(fd);
        ::close(fd);
        if (bytes) return std::move(*bytes);
    }
    return read_into<std::vector<std::uint8_t>>(path, whole, {});
}

}  // namespace vantric
