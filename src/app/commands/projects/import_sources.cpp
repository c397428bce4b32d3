/*
 * Fills the import dialog's state from the files the user chose. set_import_sources stores the
 * kind and the paths, then reads the files at once for the two CSV kinds: a block model gives one
 * column mapping, drill holes give one parsed choice per file. A read that fails becomes the
 * dialog's source error, not a failed operation, and the partial result is cleared.
 */
#include "app/commands/projects/import_sources.h"

#include <unordered_set>
#include <utility>

#include "app/app_state.h"
#include "common/file_io.h"
#include "common/text.h"
#include "common/utf8_text.h"
#include "formats/csv/csv_text.h"

namespace vantric::app::commands::projects {
namespace {

// The form in which headers are compared: " Hole " and "HOLE" both give "hole" and count as
// duplicates.
std::string header_key(std::string_view field) { return ascii_lower(trim_unicode_whitespace(field)); }

void choose_block_model_file(ImportDialogState& dialog) {
    if (dialog.sources.empty()) {
        dialog.block_model_mapping.reset();
        dialog.source_error = "Choose a CSV block-model file";
        return;
    }
    // Only the first chosen file is read; further paths stay in the sources but have no effect on
    // the mapping.
    auto preview = formats::block_model_csv::preread_csv(dialog.sources.front());
    if (!preview) {
        dialog.block_model_mapping.reset();
        dialog.source_error = preview.error().chain();
        return;
    }
    // Mapping and error are set as a pair: success clears the error, and both failure paths above
    // reset the mapping, so an old mapping never stands beside a new error.
    dialog.block_model_mapping = std::move(*preview);
    dialog.source_error.reset();
}

void choose_drill_hole_files(ImportDialogState& dialog) {
    dialog.drill_hole_files.clear();
    dialog.source_error.reset();
    for (const auto& path : dialog.sources) {
        auto choice = read_drill_hole_csv_choice(path);
        if (!choice) {
            // One bad file spoils the bundle: the files read before it go too.
            dialog.drill_hole_files.clear();
            dialog.source_error = choice.error().chain();
            return;
        }
        dialog.drill_hole_files.push_back(std::move(*choice));
    }
}

}  // namespace

Result<DrillHoleCsvChoice> read_drill_hole_csv_choice(const std::filesystem::path& path) {
    auto bytes = read_whole_file(path);
    if (!bytes) return fail(std::move(bytes).error());
    auto records = formats::csv::parse_csv_text(*bytes);
    if (!records) return fail(std::move(records).error());
    if (records->empty()) return fail("CSV file is empty");

    std::vector<std::string>& header = records->front();
    // A header of blank fields only gets its own message; one blank field among named ones is
    // refused by the loop below.
    bool named = false;
    for (const auto& field : header) named = named || !trim_unicode_whitespace(field).empty();
    if (!named) return fail("CSV header has no columns");
    std::unordered_set<std::string> keys;
    for (const auto& field : header) {
        std::string key = header_key(field);
        // The emptiness test must come first, because the insert moves the key away.
        if (key.empty() || !keys.insert(std::move(key)).second) return fail("CSV headers must be nonblank and unique");
    }

    DrillHoleCsvChoice choice;
    choice.file.path = path.native();
    // One role per header column, all default values for now. The size is taken here because the
    // header is moved out two steps later.
    choice.file.roles.assign(header.size(), model::drill_hole::CsvColumnRole{});
    choice.file.purpose = model::drill_hole::CsvFilePurpose::Unassigned;
    choice.headers = std::move(header);
    // The rows start at the second record, since the first is the header that has just been moved
    // from. A file with a header alone gives an empty row list and is accepted.
    choice.rows.assign(std::make_move_iterator(records->begin() + 1), std::make_move_iterator(records->end()));
    return choice;
}

void set_import_sources(App& app, file_operations::SetImportSources sources) {
    ImportDialogState& dialog = app.dialogs.import_dialog;
    dialog.source_format = sources.kind;
    dialog.sources = std::move(sources.paths);
    // The paths must already be stored, because both readers take them from the dialog state.
    // Other kinds are not read at this point.
    if (sources.kind == ImportFileKind::CsvBlockModel) choose_block_model_file(dialog);
    else if (sources.kind == ImportFileKind::DrillholeCsv) choose_drill_hole_files(dialog);
    app.view.redraw_requested = true;
}

}  // namespace vantric::app::commands::projects
