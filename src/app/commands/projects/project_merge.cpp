/*
 * Adds the contents of read project files to the open project, keeping what it already holds.
 * `apply_omf_merge` first plans fresh ids for the datasets of all files and checks that the design
 * ids suffice, so that a shortage is found before the first file changes anything. It then merges
 * file by file: reference system and units are compared, design layers and objects are copied
 * under new ids, and datasets are moved in. The planned ids lie in one list per kind, and a set of
 * cursors shared by the files records how many have been used. View and session are updated once
 * at the end.
 */
#include "app/commands/projects/project_merge.h"

#include <charconv>
#include <cmath>
#include <unordered_map>
#include <utility>

#include <fmt/core.h>

#include "app/app_state.h"
#include "app/commands/datasets/dataset_install.h"
#include "app/commands/projects/design_documents.h"
#include "app/commands/projects/project_install.h"
#include "app/interaction_seams.h"
#include "app/project_session.h"
#include "app/selection_refresh.h"
#include "app/view_navigation.h"
#include "common/text.h"
#include "common/utf8_text.h"
#include "logging/activity.h"

namespace vantric::app::commands::projects {
namespace {

using logging::MessageLevel;
using model::DesignDatabase;
using model::DesignObject;
using model::Layer;
using model::LayerId;
using model::ObjectId;

// Ids the counter can still hand out: the rest of the local range less the ids at or above it already taken.
template <typename Ids>
std::uint64_t free_local_ids(std::uint32_t next, const Ids& taken_locals) {
    // With a largest id of 10, `next` at 8 and the ids 3, 8 and 9 taken, the range holds 10 - 8 +
    // 1 = 3 ids; 8 and 9 are subtracted and 3 is ignored as it lies below the counter, which
    // leaves 1. The sum is made in 64 bits so that adding 1 cannot overflow.
    std::uint64_t free = std::uint64_t{model::max_local_id} - next + 1;
    for (std::uint32_t id : taken_locals)
        if (id >= next && free > 0) --free;
    return free;
}

// A design store counts as one element however many layers it holds: a file with one store of 40
// layers and two surfaces counts 3.
std::size_t dataset_count(const formats::omf_project::OmfProjectImport& d) {
    return d.designs.size() + d.triangulations.size() + d.block_models.size() + d.drill_holes.size() +
           d.point_clouds.size() + d.rasters.size();
}

// Fresh ids for every dataset the files bring, planned on a copy of the counters before anything changes.
struct MergeIds {
    // Each list runs through all files in merge order; `merge_file` takes the ids from the front
    // by its cursors.
    std::vector<std::uint64_t> triangulations, block_models, drill_holes, point_clouds, rasters;
    DatasetIdCounters counters;
};

// Ids stored in the files are ignored here, as the project may already use them. With 4 and 6 in
// the list, the counter at 5 and two ids wanted, the result is 5 and 7. Both the project's list
// and `out` are searched, so an id planned a moment ago is not given twice although its dataset is
// not installed yet.
template <typename List>
Status plan_fresh(const List& list, std::uint64_t& counter, std::size_t count, std::string_view kind,
                  std::vector<std::uint64_t>& out) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t id = VANTRIC_TRY(datasets::allocate_dataset_id(
            counter,
            [&](std::uint64_t candidate) {
                return std::find(out.begin(), out.end(), candidate) != out.end() ||
                       std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.id.value == candidate; });
            },
            kind));
        out.push_back(id);
    }
    return {};
}

// Sums the needs of all files before asking for ids. Checking file by file could run out at the
// third file with two already merged. An active document is required; `apply_omf_merge` checks for
// it first.
Result<MergeIds> plan_merge(const App& app, const std::vector<ImportedOmfProject>& records) {
    std::uint64_t layers = 0, objects = 0;
    std::size_t triangulations = 0, block_models = 0, drill_holes = 0, point_clouds = 0, rasters = 0;
    for (const auto& record : records) {
        for (const DesignDatabase& designs : record.content.designs) {
            // The extra layer is counted per design store, so the need is an upper bound: two
            // stores with 3 and 4 layers ask for 9 ids even when 7 are enough.
            layers += designs.layers.size() + 1;  // and perhaps a layer "0" for objects without a layer
            objects += designs.objects.size();
        }
        triangulations += record.content.triangulations.size();
        block_models += record.content.block_models.size();
        drill_holes += record.content.drill_holes.size();
        point_clouds += record.content.point_clouds.size();
        rasters += record.content.rasters.size();
    }
    VANTRIC_TRY(check_design_id_capacity(active_document(app)->design, layers, objects));

    const LoadedDatasets& d = app.datasets;
    MergeIds ids;
    // The planning advances this copy; the application's counters change only when the whole plan
    // has succeeded.
    ids.counters = d.next_ids;
    VANTRIC_TRY(plan_fresh(d.triangulations, ids.counters.triangulation, triangulations, "triangulation",
                           ids.triangulations));
    VANTRIC_TRY(plan_fresh(d.block_models, ids.counters.block_model, block_models, "block model", ids.block_models));
    VANTRIC_TRY(
        plan_fresh(d.drill_holes, ids.counters.drill_hole, drill_holes, "drill-hole dataset", ids.drill_holes));
    VANTRIC_TRY(plan_fresh(d.point_clouds, ids.counters.point_cloud, point_clouds, "point cloud", ids.point_clouds));
    VANTRIC_TRY(plan_fresh(d.rasters, ids.counters.raster, rasters, "raster", ids.rasters));
    return ids;
}

