// The selection tabs of the properties page: the selected block model, the selected triangulation and the
// selected design objects. Each committed edit pushes one object command and sets the caller's edited flag;
// the views never change the model.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/command.h"
#include "app/ui/dialogs/settings_page.h"
#include "model/ids.h"

namespace vantric::model {
struct DesignDatabase;
}

namespace vantric::app::ui::dialogs {

// What is selected, as the views read it. The App's selection is a set; ids are listed in id order.
struct SelectionSummary {
    std::optional<model::BlockModelId> block_model;
    std::optional<model::TriangulationId> triangulation;
    std::vector<model::ObjectId> objects;
    std::vector<model::ObjectId> polylines;
};

SelectionSummary selection_summary(const App& app);

// The title of the design-object view: "{} objects" unless exactly one is selected, else its kind ("Point",
// "Line", "Polyline", "Text"), or "Object" when it is not in the design.
std::string design_selection_title(const model::DesignDatabase* design, const std::vector<model::ObjectId>& objects);

// The colour the "Line colour" row shows: the first object's own colour, else its layer's, else opaque white
// when the layer is missing; transparent black when nothing is selected or the object is missing.
std::array<float, 4> design_selection_colour(const model::DesignDatabase* design,
                                             const std::vector<model::ObjectId>& objects);

// Draws the view of a selection tab (BlockModel, Triangulation or DesignObjects), of `targets` when given,
// else of the live selection.
void selection_property_view(App& app, const ProjectOverview& overview, PropertiesTab tab,
                             std::vector<commands::Command>& commands, bool& edited,
                             const SelectionSummary* targets = nullptr);

}  // namespace vantric::app::ui::dialogs
