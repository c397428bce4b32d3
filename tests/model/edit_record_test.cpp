/*
 * Exercises edit records against a small store of layers and objects: applying them, reverting
 * them, and how many bytes each kind counts for. A typical test builds the sample store, applies a
 * record and reverts it, then compares object order, layers or content. Applying also writes into
 * the record, since a removal learns its object's position then and the revert uses it, so both
 * steps must work on the same record.
 */
#include "model/edit_record.h"

#include <gtest/gtest.h>

#include "model/edit_history.h"
#include "model_builders.h"

namespace vantric::model {
namespace {

using test::content_fingerprint;
using test::layer;
using test::object_ids;
using test::point;
using test::store_with;
using test::straight_polyline;
using test::text;

using Ids = std::vector<std::uint64_t>;

// Objects take indexes 0 to 5 in id order, two to a layer: 1 and 2 on layer 0, 3 and 4 on layer 1,
// 5 and 6 on layer 2. The expected positions and id lists in the tests depend on this order.
DesignDatabase sample_store() {
    DesignDatabase store = store_with({layer(0, "Pit"), layer(1, "Ramp"), layer(2, "Dump")},
                                      {point(1, 0), straight_polyline(2, 0, 4), text(3, 1, "Bench 10"),
                                       straight_polyline(4, 1, 2), point(5, 2), point(6, 2)});
    // A hidden object stays hidden through undo and redo, whether a record removes it or not.
    store.hidden_objects.insert(ObjectId{6});
    return store;
}

// The position starts empty because applying the record fills it in. The id must exist in the
// store, as the lookup result is dereferenced.
EditRecord::RemoveObject removal_of(std::uint64_t id, const DesignDatabase& store) {
    return {std::nullopt, *find_design_object(store, ObjectId{id})};
}

// The record a delete-layer command builds: the layer, its position, and its objects with their positions.
EditRecord remove_layer_record(const DesignDatabase& store, std::uint64_t layer_id) {
    EditRecord::RemoveLayer record;
    for (std::size_t i = 0; i < store.layers.size(); ++i)
        if (store.layers[i].id.value == layer_id) {
            record.layer = store.layers[i];
            record.position = i;
        }
    // Indexes refer to the full object list before anything is removed, in ascending order: layer
    // 1 of the sample store gives 2 for object 3 and 3 for object 4.
    for (std::size_t i = 0; i < store.objects.size(); ++i)
        if (store.objects[i].layer().value == layer_id) record.objects.emplace_back(i, store.objects[i]);
    return record;
}

// Every state a store can be compared by: the content fingerprint plus the fields it does not read.
void expect_same_store(const DesignDatabase& actual, const DesignDatabase& expected) {
    EXPECT_EQ(content_fingerprint(actual), content_fingerprint(expected));
    EXPECT_EQ(object_ids(actual), object_ids(expected));
    // Leaves this helper on a length mismatch, since the loops below index both lists together.
    ASSERT_EQ(actual.objects.size(), expected.objects.size());
    for (std::size_t i = 0; i < actual.objects.size(); ++i)
        EXPECT_TRUE(design_objects_equal(actual.objects[i], expected.objects[i])) << "object " << i;
    EXPECT_EQ(actual.layers, expected.layers);
    EXPECT_EQ(actual.hidden_objects, expected.hidden_objects);
    // Looks up each object by id and expects its actual index, which catches a lookup left stale
    // by an insertion or removal in the middle.
    for (std::size_t i = 0; i < actual.objects.size(); ++i)
        EXPECT_EQ(design_object_position(actual, actual.objects[i].id()).position, i);
}

TEST(EditRecord, EveryKindUndoesAndRedoesToTheSameContent) {
    const DesignDatabase base = sample_store();
    DesignObject renamed_text = text(3, 1, "Bench 11");
    struct Case {
        const char* name;
        EditRecord record;
    } cases[] = {
        {"add object", EditRecord::AddObject{straight_polyline(7, 2, 5)}},
        {"remove object", removal_of(3, base)},
        {"replace", EditRecord::Replace{*find_design_object(base, ObjectId{3}), renamed_text}},
        {"batch of removals", EditRecord::Batch{{removal_of(2, base), removal_of(4, base)}}},
        {"mixed batch (a fuse)",
         EditRecord::Batch{{EditRecord::AddObject{straight_polyline(8, 0, 6)}, removal_of(2, base), removal_of(4, base)}}},
        {"rename layer", EditRecord::RenameLayer{"Ramp", "Haul road", LayerId{1}}},
        {"add layer", EditRecord::AddLayer{layer(3, "Stockpile"), {point(9, 3), text(10, 3, "ROM")}}},
        {"remove layer", remove_layer_record(base, 1)},
        {"remove first layer", remove_layer_record(base, 0)},
        {"remove a hidden object", removal_of(6, base)},
        {"batch removing a hidden object", EditRecord::Batch{{removal_of(5, base), removal_of(6, base)}}},
        {"remove the layer of a hidden object", remove_layer_record(base, 2)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesignDatabase store = base;
        EditHistory history;
        apply_and_record_edit(history, store, c.record);
        const DesignDatabase after = store;
        // Guards against a record that does nothing, for which the undo and redo comparisons would
        // pass trivially.
        EXPECT_NE(content_fingerprint(after), content_fingerprint(base));

        // The second round starts from what the first undo and redo left behind, so a position or
        // hidden state lost on the way shows up.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(undo_edit(history, store));
            expect_same_store(store, base);
            ASSERT_TRUE(redo_edit(history, store));
            expect_same_store(store, after);
        }
    }
}

TEST(EditRecord, EmptyBatchChangesNothing) {
    DesignDatabase store = sample_store();
    std::uint64_t counter = store.change_counter;
    EditRecord record = EditRecord::Batch{};
    apply_edit_record(record, store);
    revert_edit_record(record, store);
    EXPECT_EQ(store.change_counter, counter);
}

TEST(EditRecord, RemovalOfAnAbsentObjectRecordsNoPositionAndRevertAppends) {
    DesignDatabase store = sample_store();
    // Object 42 is not in the store, so applying finds nothing to remove; the revert still adds
    // the object held by the record, at the end.
    EditRecord record = EditRecord::RemoveObject{std::nullopt, point(42, 0)};
    apply_edit_record(record, store);
    EXPECT_FALSE(record.get_if<EditRecord::RemoveObject>()->position.has_value());
    revert_edit_record(record, store);
    EXPECT_EQ(object_ids(store), (Ids{1, 2, 3, 4, 5, 6, 42}));
}

TEST(EditRecord, BatchRemovalRecordsPositionsAfreshOnRedo) {
    DesignDatabase store = sample_store();
    EditRecord record = EditRecord::Batch{{removal_of(2, store), removal_of(4, store)}};
    apply_edit_record(record, store);
    const auto& records = record.get_if<EditRecord::Batch>()->records;
    // Both positions count in the list as it was before the batch: object 4 gets 3, not the 2 it
    // would have once object 2 is gone.
    EXPECT_EQ(records[0].get_if<EditRecord::RemoveObject>()->position, 1u);
    EXPECT_EQ(records[1].get_if<EditRecord::RemoveObject>()->position, 3u);
    revert_edit_record(record, store);

    // Move object 4 to the front; applying again must record its new position.
    auto moved = remove_design_object(store, ObjectId{4});
    restore_design_objects(store, {{0, *moved}});
    // The order is now 4, 1, 2, 3, 5, 6; with the earlier position 3 kept, the revert would not
    // bring object 4 back to the front.
    apply_edit_record(record, store);
    EXPECT_EQ(records[1].get_if<EditRecord::RemoveObject>()->position, 0u);
    revert_edit_record(record, store);
    EXPECT_EQ(object_ids(store), (Ids{4, 1, 2, 3, 5, 6}));
}

TEST(EditRecord, RevertedRemovalReplacesAnObjectThatTookItsId) {
    DesignDatabase store = sample_store();
    EditRecord record = removal_of(3, store);
    apply_edit_record(record, store);
    // The removal left 1, 2, 4, 5, 6, so this point with id 3 goes to the end. The revert puts the
    // text into that slot instead of at its recorded position 2, and the id stays unique.
    upsert_design_object(store, point(3, 1, 9, 9, 9));
    revert_edit_record(record, store);
    EXPECT_EQ(object_ids(store), (Ids{1, 2, 4, 5, 6, 3}));
    EXPECT_TRUE(find_design_object(store, ObjectId{3})->is<DesignObject::Text>());
}

TEST(EditRecord, AddLayerOverAnExistingIdAddsOnlyObjects) {
    DesignDatabase store = sample_store();
    EditRecord record = EditRecord::AddLayer{layer(1, "Other name"), {point(20, 1)}};
    apply_edit_record(record, store);
    EXPECT_EQ(store.layers.size(), 3u);
    EXPECT_EQ(store.layers[1].name, "Ramp");
    EXPECT_NE(find_design_object(store, ObjectId{20}), nullptr);
    revert_edit_record(record, store);
    EXPECT_EQ(find_design_object(store, ObjectId{20}), nullptr);
    EXPECT_EQ(find_design_layer(store, LayerId{1}), nullptr);  // the revert removes the layer with that id
}

TEST(EditRecord, RemovedLayerReturnsToItsPositionAfterAnotherWasAppended) {
    DesignDatabase store = sample_store();
    EditRecord record = remove_layer_record(store, 1);
    apply_edit_record(record, store);
    // The list is now Pit, Dump, New; inserting at the recorded index 1 puts Ramp back between Pit
    // and Dump.
    store.layers.push_back(layer(9, "New"));
    revert_edit_record(record, store);
    std::vector<std::string> names;
    for (const auto& l : store.layers) names.push_back(l.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Pit", "Ramp", "Dump", "New"}));
    EXPECT_EQ(object_ids(store), (Ids{1, 2, 3, 4, 5, 6}));
}

// A layer at the top of the local range must not push the layer counter into the next document number.
TEST(EditRecord, LayerCounterStaysInsideTheProjectRange) {
    DesignDatabase store;
    // The document number sits in the upper 32 bits and the local number in the lower 32, so top +
    // 1 would be 5 << 32, an id of document 5. The counter therefore stays at top and allocation
    // yields nothing.
    const std::uint64_t top = (4ull << 32) | 4294967295u;
    EditRecord record = EditRecord::AddLayer{layer(top, "Top"), {}};
    apply_edit_record(record, store);
    EXPECT_EQ(store.next_layer_id.value, top);
    EXPECT_FALSE(allocate_layer_id(store).has_value());
}

// Sizes add up from 208 for a record, 104 for an object, 56 for a layer, 32 for a vertex and one
// per character of text or name. A replacement counts both objects: 208 + 2 * 104 + 21 * 32 =
// 1088. A batch adds its own 208 to the full size of its members, 832 here.
TEST(EditRecord, SizesFollowTheBudgetWeights) {
    struct Case {
        const char* name;
        EditRecord record;
        std::uint64_t size;
    } cases[] = {
        {"add point", EditRecord::AddObject{point(1, 0)}, 208 + 104},
        {"remove text", EditRecord::RemoveObject{std::nullopt, text(1, 0, "abcde")}, 208 + 104 + 5},
        {"replace 10 by 11 vertices",
         EditRecord::Replace{straight_polyline(1, 0, 10), straight_polyline(1, 0, 11)}, 1088},
        {"batch", EditRecord::Batch{{EditRecord::AddObject{point(1, 0)}, EditRecord::AddObject{point(2, 0)}}},
         208 + 2 * (208 + 104)},
        {"rename", EditRecord::RenameLayer{"ab", "cde", LayerId{0}}, 208 + 5},
        {"add layer", EditRecord::AddLayer{layer(0, "Pit"), {straight_polyline(1, 0, 2)}}, 208 + 56 + 3 + 104 + 64},
        {"remove layer", EditRecord::RemoveLayer{layer(0, "Pit"), {{0, point(1, 0)}}, 0, {}}, 208 + 56 + 3 + 104},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(edit_record_size(c.record), c.size);
    }
}

}  // namespace
}  // namespace vantric::model