// Asked anew for each file, so once a file has brought content, the next one is compared with the
// project instead of setting its reference system and units.
bool project_is_empty(const App& app) {
    const model::DesignDatabase& design = active_document(app)->design;
    const LoadedDatasets& d = app.datasets;
    return design.layers.empty() && design.objects.empty() && d.triangulations.empty() && d.block_models.empty() &&
           d.drill_holes.empty() && d.point_clouds.empty() && d.rasters.empty();
}

// The reference system or units of a file against the project's: adopted by an empty project without its
// own, a warning when both are given and differ.
template <typename Differ>
void reconcile_text(std::string& project_text, const std::string& file_text, bool empty, Differ differ,
                    const std::function<void(std::string_view, std::string_view)>& warn) {
    // Comparison and warning use the trimmed texts, while an adopted text is stored as the file
    // has it. A project with content but without a text of its own gets neither: the file's value
    // is not adopted and no warning is given.
    const std::string_view project = trim_unicode_whitespace(project_text);
    const std::string_view imported = trim_unicode_whitespace(file_text);
    if (empty && project.empty()) {
        // `project` is a view into `project_text` and must not be read after this assignment.
        project_text = file_text;
    } else if (!project.empty() && !imported.empty() && differ(imported, project)) {
        warn(imported, project);
    }
}

