// Writing text DXF drawings of release R2004 (AC1018) that other CAD readers open.
//
// The caller lists layers and entities; the writer adds what a complete drawing needs around them (header,
// classes, the standard tables with layer "0", model and paper space, the root dictionaries and layouts),
// assigns unique handles with consistent owners, and writes group codes right-aligned in three columns with
// CR LF line ends. Strings are written in ASCII: other characters as `\U+XXXX`, control characters and "^"
// in caret notation.
//
//     OutputDrawing drawing;
//     drawing.layers.push_back({.name = "Pit", .color = 3});
//     drawing.entities.push_back(PointEntity{.style = {.layer = "Pit"}, .location = {1, 2, 3}});
//     auto text = write_drawing_to_string(drawing);
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.h"
#include "platform/dxf/drawing.h"

namespace vantric::platform::dxf {

struct EntityStyle {
    std::string layer = "0";
    int color = 256;                           // ACI: 0 ByBlock, 1..255, 256 ByLayer
    std::optional<std::uint32_t> true_color;   // group 420, 0x00RRGGBB; written only when set (0 is black)
    std::optional<std::uint32_t> transparency; // group 440, e.g. 0x020000TT; written only when set
};

struct PointEntity {
    EntityStyle style;
    Vec3 location;
    double thickness = 0.0;
    Vec3 extrusion{0, 0, 1};
};

struct TextEntity {
    EntityStyle style;
    Vec3 insertion;  // first alignment point
    double height = 1.0;
    std::string value;
    double rotation_degrees = 0.0;
    std::string text_style = "Standard";  // must name a STYLE record; only Standard exists
    double x_scale = 1.0;
    double oblique_degrees = 0.0;
    int horizontal_justification = 0;
    int vertical_justification = 0;
    Vec3 alignment;  // second alignment point
    Vec3 extrusion{0, 0, 1};
};

// Text of several lines: `value` is plain text with '\n' between lines; it is written with the MTEXT
// paragraph code and with backslashes and braces escaped. The insertion point is the top-left corner of the
// first line (attachment point 1).
struct MTextEntity {
    EntityStyle style;
    Vec3 insertion;
    double height = 1.0;
    std::string value;
    double rotation_degrees = 0.0;
    std::string text_style = "Standard";  // must name a STYLE record; only Standard exists
};

struct LwPolylineVertex {
    double x = 0.0;
    double y = 0.0;
    double start_width = 0.0;
    double end_width = 0.0;
    double bulge = 0.0;
};

struct LwPolylineEntity {
    EntityStyle style;
    std::vector<LwPolylineVertex> vertices;
    bool closed = false;
    double constant_width = 0.0;
    double elevation = 0.0;
    Vec3 extrusion{0, 0, 1};
};

// A POLYLINE with the 3-D flag, its VERTEX records and SEQEND.
struct Polyline3dEntity {
    EntityStyle style;
    std::vector<Vec3> vertices;
    bool closed = false;
};

using OutputEntity = std::variant<PointEntity, TextEntity, MTextEntity, LwPolylineEntity, Polyline3dEntity>;

struct OutputLayer {
    std::string name;
    int color = 7;  // 1..255
    bool on = true;
    std::string linetype = "Continuous";  // must name an LTYPE record: ByBlock, ByLayer or Continuous
};

struct OutputDrawing {
    // Layer "0" is always written; a layer of that name here sets its colour and state. Names that repeat
    // (DXF compares them without case) are written once, with the first one's settings.
    std::vector<OutputLayer> layers;
    std::vector<OutputEntity> entities;  // model space, in order
    int insertion_units = 6;  // $INSUNITS: 6 metres
};

// Receives the text in pieces of at most 8 KiB; an error stops the writing and is returned.
using ByteSink = std::function<Status(std::string_view)>;

// Fails before anything is written when a coordinate, size or angle is not finite (DXF has no form for it);
// otherwise returns the first error of the sink. Any thread.
[[nodiscard]] Status write_drawing(const OutputDrawing& drawing, const ByteSink& sink);
[[nodiscard]] Result<std::string> write_drawing_to_string(const OutputDrawing& drawing);

}  // namespace vantric::platform::dxf
