// Streaming zip archive writer onto an open file.
//
// Members are stored without compression, each with its CRC-32; the member data is streamed through
// `write` and the local header is patched once the member ends (no data descriptors). ZIP64 records are
// written when a size, an offset or the member count needs them. `finish` writes the central directory, the
// end records and the archive comment. The file descriptor is borrowed: it must be open for writing and
// seekable with `pwrite`, and stays open. An archive whose `finish` was never reached is incomplete; the
// caller removes the file.
//
//     auto zip = ZipWriter::create(fd);
//     zip->begin_entry("1.parquet"); zip->write(bytes); zip->end_entry();
//     zip->finish("archive comment");
//
// One thread at a time; not copyable.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"

namespace vantric::platform::zip {

class ZipWriter {
public:
    // Starts an archive at the file's current position.
    [[nodiscard]] static Result<ZipWriter> create(int fd);
    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    ~ZipWriter();

    // Starts a stored member. Names must be non-empty, at most 65535 bytes and distinct.
    [[nodiscard]] Status begin_entry(std::string_view name);
    // Appends data to the member begun last.
    [[nodiscard]] Status write(std::span<const std::uint8_t> data);
    // Ends the member: its local header is completed with CRC and sizes.
    [[nodiscard]] Status end_entry();
    // begin_entry, write, end_entry in one call.
    [[nodiscard]] Status add_entry(std::string_view name, std::span<const std::uint8_t> data);
    // Writes the central directory and end records with the comment (at most 65535 bytes). The archive is
    // complete afterwards and takes no further members.
    [[nodiscard]] Status finish(std::string_view comment);

    bool in_entry() const;
    bool is_finished() const;
    std::uint64_t entry_count() const;
    // Bytes written to the file so far, including what is still buffered.
    std::uint64_t bytes_written() const;

private:
    struct State;
    explicit ZipWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vantric::platform::zip
