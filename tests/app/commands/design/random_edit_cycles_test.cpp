// A seeded run of random design edits, undos, redos, saves and reopens through the dispatcher: every undo and
// redo gives back the exact content of the step it returns to, every saved file opens, and what it opens to is
// what was saved.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/commands/dispatch.h"
#include "app/project_session.h"
#include "model/design_database.h"
#include "project_files.h"
#include "support/test_support.h"

namespace vantric::app::commands::design {
namespace {

namespace fs = std::filesystem;
using model::DesignObject;

// Drives one App and keeps its own model of the history beside it. Between steps
// states_[position_] is the fingerprint of the App's present content; the entries before it are
// what undo must return to, those after it what redo must. Each method that changes the App has to
// move this model in the same way, or the next comparison fails.
class Cycles {
public:
    explicit Cycles(std::uint32_t seed) : random_(seed) {
        // save() opens this same path again, so the file name must match there.
        test::install_project(app_, dir_.path() / "cycles.omf", false);
        states_.push_back(test::content_fingerprint(app_));
    }

    // Out of 100 rolls, 55 are edits, 17 undos, 16 redos, 9 plain saves and 3 saves that carry on
    // in the reopened App.
    void step() {
        const int roll = pick(100);
        if (roll < 55) {
            edit();
        } else if (roll < 72) {
            undo_or_redo(true);
        } else if (roll < 88) {
            undo_or_redo(false);
        } else if (roll < 97) {
            save(false);
        } else {
            save(true);
        }
    }

    std::size_t saves() const { return saves_; }
    // Counts only the edits that made an undo step, not the commands that were refused or changed
    // nothing.
    std::size_t edits() const { return edits_; }

private:
    // Gives 0 to n - 1, so n must be at least 1; callers check for empty lists first.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    model::ProjectDocument& project() { return *active_document(app_); }

    // Takes each object with a chance of one in three, so the list may be empty. One time in four
    // the first object is appended as well, possibly for the second time, so the commands also
    // meet duplicate ids.
    std::vector<model::ObjectId> some_objects() {
        std::vector<model::ObjectId> ids;
        for (const auto& object : project().design.objects)
            if (pick(3) == 0) ids.push_back(object.id());
        if (!project().design.objects.empty() && pick(4) == 0) ids.push_back(project().design.objects.front().id());
        return ids;
    }
    model::LayerId some_layer() {
        const auto& layers = project().design.layers;
        // Without layers this returns an id that no layer has, so commands are also tried on a
        // missing layer.
        return layers.empty() ? model::LayerId{12345} : layers[pick(int(layers.size()))].id;
    }

    // One design command; when it changed the content it is a new step on the history.
    void edit() {
        // The content and the step count must be read before random_command(), which may itself
        // add a polyline and record it.
        const std::string before = test::content_fingerprint(app_);
        const std::size_t undo_steps = app_.edit_history.undo().size();
        Command command = random_command();
        (void)execute_command(app_, std::move(command));
        const std::string after = test::content_fingerprint(app_);
        // Checked as the file would hold it: under local ids.
        model::DesignDatabase stored = project().design;
        // Works on a copy, so the open project keeps its document number in its ids.
        model::apply_document_number(stored, 0);
        const Status valid = model::validate_design_database(stored);
        ASSERT_TRUE(valid) << valid.error().chain() << " after edit " << edits_;
        if (app_.edit_history.undo().size() == undo_steps + 1) {
            // A new edit ends the redo branch. With 5 states and position_ 2, the states 3 and 4
            // are dropped, the new one becomes index 3 and position_ follows it.
            states_.resize(position_ + 1);
            states_.push_back(after);
            ++position_;
            ++edits_;
        } else {
            ASSERT_EQ(after, before) << "a command that made no undo step changed the content";
        }
    }

