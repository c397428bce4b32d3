// Helpers of the project lifecycle tests: an App with one installed project in a temporary folder, waiting for
// the running saves as the frames do, and reading a saved file back the way the program opens it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/commands/projects/project_open.h"
#include "app/commands/projects/project_saving.h"
#include "app/jobs/job_runner.h"
#include "app/project_session.h"
#include "job_waiting.h"
#include "model/model_builders.h"

namespace vantric::app::test {

// Every running save handled, polling as the frame does; false when `timeout` ran out first.
inline bool finish_saves(App& app, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!app.jobs.running_saves.empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !jobs::job_runner().wait_until_idle(left)) return false;
        commands::projects::poll_save_worker(app);
    }
    return true;
}

// What the tests compare before a save and after reopening: the design content (the project's name, its
// layers by local id and name, each object's digest over local ids and its hidden flag) and each dataset's
// kind, name and size. The document's own content hash also counts its edits in this run, so it is not used.
inline std::string content_fingerprint(const App& app) {
    const auto* active = active_document(app);
    if (!active) return "no project";
    std::string out = active->design.name;
    for (const auto& layer : active->design.layers) out += " L" + std::to_string(model::local_id(layer.id)) + ":" + layer.name;
    for (const auto& object : active->design.objects)
        out += " O" + std::to_string(model::hash_design_object(object)) +
               (active->design.hidden_objects.contains(object.id()) ? "h" : "");
    for (const auto& t : app.datasets.triangulations)
        out += " T:" + t.name + ":" + std::to_string(t.mesh ? t.mesh->faces().size() : 0);
    for (const auto& c : app.datasets.point_clouds) out += " P:" + c.name + ":" + std::to_string(c.point_count());
    return out;
}

// A one-layer project with a few points, installed as the App's project with that path; `dirty` adds one
// point after the saved baseline was taken.
inline model::ProjectDocument& install_project(App& app, std::optional<std::filesystem::path> path, bool dirty,
                                               std::string name = "pit") {
    model::ProjectDocument document;
    document.design = model::test::store_with({model::test::layer(1, "Pit")},
                                              {model::test::point(10, 1, 1, 2, 3), model::test::point(11, 1, 4, 5, 6)});
    document.design.name = std::move(name);
    document.path = std::move(path);
    install_opened_project(app, std::move(document));
    model::ProjectDocument& installed = app.session.projects[0];
    for (const model::Layer& layer : installed.design.layers) installed.loaded_layers.insert(layer.id);
    installed.saved_content_hash = model::hash_project_content(installed);
    installed.saved_layer_hashes = model::hash_project_items(installed);
    installed.dirty_cache.reset();
    if (dirty) {
        model::upsert_design_object(
            installed.design, model::test::point(model::with_document_number(model::ObjectId{99}, installed.document_number).value,
                                                 installed.design.layers[0].id.value, 7, 8, 9));
        model::mark_project_changed(app.session.projects, app.session.active_project);
    }
    return installed;
}

// An edit of the loaded project: one more point.
inline void add_point(App& app, std::uint64_t local_id) {
    model::ProjectDocument& project = *active_document(app);
    model::upsert_design_object(project.design,
                                model::test::point(model::with_document_number(model::ObjectId{local_id}, project.document_number).value,
                                                   project.design.layers[0].id.value, 1, 1, local_id));
    model::mark_project_changed(app.session.projects, app.session.active_project);
}

// Opens the file in the App as the program does (the open job, then its completion); false on a time-out.
inline bool open_project_file(App& app, const std::filesystem::path& path) {
    commands::projects::start_project_open_job(app, path, commands::projects::opening_project_label);
    return finish_job_completions(app, std::chrono::seconds(60));
}

}  // namespace vantric::app::test
