// Item locks and the whole-section commands through the dispatcher: what each locks, unlocks, reveals or
// hides, the counts it reports and that saved flags reach the unsaved-changes check.
#include "app/commands/design/section_commands.h"

#include <gtest/gtest.h>

#include "app_builders.h"
#include "commands/design/design_projects.h"
#include "logging/log_capture.h"

namespace vantric::app::commands::design {
namespace {

using model::LayerId;
using model::ObjectId;
using design_test::Projects;

// The tests send these numbers raw in payload::Section and match them to the log's names: 0
// answers as Designs, 1 as Triangulations and 3 as Point Clouds. A renumbering of the sections has
// to be repeated here.
constexpr std::uint8_t designs = 0, triangulations = 1, point_clouds = 3;

// Projects with two loaded triangulations and one unloaded, and a loaded and an unloaded point cloud.
struct Sections : Projects {
    Sections() {
        using app::test::dataset;
        app.datasets.triangulations = {dataset<LoadedTriangulation>(model::TriangulationId{1}, "Topo"),
                                       dataset<LoadedTriangulation>(model::TriangulationId{2}, "Pit"),
                                       dataset<LoadedTriangulation>(model::TriangulationId{3}, "Old")};
        // Index 2 is id 3, "Old". With it unloaded, a whole-section command on the three
        // triangulations is expected to report 2.
        app.datasets.triangulations[2].header.loaded = false;
        app.datasets.point_clouds = {dataset<LoadedPointCloud>(model::PointCloudId{4}, "Lidar"),
                                     dataset<LoadedPointCloud>(model::PointCloudId{5}, "Drone")};
        app.datasets.point_clouds[1].header.loaded = false;
    }
    // ASSERT_TRUE returns from the enclosing function, so this helper has to return void, and a
    // failure here ends the helper but not the test that called it.
    void section(CommandKind kind, bool on, std::uint8_t s) { ASSERT_TRUE(run(kind, payload::Section{on, s})); }
};

// The count is of items whose state changes, not of items in the section: the first lock reports
// 2, the same command again reports 0, and the unlock reports 2 once more.
TEST(SectionCommands, LockAllTwiceCountsOnlyWhatChanged) {
    Sections p;
    vantric::testing::LogCapture log;
    const model::ItemKey topo = model::item_key(model::TriangulationId{1});
    // Selected beforehand so that the check further down can show that locking an item also drops
    // it from the selection.
    p.app.items.selection = {topo};
    p.section(CommandKind::SetSectionLock, true, triangulations);
    p.section(CommandKind::SetSectionLock, true, triangulations);
    EXPECT_EQ(log.lines_containing("Locked 2 item(s) in Triangulations").size(), 1u);
    EXPECT_EQ(log.lines_containing("Locked 0 item(s) in Triangulations").size(), 1u);
    EXPECT_TRUE(p.app.items.locked_items.contains(topo));
    // Id 3 is not loaded, so Lock All passes it over.
    EXPECT_FALSE(p.app.items.locked_items.contains(model::item_key(model::TriangulationId{3})));
    EXPECT_TRUE(p.app.items.selection.empty());
    p.section(CommandKind::SetSectionLock, false, triangulations);
    EXPECT_EQ(log.lines_containing("Unlocked 2 item(s) in Triangulations").size(), 1u);
    EXPECT_TRUE(p.app.items.locked_items.empty());
}

// For designs the reported number counts layers, while the lock itself also reaches the objects on
// them.
TEST(SectionCommands, DesignLocksCoverLayersAndUnlockAllFreesSingleObjectsToo) {
    Sections p;
    vantric::testing::LogCapture log;
    // Layer 2 is made active first, because locking has to clear an active layer that becomes
    // locked.
    p.app.session.active_layer = LayerId{2};
    p.section(CommandKind::SetSectionLock, true, designs);
    EXPECT_EQ(p.app.items.locked_layers, (model::LayerIdSet{LayerId{1}, LayerId{2}}));
    EXPECT_FALSE(p.app.session.active_layer);
    // Object 4 sits on layer 2 and is locked through it, yet the log still says 2, for the two
    // layers.
    EXPECT_TRUE(p.app.items.locked_items.contains(model::item_key(ObjectId{4})));
    EXPECT_EQ(log.lines_containing("Locked 2 item(s) in Designs").size(), 1u);
    p.section(CommandKind::SetSectionLock, false, designs);
    EXPECT_TRUE(p.app.items.locked_items.empty());

    // Objects locked one by one, no layer locked: Unlock All makes them pickable again.
    ASSERT_TRUE(p.run(CommandKind::SetEntityLock, payload::Entity{model::item_key(ObjectId{3})}));
    EXPECT_TRUE(p.app.items.locked_items.contains(model::item_key(ObjectId{3})));
    p.section(CommandKind::SetSectionLock, false, designs);
    EXPECT_TRUE(p.app.items.locked_items.empty());
    // Single locks are held in a second set beside locked_items, and Unlock All has to empty both.
    // The log reports 0 because no layer was locked, even though object 3 was freed.
    EXPECT_TRUE(p.app.items.explicitly_locked_items.empty());
    EXPECT_EQ(log.lines_containing("Unlocked 0 item(s) in Designs").size(), 1u);
}

// One command with the same payload serves both ways: it reads the current state and flips it, in
// locked_items and explicitly_locked_items together.
TEST(SectionCommands, EntityLockToggles) {
    Sections p;
    const model::ItemKey pit = model::item_key(model::TriangulationId{2});
    p.app.items.selection = {pit};
    ASSERT_TRUE(p.run(CommandKind::SetEntityLock, payload::Entity{pit}));
    EXPECT_TRUE(p.app.items.locked_items.contains(pit));
    EXPECT_TRUE(p.app.items.explicitly_locked_items.contains(pit));
    EXPECT_TRUE(p.app.items.selection.empty());
    ASSERT_TRUE(p.run(CommandKind::SetEntityLock, payload::Entity{pit}));
    EXPECT_FALSE(p.app.items.locked_items.contains(pit));
    EXPECT_FALSE(p.app.items.explicitly_locked_items.contains(pit));
}

TEST(SectionCommands, RevealAllDesignsShowsLoadedLayersAndUnhidesEveryObjectAsASavedChange) {
    Sections p;
    vantric::testing::LogCapture log;
    // This is the one layer flag the reveal will flip, hence "Revealed 1"; the two hidden objects
    // are cleared but not counted.
    p.design().layers[0].visible = false;
    p.design().hidden_objects = {ObjectId{2}, ObjectId{4}};
    p.project().loaded_layers.erase(LayerId{2});  // its object 4 is unhidden all the same
    // The hash is taken after the setup edits, so the dirty result below can come from the reveal
    // alone.
    p.project().saved_content_hash = p.fingerprint();
    p.section(CommandKind::SetSectionVisibility, true, designs);
    EXPECT_TRUE(p.design().layers[0].visible);
    EXPECT_TRUE(p.design().hidden_objects.empty());
    EXPECT_EQ(log.lines_containing("Revealed 1 item(s) in Designs").size(), 1u);
    EXPECT_TRUE(model::project_is_dirty_cached(p.project()));

    // Layer 2 is still unloaded here, so hiding flips layer 1 alone and reports 1.
    p.section(CommandKind::SetSectionVisibility, false, designs);
    EXPECT_FALSE(p.design().layers[0].visible);
    EXPECT_TRUE(p.design().layers[1].visible) << "an unloaded layer keeps its flag";
    EXPECT_EQ(log.lines_containing("Hid 1 item(s) in Designs").size(), 1u);
}

TEST(SectionCommands, HideAllPointCloudsHidesOnlyLoadedOnesAndMarksTheProjectChanged) {
    Sections p;
    vantric::testing::LogCapture log;
    p.section(CommandKind::SetSectionVisibility, false, point_clouds);
    EXPECT_FALSE(p.app.datasets.point_clouds[0].visible);
    EXPECT_TRUE(p.app.datasets.point_clouds[1].visible);
    // Visibility of a point cloud is saved with the project, so the hide raises the revision once.
    // The first reveal makes it 2, and the second, with nothing to flip, leaves it at 2.
    EXPECT_EQ(p.project().revision, 1u);
    EXPECT_EQ(log.lines_containing("Hid 1 item(s) in Point Clouds").size(), 1u);
    // hidden_items is a hide state apart from the cloud's visible flag; a reveal must clear both
    // or the cloud would stay hidden.
    p.app.items.hidden_items.insert(model::item_key(model::PointCloudId{4}));
    p.section(CommandKind::SetSectionVisibility, true, point_clouds);
    EXPECT_TRUE(p.app.datasets.point_clouds[0].visible);
    EXPECT_FALSE(p.app.items.hidden_items.contains(model::item_key(model::PointCloudId{4})));
    p.section(CommandKind::SetSectionVisibility, true, point_clouds);
    EXPECT_EQ(log.lines_containing("Revealed 0 item(s) in Point Clouds").size(), 1u);
    EXPECT_EQ(p.project().revision, 2u) << "a reveal that changed nothing leaves the project as it was";
}

}  // namespace
}  // namespace vantric::app::commands::design
