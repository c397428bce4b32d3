// The colour maps of an imported block model's variables: the OMF colour maps of its attributes, overridden
// by colour maps kept in the program's stored form in the element's style, each cleaned against its
// variable's value range. Never fails: a colour map that cannot be read becomes a warning and is left out.
//
//     auto maps = import_omf_attribute_colours(reader, element.attributes, content, renderable, style, active,
//                                              context.result.color_map_warnings);
//
// Runs on the read job's worker thread; logs nothing itself.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "formats/omf_project/metadata_json.h"
#include "formats/omf_project/omf_project_reader.h"
#include "model/block_model/block_model.h"
#include "model/block_model/color_transfer_function.h"
#include "model/stored_color_map.h"

namespace vantric::formats::omf_project {

using model::ColorTransferShape;
using model::StoredColorStop;
using model::StoredColorTransferFunction;

// A stored colour map as an object or as an array of its fields in order ("missing field `stops`").
[[nodiscard]] Result<StoredColorTransferFunction> read_stored_color_transfer_json(const Json& value);

// The colour map a stored one stands for over the range ((0, 1) when none).
model::block_model::ColorTransferFunction resolve_stored_color_transfer(
    const StoredColorTransferFunction& stored, std::optional<model::block_model::ValueRange> range);

// The range of the named variable's values over the renderable blocks, its empty value left out.
std::optional<model::block_model::ValueRange> named_variable_value_range(
    const model::block_model::BlockModelContent& model, const model::block_model::RenderableBlocks& renderable,
    std::string_view name);

std::map<std::string, model::block_model::ColorTransferFunction> import_omf_attribute_colors(
    const omf::Reader& reader, const std::vector<omf::Attribute>& attributes,
    const model::block_model::BlockModelContent& model, const model::block_model::RenderableBlocks& renderable,
    const std::optional<Json>& style, std::optional<std::string_view> active, std::vector<std::string>& warnings);

}  // namespace vantric::formats::omf_project
