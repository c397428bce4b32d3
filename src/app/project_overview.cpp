/*
 * Turns the App's state into one shared overview and reuses it while the hash of that state stays
 * the same. On each request project_overview_snapshot computes the fingerprint; on a match it
 * hands out the cached overview, otherwise build_overview collects the summaries, sorts them by
 * name and replaces the cached pair. Hash and build share helpers such as triangulation_shown, so
 * both judge a derived value alike. A value newly shown in the overview has to reach the
 * fingerprint too, since a change the hash misses brings back the cached overview.
 */
#include "app/project_overview.h"

#include <algorithm>
#include <bit>
#include <unordered_set>

#include "app/app_state.h"
#include "app/project_session.h"
#include "common/utf8_text.h"
#include "model/block_model/block_model.h"
#include "model/natural_order.h"
#include "model/siphash.h"

namespace vantric::app {
namespace {

using model::SipHasher13;

void write_bool(SipHasher13& h, bool value) { h.write_u8(value ? 1 : 0); }

// Component bytes without separators, then a length accumulator, so that paths equal component by
// component hash alike.
void write_path(SipHasher13& h, const std::filesystem::path& path) {
    const std::string_view text = path.native();
    std::uint64_t lengths = 0;
    std::size_t begin = 0;
    // The inclusive bound also visits the piece after the last separator, which is empty for a
    // trailing slash or an empty path. The loop ends because a piece reaching the end sets begin
    // to size + 1.
    while (begin <= text.size()) {
        std::size_t end = text.find('/', begin);
        if (end == std::string_view::npos) end = text.size();
        const auto part = text.substr(begin, end - begin);
        const bool after_separator = begin != 0;
        // Empty pieces and inner dots are dropped, so a//b, a/./b and a/b/ all hash like a/b. A
        // leading dot is kept, so ./a feeds a different stream from a.
        if (!part.empty() && !(part == "." && after_separator)) {
            h.write(part.data(), part.size());
            // The pieces run together in the stream, so ab/c and a/bc both feed abc; the
            // accumulated lengths separate them. Lengths 2 then 1 give 0x6000000000000000, lengths
            // 1 then 2 give 0x9000000000000000.
            lengths = std::rotr(lengths + part.size(), 2);
        }
        begin = end + 1;
    }
    h.write_u64(lengths);
}

void write_optional_path(SipHasher13& h, const std::optional<std::filesystem::path>& path) {
    // The marker keeps a missing path apart from an empty one: the first writes only 0, the second
    // writes 1 and then a length accumulator of 0.
    h.write_u64(path ? 1 : 0);
    if (path) write_path(h, *path);
}

template <typename Id>
void write_optional_id(SipHasher13& h, const std::optional<Id>& id) {
    h.write_u64(id ? 1 : 0);
    if (id) h.write_u64(id->value);
}

// The fields every dataset entry starts and ends its part of the stream with.
template <typename Entry>
void write_dataset_head(SipHasher13& h, const Entry& entry) {
    h.write_u64(entry.id.value);
    h.write_text(entry.name);
}
template <typename Entry>
void write_dataset_tail(SipHasher13& h, const Entry& entry) {
    write_bool(h, entry.header.loaded);
    h.write_u64(entry.header.revision);
}

// A triangulation can be hidden by its own flag or through the App's set of hidden items, and
// either is enough. The other dataset kinds report only their own flag.
bool triangulation_shown(const App& app, const LoadedTriangulation& entry) {
    return entry.visible && !app.items.hidden_items.contains(model::item_key(entry.id));
}

std::uint64_t color_variable_count(const LoadedBlockModel& entry) {
    const auto colorable = model::block_model::list_colorable_block_variables(entry.content.variables);
    return static_cast<std::uint64_t>(std::count_if(colorable.begin(), colorable.end(),
                                                    [](const model::block_model::BlockVariable* v) { return !v->hidden; }));
}

// The raster's two descriptive texts: how it was read, shown beside its size, and its projection below.
const std::string& raster_label(const LoadedRaster& raster) { return raster.driver_name; }
const std::string& raster_detail(const LoadedRaster& raster) { return raster.projection; }
std::array<std::uint32_t, 2> raster_pixel_size(const LoadedRaster& raster) {
    return {raster.source_size.width, raster.source_size.height};
}

// Compares membership, not order or revision: equal sizes plus every entry found mean the same
// set, as long as ids are unique. Against a baseline of ids 1 and 2, the list 2, 1 is unchanged,
// while 1, 3 and a lone 1 both differ.
template <typename List>
bool ids_differ(const List& list, const DatasetBaseline& baseline) {
    if (list.size() != baseline.size()) return true;
    return std::any_of(list.begin(), list.end(), [&](const auto& entry) {
        return std::none_of(baseline.begin(), baseline.end(),
                            [&](const auto& pair) { return pair.first == entry.id.value; });
    });
}

// The sort is stable, so entries whose names compare equal keep the order they were collected in
// and do not swap places between builds.
template <typename T, typename Name>
void sort_by_name(std::vector<T>& list, Name name) {
    std::stable_sort(list.begin(), list.end(),
                     [&](const T& a, const T& b) { return model::natural_cmp(name(a), name(b)) < 0; });
}

// A missing path sorts before a present one and two missing paths count as equal, which keeps the
// ordering strict, as the sort requires.
bool path_less(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b) {
    if (!a || !b) return !a && b;
    const auto ca = path_components(*a), cb = path_components(*b);
    return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end());
}

bool layers_changed(const model::ProjectDocument& document) {
    // Without saved hashes there is nothing to compare with, so a design with any layer counts as
    // changed and one without layers does not.
    if (!document.saved_layer_hashes) return !document.design.layers.empty();
    const auto current = model::hash_project_items(document);
    const auto& saved = *document.saved_layer_hashes;
    // The size test catches removed items, which the loop over the current ones cannot see: with
    // 1, 2, 3 saved and 1, 2 present, both lookups would succeed.
    if (current.size() != saved.size()) return true;
    return std::any_of(current.begin(), current.end(), [&](const auto& entry) {
        const auto it = saved.find(entry.first);
        return it == saved.end() || it->second != entry.second;
    });
}

std::shared_ptr<const ProjectOverview> build_overview(const App& app) {
    auto overview = std::make_shared<ProjectOverview>();
    const model::ProjectDocument* active = active_document(app);
    // Worked out once because it can go through every dataset list. Edited datasets count as well,
    // so it can be true while no layer has changed.
    const bool unsaved = active ? project_has_unsaved_changes(app, active->document_number) : false;

    for (std::size_t i = 0; i < app.session.projects.size(); ++i) {
        const auto& document = app.session.projects[i];
        ProjectSummary summary;
        summary.name = document.design.name;
        summary.rewrite_warnings = document.rewrite_warnings;
        summary.path = document.path;
        summary.document_number = document.document_number;
        summary.has_unsaved_changes = unsaved;
        summary.is_active = app.session.active_project == i;
        summary.layers_changed = layers_changed(document);
        const auto changed = model::changed_layers_cached(document);
        for (const auto& layer : document.design.layers) {
            summary.layers.push_back(LayerSummary{layer.name, layer.id, layer.visible,
                                                  document.loaded_layers.contains(layer.id), changed.contains(layer.id)});
        }
        sort_by_name(summary.layers, [](const LayerSummary& l) -> std::string_view { return l.name; });
        overview->projects.push_back(std::move(summary));
    }

    for (const auto& path : app.session.tracked_project_paths) {
        TrackedProjectSummary summary;
        summary.path = path;
        // The entry of the active project takes the design's name and unsaved state. Other entries
        // are named after their file and keep both flags false, as do all of them when the active
        // project has no path.
        if (active && active->path && paths_equal(*active->path, path)) {
            summary.display_name = active->design.name;
            summary.is_active = true;
            summary.has_unsaved_changes = unsaved;
        } else {
            summary.display_name = tracked_path_display_name(path);
        }
        overview->tracked_projects.push_back(std::move(summary));
    }

    for (const auto& t : app.datasets.triangulations) {
        // The values are matched to the struct's fields by position. Four flags stand side by side
        // at the end, so a swapped pair would still compile and show the wrong state.
        overview->triangulations.push_back(TriangulationSummary{
            t.name, t.header.source_filename, t.id, t.color, t.vertex_count(), t.face_count(),
            triangulation_shown(app, t), app.datasets.current_triangulation == t.id, t.header.loaded,
            t.header.is_changed()});
    }
    for (const auto& b : app.datasets.block_models) {
        overview->block_models.push_back(BlockModelSummary{b.name, b.header.source_filename, b.id,
                                                           b.rendered_block_count(), color_variable_count(b), b.visible,
                                                           b.header.loaded, b.header.is_changed()});
    }
    for (const auto& d : app.datasets.drill_holes) {
        overview->drill_holes.push_back(DrillHoleSummary{d.name, d.header.source_filename, d.id, d.hole_count(),
                                                         d.field_count(), d.visible, d.header.loaded,
                                                         d.header.is_changed()});
    }
    for (const auto& p : app.datasets.point_clouds) {
        overview->point_clouds.push_back(PointCloudSummary{p.name, p.header.source_filename, p.id, p.point_count(),
                                                           p.visible, p.header.loaded, p.header.is_changed()});
    }
    // Gathered before the rasters are visited so that each needs one lookup. A raster counts as
    // draped when any triangulation refers to it, even a hidden one.
    std::unordered_set<std::uint64_t> draped;
    for (const auto& t : app.datasets.triangulations)
        if (t.raster_texture_id) draped.insert(t.raster_texture_id->value);
    for (const auto& r : app.datasets.rasters) {
        overview->rasters.push_back(RasterSummary{r.name, raster_label(r), raster_detail(r), r.header.source_filename,
                                                  r.id, raster_pixel_size(r), r.visible, r.header.loaded,
                                                  r.header.is_changed(), draped.contains(r.id.value)});
    }

    std::stable_sort(overview->projects.begin(), overview->projects.end(),
                     [](const ProjectSummary& a, const ProjectSummary& b) {
                         const auto order = model::natural_cmp(a.name, b.name);
                         if (order != 0) return order < 0;
                         return path_less(a.path, b.path);
                     });
    sort_by_name(overview->tracked_projects, [](const TrackedProjectSummary& t) -> std::string_view { return t.display_name; });
    const auto by_name = [](const auto& entry) -> std::string_view { return entry.name; };
    sort_by_name(overview->triangulations, by_name);
    sort_by_name(overview->block_models, by_name);
    sort_by_name(overview->drill_holes, by_name);
    sort_by_name(overview->point_clouds, by_name);
    sort_by_name(overview->rasters, by_name);

    overview->has_active_project = active != nullptr;
    overview->active_project_path = active ? active->path : std::nullopt;
    overview->active_document_number = active ? active->document_number : 0;
    overview->show_start_screen = !overview->has_active_project && !app.view.start_screen_dismissed;

    // These flags report added or removed datasets only. A dataset edited in place leaves them
    // alone and shows in the changed flag of its own summary.
    const auto& b = app.datasets.saved_baselines;
    overview->triangulations_changed = ids_differ(app.datasets.triangulations, b.triangulations);
    overview->block_models_changed = ids_differ(app.datasets.block_models, b.block_models);
    overview->drill_holes_changed = ids_differ(app.datasets.drill_holes, b.drill_holes);
    overview->point_clouds_changed = ids_differ(app.datasets.point_clouds, b.point_clouds);
    overview->rasters_changed = ids_differ(app.datasets.rasters, b.rasters);

    if (const auto current = app.datasets.current_triangulation) {
        const auto& surfaces = app.datasets.triangulations;
        const auto it = std::find_if(surfaces.begin(), surfaces.end(),
                                     [&](const LoadedTriangulation& t) { return t.id == *current; });
        // An id that matches no triangulation in the list leaves the field empty rather than
        // naming an entry that is not there.
        if (it != surfaces.end()) overview->current_triangulation = CurrentTriangulation{it->id, it->color};
    }
    return overview;
}

}  // namespace

