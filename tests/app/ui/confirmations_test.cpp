/*
 * Drives the modal dialog host through a test harness and checks which commands its confirmations
 * push and when they close. A test sets fields in app.dialogs to raise a request, lets
 * ConfirmationHost draw it until it has settled, then sends a click or key and compares the
 * commands pushed since. No test here drains the commands, so a confirmation that waits for its
 * command to close it is still open afterwards, while one that clears its own request is gone.
 * Further tests cover held and simultaneous keys, the text of the messages, the ids a deletion
 * captured, and which window is in front.
 */
#include "app/ui/dialogs/confirmations.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "app/ui/dialogs/modal_dialogs.h"
#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::dialogs {
namespace {

using commands::Command;
using K = commands::CommandKind;
using vantric::testing::UiHarness;
namespace tk = vantric::ui::toolkit;
using tk::Key;

// The dialog host over one App for a few frames, recording every command the interface pushed.
struct ConfirmationHost {
    App app;
    // Empty unless a test fills it, and then a message that needs a project's name has none to
    // look up.
    ProjectOverview overview;
    // Grows across frames until settle() or the test clears it, so it shows everything pushed
    // since then and not just the last frame's commands.
    std::vector<Command> commands;
    UiHarness ui;

    // The builder captures this, so the host must stay alive and in place while a builder is in
    // use. It reads the App afresh each time it draws, so a test may change dialog state between
    // frames without making a new one.
    UiHarness::Builder build() {
        return [this](tk::Region& root) { show_modal_dialogs(root, app, overview, commands); };
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) ui.frame(build());
    }
    // Clearing the list at the end means that kinds() later shows the effect of the test's own
    // input alone. It also discards anything pushed while the dialog was opening, so a test that
    // wants to see such commands must call frames() instead.
    void settle() {
        frames(4);
        commands.clear();
    }
    bool click(std::string_view caption) { return ui.click_text(caption, build()); }
    void press(Key key) { ui.press_key(key, build()); }
    // The close cross: 15 points in from the window's top right corner.
    bool click_cross(std::string_view title) {
        // The cross is found from the box drawn for this title, wherever the window lies: with its
        // right edge at 600 and its top at 100 the click lands at (585, 115). Without such a
        // window the result is false, which lets the caller's assertion fail instead of clicking
        // at an arbitrary point.
        const auto box = ui.drawn_box(title);
        if (!box) return false;
        ui.click(tk::Vec2{box->right() - 15.0f, box->top() + 15.0f}, build());
        return true;
    }
    // Keeps the push order and drops the payloads; a test that cares about a payload reads
    // commands directly.
    std::vector<K> kinds() const {
        std::vector<K> out;
        for (const auto& c : commands) out.push_back(c.kind());
        return out;
    }
};

// The number is what a pending close or discard refers to, so a test must give the same one to
// both for the name to appear in the message.
ProjectSummary project(std::string name, std::uint32_t number, bool active = false,
                       std::vector<std::string> warnings = {}) {
    ProjectSummary p;
    p.name = std::move(name);
    p.document_number = number;
    p.is_active = active;
    p.rewrite_warnings = std::move(warnings);
    return p;
}

// Opens each confirmation in a fresh App.
using Opener = void (*)(App&);
void open_exit(App& a) { a.dialogs.exit_confirmation_open = true; }
void open_replace(App& a) { a.dialogs.replace_dialog_open = true; }
void open_omf(App& a) { a.dialogs.omf_rewrite_dialog_open = true; }
// A list of ids is the request itself: the dialog is open while the optional holds a value.
void open_delete_objects(App& a) {
    a.dialogs.pending_selection_deletion = std::vector<model::ObjectId>{model::ObjectId{4}, model::ObjectId{9}};
}
void open_delete_layer(App& a) { a.dialogs.pending_layer_deletion = std::make_pair(model::LayerId{3}, std::string("Pit")); }
// The reference holds a point cloud, which is why the cases below expect the title Delete Point
// Cloud and the command RemovePointCloud.
void open_delete_item(App& a) {
    a.dialogs.pending_item_deletion =
        PendingItemDeletion{model::DatasetRef{model::DatasetRef::PointCloud{model::PointCloudId{12}}}, "Scan"};
}
// Closing takes two fields, the flag and the number of the project meant; dialog_open() counts it
// as open when both are set.
void open_close(App& a) {
    a.dialogs.close_confirmation_open = true;
    a.dialogs.pending_close = 7;
}
// The same request as a close, with one more flag. The title and captions change, but the cases
// below expect the same two commands as for closing.
void open_remove(App& a) {
    open_close(a);
    a.dialogs.close_removes_project = true;
}
void open_discard(App& a) { a.dialogs.pending_project_discard = 7; }
void open_discard_layer(App& a) { a.dialogs.pending_layer_discard = std::make_pair(model::LayerId{5}, std::string("Roads")); }

