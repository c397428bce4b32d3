/*
 * Exercises the in-memory design store: an ordered list of objects with layers, an id-to-position
 * index, hidden ids, id counters and change stamps. Most tests build a small store with
 * store_with, call one operation, and check that these parts still agree with each other. Some
 * write to the object list directly, which leaves the index stale on purpose, since lookup and
 * validation must give right answers from the list itself. The id tests rely on a 64-bit layout
 * with the document number in the upper 32 bits and the local id in the lower 32.
 */
#include "model/design_database.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "model_builders.h"

namespace vantric::model {
namespace {

using test::layer;
using test::object_ids;
using test::point;
using test::store_with;
using test::straight_polyline;
using test::text;

using Ids = std::vector<std::uint64_t>;

// The store is valid when `error` is null, else refused with exactly that message.
void expect_validation(const DesignDatabase& store, const char* error) {
    // The ASSERT leaves only this helper, so the caller's loop goes on to its next case. The
    // message streamed after EXPECT_TRUE is evaluated only on failure, so error() is not read from
    // a valid status.
    auto status = validate_design_database(store);
    if (error == nullptr) {
        EXPECT_TRUE(status.has_value()) << status.error().message();
    } else {
        ASSERT_FALSE(status.has_value());
        EXPECT_EQ(status.error().message(), error);
    }
}

TEST(DesignDatabase, LookupToleratesAStaleOrEmptyIndex) {
    DesignDatabase store = store_with({layer(0, "L")}, {point(10, 0), point(11, 0), point(12, 0)});

    // Ids 10, 11 and 12 sit at positions 0, 1 and 2, so 99 must be caught before it is used as a
    // subscript.
    store.object_index[ObjectId{11}] = 99;  // past the end
    EXPECT_EQ(design_object_position(store, ObjectId{11}).position, 1u);
    // Position 2 is in range but holds object 12. A bounds check alone would return the wrong
    // object; the id found there has to be compared as well.
    store.object_index[ObjectId{11}] = 2;  // at another object
    ASSERT_NE(find_design_object(store, ObjectId{11}), nullptr);
    EXPECT_EQ(find_design_object(store, ObjectId{11})->id(), ObjectId{11});

    store.object_index.clear();
    EXPECT_EQ(design_object_position(store, ObjectId{12}).position, 2u);

    // Objects appended behind the index's back are still found.
    store.objects.push_back(point(13, 0));
    // The rebuild covers object 13, and 14 is then added without an entry. The index is filled but
    // incomplete, so a missing entry does not prove that an object is absent.
    rebuild_object_index(store);
    store.objects.push_back(point(14, 0));
    EXPECT_TRUE(design_object_position(store, ObjectId{14}).found);

    auto absent = design_object_position(store, ObjectId{99});
    EXPECT_FALSE(absent.found);
    // For an absent id the position is the list's size, one past the last object, so found must be
    // checked before subscripting.
    EXPECT_EQ(absent.position, store.objects.size());
}

TEST(DesignDatabase, UpsertReplacesInPlaceOrAppends) {
    DesignDatabase store = store_with({layer(0, "L")}, {point(1, 0), point(2, 0)});
    std::uint64_t counter = store.change_counter;

    // Object 1 keeps its place in the order and only its value changes. The change counter goes up
    // by one, and the object is stamped with the new value.
    upsert_design_object(store, point(1, 0, 5, 5, 5));
    EXPECT_EQ(object_ids(store), (Ids{1, 2}));
    EXPECT_EQ(std::get<DesignObject::Point>(store.objects[0].value).pos.x, 5);
    EXPECT_EQ(store.change_counter, counter + 1);
    EXPECT_EQ(store.object_change_sequence[ObjectId{1}], store.change_counter);

    upsert_design_object(store, point(3, 0));
    EXPECT_EQ(object_ids(store), (Ids{1, 2, 3}));
    EXPECT_EQ(store.object_index[ObjectId{3}], 2u);
}

// The counter becomes the larger of its present value and the successor of the inserted id: id 9
// lifts 0 to 10 but leaves 50 alone. The successor stops at local id 4294967295, because adding
// one there would carry into the document number and turn 3 into 4.
TEST(DesignDatabase, UpsertRaisesTheObjectCounterBySuccessor) {
    struct Case {
        std::uint64_t counter, id, expected;
    } cases[] = {
        {0, 9, 10},
        {50, 9, 50},
        {0, 4294967295u, 4294967295u},                                  // the top is its own successor
        {(3ull << 32) | 7, (3ull << 32) | 4294967295u, (3ull << 32) | 4294967295u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        DesignDatabase store;
        store.next_object_id = ObjectId{c.counter};
        upsert_design_object(store, point(c.id, 0));
        EXPECT_EQ(store.next_object_id.value, c.expected);
    }
}

// A call that finds nothing to do must not move the change counter, or the store would look
// edited. Replacing an absent id does not insert it either, unlike an upsert.
TEST(DesignDatabase, ReplaceAndRemoveOfAbsentIdsChangeNothing) {
    DesignDatabase store = store_with({layer(0, "L")}, {point(1, 0)});
    std::uint64_t counter = store.change_counter;
    replace_design_object(store, point(5, 0));
    EXPECT_FALSE(remove_design_object(store, ObjectId{5}).has_value());
    EXPECT_TRUE(remove_design_objects_in_set(store, {ObjectId{5}, ObjectId{6}}).empty());
    restore_design_objects(store, {});
    EXPECT_EQ(store.change_counter, counter);
    EXPECT_EQ(object_ids(store), (Ids{1}));
}

TEST(DesignDatabase, RemoveMovesLaterObjectsDownAndForgetsTheId) {
    DesignDatabase store = store_with({layer(0, "L")}, {point(1, 0), point(2, 0), point(3, 0)});
    // Hiding the object first shows that removal clears its hidden mark along with its index entry
    // and change stamp.
    store.hidden_objects.insert(ObjectId{1});
    auto removed = remove_design_object(store, ObjectId{1});
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->id(), ObjectId{1});
    EXPECT_EQ(object_ids(store), (Ids{2, 3}));
    EXPECT_EQ(store.object_index.at(ObjectId{2}), 0u);
    EXPECT_EQ(store.object_index.at(ObjectId{3}), 1u);
    EXPECT_FALSE(store.object_index.contains(ObjectId{1}));
    EXPECT_FALSE(store.object_change_sequence.contains(ObjectId{1}));
    EXPECT_TRUE(store.hidden_objects.empty());
}

TEST(DesignDatabase, SetRemovalAndRestorationRoundTrip) {
    // K L M N P = ids 1..5; remove L and N (positions 1 and 3) and put them back in either list order.
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "entries reversed" : "entries in order");
        DesignDatabase store = store_with({layer(0, "L")}, {point(1, 0), point(2, 0), point(3, 0), point(4, 0), point(5, 0)});
        store.hidden_objects.insert(ObjectId{4});
        // The positions returned are those before the removal: id 4 is reported at 3, although
        // taking out id 2 first would have moved it to 2. The unknown id 42 is left out of the
        // result.
        auto positions = remove_design_objects_in_set(store, {ObjectId{2}, ObjectId{4}, ObjectId{42}});
        ASSERT_EQ(positions.size(), 2u);
        EXPECT_EQ(positions.at(ObjectId{2}), 1u);
        EXPECT_EQ(positions.at(ObjectId{4}), 3u);
        EXPECT_EQ(object_ids(store), (Ids{1, 3, 5}));
        EXPECT_TRUE(store.hidden_objects.empty());

