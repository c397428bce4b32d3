/*
 * Carries a drawing import through three stages: a start on the active project, a job that reads
 * the files, and an apply step that merges them. Only the project's number travels between the
 * stages, and the apply step looks the document up again, since the project list may have changed
 * meanwhile. The merge edits the live store in place with no way back, so room for all the ids is
 * checked before the first file is merged.
 */
#include "app/commands/projects/dxf_import.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/app_state.h"
#include "app/commands/projects/design_documents.h"
#include "app/commands/projects/project_merge.h"
#include "app/commands/projects/project_open.h"
#include "app/format_warnings.h"
#include "app/interaction_seams.h"
#include "app/jobs/completions.h"
#include "app/selection_refresh.h"
#include "app/view_navigation.h"
#include "common/utf8_text.h"
#include "formats/dxf/dxf_loading.h"
#include "logging/activity.h"

namespace vantric::app::commands::projects {
namespace {

using model::DesignDatabase;
using model::DesignObject;
using model::Layer;
using model::LayerId;

// Merges one drawing into the project's store; returns the number of objects it brought.
Result<std::uint64_t> merge_drawing(DesignDatabase& target, const DesignDatabase& drawing) {
    // Ids in a drawing are local to it and are never kept. If its layer 3 "Ore" joins project
    // layer 8 "Ore", its objects on 3 are stored on 8.
    std::unordered_map<LayerId, LayerId> layer_map;
    for (const Layer& layer : drawing.layers) {
        // The search includes layers added moments ago, so equal names within one drawing, or in
        // later files, end up on one layer. The first match wins.
        const auto same_name =
            std::find_if(target.layers.begin(), target.layers.end(), [&](const Layer& l) { return l.name == layer.name; });
        if (same_name != target.layers.end()) {
            layer_map.insert_or_assign(layer.id, same_name->id);
            continue;
        }
        Layer added = layer;
        added.id = VANTRIC_TRY(model::allocate_layer_id(target));
        target.layers.push_back(std::move(added));
        target.change_counter += 1;
        // Read back from the stored layer, because `added` has been moved from.
        layer_map.insert_or_assign(layer.id, target.layers.back().id);
    }
    for (const DesignObject& object : drawing.objects) {
        LayerId layer;
        if (auto it = layer_map.find(object.layer()); it != layer_map.end()) layer = it->second;
        else layer = VANTRIC_TRY(first_or_default_design_layer(target));
        // Every object takes a fresh id, even where its own would be free, so importing the same
        // drawing twice adds its objects twice.
        const model::ObjectId id = VANTRIC_TRY(model::allocate_object_id(target));
        target.change_counter += 1;
        model::upsert_design_object(target, model::copy_design_object_as(object, id, layer));
        // The drawing's hidden set uses its own ids and the project's uses the new one; the lookup
        // confirms that the object was stored before its id is marked hidden.
        if (drawing.hidden_objects.contains(object.id()) && model::find_design_object(target, id) &&
            target.hidden_objects.insert(id).second) {
            target.change_counter += 1;
            target.object_change_sequence[id] = target.change_counter;
        }
    }
    return drawing.objects.size();
}

}  // namespace

Result<std::vector<ImportedDxfFile>> read_dxf_import_job(const std::vector<std::filesystem::path>& paths,
                                                         const std::atomic<bool>& cancel, JobProgress&) {
    auto loaded = VANTRIC_TRY(formats::dxf::load_dxf_file(paths, cancel));
    // The conversion's warnings are filed under the import's activity, on this thread.
    log_dxf_import_warnings(loaded);
    std::vector<ImportedDxfFile> files;
    files.reserve(loaded.size());
    for (auto& file : loaded) files.push_back(ImportedDxfFile{std::move(file.path), std::move(file.database)});
    return files;
}

Status start_dxf_import(App& app, std::vector<std::filesystem::path> paths) {
    const model::ProjectDocument* target = active_document(app);
    // Tested before the empty list, so a missing project is reported even when there is nothing to
    // import.
    if (!target) return fail("No active .omf to import into");
    if (paths.empty()) return {};
    const std::uint32_t project = target->document_number;
    // Counted before the list is moved into the job, because the closing message still needs the
    // number.
    const std::uint64_t file_count = paths.size();

    jobs::JobRequest<std::vector<ImportedDxfFile>> request;
    request.label = std::string(dxf_import_label);
    request.sources = {jobs::JobSource{jobs::JobSourceKind::ProjectDesign, project, target->design.change_counter}};
    request.work = [paths = std::move(paths)](const std::atomic<bool>& cancel, JobProgress& progress) {
        return read_dxf_import_job(paths, cancel, progress);
    };
    request.apply = [project, file_count](App& a, Result<std::vector<ImportedDxfFile>> result) {
        apply_dxf_import_result(a, project, file_count, std::move(result));
    };
    jobs::start_job(app, std::move(request), app.view.window);
    return {};
}

void apply_dxf_import_result(App& app, std::uint32_t project, std::uint64_t file_count,
                             Result<std::vector<ImportedDxfFile>> result) {
    if (!result) {
        logging::log_user_message(logging::MessageLevel::Warning, file_log_target, "DXF import failed: {}",
                                  result.error().chain());
        return;
    }
    auto& projects = app.session.projects;
    const auto found = std::find_if(projects.begin(), projects.end(),
                                    [&](const model::ProjectDocument& p) { return p.document_number == project; });
    // The project was closed while the files were read: the result is dropped without a message.
    if (found == projects.end()) return;
    model::ProjectDocument& document = *found;

    std::uint64_t layers = 0, objects = 0;
    for (const ImportedDxfFile& file : *result) {
        // The extra one covers the default layer that a drawing may need for objects without a
        // known layer. Files with 2, 0 and 4 layers ask for 3 + 1 + 5 = 9. This is an upper bound,
        // as layers that join by name use no id.
        layers += file.design.layers.size() + 1;
        objects += file.design.objects.size();
    }
    if (auto room = check_design_id_capacity(document.design, layers, objects); !room) {
        logging::log_user_message(logging::MessageLevel::Warning, file_log_target, "DXF import failed: {}",
                                  room.error().chain());
        jobs::refuse_applied_result(app);
        return;
    }

    // A merge reports only its object count, so new layers are found by comparing the ids before
    // and after. That also catches a default layer made on the way.
    std::unordered_set<LayerId> layers_before;
    for (const Layer& layer : document.design.layers) layers_before.insert(layer.id);

    std::uint64_t total = 0;
    for (const ImportedDxfFile& file : *result) {
        auto merged = merge_drawing(document.design, file.design);
        if (!merged) {
            // Ruled out by the capacity check; reported rather than lost silently.
            logging::log_user_message(logging::MessageLevel::Warning, file_log_target, "DXF import failed: {}",
                                      merged.error().chain());
            jobs::refuse_applied_result(app);
            // Leaves the loop but not the function: layers already added still have to be loaded
            // and the selection refreshed.
            break;
        }
        logging::log_user_message(logging::MessageLevel::Info, file_log_target, "Imported {} object(s) from {}",
                                  *merged, to_valid_utf8(file.path.native()));
        total += *merged;
    }

    // Follows the project's layer order, and added layers go to the end, so the front entry is the
    // first one this import added.
    std::vector<LayerId> new_layers;
    for (const Layer& layer : document.design.layers)
        if (!layers_before.contains(layer.id)) new_layers.push_back(layer.id);
    if (!new_layers.empty()) {
        for (LayerId id : new_layers) document.loaded_layers.insert(id);
        if (active_document(app) == &document) app.session.active_layer = new_layers.front();
    }

    refresh_selection_state(app);
    if (app.view.renderer) {
        fit_view_after_load(app);
        app.view.redraw_requested = true;
    }
    logging::log_user_message(logging::MessageLevel::Info, file_log_target,
                              "Imported {} DXF(s) into the project: {} object(s)", file_count, total);
}

}  // namespace vantric::app::commands::projects
