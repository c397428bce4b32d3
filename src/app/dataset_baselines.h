// What the shell remembers of the loaded datasets at the last open or save: per dataset kind, the (id,
// revision) pairs in list order, against which the unsaved-changes test and the explorer's list flags
// compare the App's dataset lists. The datasets themselves are the model's records.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace vantric::app {

using DatasetBaseline = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

struct SavedDatasetBaselines {
    DatasetBaseline triangulations;
    DatasetBaseline block_models;
    DatasetBaseline drill_holes;
    DatasetBaseline point_clouds;
    DatasetBaseline rasters;
};

}  // namespace vantric::app