    Command random_command() {
        using K = CommandKind;
        // The values 0 to 9 pick a command and 10 falls to the default. Names come from small
        // sets, so that clashes with existing names come up often.
        switch (pick(11)) {
            case 0: return Command(K::CreateLayer, payload::LayerName{"L" + std::to_string(pick(5))});
            case 1: return Command(K::DeleteLayer, payload::Layer{some_layer()});
            case 2: return Command(K::DuplicateLayer, payload::Layer{some_layer()});
            case 3:
                return Command(K::RenameItem, payload::Rename{{model::DatasetRef::Layer{some_layer()}}, "R" + std::to_string(pick(4))});
            case 4:
                return Command(K::SetObjectColor, payload::ObjectColor{some_objects(), pick(2) ? model::ObjectColor::by_layer()
                                                                                              : model::ObjectColor::fixed(0.5f, 0.25f, 1, 1)});
            case 5: return Command(K::SetPolylineClosed, payload::PolylineClosed{some_objects(), pick(2) == 0});
            case 6: return Command(K::SetObjectFill, payload::ObjectFill{some_objects(), model::FillStyle(pick(4))});
            case 7: return Command(K::SetLineWeight, payload::LineWeight{some_objects(), float(pick(4)) * 0.5f});
            case 8:
                return Command(K::MoveToAxisValue, payload::AxisValue{some_objects(), double(pick(200)) - 100.0, std::uint8_t(pick(3))});
            case 9: return Command(K::MoveObjectsToLayer, payload::MoveToLayer{some_objects(), some_layer(), pick(2) == 0});
            default: {
                // New geometry, so that the stores do not run dry: a polyline drawn on a layer.
                auto& design = project().design;
                if (design.layers.empty()) return Command(K::CreateLayer, payload::LayerName{"Base"});
                auto id = model::allocate_object_id(design);
                std::vector<model::PolyVertex> verts;
                for (int i = 0, n = 2 + pick(4); i < n; ++i) verts.push_back({{double(pick(50)), double(pick(50)), double(pick(10))}, 0.0});
                DesignObject line = model::test::polyline(id->value, some_layer().value, std::move(verts));
                // The polyline is recorded here directly, which makes the one undo step that
                // edit() looks for. The command returned next names no objects and so adds no
                // second step.
                model::apply_and_record_edit(app_.edit_history, design, model::EditRecord::AddObject{std::move(line)});
                return Command(K::SetPolylineClosed, payload::PolylineClosed{{}, false});
            }
        }
    }

    void undo_or_redo(bool undo) {
        // Decided from the model alone, not from the App. At either end of the history the command
        // must still succeed and leave the content as it is.
        const bool possible = undo ? position_ > 0 : position_ + 1 < states_.size();
        ASSERT_TRUE(execute_command(app_, Command(undo ? CommandKind::Undo : CommandKind::Redo)));
        if (possible) position_ = undo ? position_ - 1 : position_ + 1;
        ASSERT_EQ(test::content_fingerprint(app_), states_[position_]) << (undo ? "undo" : "redo") << " after edit " << edits_;
    }

    // Saves, opens the file in a second App and compares; a reopen carries on in the reopened App with a fresh
    // history.
    void save(bool reopen) {
        auto saved = commands::projects::save_active_project(app_);
        ASSERT_TRUE(saved) << saved.error().chain();
        // The save has to be finished before the file is read back below.
        ASSERT_TRUE(test::finish_saves(app_));
        ++saves_;
        EXPECT_FALSE(app::project_has_unsaved_changes(app_, project().document_number));
        App reopened;
        ASSERT_TRUE(test::open_project_file(reopened, dir_.path() / "cycles.omf"));
        ASSERT_EQ(test::content_fingerprint(reopened), test::content_fingerprint(app_)) << "save " << saves_;
        if (!reopen) return;
        app_ = std::move(reopened);
        // The reopened App starts without undo steps, so the model shrinks to the one present
        // state. A plain save skips this, and undo then reaches back past the save.
        states_ = {test::content_fingerprint(app_)};
        position_ = 0;
    }

    // Members are built in this order and destroyed in reverse, so both temporary directories
    // exist before the App and outlive it.
    vantric::testing::TempHome home_;
    vantric::testing::TempDir dir_;
    App app_;
    std::mt19937 random_;
    std::vector<std::string> states_;
    std::size_t position_ = 0;
    std::size_t saves_ = 0, edits_ = 0;
};

TEST(RandomEditCycles, AThousandEditUndoRedoSaveAndReopenStepsKeepTheContent) {
    Cycles cycles(20261217);
    for (int i = 0; i < 1000; ++i) {
        SCOPED_TRACE(i);
        cycles.step();
        // A failed ASSERT only leaves the helper it stands in. Stopping here keeps later steps
        // from running on a model that no longer matches the App.
        if (::testing::Test::HasFatalFailure()) return;
    }
    // Guards against a run that passes because little happened: about 550 edit attempts and 120
    // saves are to be expected from 1000 steps.
    EXPECT_GT(cycles.edits(), 300u);
    EXPECT_GT(cycles.saves(), 50u);
}

}  // namespace
}  // namespace vantric::app::commands::design
