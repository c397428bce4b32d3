// Discard Layer Changes: the layer comes back as the saved file holds it while the other layers keep their
// present content; the project takes a new runtime id and the undo history is emptied; edits while the file
// is read, and projects never saved, are refused.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatch.h"
#include "app/commands/projects/layer_reload.h"
#include "app/commands/projects/project_open.h"
#include "app/jobs/completions.h"
#include "app/project_session.h"
#include "logging/log_capture.h"
#include "model/edit_history.h"
#include "model/model_builders.h"
#include "project_archives.h"
#include "job_waiting.h"
#include "support/test_support.h"

namespace vantric::app::commands::projects {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vantric::model;
namespace mt = vantric::model::test;
using test::LayerSpec;
using test::PointSpec;
using test::ProjectArchive;

bool poll_reload_until_done(App& app, std::chrono::milliseconds timeout = 20s) {
    return test::finish_job_completions(app, timeout);
}

struct Saved {
    vantric::testing::TempHome home;
    vantric::testing::TempDir dir;
    fs::path path = dir / "site.omf";
    App app;

    Saved() {
        ProjectArchive()
            .crs("EPSG:32633", "m")
            .designs({LayerSpec{1, "Pit", {PointSpec{1, 1, {1, 1, 1}}}}, LayerSpec{2, "Dump", {PointSpec{2, 2, {2, 2, 2}}}}})
            .write(path);
        start_project_open_job(app, path, opening_project_label);
        if (!poll_reload_until_done(app)) ADD_FAILURE() << "the open did not finish";
    }
    ProjectDocument& project() { return app.session.projects.at(0); }
    LayerId layer(std::uint32_t local) { return with_document_number(LayerId{local}, project().document_number); }
    ObjectId object(std::uint32_t local) { return with_document_number(ObjectId{local}, project().document_number); }
};

std::vector<std::pair<std::uint32_t, Vec3>> points_of(const DesignDatabase& design) {
    std::vector<std::pair<std::uint32_t, Vec3>> out;
    for (const auto& o : design.objects) out.emplace_back(local_id(o.id()), o.get_if<DesignPoint>()->pos);
    return out;
}

TEST(DiscardLayerChanges, TheLayerComesBackAsSavedAndTheOthersKeepTheirEdits) {
    Saved s;
    ASSERT_EQ(s.app.session.projects.size(), 1u);
    const std::uint32_t before = s.project().document_number;
    DesignDatabase& design = s.project().design;
    // Pit's point moved, Dump gets a second point, and a layer added after the save.
    upsert_design_object(design, mt::point(s.object(1).value, s.layer(1).value, 9, 9, 9));
    upsert_design_object(design, mt::point(s.object(3).value, s.layer(2).value, 3, 3, 3));
    Layer added = mt::layer(s.layer(5).value, "New");
    design.layers.push_back(added);
    s.project().loaded_layers.erase(s.layer(2));  // Dump unloaded by the user
    s.app.session.active_layer = s.layer(1);
    push_undo_entry(s.app.edit_history, EditRecord::AddObject{mt::point(99, 1)});

    vantric::testing::LogCapture capture;
    ASSERT_TRUE(execute_command(s.app, Command(CommandKind::DiscardLayerChanges, payload::Layer{s.layer(1)})));
    ASSERT_EQ(s.app.jobs.pending_items.size(), 1u);
    EXPECT_EQ(s.app.jobs.pending_items[0].label, "Reverting layer…");
    ASSERT_TRUE(poll_reload_until_done(s.app));
    EXPECT_EQ(capture.lines_containing("Discarded changes to layer 'Pit'").size(), 1u);

    ASSERT_EQ(s.app.session.projects.size(), 1u);
    ProjectDocument& project = s.project();
    EXPECT_GT(project.document_number, before);
    std::vector<std::string> names;
    for (const auto& l : project.design.layers) names.push_back(l.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Pit", "Dump", "New"}));
    EXPECT_EQ(points_of(project.design),
              (std::vector<std::pair<std::uint32_t, Vec3>>{{1, {1, 1, 1}}, {2, {2, 2, 2}}, {3, {3, 3, 3}}}));
    for (const auto& l : project.design.layers) EXPECT_EQ(document_number_of(l.id), project.document_number);
    // Loaded state follows the layers by local number; the active layer follows too.
    EXPECT_TRUE(project.loaded_layers.contains(s.layer(1)));
    EXPECT_FALSE(project.loaded_layers.contains(s.layer(2)));
    EXPECT_EQ(s.app.session.active_layer, s.layer(1));
    EXPECT_TRUE(s.app.edit_history.undo().empty());
    // The project texts stay, and the kept edits still count as unsaved.
    EXPECT_EQ(project.design.coordinate_reference_system, "EPSG:32633");
    EXPECT_TRUE(project_has_unsaved_changes(s.app, project.document_number));
    DesignDatabase local = project.design;
    apply_document_number(local, 0);
    EXPECT_TRUE(validate_design_database(local));
}

TEST(DiscardLayerChanges, RevertingTheOnlyChangedLayerLeavesTheProjectClean) {
    Saved s;
    upsert_design_object(s.project().design, mt::point(s.object(1).value, s.layer(1).value, 9, 9, 9));
    ASSERT_TRUE(project_has_unsaved_changes(s.app, s.project().document_number));
    ASSERT_TRUE(revert_layer(s.app, s.layer(1)));
    ASSERT_TRUE(poll_reload_until_done(s.app));
    EXPECT_FALSE(project_has_unsaved_changes(s.app, s.project().document_number));
}

TEST(DiscardLayerChanges, AnObjectMovedOntoTheRevertedLayerGoesBackWhereTheFileHasIt) {
    Saved s;
    DesignDatabase& design = s.project().design;
    // Dump's point moved to Pit and edited there; Pit reverted.
    upsert_design_object(design, mt::point(s.object(2).value, s.layer(1).value, 7, 7, 7));
    ASSERT_TRUE(revert_layer(s.app, s.layer(1)));
    ASSERT_TRUE(poll_reload_until_done(s.app));

    EXPECT_EQ(points_of(s.project().design),
              (std::vector<std::pair<std::uint32_t, Vec3>>{{1, {1, 1, 1}}, {2, {2, 2, 2}}}));
    // Each point of the file lies on the layer of its own number.
    for (const auto& o : s.project().design.objects) EXPECT_EQ(local_id(o.layer()), local_id(o.id()));
    EXPECT_FALSE(project_has_unsaved_changes(s.app, s.project().document_number));
}

TEST(DiscardLayerChanges, ALayerDeletedSinceTheSaveStaysDeleted) {
    Saved s;
    DesignDatabase& design = s.project().design;
    // Dump's point moved to Pit, then Dump deleted; Pit edited, then reverted.
    upsert_design_object(design, mt::point(s.object(2).value, s.layer(1).value, 2, 2, 2));
    std::erase_if(design.layers, [&](const Layer& l) { return l.id == s.layer(2); });
    s.project().loaded_layers.erase(s.layer(2));
    upsert_design_object(design, mt::point(s.object(1).value, s.layer(1).value, 9, 9, 9));
    ASSERT_TRUE(revert_layer(s.app, s.layer(1)));
    ASSERT_TRUE(poll_reload_until_done(s.app));

    std::vector<std::string> names;
    for (const auto& l : s.project().design.layers) names.push_back(l.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Pit"}));
    // Pit as saved (the point moved onto it is one of its discarded changes); Dump stays deleted, and so does
    // the point the file holds on it.
    EXPECT_EQ(points_of(s.project().design), (std::vector<std::pair<std::uint32_t, Vec3>>{{1, {1, 1, 1}}}));
    for (const auto& o : s.project().design.objects) EXPECT_EQ(o.layer(), s.layer(1));
    DesignDatabase local = s.project().design;
    apply_document_number(local, 0);
    EXPECT_TRUE(validate_design_database(local));
}

TEST(DiscardLayerChanges, AnEditWhileTheFileIsReadKeepsTheProjectAsItIs) {
    Saved s;
    ASSERT_TRUE(revert_layer(s.app, s.layer(1)));
    auto refused = revert_layer(s.app, s.layer(2));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain(), "Wait for the project operation to finish before discarding changes");
    upsert_design_object(s.project().design, mt::point(s.object(1).value, s.layer(1).value, 9, 9, 9));
    const std::uint32_t number = s.project().document_number;
    vantric::testing::LogCapture capture;
    ASSERT_TRUE(poll_reload_until_done(s.app));
    EXPECT_EQ(capture.lines_containing("Discarded stale background result for 'Reverting layer…'").size(), 1u);
    EXPECT_EQ(s.project().document_number, number);
    EXPECT_EQ(points_of(s.project().design)[0].second, (Vec3{9, 9, 9}));
}

TEST(DiscardLayerChanges, RefusalsChangeNothing) {
    vantric::testing::TempHome home;
    vantric::testing::TempDir dir;
    App app;
    ProjectDocument unsaved;
    unsaved.design = mt::store_with({mt::layer(1, "Pit")}, {});
    install_opened_project(app, std::move(unsaved));
    const LayerId pit = app.session.projects[0].design.layers[0].id;
    auto never_saved = revert_layer(app, pit);
    ASSERT_FALSE(never_saved);
    EXPECT_EQ(never_saved.error().chain(), "This project has never been saved, so its layers cannot be restored");

    // A saved file that has gone: reported, the project untouched.
    app.session.projects[0].path = dir / "gone.omf";
    const std::uint32_t number = app.session.projects[0].document_number;
    vantric::testing::LogCapture capture;
    ASSERT_TRUE(revert_layer(app, pit));
    ASSERT_TRUE(poll_reload_until_done(app));
    EXPECT_EQ(capture.lines_containing("Could not reload layer from disk: read " + (dir / "gone.omf").string()).size(), 1u);
    EXPECT_EQ(app.session.projects[0].document_number, number);
}

}  // namespace
}  // namespace vantric::app::commands::projects