// One row of the table: how to raise the dialog, which control to use, and what must follow from
// it.
struct ControlCase {
    const char* name;
    Opener open;
    const char* title;
    const char* control;  // a caption to click, or "Enter", "Escape" or "cross"
    // The full list expected, in order; an empty one means that the control must push nothing.
    std::vector<K> pushed;
    bool still_open_next_frame;  // the state of the dialog after the frame (commands clear it later)
};

// True if any confirmation in this file is pending. The cases start from a fresh App with one
// request, so there it tells whether that very dialog is still up.
bool dialog_open(const App& a) {
    const auto& d = a.dialogs;
    return d.exit_confirmation_open || d.replace_dialog_open || d.omf_rewrite_dialog_open ||
           d.pending_selection_deletion || d.pending_layer_deletion || d.pending_item_deletion ||
           (d.close_confirmation_open && d.pending_close) || d.pending_project_discard || d.pending_layer_discard;
}

TEST(Confirmations, EveryControlPushesItsCommandAndNothingElse) {
    // The rows fall into two groups. For exit, replace, OMF rewrite and close or remove, Enter
    // confirms, and backing out pushes a cancel command that has yet to close the dialog. For the
    // deletions and discards, Enter does nothing and backing out clears the request at once
    // without a command. Confirming differs within the second group: deleting objects or an item
    // closes the dialog itself, while deleting a layer or discarding changes leaves it open until
    // the command is handled.
    const std::vector<ControlCase> cases = {
        {"exit save", open_exit, "Exit: Unsaved Changes", "Save and Exit", {K::SaveAndExit}, true},
        {"exit enter", open_exit, "Exit: Unsaved Changes", "Enter", {K::SaveAndExit}, true},
        {"exit discard", open_exit, "Exit: Unsaved Changes", "Exit Without Saving", {K::ExitWithoutSaving}, true},
        {"exit cancel", open_exit, "Exit: Unsaved Changes", "Cancel", {K::CancelExit}, true},
        {"exit escape", open_exit, "Exit: Unsaved Changes", "Escape", {K::CancelExit}, true},
        {"exit cross", open_exit, "Exit: Unsaved Changes", "cross", {K::CancelExit}, true},
        {"replace save", open_replace, "Replace Project: Unsaved Changes", "Save", {K::SaveAndReplaceProject}, true},
        {"replace enter", open_replace, "Replace Project: Unsaved Changes", "Enter", {K::SaveAndReplaceProject}, true},
        {"replace discard", open_replace, "Replace Project: Unsaved Changes", "Discard", {K::DiscardAndReplaceProject}, true},
        {"replace escape", open_replace, "Replace Project: Unsaved Changes", "Escape", {K::CancelReplaceProject}, true},
        {"replace cross", open_replace, "Replace Project: Unsaved Changes", "cross", {K::CancelReplaceProject}, true},
        {"omf save", open_omf, "Confirm OMF Rewrite", "Save Anyway", {K::ConfirmOmfRewrite}, true},
        {"omf enter", open_omf, "Confirm OMF Rewrite", "Enter", {K::ConfirmOmfRewrite}, true},
        {"omf cancel", open_omf, "Confirm OMF Rewrite", "Cancel", {K::CancelOmfRewrite}, true},
        {"omf cross", open_omf, "Confirm OMF Rewrite", "cross", {K::CancelOmfRewrite}, true},
        {"delete objects", open_delete_objects, "Delete Objects", "Delete", {K::DeleteSelection}, false},
        {"delete objects enter", open_delete_objects, "Delete Objects", "Enter", {}, true},
        {"delete objects escape", open_delete_objects, "Delete Objects", "Escape", {}, false},
        {"delete objects cross", open_delete_objects, "Delete Objects", "cross", {}, false},
        {"delete layer", open_delete_layer, "Delete Layer", "Delete Layer", {K::DeleteLayer}, true},
        {"delete layer enter", open_delete_layer, "Delete Layer", "Enter", {}, true},
        {"delete layer cancel", open_delete_layer, "Delete Layer", "Cancel", {}, false},
        {"delete layer cross", open_delete_layer, "Delete Layer", "cross", {}, false},
        {"delete item", open_delete_item, "Delete Point Cloud", "Delete Point Cloud", {K::RemovePointCloud}, false},
        {"delete item enter", open_delete_item, "Delete Point Cloud", "Enter", {}, true},
        {"delete item escape", open_delete_item, "Delete Point Cloud", "Escape", {}, false},
        {"close save", open_close, "Close Project: Unsaved Changes", "Save and Close", {K::SaveAndCloseProject}, true},
        {"close enter", open_close, "Close Project: Unsaved Changes", "Enter", {K::SaveAndCloseProject}, true},
        {"close discard", open_close, "Close Project: Unsaved Changes", "Close Without Saving", {K::CloseProjectWithoutSaving}, true},
        {"close escape", open_close, "Close Project: Unsaved Changes", "Escape", {K::CancelCloseProject}, true},
        {"close cross", open_close, "Close Project: Unsaved Changes", "cross", {K::CancelCloseProject}, true},
        {"remove save", open_remove, "Remove Project: Unsaved Changes", "Save and Remove", {K::SaveAndCloseProject}, true},
        {"remove discard", open_remove, "Remove Project: Unsaved Changes", "Remove Without Saving", {K::CloseProjectWithoutSaving}, true},
        {"discard", open_discard, "Discard Changes", "Discard Changes", {K::DiscardProjectChanges}, true},
        {"discard enter", open_discard, "Discard Changes", "Enter", {}, true},
        {"discard cancel", open_discard, "Discard Changes", "Cancel", {}, false},
        {"discard cross", open_discard, "Discard Changes", "cross", {}, false},
        {"discard layer", open_discard_layer, "Discard Layer Changes", "Discard Changes", {K::DiscardLayerChanges}, true},
        {"discard layer enter", open_discard_layer, "Discard Layer Changes", "Enter", {}, true},
        {"discard layer escape", open_discard_layer, "Discard Layer Changes", "Escape", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each row, so that no request, key state or window position carries over
        // from the row before.
        ConfirmationHost host;
        c.open(host.app);
        host.settle();
        // Checked before any input, so that a dialog which failed to open is reported as that and
        // not as a missing button.
        ASSERT_TRUE(host.ui.has_text(c.title));
        // Copied into a string so that the comparisons below compare characters and not pointers.
        const std::string control = c.control;
        if (control == "Enter") {
            host.press(Key::Enter);
        } else if (control == "Escape") {
            host.press(Key::Escape);
        } else if (control == "cross") {
            ASSERT_TRUE(host.click_cross(c.title));
        } else {
            ASSERT_TRUE(host.click(c.control));
        }
        // Whole lists are compared, so a control that pushes its command twice, or a second one
        // beside it, fails as well.
        EXPECT_EQ(host.kinds(), c.pushed);
        EXPECT_EQ(dialog_open(host.app), c.still_open_next_frame);
    }
}

}  // namespace
}  // namespace vantric::app::ui::dialogs