        std::vector<std::pair<std::size_t, DesignObject>> entries = {{1, point(2, 0)}, {3, point(4, 0)}};
        // Positions refer to the finished list, so insertion has to go from the lowest up. Taken
        // in reversed list order, 4 would go to the end of 1, 3, 5 and then 2 to position 1,
        // giving 1, 2, 3, 5, 4.
        if (reversed) std::swap(entries[0], entries[1]);
        std::uint64_t counter = store.change_counter;
        restore_design_objects(store, std::move(entries));
        EXPECT_EQ(object_ids(store), (Ids{1, 2, 3, 4, 5}));
        // Both objects return under one counter step, so the batch counts as a single change.
        EXPECT_EQ(store.change_counter, counter + 1);
        EXPECT_EQ(store.object_change_sequence.at(ObjectId{4}), store.change_counter);
        EXPECT_FALSE(store.hidden_objects.contains(ObjectId{4}));  // restored objects are visible
        for (std::size_t i = 0; i < store.objects.size(); ++i) EXPECT_EQ(store.object_index.at(store.objects[i].id()), i);
    }
}

TEST(DesignDatabase, RestorationBeyondTheEndAppends) {
    DesignDatabase store = store_with({layer(0, "L")}, {point(1, 0), point(2, 0)});
    // Position 17 lies beyond the two existing objects, so object 9 lands at the end, while 8 goes
    // in front. The id counter follows the largest restored id: 9 gives 10.
    restore_design_objects(store, {{17, point(9, 0)}, {0, point(8, 0)}});
    EXPECT_EQ(object_ids(store), (Ids{8, 1, 2, 9}));
    EXPECT_EQ(store.next_object_id.value, 10u);
}

