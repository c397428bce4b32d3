/*
 * Hands the warning texts stored in a reader's result to the user log one by one, in their stored
 * order; an empty list logs nothing.
 */
#include "app/format_warnings.h"

#include "formats/block_model_csv/csv_block_model.h"
#include "formats/dxf/dxf_loading.h"
#include "formats/omf_project/omf_project_reader.h"
#include "logging/activity.h"

namespace vantric::app {

// The span is borrowed for the call only, and a file without warnings leaves no trace in the log.
void log_dxf_import_warnings(std::span<const formats::dxf::LoadedDxfFile> files) {
    for (const auto& file : files)
        for (const std::string& warning : file.warnings)
            logging::log_user_text(logging::MessageLevel::Warning, formats::dxf::log_target, warning);
}

void log_omf_read_warnings(const formats::omf_project::OmfProjectImport& read) {
    for (const std::string& warning : read.color_map_warnings)
        logging::log_user_text(logging::MessageLevel::Warning, formats::omf_project::log_target, warning);
}

void log_block_model_csv_warnings(const model::block_model::BlockModelLoad& load) {
    for (const std::string& warning : load.warnings)
        logging::log_user_text(logging::MessageLevel::Warning, formats::block_model_csv::log_target, warning);
}

}  // namespace vantric::app