namespace vantric::app::ui::dialogs {
namespace {

TEST(Confirmations, AHeldKeyNeverConfirmsAndOneButtonFiresPerFrame) {
    {
        SCOPED_TRACE("Enter held from before the dialog opened");
        ConfirmationHost host;
        // The key goes down and is not released, and two frames pass before the dialog exists, so
        // the press itself belongs to the time before it opened.
        host.ui.key(Key::Enter, true);
        host.frames(2);
        open_exit(host.app);
        // Forty more key-down events for Enter with no release between them. The host's settle()
        // is avoided here because it would clear the very commands this part looks for.
        for (int i = 0; i < 40; ++i) {
            host.ui.key(Key::Enter, true, true);
            host.frames(1);
        }
        EXPECT_TRUE(host.kinds().empty());
    }
    {
        SCOPED_TRACE("Enter and Escape in one frame");
        ConfirmationHost host;
        open_exit(host.app);
        host.settle();
        // Both keys go down before the same frame. Confirming wins, and the cancel command must
        // not follow it.
        host.ui.key(Key::Enter, true);
        host.ui.key(Key::Escape, true);
        host.frames(1);
        EXPECT_EQ(host.kinds(), std::vector<K>{K::SaveAndExit});
    }
    {
        SCOPED_TRACE("two confirmations open: the keys reach the first only");
        ConfirmationHost host;
        open_exit(host.app);
        open_replace(host.app);
        host.settle();
        host.press(Key::Enter);
        EXPECT_EQ(host.kinds(), std::vector<K>{K::SaveAndExit});
        // The exit request is still pending because its command was not handled, so Escape must
        // reach that dialog again and not the replace dialog behind it.
        host.commands.clear();
        host.press(Key::Escape);
        EXPECT_EQ(host.kinds(), std::vector<K>{K::CancelExit});
    }
}

TEST(Confirmations, MessagesNameWhatTheRequestCaptured) {
    ConfirmationHost host;
    // The requests below carry number 7, so the messages must say Beta although Alpha is the
    // active project.
    host.overview.projects = {project("Alpha", 1, true), project("Beta", 7)};
    // All five requests are pending together, and the texts of each are expected in the same
    // frame.
    open_close(host.app);
    open_discard(host.app);
    open_discard_layer(host.app);
    open_delete_layer(host.app);
    open_delete_item(host.app);
    host.settle();
    // The wrapped lookup is used because a message may be broken over several lines, where a
    // search for one run of text would miss it.
    for (const char* text : {"Save changes to 'Beta' before closing it?", "Discard all unsaved changes to 'Beta'?",
                             "The last saved version is reloaded from disk.", "Discard all unsaved changes to layer",
                             "Delete layer 'Pit' and all objects on it?", "Delete 'Scan' from the project?",
                             "This cannot be undone.", "Close Without Saving", "Delete Point Cloud"})
        EXPECT_TRUE(host.ui.has_wrapped_text(text)) << text;

    // With no projects in the overview, number 7 matches nothing and the message falls back to
    // 'this project'.
    ConfirmationHost unknown;
    open_remove(unknown.app);
    unknown.settle();
    EXPECT_TRUE(unknown.ui.has_wrapped_text("Save changes to 'this project' before removing it from Vantric?"));
    EXPECT_TRUE(unknown.ui.has_text("Remove Project: Unsaved Changes"));
}

TEST(Confirmations, DeleteObjectsActsOnTheIdsCapturedWhenItOpened) {
    ConfirmationHost host;
    const std::vector<model::ObjectId> captured{model::ObjectId{4}, model::ObjectId{9}};
    host.app.dialogs.pending_selection_deletion = captured;
    host.settle();
    EXPECT_TRUE(host.ui.has_wrapped_text("Are you sure you want to delete 2 selected items?"));
    // The user selects something else while the prompt is open.
    host.app.items.selection = {model::item_key(model::ObjectId{100}), model::item_key(model::TriangulationId{3})};
    // Draws again with the changed selection, so the count below comes from a frame that could
    // have picked it up.
    host.settle();
    EXPECT_TRUE(host.ui.has_wrapped_text("delete 2 selected items?"));
    ASSERT_TRUE(host.click("Delete"));
    ASSERT_EQ(host.commands.size(), 1u);
    // The payload settles which ids are deleted: 4 and 9 as captured, not 100 from the newer
    // selection.
    EXPECT_EQ(host.commands[0].get<commands::payload::Objects>().targets, captured);
    // The dialog clears its own request on confirming, without waiting for the command.
    EXPECT_FALSE(host.app.dialogs.pending_selection_deletion);

    // A single id must give the singular form of the message.
    ConfirmationHost one;
    one.app.dialogs.pending_selection_deletion = std::vector<model::ObjectId>{model::ObjectId{4}};
    one.settle();
    EXPECT_TRUE(one.ui.has_wrapped_text("delete 1 selected item?"));
}

TEST(Confirmations, SelectedDesignObjectsCountOnlyDesignObjects) {
    App app;
    app.items.selection = {model::item_key(model::ObjectId{9}), model::item_key(model::ObjectId{2}),
                           model::item_key(model::TriangulationId{2}), model::item_key(model::PointCloudId{5})};
    // The result is in ascending order although 9 was listed first. Object 2 and triangulation 2
    // share a number, so the kind of the key has to be compared too, or 2 could be taken for the
    // wrong item.
    EXPECT_EQ(selected_design_objects(app), (std::vector<model::ObjectId>{model::ObjectId{2}, model::ObjectId{9}}));
}

TEST(Confirmations, OmfRewriteListsTheOmissionsOfTheProjectWhoseSaveItGuards) {
    ConfirmationHost host;
    host.overview.projects = {project("First", 1, false, {"first project's loss"}),
                              project("Saved", 2, true, {"Block model 'grade' sub-blocks", "Raster 'photo'"})};
    // The held operation names project 2, so the omissions must come from Saved; the warning of
    // project 1 must not appear.
    host.app.exit_flow.held_omf_rewrite_operation = file_operations::SaveProjectAs{"/x/saved.omf", 2};
    open_omf(host.app);
    host.settle();
    EXPECT_TRUE(host.ui.has_wrapped_text("Vantric cannot reproduce all content from the original OMF. Saving will omit the following content:"));
    EXPECT_TRUE(host.ui.has_text("\xE2\x80\xA2 Block model 'grade' sub-blocks"));
    EXPECT_TRUE(host.ui.has_text("\xE2\x80\xA2 Raster 'photo'"));
    EXPECT_FALSE(host.ui.has_text("first project's loss"));
    ASSERT_TRUE(host.click("Save Anyway"));
    EXPECT_EQ(host.kinds(), std::vector<K>{K::ConfirmOmfRewrite});
}

// The exit confirmation raised by a close request while a larger dialog is open comes in front of it, even
// when it was shown (and answered) earlier in the session: behind the dialog it waited unseen, and the Escape
// that closed the dialog in front cancelled the exit.
TEST(ModalDialogHost, AConfirmationThatOpensOverAnotherDialogIsInFrontOfIt) {
    ConfirmationHost host;
    host.ui.set_screen_size({900.0f, 500.0f});
    ProjectSummary active = project("Pit", 1, true);
    host.overview.projects.push_back(active);
    open_exit(host.app);
    host.settle();
    // Stands in for an answer: the commands are not handled here, so the flag is cleared by hand.
    // The confirmation has now been shown once and has gone.
    host.app.dialogs.exit_confirmation_open = false;
    host.settle();
    host.app.dialogs.import_dialog_open = true;
    host.settle();
    // A click inside the import dialog makes it the last window used before the confirmation
    // returns.
    ASSERT_TRUE(host.click("Drawing Exchange Format (.dxf)"));
    host.settle();

    open_exit(host.app);
    host.settle();
    ASSERT_TRUE(host.click("Save and Exit"));
    EXPECT_EQ(host.kinds(), (std::vector<K>{K::SaveAndExit}));
    // Answering the confirmation must leave the dialog behind it as it was.
    EXPECT_TRUE(host.app.dialogs.import_dialog_open);
}

TEST(ModalDialogHost, ReportsAnOpenCreateTriangulationDialogAndDropsAGoneDrillHoleDataset) {
    App app;
    ProjectOverview overview;
    std::vector<Command> commands;
    UiHarness ui;
    // Starts as true so that the first check proves the host returned false, and not that the
    // variable was never written.
    bool result = true;
    const UiHarness::Builder build = [&](tk::Region& root) { result = show_modal_dialogs(root, app, overview, commands); };
    ui.frame(build);
    EXPECT_FALSE(result);
    app.dialogs.create_triangulation.open = true;
    // The fresh App holds no drill hole dataset, so id 5 refers to nothing and the host must drop
    // it while drawing, without pushing a command.
    app.dialogs.drill_hole_display_dataset = model::DrillHoleId{5};
    ui.frame(build);
    EXPECT_TRUE(result);
    EXPECT_FALSE(app.dialogs.drill_hole_display_dataset);
    EXPECT_TRUE(commands.empty());
}

}  // namespace
}  // namespace vantric::app::ui::dialogs