std::string tracked_path_display_name(const std::filesystem::path& path) {
    const auto parts = path_components(path);
    if (parts.empty()) return "project";
    const std::string_view name = parts.back();
    if (name == "/" || name == "." || name == "..") return "project";
    const auto dot = name.rfind('.');
    // Only the last extension goes, so north.pit.json becomes north.pit. A dot at position 0
    // starts the name itself, so .pit stays whole rather than becoming empty.
    const std::string_view stem = (dot == std::string_view::npos || dot == 0) ? name : name.substr(0, dot);
    if (!is_valid_utf8(stem)) return "project";
    return std::string(stem);
}

std::uint64_t project_overview_fingerprint(const App& app) {
    SipHasher13 h;
    h.write_u64(app.session.active_project ? 1 : 0);
    if (app.session.active_project) h.write_u64(*app.session.active_project);
    write_bool(h, app.view.start_screen_dismissed);
    // The count goes ahead of the entries so that the end of the list is fixed in the stream and
    // the next field cannot pass for another path.
    h.write_u64(app.session.tracked_project_paths.size());
    for (const auto& path : app.session.tracked_project_paths) write_path(h, path);

    for (const auto& document : app.session.projects) {
        h.write_u32(document.document_number);
        write_optional_path(h, document.path);
        h.write_text(document.design.name);
        h.write_u64(document.rewrite_warnings.size());
        for (const auto& warning : document.rewrite_warnings) h.write_text(warning);
        write_bool(h, model::project_is_dirty_cached(document));
        // Of the design, only the name, this counter and the layers are hashed directly here; the
        // objects are not walked, which keeps a per-frame call cheap.
        h.write_u64(document.design.change_counter);
        h.write_u64(document.saved_generation);
        std::vector<std::uint64_t> loaded;
        loaded.reserve(document.loaded_layers.size());
        for (auto id : document.loaded_layers) loaded.push_back(id.value);
        // Sorting makes the hash independent of the set's iteration order: loaded layers 7 and 3
        // are written as 2, 3, 7, the leading 2 being the count.
        std::sort(loaded.begin(), loaded.end());
        h.write_u64(loaded.size());
        for (auto id : loaded) h.write_u64(id);
        for (const auto& layer : document.design.layers) {
            h.write_u64(layer.id.value);
            h.write_text(layer.name);
            write_bool(h, layer.visible);
        }
    }

    write_optional_id(h, app.datasets.current_triangulation);
    for (const auto& t : app.datasets.triangulations) {
        write_dataset_head(h, t);
        write_bool(h, triangulation_shown(app, t));
        // The draped flags of the rasters are derived from this id, so attaching or detaching a
        // raster has to change the hash.
        write_optional_id(h, t.raster_texture_id);
        h.write_u64(4);
        for (float c : t.color) h.write_f32(c);
        write_dataset_tail(h, t);
    }
    write_optional_id(h, app.datasets.current_block_model);
    for (const auto& b : app.datasets.block_models) {
        write_dataset_head(h, b);
        write_bool(h, b.visible);
        h.write_u64(b.rendered_block_count());
        h.write_u64(color_variable_count(b));
        write_dataset_tail(h, b);
    }
    for (const auto& d : app.datasets.drill_holes) {
        write_dataset_head(h, d);
        write_bool(h, d.visible);
        h.write_u64(d.hole_count());
        h.write_u64(d.field_count());
        write_dataset_tail(h, d);
    }
    for (const auto& p : app.datasets.point_clouds) {
        write_dataset_head(h, p);
        write_bool(h, p.visible);
        h.write_u64(p.point_count());
        write_dataset_tail(h, p);
    }
    for (const auto& r : app.datasets.rasters) {
        write_dataset_head(h, r);
        write_bool(h, r.visible);
        const auto size = raster_pixel_size(r);
        h.write_u64(2);
        h.write_u32(size[0]);
        h.write_u32(size[1]);
        h.write_text(raster_label(r));
        h.write_text(raster_detail(r));
        write_dataset_tail(h, r);
    }
    return h.finish();
}

std::shared_ptr<const ProjectOverview> project_overview_snapshot(App& app) {
    const std::uint64_t fingerprint = project_overview_fingerprint(app);
    auto& cache = app.frame.overview_cache;
    // Equal 64-bit fingerprints are taken to mean equal inputs; nothing else is compared.
    if (cache && cache->first == fingerprint) return cache->second;
    auto overview = build_overview(app);
    // Replaces the cached pair. Anyone still holding the former overview keeps it alive through
    // the shared pointer, so it does not change under a reader.
    app.frame.overview_cache.emplace(fingerprint, overview);
    return overview;
}

}  // namespace vantric::app
