// The column mapping of the two CSV imports in the Import dialog's body: for a CSV block model one grid of
// header, role chooser and preview rows, with the validation that decides whether Import is possible; for a
// CSV drill-hole bundle a purpose chooser per file with a grid of role choosers whose roles are guessed from
// the headers when the purpose changes.
//
// Interface thread only, inside the toolkit's frame (the pure functions anywhere).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialog_state.h"

namespace vantric::app::ui::dialogs {

using model::drill_hole::CsvColumnRole;
using model::drill_hole::CsvFilePurpose;
using BlockRole = formats::block_model_csv::BlockModelColumnRole;

// "Value", "Category", "Ignore", "ID", "x", "y", "z", "dx", "dy", "dz".
std::string_view block_model_role_name(BlockRole role);

// Nothing when the roles make a usable mapping of that many columns, else the first failing rule's message.
std::optional<std::string> block_model_mapping_problem(std::span<const BlockRole> roles, std::size_t header_count);

// The roles a file of that purpose may give its columns, in the order its chooser lists them; the attribute
// entry stands for an attribute named after the column's header.
std::vector<CsvColumnRole::Kind> drill_hole_roles_offered(CsvFilePurpose purpose);
// The role a column of that header is given when its file takes the purpose.
CsvColumnRole guess_drill_hole_column_role(CsvFilePurpose purpose, std::string_view header);

// Whether the bundle can be imported: no error, at least one file, every file with a purpose.
bool drill_hole_bundle_ready(const ImportDialogState& dialog);

// The block-model body (after the heading and source row); `body_height_left` bounds the grid's scroll area.
void block_model_mapping_body(ImportDialogState& dialog, float body_height_left);
// The drill-hole body (after the heading and source row).
void drill_hole_mapping_body(ImportDialogState& dialog, float body_height_left);

}  // namespace vantric::app::ui::dialogs
