// The warnings that file readers hand back with their results, logged by the job that ran the reader, so that
// they are filed under that job's activity: each at level 2 (warning) under the reader's own log target.
//
//     auto files = formats::dxf::load_dxf_file(paths, cancel);
//     if (files) log_dxf_import_warnings(*files);
//
// Any thread.
#pragma once

#include <span>

namespace vantric::formats::dxf {
struct LoadedDxfFile;
}
namespace vantric::formats::omf_project {
struct OmfProjectImport;
}
namespace vantric::model::block_model {
struct BlockModelLoad;
}

namespace vantric::app {

// Every file's conversion warnings, file by file in order, under "Vantric::model::formats::dxf".
void log_dxf_import_warnings(std::span<const formats::dxf::LoadedDxfFile> files);

// The colour-map warnings of a project read, as they stand, under "Vantric::model::formats::omf". The read's
// other warnings are the applying step's, which logs them with the name of what was read.
void log_omf_read_warnings(const formats::omf_project::OmfProjectImport& read);

// The warnings of a CSV block-model read, in order, under "Vantric::model::formats::block_model_csv".
void log_block_model_csv_warnings(const model::block_model::BlockModelLoad& load);

}  // namespace vantric::app
