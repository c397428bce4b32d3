#include "common/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

Result<std::vector<std::uint8_t>> read_whole_file_bytes(const std::filesystem::path& path) {
    return read_into<std::vector<std::uint8_t>>(path, whole, {});
}

}  // namespace vantric