TEST(DesignDatabase, DocumentNumberTagsAndStripsEveryId) {
    DesignDatabase store = store_with({layer(5, "Pit"), layer(6, "Ramp")}, {point(1, 5), text(2, 6, "A")});
    store.hidden_objects.insert(ObjectId{2});
    // A tagged id is the document number shifted up by 32 bits plus the local id, so layer 5 in
    // document 3 becomes (3 << 32) + 5.
    const std::uint64_t high = 3ull << 32;

    apply_document_number(store, 3);
    EXPECT_EQ(store.layers[0].id.value, high + 5);
    EXPECT_EQ(store.objects[0].layer().value, high + 5);
    EXPECT_EQ(store.objects[1].id().value, high + 2);
    // The tag must reach everything that stores an id: layers, objects, their layer references,
    // hidden ids, both counters, and the keys of the index and change stamps. One place left
    // behind would point at an id that no longer exists.
    EXPECT_TRUE(store.hidden_objects.contains(ObjectId{high + 2}));
    EXPECT_EQ(store.next_object_id.value, high + 3);
    EXPECT_EQ(store.next_layer_id.value, high + 7);
    EXPECT_NE(find_design_object(store, ObjectId{high + 1}), nullptr);
    EXPECT_EQ(store.object_change_sequence.at(ObjectId{high + 1}), store.change_counter - 1);

    // Document number 0 takes the tag off again and gives back the plain local ids.
    apply_document_number(store, 0);
    EXPECT_EQ(store.layers[0].id.value, 5u);
    EXPECT_EQ(store.objects[1].id().value, 2u);
    EXPECT_TRUE(store.hidden_objects.contains(ObjectId{2}));
    EXPECT_EQ(store.next_object_id.value, 3u);
}

// A file may hold an object with local id 4294967295. Its "largest id plus one" counter must neither wrap
// to local id 0 when the project is numbered nor let a new object take an id that is already in use.
TEST(DesignDatabase, TopLocalIdNeverMakesANewObjectReplaceAnother) {
    DesignDatabase store = store_with({layer(0, "L")}, {point(0, 0), point(1, 0), point(4294967295u, 0)});
    // This value has zero in its lower 32 bits. Merely putting the document number on top would
    // give local id 0, which the first object already holds, so the counter is expected at the top
    // id instead.
    store.next_object_id = ObjectId{4294967296u};  // what "largest plus one" gives for this file
    apply_document_number(store, 2);
    const std::uint64_t high = 2ull << 32;
    EXPECT_EQ(store.next_object_id.value, high | 4294967295u);

    // The counter stands on the top id, which is taken, and nothing lies above it. Allocation
    // reports an error rather than starting again from 0.
    auto id = allocate_object_id(store);
    ASSERT_FALSE(id.has_value());
    EXPECT_NE(id.error().message().find("used up"), std::string::npos);
    EXPECT_EQ(store.objects.size(), 3u);

    // A counter left on taken ids skips them instead of handing them out.
    store.next_object_id = ObjectId{high};
    // Local ids 0 and 1 are in use, so 2 is handed out and the counter moves to 3.
    auto skipped = allocate_object_id(store);
    ASSERT_TRUE(skipped.has_value());
    EXPECT_EQ(skipped->value, high | 2);
    EXPECT_EQ(store.next_object_id.value, high | 3);
}

TEST(DesignDatabase, LayerIdsAllocateWithoutCollisionUpToTheTop) {
    DesignDatabase store = store_with({layer(0, "A"), layer(1, "B")}, {});
    store.next_layer_id = LayerId{0};
    EXPECT_EQ(allocate_layer_id(store)->value, 2u);
    EXPECT_EQ(store.next_layer_id.value, 3u);

    // With the top id occupied, 4294967294 is the last free one from the counter on. The first
    // call returns it and leaves the counter on the taken top id, so the second call fails.
    store.layers.push_back(layer(4294967295u, "Top"));
    store.next_layer_id = LayerId{4294967294u};
    EXPECT_EQ(allocate_layer_id(store)->value, 4294967294u);
    EXPECT_EQ(store.next_layer_id.value, 4294967295u);
    EXPECT_FALSE(allocate_layer_id(store).has_value());
}

