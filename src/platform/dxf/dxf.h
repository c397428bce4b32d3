// DXF drawings: a reader for text DXF (R12 to R2018), binary DXF and DXB into records of typed group-code
// tags, and a writer of R2004 text DXF. The layer knows the file format only; turning entities into
// geometry (coordinate systems, blocks, curves) is for its callers.
//
//     auto drawing = read_drawing(bytes);              // Result<Drawing>
//     for (const Entity& e : drawing->entities) ...    // e.kind, e.real(10), e.text(8), e.tags
//     auto text = write_drawing_to_string(output);     // Result<std::string>
#pragma once

#include "platform/dxf/drawing.h"
#include "platform/dxf/drawing_reader.h"
#include "platform/dxf/drawing_writer.h"
