// Text editing through the dispatcher: what Apply writes and records, what Discard takes back, and that the
// history does not move while a text edit is open.
#include "app/commands/design/text_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "commands/design/design_projects.h"
#include "logging/log_capture.h"

namespace vantric::app::commands::design {
namespace {

using model::DesignObject;
using model::ObjectId;
using design_test::Projects;

// The id must exist and belong to a text, since neither lookup is checked. The result refers to
// the object in the design, so fetch it again after a command that may replace it.
const DesignObject::Text& text_of(Projects& p, std::uint64_t id) {
    return *model::find_design_object(p.design(), ObjectId{id})->get_if<DesignObject::Text>();
}

// Builds what Apply sends: all fields together, whether changed or not, with the rotation in
// degrees although the design stores radians.
Command edit(std::uint64_t id, std::string content, double height, double degrees, model::ObjectColor color) {
    return Command(CommandKind::EditText, payload::TextEdit{ObjectId{id}, std::move(content), height, degrees, color});
}

// Each case starts from a fresh project and one open edit, and has to end with exactly one undo
// step, whatever number of fields differ.
TEST(TextEditing, ApplyingWritesTheFieldsAsOneUndoStep) {
    struct Case {
        const char* name;
        double height, degrees;
        std::array<float, 4> color;  // the layer's colour is white
        // What the design should hold afterwards: 90 degrees becomes pi / 2, and a height of 0 or
        // -4 is raised to 0.001 instead of being refused.
        double stored_height, stored_rotation;
        // The command sends a fixed colour each time. If it equals the layer's white the text goes
        // on following its layer; a differing one such as {1, 0.5, 1, 1} is stored as fixed.
        bool fixed;
    };
    const Case cases[] = {
        {"rotation in degrees", 2.5, 90.0, {1, 1, 1, 1}, 2.5, std::numbers::pi / 2, false},
        {"zero height", 0.0, 0.0, {1, 1, 1, 1}, 0.001, 0.0, false},
        {"negative height", -4.0, 0.0, {1, 1, 1, 1}, 0.001, 0.0, false},
        {"changed colour", 2.5, 0.0, {1, 0.5f, 1, 1}, 2.5, 0.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Projects p;
        vantric::testing::LogCapture log;
        // False marks a text that is already part of the design; the tests that pass true have
        // just placed one.
        begin_text_edit(p.app, ObjectId{3}, false);
        const auto before = p.fingerprint();
        ASSERT_TRUE(execute_command(p.app, edit(3, "Bench 20", c.height, c.degrees, model::ObjectColor::fixed(c.color))));
        const auto& text = text_of(p, 3);
        EXPECT_EQ(text.content, "Bench 20");
        EXPECT_EQ(text.height, c.stored_height);
        EXPECT_DOUBLE_EQ(text.rotation, c.stored_rotation);
        EXPECT_EQ(text.color.is_fixed(), c.fixed);
        EXPECT_FALSE(p.app.tools.text_edit);
        EXPECT_EQ(log.lines_containing("Updated text on object ObjectId(3)").size(), 1u);
        EXPECT_EQ(log.lines_containing("Finished text edit for object ObjectId(3)").size(), 1u);
        ASSERT_EQ(p.app.edit_history.undo().size(), 1u);
        p.expect_undo_redo_restores(before);
    }
}

TEST(TextEditing, ApplyingUnchangedFieldsRecordsNothing) {
    Projects p;
    vantric::testing::LogCapture log;
    begin_text_edit(p.app, ObjectId{3}, false);
    // Refers into the open edit, which Apply closes. The fields are copied into the command before
    // it runs, so this must not be read after that.
    const TextEdit& shown = *p.app.tools.text_edit;
    // Opening the edit also activates the text's layer and selects the text.
    EXPECT_EQ(p.app.session.active_layer, model::LayerId{1});
    EXPECT_EQ(p.app.items.selection, ItemKeySet{model::item_key(ObjectId{3})});
    // Sends back just what the edit shows, so the trip from radians to degrees and back must not
    // register as a change.
    ASSERT_TRUE(execute_command(p.app, edit(3, shown.content, shown.height, shown.rotation_degrees,
                                            model::ObjectColor::fixed(shown.color))));
    EXPECT_TRUE(p.app.edit_history.undo().empty());
    EXPECT_FALSE(text_of(p, 3).color.is_fixed()) << "a text following its layer keeps following it";
    EXPECT_TRUE(log.lines_containing("Updated text").empty());
    // The edit is reported as finished even though nothing was updated.
    EXPECT_EQ(log.lines_containing("Finished text edit for object ObjectId(3)").size(), 1u);
}

// A newly placed text is in the design before the user has confirmed it, but not yet in the
// history. Apply has to record it as an addition; Discard has to take it out without a trace.
TEST(TextEditing, APlacedTextBecomesOneUndoStepOnApplyAndGoesOnDiscard) {
    for (const bool apply : {true, false}) {
        SCOPED_TRACE(apply ? "apply" : "discard");
        Projects p;
        // Taken before the text goes in, so that both undo and discard must remove the whole
        // object and not just its edited fields.
        const auto before = p.fingerprint();
        model::upsert_design_object(p.design(), model::test::text(9, 1, "Text"));
        begin_text_edit(p.app, ObjectId{9}, true);
        if (apply) {
            ASSERT_TRUE(execute_command(p.app, edit(9, "Text", 2.5, 0.0, model::ObjectColor::by_layer())));
            ASSERT_EQ(p.app.edit_history.undo().size(), 1u);
            undo_or_redo(p.app, true);
            EXPECT_EQ(p.fingerprint(), before);
            undo_or_redo(p.app, false);
            EXPECT_EQ(text_of(p, 9).content, "Text");
        } else {
            ASSERT_TRUE(execute_command(p.app, Command(CommandKind::CancelTextEdit)));
            EXPECT_FALSE(model::find_design_object(p.design(), ObjectId{9}));
            EXPECT_TRUE(p.app.edit_history.undo().empty());
            EXPECT_TRUE(p.app.items.selection.empty());
            EXPECT_EQ(p.fingerprint(), before);
        }
    }
}

TEST(TextEditing, UndoAndRedoAreRefusedWhileATextEditIsOpen) {
    Projects p;
    // Gives the history a real step, so that the refused undo would have had something to take
    // back: point 8 must still be there at the end.
    model::apply_and_record_edit(p.app.edit_history, p.design(), model::EditRecord::AddObject{model::test::point(8, 1)});
    model::upsert_design_object(p.design(), model::test::text(9, 1, "Text"));
    begin_text_edit(p.app, ObjectId{9}, true);
    // Nothing has been undone, so there is nothing to redo either, yet the message is about the
    // open edit: that check comes before the look at the history.
    for (const auto kind : {CommandKind::Undo, CommandKind::Redo}) {
        const auto status = execute_command(p.app, Command(kind));
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().chain(), kind == CommandKind::Undo
                                              ? "Apply or discard the current text edit before undoing"
                                              : "Apply or discard the current text edit before redoing");
    }
    EXPECT_TRUE(model::find_design_object(p.design(), ObjectId{8}));
    EXPECT_TRUE(model::find_design_object(p.design(), ObjectId{9}));
    EXPECT_TRUE(p.app.tools.text_edit);
}

TEST(TextEditing, NonFiniteFieldsAreRefusedAndTheEditStaysOpen) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Infinity and NaN are tried in the height, infinity in the rotation and NaN in a single
    // colour channel; each one alone must be enough for a refusal.
    Command cases[] = {edit(3, "A", inf, 0.0, model::ObjectColor::by_layer()),
                       edit(3, "A", std::nan(""), 0.0, model::ObjectColor::by_layer()),
                       edit(3, "A", 1.0, inf, model::ObjectColor::by_layer()),
                       edit(3, "A", 1.0, 0.0, model::ObjectColor::fixed(1, 1, std::nanf(""), 1))};
    // Every command gets its own project and is moved into the call, so it can be used once only.
    for (auto& command : cases) {
        Projects p;
        begin_text_edit(p.app, ObjectId{3}, false);
        const auto before = p.fingerprint();
        EXPECT_FALSE(execute_command(p.app, std::move(command)));
        // A refusal must come before the first write, or the valid content "A" would already be in
        // the design.
        EXPECT_EQ(p.fingerprint(), before);
        EXPECT_TRUE(p.app.tools.text_edit);
    }
    // A text that vanished ends the edit silently.
    Projects p;
    begin_text_edit(p.app, ObjectId{3}, false);
    // Takes the text out behind the open edit. Apply then returns success with nothing to write,
    // and must still close the edit.
    model::remove_design_object(p.design(), ObjectId{3});
    EXPECT_TRUE(execute_command(p.app, edit(3, "A", 1.0, 0.0, model::ObjectColor::by_layer())));
    EXPECT_FALSE(p.app.tools.text_edit);
}

}  // namespace
}  // namespace vantric::app::commands::design