// The cursors count the ids used so far, in the order surfaces, block models, drill holes, point
// clouds, rasters. If the first file brought two surfaces, `cursor[0]` is 2 and the next file's
// first surface takes `ids.triangulations[2]`. The datasets have to be taken in the same number as
// `plan_merge` counted them, or the index leaves the list.
void merge_file(App& app, ImportedOmfProject record, MergeIds& ids, std::size_t cursor[5]) {
    const std::string& file = record.file_name;
    auto& content = record.content;
    // Read before anything of this file is merged, since its own layers would make the project
    // look filled.
    const bool empty = project_is_empty(app);
    const std::size_t count = dataset_count(content);
    if (count == 0)
        logging::log_user_message(MessageLevel::Warning, omf_log_target, "Project '{}' contains no supported data elements",
                                  file);
    for (const std::string& notice : content.warnings)
        logging::log_user_message(MessageLevel::Warning, omf_log_target, "{}: {}", file, notice);

    {
        DesignDatabase& design = active_document(app)->design;
        reconcile_text(
            design.coordinate_reference_system, content.coordinate_reference_system, empty,
            [](std::string_view a, std::string_view b) { return a != b; },
            [&](std::string_view imported, std::string_view project) {
                logging::log_user_message(MessageLevel::Warning, omf_log_target,
                                          "{}: coordinate reference system '{}' differs from project CRS '{}'; "
                                          "coordinates were merged without reprojection",
                                          file, imported, project);
            });
        // Units are compared without regard to ASCII case, so "M" and "m" agree; the reference
        // systems above must match exactly after trimming.
        reconcile_text(
            design.units, content.units, empty,
            [](std::string_view a, std::string_view b) { return !equals_ignoring_ascii_case(a, b); },
            [&](std::string_view imported, std::string_view project) {
                logging::log_user_message(MessageLevel::Warning, omf_log_target,
                                          "{}: units '{}' differ from project units '{}'; coordinates were merged "
                                          "without conversion",
                                          file, imported, project);
            });
    }

    const auto& origin = content.origin;
    // This step only reports the origin; no coordinate is shifted in this function. A NaN also
    // passes the test, because it compares unequal to 0.
    if (origin[0] != 0.0 || origin[1] != 0.0 || origin[2] != 0.0)
        logging::log_user_message(MessageLevel::Info, omf_log_target, "{}: applied project origin [{}, {}, {}] before merge",
                                  file, origin_coordinate_text(origin[0]), origin_coordinate_text(origin[1]),
                                  origin_coordinate_text(origin[2]));

    for (const DesignDatabase& designs : content.designs) {
        // A store that fails is reported and the loop goes on with the next one. Layers and
        // objects added before the failure stay in the project.
        if (auto merged = merge_imported_design_database(*active_document(app), designs); !merged)
            logging::log_user_message(MessageLevel::Warning, omf_log_target, "{}: {}", file, merged.error().chain());
    }

    LoadedDatasets& d = app.datasets;
    const auto reset = [](model::DatasetHeader& header) {
        std::optional<std::string> name = header.source_filename;
        dataset_source_format(header, name, header.source_format);
        header.revision = 1;
        header.saved_revision = 0;
        header.loaded = true;
    };
    // The file's rasters come first, so that its surfaces draped with them keep the drape under the fresh ids.
    std::unordered_map<std::uint64_t, std::uint64_t> raster_ids;
    for (auto& entry : content.rasters) {
        LoadedRaster raster = std::move(entry.record);
        raster.id = model::RasterTextureId{ids.rasters[cursor[4]++]};
        // The map lives for one file, so equal stored ids in two files cannot send a surface to
        // the other file's raster.
        if (entry.stored_id) raster_ids.emplace(*entry.stored_id, raster.id.value);
        reset(raster.header);
        datasets::add_loaded_raster(app, std::move(raster));
    }
    for (auto& entry : content.triangulations) {
        LoadedTriangulation surface = std::move(entry.record);
        surface.id = model::TriangulationId{ids.triangulations[cursor[0]++]};
        surface.name = datasets::unique_name_among(d.triangulations, surface.name);
        // A drape onto a raster that this file did not bring is dropped.
        surface.raster_texture_id.reset();
        if (entry.stored_raster)
            if (const auto found = raster_ids.find(*entry.stored_raster); found != raster_ids.end())
                surface.raster_texture_id = model::RasterTextureId{found->second};
        std::optional<std::string> name = surface.header.source_filename;
        dataset_source_format(surface.header, name, surface.header.source_format);
        surface.header.revision = 1;
        surface.header.saved_revision = 0;
        surface.header.loaded = true;
        // Appended directly, so the change mark and the current surface are set here by hand; a
        // surface that is already current stays so.
        d.triangulations.push_back(std::move(surface));
        model::mark_project_changed(app.session.projects, app.session.active_project);
        if (!d.current_triangulation) d.current_triangulation = d.triangulations.back().id;
    }
    for (auto& entry : content.block_models) {
        LoadedBlockModel model = std::move(entry.record);
        model.id = model::BlockModelId{ids.block_models[cursor[1]++]};
        reset(model.header);
        datasets::add_loaded_block_model(app, std::move(model));
    }
    for (auto& entry : content.drill_holes) {
        DrillHoleCollection collection = std::move(entry.record);
        collection.id = model::DrillHoleId{ids.drill_holes[cursor[2]++]};
        reset(collection.header);
        datasets::add_loaded_drill_holes(app, std::move(collection));
    }
    for (auto& entry : content.point_clouds) {
        LoadedPointCloud cloud = std::move(entry.record);
        cloud.id = model::PointCloudId{ids.point_clouds[cursor[3]++]};
        reset(cloud.header);
        datasets::add_loaded_point_cloud(app, std::move(cloud));
    }

    logging::log_user_message(MessageLevel::Info, omf_log_target, "Imported project '{}' from {}: {} top-level dataset(s)",
                              content.name, file, count);
}

}  // namespace

// Needing exactly as many ids as are free is accepted. Layers and objects have separate counters
// and are checked separately; nothing is reserved, so the ids must be allocated before something
// else uses them up.
Status check_design_id_capacity(const DesignDatabase& store, std::uint64_t layers, std::uint64_t objects) {
    std::vector<std::uint32_t> layer_ids, object_ids;
    layer_ids.reserve(store.layers.size());
    for (const Layer& layer : store.layers) layer_ids.push_back(model::local_id(layer.id));
    object_ids.reserve(store.objects.size());
    for (const DesignObject& object : store.objects) object_ids.push_back(model::local_id(object.id()));
    if (layers > free_local_ids(model::local_id(store.next_layer_id), layer_ids))
        return fail("No layer id is left in this project: its 32-bit id range is used up");
    if (objects > free_local_ids(model::local_id(store.next_object_id), object_ids))
        return fail("No object id is left in this project: its 32-bit id range is used up");
    return {};
}

