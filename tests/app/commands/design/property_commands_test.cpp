// The object property commands through the dispatcher: which objects each changes, the one undo step it
// makes (undo and redo give back the fingerprints), the count it reports, and the values it refuses.
#include "app/commands/design/property_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/design/design_projects.h"
#include "logging/log_capture.h"

namespace vantric::app::commands::design {
namespace {

using model::DesignObject;
using model::LayerId;
using model::ObjectId;
using design_test::Projects;
namespace mt = model::test;

// Wraps plain numbers as object ids, so a test can list ids that exist, ids that name nothing and
// ids of another project in the same way.
std::vector<ObjectId> ids(std::initializer_list<std::uint64_t> values) {
    std::vector<ObjectId> out;
    for (auto v : values) out.push_back(ObjectId{v});
    return out;
}

// The id must exist in the project's design, because the lookup's result is dereferenced at once.
// The tests call this after a command rather than keeping a reference from before it, so they read
// the object as it is stored then.
const DesignObject& object(Projects& p, std::uint64_t id) { return *model::find_design_object(p.design(), ObjectId{id}); }

// Each case runs on a fresh project, so the counts do not depend on the order of the cases. A
// command succeeds even when some ids name nothing or carry no such property: those are passed
// over and the message counts only real changes. Closing ids 1, 2, 3, 4 and 99 therefore reports
// 1, the polyline, while colouring them reports 4.
TEST(PropertyCommands, EachPropertyChangesOnlyTheObjectsThatCarryItAndReportsThoseChanged) {
    struct Case {
        const char* name;
        Command command;
        std::size_t changed;  // objects changed among 1 (point), 2 (3-vertex line), 3 (text), 4 (point), 99 (missing)
        const char* message;
    };
    const auto all = ids({1, 2, 3, 4, 99});
    // An axis value ends with the target coordinate and the axis, 0 for X and 2 for Z. Object 1
    // already has X 0, so setting that again counts as no change.
    Case cases[] = {
        {"colour", Command(CommandKind::SetObjectColor, payload::ObjectColor{all, model::ObjectColor::fixed(1, 0, 0, 1)}), 4,
         "Batch-set color on 4 object(s)"},
        {"closed", Command(CommandKind::SetPolylineClosed, payload::PolylineClosed{all, true}), 1,
         "Batch-set closed on 1 polyline(s)"},
        {"fill of points and texts only", Command(CommandKind::SetObjectFill, payload::ObjectFill{ids({1, 3}), model::FillStyle::Solid}),
         0, "Batch-set fill style on 0 object(s)"},
        {"line weight", Command(CommandKind::SetLineWeight, payload::LineWeight{all, 2.5f}), 1,
         "Batch-set line weight on 1 polyline(s)"},
        {"z", Command(CommandKind::MoveToAxisValue, payload::AxisValue{all, -12.5, 2}), 4, "Batch-set Z value on 4 object(s)"},
        {"x already held", Command(CommandKind::MoveToAxisValue, payload::AxisValue{ids({1}), 0.0, 0}), 0,
         "Batch-set X value on 0 object(s)"},
    };
    // The reference is not const because the command is moved out of the case; the name, count and
    // message are still read afterwards.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Projects p;
        vantric::testing::LogCapture log;
        const auto before = p.fingerprint();
        ASSERT_TRUE(execute_command(p.app, std::move(c.command)));
        EXPECT_EQ(log.lines_containing(c.message).size(), 1u) << ::testing::PrintToString(log.lines());
        // A command that changes nothing still reports its count, but it must leave no undo step,
        // or the next undo would appear to do nothing.
        if (c.changed == 0) {
            EXPECT_TRUE(p.app.edit_history.undo().empty());
            EXPECT_EQ(p.fingerprint(), before);
            continue;
        }
        ASSERT_EQ(p.app.edit_history.undo().size(), 1u);
        // However many objects change, the history gains one step: a batch with one record per
        // changed object. The colour case gives 4 records for 5 ids, since 99 adds none.
        const auto* batch = p.app.edit_history.undo().back().record.get_if<model::EditRecord::Batch>();
        ASSERT_TRUE(batch);
        EXPECT_EQ(batch->records.size(), c.changed);
        EXPECT_TRUE(model::validate_design_database(p.design()));
        p.expect_undo_redo_restores(before);
    }
}

TEST(PropertyCommands, AxisValueSetsEveryVertexAndKeepsTheRest) {
    Projects p;
    // All coordinates differ and the bulges are mixed, so a wrong axis, a skipped vertex or a lost
    // bulge would show. Only the heights 3, 6 and 9 become 100.
    model::replace_design_object(p.design(), mt::polyline(2, 1, {{{1, 2, 3}, 0.5}, {{4, 5, 6}, 0.0}, {{7, 8, 9}, -0.25}}));
    ASSERT_TRUE(execute_command(p.app, Command(CommandKind::MoveToAxisValue, payload::AxisValue{ids({2}), 100.0, 2})));
    const auto& verts = object(p, 2).get_if<DesignObject::Polyline>()->verts;
    const std::vector<model::PolyVertex> expected{{{1, 2, 100}, 0.5}, {{4, 5, 100}, 0.0}, {{7, 8, 100}, -0.25}};
    EXPECT_EQ(verts, expected);
}

// Unlike an id that names nothing, a bad value fails the whole command: it returns false, and
// neither the content nor the history moves. Refused here are a negative or infinite weight, a NaN
// colour channel, an infinite coordinate and axis 3, as the axes run from 0 to 2.
TEST(PropertyCommands, InvalidValuesAreRefusedBeforeAnythingChanges) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const auto all = ids({1, 2, 3, 4});
    Command cases[] = {
        Command(CommandKind::SetLineWeight, payload::LineWeight{all, -1.0f}),
        Command(CommandKind::SetLineWeight, payload::LineWeight{all, inf}),
        Command(CommandKind::SetObjectColor, payload::ObjectColor{all, model::ObjectColor::fixed(1, std::nanf(""), 0, 1)}),
        Command(CommandKind::MoveToAxisValue, payload::AxisValue{all, std::numeric_limits<double>::infinity(), 0}),
        Command(CommandKind::MoveToAxisValue, payload::AxisValue{all, 1.0, 3}),
    };
    for (auto& command : cases) {
        SCOPED_TRACE(command_name(command.kind()));
        Projects p;
        const auto before = p.fingerprint();
        EXPECT_FALSE(execute_command(p.app, std::move(command)));
        EXPECT_EQ(p.fingerprint(), before);
        EXPECT_TRUE(p.app.edit_history.undo().empty());
    }
}

