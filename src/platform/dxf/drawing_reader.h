// Reading DXF drawings from memory: text DXF (R12 ... R2018), binary DXF (1- and 2-byte group codes) and DXB.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "platform/dxf/drawing.h"

namespace vantric::platform::dxf {

struct ReadOptions {
    // Code page for strings of files before R2007 that name none ($DWGCODEPAGE absent or unknown). R2007 and
    // later files are UTF-8 whatever they say. Names as DXF writes them ("ANSI_1252", "ANSI_932", "dos850").
    std::string default_code_page = "ANSI_1252";
    // The ENTITIES section of a text or binary drawing of at least four times this size is cut into pieces of
    // about this size at entity boundaries and parsed in parallel; 0 parses in order. The drawing, and any
    // error with its line or offset, is the same either way.
    std::size_t parallel_piece_bytes = std::size_t{1} << 20;
};

// Parses a whole file held in memory. The format is told by the first bytes: the binary DXF sentinel, the DXB
// sentinel, else text (a UTF-8 byte-order mark is skipped). Unknown sections, records and group codes are kept
// or skipped without failing; a truncated file, a malformed group code or number, or a file that stops inside
// a section is an error that names the line (text) or byte offset (binary) where reading stopped. Memory use
// is bounded by the input size: no count read from the file reserves memory.
// Any thread; no shared state.
[[nodiscard]] Result<Drawing> read_drawing(std::span<const std::byte> bytes, const ReadOptions& options = {});
[[nodiscard]] Result<Drawing> read_drawing(std::string_view bytes, const ReadOptions& options = {});

}  // namespace vantric::platform::dxf
