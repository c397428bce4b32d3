// The decoders of the program's own JSON records in element metadata: design layers and objects, drill holes
// and their colouring, stored colour maps and block-model clip boxes, each with the value kinds it is built
// from. They work on a parsed value tree and fail with one message in the wording every reader of these
// records shares ("missing field `dhid`", "invalid type: null, expected f64", "invalid length 2, expected a
// sequence of 3 f64 values").
//
// Records come keyed (a JSON object; keys in any order, keys a record does not define skipped, except in
// layers and design objects, which refuse them) or positional (an array of the fields in field order). A key
// given twice in the text keeps its last value, as the value tree holds it.
//
// Drill-hole records are written with null wherever a number was not finite; reading them gives NaN there
// again, so that such a hole keeps its record instead of losing it.
//
// Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "formats/omf_project/metadata_json.h"
#include "model/block_model/loaded_block_model.h"
#include "model/design_object.h"
#include "model/drill_hole/drill_hole.h"
#include "model/drill_hole/drill_hole_coloring.h"
#include "model/stored_color_map.h"

namespace vantric::formats::omf_project {

// How the value found is named in "invalid type" and "invalid value" messages: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"a\"", "sequence", "map".
std::string describe_json_value(const Json& value);

// Value kinds.
[[nodiscard]] Result<std::optional<std::uint8_t>> read_layer_field_json(const Json& value);  // "color_index"
[[nodiscard]] Result<model::Vec3> read_vec3_json(const Json& value);
[[nodiscard]] Result<std::array<float, 3>> read_rgb_json(const Json& value);
[[nodiscard]] Result<std::vector<model::drill_hole::TraceStation>> read_trace_stations_json(const Json& value);
[[nodiscard]] Result<std::vector<model::drill_hole::DrillInterval>> read_drill_intervals_json(const Json& value);
[[nodiscard]] Result<std::map<std::string, model::drill_hole::DrillValue>> read_interval_values_json(const Json& value);
[[nodiscard]] Result<std::vector<std::pair<double, double>>> read_render_ranges_json(const Json& value);
[[nodiscard]] Result<std::vector<model::drill_hole::DrillColorStop>> read_drill_color_stops_json(const Json& value);
[[nodiscard]] Result<std::vector<model::drill_hole::DrillCategoryColor>> read_drill_category_colors_json(const Json& value);
[[nodiscard]] Result<model::drill_hole::DrillColorPreset> read_drill_color_preset_json(const Json& value);
[[nodiscard]] Result<std::vector<model::StoredColorStop>> read_stored_color_stops_json(const Json& value);
[[nodiscard]] Result<model::ColorTransferShape> read_transfer_shape_json(const Json& value);
[[nodiscard]] Result<model::ObjectColor> read_object_color_json(const Json& value);

// Records.
[[nodiscard]] Result<model::Layer> read_layer_record(const Json& value);
// The whole `vantric:object` value: an object whose one key names the variant.
[[nodiscard]] Result<model::DesignObject> read_design_object_record(const Json& value);
// One variant's body ("Point", "Polyline", "Text").
[[nodiscard]] Result<model::DesignObject> read_design_object_body(std::string_view variant, const Json& body);
[[nodiscard]] Result<model::drill_hole::DrillHole> read_drill_hole_record(const Json& value);
[[nodiscard]] Result<model::drill_hole::DrillColorState> read_drill_color_state_record(const Json& value);
[[nodiscard]] Result<model::StoredColorTransferFunction> read_stored_color_transfer_record(const Json& value);
[[nodiscard]] Result<model::block_model::BlockModelSlice> read_block_model_slice_record(const Json& value);

}  // namespace vantric::formats::omf_project
