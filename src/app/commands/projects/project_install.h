// Installing a project read from its file as the one loaded document: the file's design stores merged into
// a new store, the document validated and installed in place of the open project (the five dataset lists
// emptied), the datasets installed under the ids the file stored (a later dataset whose stored id is taken
// gets the next free one), everything marked as saved, the notices remembered for the rewrite question, the
// outcome reported, the view fitted and the session file written.
//
// Interface thread only, inside the completion step of the job that read the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace vantric::formats::omf_project {
struct OmfProjectImport;
}

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::projects {

inline constexpr std::string_view omf_log_target = "Vantric::app::commands::omf";

// Applies a read project. `path_label` names the file in messages (its last path component, "project.omf"
// when it has none in UTF-8). `reload` is true for a re-read of the open project (Discard Changes), whose
// view is fitted only when the scene showed nothing before. When the design store is refused ("Could not
// open project {}: {:#}") or the file's ids cannot all be given, nothing changes but the logged notices.
// Returns whether the project was installed.
bool apply_opened_project(App& app, std::optional<std::filesystem::path> path, std::string_view path_label,
                          formats::omf_project::OmfProjectImport contents, bool reload);

// The ids of datasets read from a file, in file order: a stored id while no dataset of the kind installed
// earlier in the same pass holds it, otherwise the next free value of the counter. The counter ends past
// every id given (saturating at the largest value). Fails without changing the counter when an entry needs a
// fresh id and none is left.
[[nodiscard]] Result<std::vector<std::uint64_t>> plan_stable_dataset_ids(
    const std::vector<std::optional<std::uint64_t>>& stored, std::uint64_t& counter, std::string_view kind);

// The file name under which a read names a project path: its last component when that is a plain name in
// UTF-8, else "project.omf".
std::string project_path_label(const std::filesystem::path& path);

}  // namespace vantric::app::commands::projects