TEST(DesignDatabase, ValidationReportsTheFirstFault) {
    // Each case gets its own valid store and then one edit, so the reported fault can only come
    // from that edit. The edits bypass the index, which means validation has to read the objects
    // themselves.
    auto with = [](auto edit) {
        DesignDatabase store = store_with({layer(0, "Pit"), layer(1, "Ramp")}, {point(1, 0), straight_polyline(2, 1, 3)});
        edit(store);
        return store;
    };
    struct Case {
        const char* name;
        DesignDatabase store;
        const char* error;  // null when valid
    } cases[] = {
        {"valid", with([](DesignDatabase&) {}), nullptr},
        {"layer and object ids may share a number", with([](DesignDatabase& s) { s.objects[0] = point(0, 0); }), nullptr},
        {"layer id out of range", with([](DesignDatabase& s) { s.layers[1].id = LayerId{1ull << 32}; }),
         "layer 'Ramp' has id 4294967296 outside the 32-bit project id range"},
        {"duplicate layer wins over a later bad point",
         with([](DesignDatabase& s) {
             // Two faults are planted, in a layer and in an object. Layers are checked first, so
             // the duplicate layer id is the one reported.
             s.layers[1].id = LayerId{0};
             s.objects[0] = point(1, 0, NAN);
         }),
         "duplicate layer id 0 ('Ramp')"},
        {"layer elevation", with([](DesignDatabase& s) { s.layers[0].elevation = INFINITY; }),
         "layer 'Pit' has a non-finite elevation"},
        {"layer colour", with([](DesignDatabase& s) { s.layers[0].color[3] = NAN; }), "layer 'Pit' has a non-finite colour"},
        {"object id out of range", with([](DesignDatabase& s) { s.objects[1] = straight_polyline(1ull << 33, 1, 2); }),
         "Line object has id 8589934592 outside the 32-bit project id range"},
        {"duplicate object id", with([](DesignDatabase& s) { s.objects[1] = text(1, 1, "x"); }), "duplicate object id 1"},
        {"missing layer", with([](DesignDatabase& s) { s.objects[1] = straight_polyline(2, 7, 3); }),
         "Polyline object 2 references missing layer 7"},
        {"no layers at all", with([](DesignDatabase& s) { s.layers.clear(); }), "Point object 1 references missing layer 0"},
        {"object rule", with([](DesignDatabase& s) { s.objects[0] = point(1, 0, NAN); }), "object 1: non-finite point position"},
        {"hidden id", with([](DesignDatabase& s) { s.hidden_objects.insert(ObjectId{5}); }),
         "hidden object id 5 does not reference a design object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_validation(c.store, c.error);
    }
}

// A large store is checked in parallel: the fault reported is still that of the first faulty object, and
// a repeated id is the fault of its later object.
TEST(DesignDatabase, ValidationOfALargeStoreReportsTheFirstFault) {
    // Object i gets id i + 1 and layer 0 or 1 in turn, so the object at position 40'000 normally
    // has id 40'001.
    constexpr std::size_t count = 60'000;
    auto with = [](std::vector<std::pair<std::size_t, DesignObject>> faults) {
        std::vector<DesignObject> objects;
        for (std::size_t i = 0; i < count; ++i) objects.push_back(point(i + 1, i % 2));
        DesignDatabase store = store_with({layer(0, "Pit"), layer(1, "Ramp")}, std::move(objects));
        for (auto& [at, object] : faults) store.objects[at] = std::move(object);  // behind the index's back
        return store;
    };
    // Faults are ranked by list position, not by id or by the order in which they are planted. Id
    // 59'000 placed at 40'000 repeats the object at 58'999, and the fault counts at 58'999: ahead
    // of the one at 59'500, but behind the missing layer at 39'999. In the last case both ids are
    // out of range, and that is reported before their being equal.
    struct Case {
        const char* name;
        DesignDatabase store;
        const char* error;
    } cases[] = {
        {"valid", with({}), nullptr},
        {"the earlier of two faults", with({{50'000, point(50'001, 9)}, {30'000, point(30'001, 0, NAN)}}),
         "object 30001: non-finite point position"},
        {"a repeat of a later id is the fault of the later object",
         with({{40'000, point(59'000, 0)}, {59'500, straight_polyline(59'501, 1, 1)}}), "duplicate object id 59000"},
        {"a fault before the repeat comes first",
         with({{40'000, point(59'000, 0)}, {39'999, point(40'000, 7)}}), "Point object 40000 references missing layer 7"},
        {"id range before repetition", with({{20'000, point(1ull << 32, 0)}, {20'001, point(1ull << 32, 0)}}),
         "Point object has id 4294967296 outside the 32-bit project id range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_validation(c.store, c.error);
    }
    DesignDatabase hidden = with({});
    // Ids run from 1 to count, so 60'001 is the first one without an object, while 17 exists and
    // must not be named.
    hidden.hidden_objects = {ObjectId{17}, ObjectId{count + 1}};
    EXPECT_EQ(validate_design_database(hidden).error().message(),
              "hidden object id 60001 does not reference a design object");
    // The id equal to count belongs to the last object, so it is accepted; this guards the upper
    // edge of the check.
    hidden.hidden_objects = {ObjectId{17}, ObjectId{count}};
    EXPECT_TRUE(validate_design_database(hidden).has_value());
}

}  // namespace
}  // namespace vantric::model
