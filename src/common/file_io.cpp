#include "common/file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantric {
namespace {

template <typename Buffer>
Result<Buffer> read_into(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail("{}", std::strerror(errno));
    struct stat info {};
    Buffer bytes;
    std::size_t used = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        try {
            bytes.resize(static_cast<std::size_t>(info.st_size));
        } catch (const std::bad_alloc&) {
            ::close(fd);
            return fail("the file is too large to read into memory");
        }
    }
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() + (1 << 16));
        ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            return fail("{}", std::strerror(error));
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    bytes.resize(used);
    ::close(fd);
    return bytes;
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path) { return read_into<std::string>(path); }

Result<std::vector<std::uint8_t>> read_whole_file_bytes(const std::filesystem::path& path) {
    return read_into<std::vector<std::uint8_t>>(path);
}

}  // namespace vantric
