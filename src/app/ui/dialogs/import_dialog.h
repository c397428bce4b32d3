// The Import dialog: the one place where exchange files are brought into the active project. A category list
// of formats on the left; on the right the chosen format's heading, its source row (whose "Choose..." asks
// the desktop for files) and, for the CSV formats, the column mapping; Import pushes the one command that
// imports what was chosen. The dialog edits only its own state in the App.
//
// Interface thread only, inside the toolkit's frame (the pure functions anywhere).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/command.h"
#include "app/dialog_state.h"
#include "ui/toolkit/types.h"
#include "ui/dialogs/format_tabs.h"

namespace vantric::ui::toolkit {
class Region;
}  // namespace vantric::ui::toolkit

namespace vantric::app {
struct App;
struct ProjectOverview;
}  // namespace vantric::app

namespace vantric::app::ui::dialogs {

// What the body reports to the host that shows it.
struct ImportExportFlags {
    bool cancelled = false;
    bool submitted = false;
};

// One format of the dialogs: its category, list caption, heading, source label and placeholder.
struct ImportFormatInfo {
    ImportFileKind value = ImportFileKind::AnyFile;
    std::string_view category;
    std::string_view caption;
    std::string_view heading;
    std::string_view source_label;
    std::string_view placeholder;
};
// Nothing for "none chosen".
const ImportFormatInfo* import_format_info(ImportFileKind format);

// The file text of the source row: the placeholder, the one file's name, or "{} files selected".
std::string import_source_text(const ImportDialogState& dialog);

// The command Import would push now, if any.
std::optional<commands::Command> import_command(const ImportDialogState& dialog);

// The dataset name of a drill-hole bundle: the first file's stem ("Drill holes" without one or when it is not
// text), with " + {} files" for the others.
std::string drill_hole_bundle_name(const ImportDialogState& dialog);

// Resets the current format's inputs (its sources and, for the CSV formats, its mapping).
void reset_import_format(ImportDialogState& dialog);

// The window content.
void import_dialog_body(vantric::ui::toolkit::Region& region, App& app, const ProjectOverview& overview,
                        std::vector<commands::Command>& commands, ImportExportFlags& flags);

// The frame the Import and Export windows share: the format column at the left, the chosen format's rows in a
// fixed body beside it, and `submit_label` with Default at the body's foot. `rows` draws the format's rows;
// `command` is asked after them, so it sees this frame's edits. The submit button or Enter pushes the command
// and reports a submit; Default calls `reset`; Escape reports a cancel.
struct FormatDialogFrame {
    const char* column_id;
    const char* body_id;
    std::span<const vantric::ui::dialogs::FormatCategory> categories;
    const char* submit_label;
};
void format_dialog_frame(vantric::ui::toolkit::Region& region, const FormatDialogFrame& frame, ImportFileKind& format,
                         const std::function<void()>& rows,
                         const std::function<std::optional<commands::Command>()>& command,
                         const std::function<void()>& reset, std::vector<commands::Command>& commands,
                         ImportExportFlags& flags);
// The body's height inside the frame, for rows that fill it, where the screen has room for the whole frame.
inline constexpr float format_dialog_body_height = 425.0f;
// The frame's measures on a screen of `screen` points: the whole content beside the format column, and the
// chosen format's body in it; smaller where the screen is too small for the full frame.
struct FormatDialogSize {
    float content_width = 0.0f;
    float content_height = 0.0f;
    float body_width = 0.0f;
    float body_height = 0.0f;
};
FormatDialogSize format_dialog_size(vantric::ui::toolkit::Vec2 screen);

// Shows the window `title` at the frame's fixed width while `open`; it closes on its cross, on Escape or after a
// submit.
void show_format_dialog(vantric::ui::toolkit::Region& root, const char* title, bool& open,
                        const std::function<void(vantric::ui::toolkit::Region&, ImportExportFlags&)>& body);

// The host's part: while open, a format of 0 becomes 1; the window "Import" is shown and closes on its cross,
// on Escape or after Import.
void show_import_dialog(vantric::ui::toolkit::Region& root, App& app, const ProjectOverview& overview,
                        std::vector<commands::Command>& commands);

}  // namespace vantric::app::ui::dialogs
