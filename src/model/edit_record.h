// One undoable change of a design store, and how to perform and reverse it.
//
// Records name no project: undo and redo apply them to whichever store they are given. A record built from
// the current state of a store (it adds an absent object, removes or replaces a present one, renames a
// present layer, adds an absent layer or removes a present one with its objects and positions) restores the
// objects, their order, their hidden flags and the layers when reverted after being applied.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/design_database.h"
#include "model/design_object.h"

namespace vantric::model {

struct EditRecord {
    struct AddObject {
        DesignObject object;
    };
    struct RemoveObject {
        std::optional<std::size_t> position;  // filled in by apply: where the object was, absent when it was not
        DesignObject object;
        bool hidden = false;  // filled in by apply: the object was hidden, and comes back hidden
    };
    struct Replace {
        DesignObject before;
        DesignObject after;  // same id as `before`
    };
    struct Batch {
        std::vector<EditRecord> records;  // performed as one step
    };
    struct RenameLayer {
        std::string old_name;
        std::string new_name;
        LayerId layer;
    };
    struct AddLayer {
        Layer layer;
        std::vector<DesignObject> objects;
    };
    struct RemoveLayer {
        Layer layer;
        std::vector<std::pair<std::size_t, DesignObject>> objects;  // positions before the removal, list order
        std::size_t position = 0;                                   // the layer's position before the removal
        std::vector<ObjectId> hidden;  // filled in by apply: the removed objects that were hidden
    };

    std::variant<AddObject, RemoveObject, Replace, Batch, RenameLayer, AddLayer, RemoveLayer> value;

    EditRecord() = default;
    EditRecord(AddObject r) : value(std::move(r)) {}
    EditRecord(RemoveObject r) : value(std::move(r)) {}
    EditRecord(Replace r) : value(std::move(r)) {}
    EditRecord(Batch r) : value(std::move(r)) {}
    EditRecord(RenameLayer r) : value(std::move(r)) {}
    EditRecord(AddLayer r) : value(std::move(r)) {}
    EditRecord(RemoveLayer r) : value(std::move(r)) {}

    template <typename T> const T* get_if() const { return std::get_if<T>(&value); }
    template <typename T> T* get_if() { return std::get_if<T>(&value); }
};

// Performs the record on the store; removals (also inside batches) note the positions and hidden flags of
// what they remove.
void apply_edit_record(EditRecord& record, DesignDatabase& store);
// Reverses a record that was applied to this store.
void revert_edit_record(const EditRecord& record, DesignDatabase& store);
// Whether applying the record would leave only valid objects in the store: every object it adds or
// replaces with passes `validate_design_object_fields` and names a layer of the store (or one the record
// adds), and a replacement keeps its object's id. The error names the object ("object 12: non-finite
// point position"). Commands check their records with it before applying or recording them.
Status validate_edit_record(const EditRecord& record, const DesignDatabase& store);
// The estimate of the record's memory that the undo budget counts (saturating).
std::uint64_t edit_record_size(const EditRecord& record);

}  // namespace vantric::model
