// Writing the program's own state into element metadata: the JSON builders of its records (layers, design
// objects, drill holes and their colouring, clip boxes), the identity keys every dataset element carries,
// the element kind, the sibling-name rule and the colour conversion of the file's 8-bit element colours.
//
// Number rules shared by every builder: a double is written as it is, a single-precision value widened
// exactly first (0.8 becomes 0.800000011920929), anything not finite as null; ids are integers. Object keys
// come out in byte order. Layer and object ids are narrowed to their low 32 bits, the id a project file
// holds (the high half is the running program's document number).
//
// Pure functions over values the caller owns; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/omf_project/metadata_json.h"
#include "model/block_model/loaded_block_model.h"
#include "model/design_object.h"
#include "model/drill_hole/drill_hole.h"
#include "model/drill_hole/drill_hole_coloring.h"
#include "platform/omf/model.h"

namespace vantric::formats::omf_project {

// Values.
Json f64_to_json(double value);
Json f32_to_json(float value);
Json rgba_to_json(const std::array<float, 4>& rgba);
Json rgb_to_json(const std::array<float, 3>& rgb);
Json vec3_to_json(double x, double y, double z);
Json vec3_to_json(const model::Vec3& point);
Json pixel_size_to_json(std::uint32_t width, std::uint32_t height);

// Inserts into a record object being built; a key already there is replaced.
void json_map_insert_string(Json& object, std::string_view key, std::string_view text);
void json_map_insert_bool(Json& object, std::string_view key, bool value);
void json_map_insert_f64(Json& object, std::string_view key, double value);
void json_map_insert_f32(Json& object, std::string_view key, float value);
void json_map_insert_vec3(Json& object, std::string_view key, const model::Vec3& point);
void json_insert_color_rgb(Json& object, const std::array<float, 3>& rgb);  // "color"
void write_drill_intervals_json(Json& object, const std::vector<model::drill_hole::DrillInterval>& intervals);
// Inserts into the body of a design object.
void json_insert_object_color(Json& body, const model::ObjectColor& color);  // "color"
void json_map_insert_point(Json& body, const model::Vec3& point);            // "pos"
void json_object_insert_f64(Json& body, std::string_view key, double value);

// Records.
Json write_layer_json(const model::Layer& layer);

// A polyline of more vertices than this keeps them in its element's geometry rather than in its record: the
// record's "verts" is the text "LineSet", the positions are the LineSet's vertices (exact doubles) and the
// bulges the vertex attribute "Bulge" (none when every bulge is 0). A project index then grows with the
// number of objects, not with the length of lines.
inline constexpr std::size_t inline_polyline_vertex_limit = 4096;
inline constexpr std::string_view vertices_in_geometry = "LineSet";
inline constexpr std::string_view bulge_attribute_name = "Bulge";

// {"Point": {...}} and so on; a polyline's vertices as the text "LineSet" when `vertices_elsewhere`.
Json write_design_object_json(const model::DesignObject& object, bool vertices_elsewhere = false);
Json write_drill_hole_json(const model::drill_hole::DrillHole& hole);
Json write_drill_color_state_json(const model::drill_hole::DrillColorState& state);
Json write_block_model_slice_json(const model::block_model::Xyz& min, const model::block_model::Xyz& max);

// Element metadata.
void set_element_kind(platform::omf::Element& element, std::string_view kind);
void set_element_metadata(platform::omf::Element& element, std::string_view key, const Json& value);
// `vantric:id` as decimal text; `vantric:source` {"filename": name or null, "format": format or the default}
// when a file name or a format is known.
void write_element_identity(platform::omf::Element& element, std::uint64_t id, const std::optional<std::string>& file_name,
                            const std::optional<std::string>& format, std::string_view default_format);

// 8-bit sRGB of a linear colour: red, green and blue clamped to 0..1 and encoded with the sRGB curve, alpha
// linear; halves rounded away from zero; a channel that is not a number gives 0.
platform::omf::Rgba8 linear_rgba_to_srgb8(const std::array<float, 4>& rgba);

// Sibling names made distinct, byte for byte, level by level: a taken name becomes "{} ({})" with 2, 3, ...
// and the name it had goes to `vantric:name`.
void make_element_names_unique(std::vector<platform::omf::Element>& elements);

}  // namespace vantric::formats::omf_project
