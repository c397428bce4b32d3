// Safe replacement of a file: the new content goes into a fresh temporary file beside the target (mode
// 0600 while it is written), is synced, takes over the target's permission bits and is renamed over the
// target; then the directory is synced. The target keeps its old content in every failure case and no
// temporary file is left behind. A symbolic link at the target is followed: the file it points to is the
// one replaced, and the link stays.
//
// General: it knows nothing of the application, so every writer of the program (projects, exports,
// settings, screenshots) uses it, whatever its layer. Any thread. Temporary names are target name (or "output"), ".tmp-", the process id, "-" and a counter
// shared by the whole process; creation is exclusive, so names never collide across threads or processes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "common/error.h"

namespace vantric {

inline constexpr int temp_file_attempts = 128;

struct TempFile {
    std::filesystem::path path;
    int fd = -1;  // open for writing only; the caller closes it
};

// Creates the temporary file. Errors: "create {}" with the temporary path and the system error, or
// "could not allocate a unique temporary beside {}" after 128 names that all existed.
Result<TempFile> unique_temp_path_beside(const std::filesystem::path& target);

// The next value of the process-wide temporary counter (each creation attempt takes one).
std::uint64_t peek_temp_counter();

// Replaces the target by exactly these bytes, creating missing parent folders first.
Status replace_file_atomically(const std::filesystem::path& target, std::span<const std::byte> content);
Status replace_file_atomically(const std::filesystem::path& target, std::string_view content);

// The same steps with the caller's own content step writing through the open temporary file (project
// writer, exporters). Missing parent folders are not created: the temporary file's creation fails instead.
using ContentWriter = std::function<Status(int fd, const std::filesystem::path& temp_path)>;
Status replace_file_with(const std::filesystem::path& target, const ContentWriter& write_content);

// Removes the temporary files in the folder that a writer left behind when it was killed before it could
// clean up: names of the form above whose process no longer runs, among those whose target name `wanted`
// accepts. Files of a running process (this one included) are kept. Returns how many were removed; a folder
// that cannot be read removes nothing.
std::size_t remove_abandoned_temporaries(const std::filesystem::path& folder,
                                         const std::function<bool(std::string_view target_name)>& wanted);

// Writes every byte to the descriptor, repeating interrupted and short writes.
Status write_all(int fd, std::span<const std::byte> content);

}  // namespace vantric
