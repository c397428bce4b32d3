// The "Export Engineering Drawing" dialog: the sheet's schematic preview with the rendered plan map in its frame
// and its caption lines on the left, the settings panel, the button row and the export note on the right. The
// preview lays the sheet out exactly as the export does, so an invalid combination of settings shows the
// layout's refusal instead and disables "Export PNG...".
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/command.h"
#include "model/plot/drawing_settings.h"

namespace vantric::ui::toolkit {
class Region;
}
namespace vantric::app {
struct App;
}

namespace vantric::app::ui::dialogs {

// The caption lines under the preview: paper and orientation with the sheet's millimetres, the scale and the
// ground the frame covers, and the sheet's pixels at the dialog's resolution.
std::vector<std::string> drawing_preview_captions(const model::plot::DrawingDialogState& state,
                                                  const model::plot::SheetLayout& layout);

// The popup line of a paper: its label and its portrait sides in whole millimetres ("A4 (210 × 297 mm)").
std::string paper_choice_label(model::plot::PaperSize paper);

// Draws the dialog while its state exists; its buttons and keys push `ExportEngineeringDrawing` or close it.
void show_engineering_drawing_dialog(vantric::ui::toolkit::Region& root, App& app,
                                     std::vector<commands::Command>& commands);

}  // namespace vantric::app::ui::dialogs