TEST(PropertyCommands, ClosingATwoVertexLineIsPassedOverSoTheProjectStaysOpenable) {
    Projects p;
    vantric::testing::LogCapture log;
    // Object 5 goes straight into the design without an undo step. It has two vertices, one too
    // few to close without an arc, while object 2 has three.
    model::upsert_design_object(p.design(), mt::straight_polyline(5, 1, 2));
    // One command names both lines: the one that cannot close must not keep the other from
    // closing.
    ASSERT_TRUE(execute_command(p.app, Command(CommandKind::SetPolylineClosed, payload::PolylineClosed{ids({2, 5}), true})));
    EXPECT_TRUE(object(p, 2).get_if<DesignObject::Polyline>()->closed);
    EXPECT_FALSE(object(p, 5).get_if<DesignObject::Polyline>()->closed);
    EXPECT_TRUE(model::validate_design_database(p.design()));
    EXPECT_EQ(log.lines_containing("Batch-set closed on 1 polyline(s)").size(), 1u);
    // The line left open is named in a warning rather than dropped without a word.
    EXPECT_EQ(log.lines_containing("1 polyline(s) left open: a closed polyline needs at least 3 vertices or an arc").size(), 1u);
    // Closing the line that is already closed refuses nothing and warns of nothing.
    ASSERT_TRUE(execute_command(p.app, Command(CommandKind::SetPolylineClosed, payload::PolylineClosed{ids({2}), true})));
    // The log is not cleared in between, so the single match is the warning of the first command.
    EXPECT_EQ(log.lines_containing("left open").size(), 1u);
}