// Layers are copied first because the objects find their new layer through `layer_map`. An error
// returns at once and keeps what was added up to then.
Status merge_imported_design_database(model::ProjectDocument& project, const DesignDatabase& imported) {
    DesignDatabase& target = project.design;
    std::unordered_map<LayerId, LayerId> layer_map;
    for (const Layer& layer : imported.layers) {
        Layer added = layer;
        // The name is checked against the layers already in the target, including those added
        // earlier in this loop, so two imported layers of one name also end up distinct.
        added.name = unique_layer_name(target.layers, layer.name);
        added.id = VANTRIC_TRY(model::allocate_layer_id(target));
        target.layers.push_back(std::move(added));
        target.change_counter += 1;
        // `added` has been moved from, so the new id is read from the stored layer.
        layer_map.insert_or_assign(layer.id, target.layers.back().id);
    }
    for (const DesignObject& object : imported.objects) {
        LayerId layer;
        // An object whose layer the imported store does not list goes to the target's first or
        // default layer, the case for which `plan_merge` counts one extra layer.
        if (auto it = layer_map.find(object.layer()); it != layer_map.end()) layer = it->second;
        else layer = VANTRIC_TRY(first_or_default_design_layer(target));
        const ObjectId id = VANTRIC_TRY(model::allocate_object_id(target));
        target.change_counter += 1;
        model::upsert_design_object(target, model::copy_design_object_as(object, id, layer));
        // Carries the hidden state over to the new id. The counter moves only if the object is
        // really in the target and was not hidden already, and it is raised before it is recorded,
        // so the object's sequence number is that of this change.
        if (imported.hidden_objects.contains(object.id()) && model::find_design_object(target, id) &&
            target.hidden_objects.insert(id).second) {
            target.change_counter += 1;
            target.object_change_sequence[id] = target.change_counter;
        }
    }
    // Goes over the whole target, which also covers a default layer created while the objects were
    // copied.
    for (const Layer& layer : target.layers) project.loaded_layers.insert(layer.id);
    return {};
}

void apply_omf_merge(App& app, std::vector<ImportedOmfProject> records) {
    if (!active_document(app)) {
        logging::log_user_message(MessageLevel::Warning, omf_log_target, "Create or open a project before merging data");
        return;
    }
    auto planned = plan_merge(app, records);
    if (!planned) {
        logging::log_user_message(MessageLevel::Warning, omf_log_target, "OMF import failed: {}",
                                  planned.error().chain());
        return;
    }
    MergeIds ids = std::move(*planned);
    // Stored before the merge, so ids allocated from the counters while it runs cannot collide
    // with the planned ones.
    app.datasets.next_ids = ids.counters;

    // Has to be asked before the loop; afterwards the merged data itself would count as content
    // and the view would never be fitted.
    const bool had_content = scene_has_content(app);
    std::size_t total = 0;
    std::size_t cursor[5] = {0, 0, 0, 0, 0};
    for (auto& record : records) {
        total += dataset_count(record.content);
        merge_file(app, std::move(record), ids, cursor);
    }
    // When no file held a data element, the selection, the view and the session file are left as
    // they are.
    if (total == 0) return;

    refresh_selection_state(app);
    if (!had_content && app.view.renderer) {
        fit_view_after_load(app);
        app.view.redraw_requested = true;
    }
    save_session(app);
}

// Writes the shortest digits that read back as the same number, and always shows a whole number as
// a decimal: 1500 gives "1500.0", 0 gives "0.0", -2.5 stays "-2.5" and 0.00001 gives "1e-5". NaN
// and the infinities are handled first, since the steps below expect digits.
std::string origin_coordinate_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero is excluded because its magnitude is below 1e-4 and it would otherwise be written with
    // an exponent. The limits also keep the fixed form short enough for the buffer, so the result
    // of `to_chars` is used without an error check.
    if (value != 0.0 && (magnitude >= 1e16 || magnitude < 1e-4)) {
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        std::string text(buffer, written.ptr);
        // "1.5e+16" and "1e-05" become "1.5e16" and "1e-5".
        const std::size_t e = text.find('e');
        std::string mantissa = text.substr(0, e);
        std::string exponent = text.substr(e + 1);
        std::string sign;
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
            if (exponent[0] == '-') sign = "-";
            exponent.erase(0, 1);
        }
        // For "05" the first other digit is at 1, so one character goes and "5" remains; "16"
        // loses nothing. The `std::min` keeps the last digit if the exponent were all zeros, where
        // the search finds nothing.
        exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
        return mantissa + "e" + sign + exponent;
    }
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, written.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace vantric::app::commands::projects