TEST(PropertyCommands, LockedObjectsAndObjectsOfOtherProjectsAreLeftAlone) {
    Projects p;
    vantric::testing::LogCapture log;
    // Locked one by one, as the object context menu locks the selection.
    p.app.items.explicitly_locked_items.insert(model::item_key(ObjectId{1}));
    p.app.items.locked_items.insert(model::item_key(ObjectId{1}));
    // The shift binds tighter than the or, so this is 4294967297: 1 in the upper 32 bits for the
    // other project, and 1 in the lower 32 for the object. The low half equals the id of the
    // locked object 1, yet the two are different objects.
    const std::uint64_t other = std::uint64_t{1} << 32 | 1;
    const auto other_before = p.fingerprint(1);
    ASSERT_TRUE(execute_command(
        p.app, Command(CommandKind::SetObjectColor, payload::ObjectColor{ids({1, 4, other}), model::ObjectColor::fixed(0, 1, 0, 1)})));
    // Of the three ids only object 4 is neither locked nor in another project, hence the count of
    // 1 below.
    EXPECT_FALSE(object(p, 1).color().is_fixed());
    EXPECT_TRUE(object(p, 4).color().is_fixed());
    EXPECT_EQ(p.fingerprint(1), other_before);
    EXPECT_EQ(log.lines_containing("Batch-set color on 1 object(s)").size(), 1u);
    // Moving to a layer skips them too.
    ASSERT_TRUE(execute_command(p.app, Command(CommandKind::MoveObjectsToLayer,
                                               payload::MoveToLayer{ids({1, other}), LayerId{2}, false})));
    EXPECT_EQ(object(p, 1).layer(), LayerId{1});
    // With no object left to move the command still succeeds, but it logs no move.
    EXPECT_TRUE(log.lines_containing("object(s) to layer").empty());
}

// Object 4 is already on layer 2, so of the three ids only 1 and 3 are moved, counted and
// selected. The payload's last flag is false for a move and true for a copy.
TEST(PropertyCommands, MovingToALayerMovesOnlyTheOthersAndSelectsThem) {
    Projects p;
    vantric::testing::LogCapture log;
    const auto before = p.fingerprint();
    ASSERT_TRUE(execute_command(p.app, Command(CommandKind::MoveObjectsToLayer,
                                               payload::MoveToLayer{ids({1, 4, 3}), LayerId{2}, false})));
    EXPECT_EQ(object(p, 1).layer(), LayerId{2});
    EXPECT_EQ(object(p, 3).layer(), LayerId{2});
    EXPECT_EQ(p.app.items.selection, (ItemKeySet{model::item_key(ObjectId{1}), model::item_key(ObjectId{3})}));
    EXPECT_EQ(log.lines_containing("Moved 2 object(s) to layer LayerId(2)").size(), 1u);
    p.expect_undo_redo_restores(before);

    // Already there: nothing recorded, nothing logged.
    log.clear();
    // The count is taken afresh, so the check holds whatever the undo and redo above left on the
    // history.
    const auto steps = p.app.edit_history.undo().size();
    ASSERT_TRUE(execute_command(p.app, Command(CommandKind::MoveObjectsToLayer, payload::MoveToLayer{ids({4}), LayerId{2}, false})));
    EXPECT_EQ(p.app.edit_history.undo().size(), steps);
    EXPECT_TRUE(log.lines().empty());
}

TEST(PropertyCommands, CopyingToTheOwnLayerDuplicatesAndSelectsTheCopies) {
    Projects p;
    vantric::testing::LogCapture log;
    // Selecting an original first shows that the copies replace the selection instead of joining
    // it.
    p.app.items.selection = {model::item_key(ObjectId{2})};
    const auto before = p.fingerprint();
    ASSERT_TRUE(execute_command(p.app, Command(CommandKind::MoveObjectsToLayer,
                                               payload::MoveToLayer{ids({2, 3}), LayerId{1}, true})));
    // The design starts with ids 1 to 4, so the copies of 2 and 3 take 5 and 6, and the originals
    // stay.
    EXPECT_EQ(mt::object_ids(p.design()), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(model::design_objects_equal(model::copy_design_object_as(object(p, 2), ObjectId{5}, LayerId{1}), object(p, 5)));
    EXPECT_EQ(p.app.items.selection, (ItemKeySet{model::item_key(ObjectId{5}), model::item_key(ObjectId{6})}));
    EXPECT_EQ(log.lines_containing("Copied 2 object(s) to layer LayerId(1)").size(), 1u);
    p.expect_undo_redo_restores(before);
}

}  // namespace
}  // namespace vantric::app::commands::design
