// The design side of opening a project: naming the new store, wrapping it in a validated document, merging
// the file's design stores with their id rules, and the source records of datasets read from files.
#include "app/commands/projects/design_documents.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/model_builders.h"

namespace vantric::app::commands::projects {
namespace {

namespace fs = std::filesystem;
using namespace vantric::model;
using namespace vantric::model::test;

std::vector<std::string> layer_names(const DesignDatabase& store) {
    std::vector<std::string> names;
    for (const auto& l : store.layers) names.push_back(l.name);
    return names;
}

// Returns the first layer with that name, so it suits only names that occur once in the store. The
// reference points into store.layers and must not be kept across a change to that vector. An
// unknown name throws, which GoogleTest reports as a failure of the running test.
const Layer& layer_named(const DesignDatabase& store, std::string_view name) {
    for (const auto& l : store.layers)
        if (l.name == name) return l;
    throw std::runtime_error("no such layer");
}

TEST(NewDesignDatabase, IsNamedAfterTheFileStem) {
    struct Case {
        std::optional<fs::path> path;
        std::string name;
    };
    // Only the last extension is dropped, so "pit.stage2.omf" keeps "pit.stage2", and a name that
    // is just ".omf" counts as a stem without extension. Paths that yield no usable name, such as
    // the root, "..", or bytes that are not valid UTF-8, fall back to "Untitled" like a missing
    // path.
    const std::vector<Case> cases{
        {fs::path("/data/pit.stage2.omf"), "pit.stage2"},
        {fs::path("/data/.omf"), ".omf"},
        {fs::path("site"), "site"},
        {std::nullopt, "Untitled"},
        {fs::path("/"), "Untitled"},
        {fs::path("/data/.."), "Untitled"},
        {fs::path("/data/\xff\xfe.omf"), "Untitled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path ? c.path->string() : "(none)");
        const DesignDatabase store = new_design_database(c.path);
        EXPECT_EQ(store.name, c.name);
        EXPECT_TRUE(store.layers.empty() && store.objects.empty());
        EXPECT_EQ(store.next_layer_id, LayerId{0});
        EXPECT_EQ(store.next_object_id, ObjectId{0});
        // This is the version that load_design_document accepts, so a new store can be passed
        // straight to it.
        EXPECT_EQ(store.format_version, 2u);
    }
}

TEST(LoadDesignDocument, SetsTheCountersPastTheLargestIdsAndTheSavedBaseline) {
    // The largest object id stands in the middle on purpose: a counter taken from the last object
    // would give 5, while the maximum 9 gives 10.
    auto document = load_design_document(fs::path("/data/pit.omf"),
                                         store_with({layer(1, "Pit"), layer(2, "Dump")},
                                                    {point(3, 1), point(9, 2), point(4, 1)}));
    ASSERT_TRUE(document) << document.error().chain();
    EXPECT_EQ(document->design.next_object_id, ObjectId{10});
    EXPECT_EQ(document->design.next_layer_id, LayerId{3});
    // The index maps an id to its position in the objects vector; object 4 was listed third, hence
    // 2.
    EXPECT_EQ(document->design.object_index.at(ObjectId{4}), 2u);
    EXPECT_EQ(document->path, fs::path("/data/pit.omf"));
    EXPECT_EQ(document->document_number, 0u);
    EXPECT_TRUE(document->loaded_layers.empty());
    EXPECT_FALSE(document->rewrite_confirmed);
    // With a path, the content as loaded becomes the saved baseline, which is why the document
    // starts out not dirty.
    ASSERT_TRUE(document->saved_content_hash);
    EXPECT_FALSE(project_is_dirty_cached(*document));

    // Without a path the document is new: it has unsaved changes until it is saved.
    DesignDatabase empty = new_design_database(std::nullopt);
    // A leftover counter must not survive loading. It is derived from the objects present, and
    // with none it returns to 0 rather than staying at 40.
    empty.next_object_id = ObjectId{40};
    auto untitled = load_design_document(std::nullopt, std::move(empty));
    ASSERT_TRUE(untitled);
    EXPECT_EQ(untitled->design.next_object_id, ObjectId{0});
    EXPECT_FALSE(untitled->saved_content_hash);
    EXPECT_TRUE(project_is_dirty_cached(*untitled));
}

TEST(LoadDesignDocument, RefusesLegacyVersionsAndInvalidStores) {
    DesignDatabase legacy = store_with({layer(1, "Pit")}, {});
    legacy.format_version = 1;
    auto refused = load_design_document(std::nullopt, std::move(legacy));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain(), "Unsupported legacy design format version 1 (expected 2)");

    DesignDatabase duplicate = store_with({layer(1, "Pit")}, {point(4, 1)});
    // Appending directly to the vector gets a second object 4 into the store, so that validation
    // during loading has a duplicate to find.
    duplicate.objects.push_back(point(4, 1));
    auto invalid = load_design_document(fs::path("x.omf"), std::move(duplicate));
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().chain(), "invalid project document: duplicate object id 4");

    // One non-finite value in a single point is enough to refuse the whole store.
    DesignDatabase non_finite = store_with({layer(1, "Pit")}, {point(4, 1, NAN)});
    EXPECT_FALSE(load_design_document(fs::path("x.omf"), std::move(non_finite)));
}

TEST(MergeDesignLayers, AnEmptyTargetKeepsEveryIdAndName) {
    DesignDatabase target = new_design_database(fs::path("a.omf"));
    // Ids are deliberately out of order. The merge keeps the incoming order of layers and objects,
    // and the counters follow the maxima: layers 5 and 2 give 6, objects 7 and 3 give 8.
    DesignDatabase incoming = store_with({layer(5, "Pit"), layer(2, "Dump")}, {point(7, 5), text(3, 2, "Ramp")});
    incoming.hidden_objects.insert(ObjectId{3});
    ASSERT_TRUE(merge_design_layers_into_project(target, incoming));
    EXPECT_EQ(layer_names(target), (std::vector<std::string>{"Pit", "Dump"}));
    EXPECT_EQ(target.layers[0].id, LayerId{5});
    EXPECT_EQ(target.layers[1].id, LayerId{2});
    ASSERT_EQ(target.objects.size(), 2u);
    EXPECT_EQ(target.objects[0].id(), ObjectId{7});
    EXPECT_EQ(target.objects[1].id(), ObjectId{3});
    EXPECT_EQ(target.objects[1].layer(), LayerId{2});
    EXPECT_TRUE(target.hidden_objects.contains(ObjectId{3}));
    // Merged objects are stamped with the current change counter, so they count as changed by the
    // merge.
    EXPECT_EQ(target.object_change_sequence.at(ObjectId{3}), target.change_counter);
    EXPECT_EQ(target.next_layer_id, LayerId{6});
    EXPECT_EQ(target.next_object_id, ObjectId{8});
    // What the incoming store names itself is not taken over.
    EXPECT_EQ(target.name, "a");
}

TEST(MergeDesignLayers, TakenIdsGetFreshOnesAndObjectsFollowTheirLayer) {
    DesignDatabase target = new_design_database(std::nullopt);
    ASSERT_TRUE(merge_design_layers_into_project(target, store_with({layer(1, "Pit")}, {point(1, 1)})));
    // The same layer id again, with objects of an id the target holds and of a free one.
    DesignDatabase again = store_with({layer(1, "Pit"), layer(5, "Pit"), layer(std::uint64_t{1} << 32, "Far")},
                                      {point(1, 1), point(2, 1), point(3, 5), point(4, std::uint64_t{1} << 32)});
    ASSERT_TRUE(merge_design_layers_into_project(target, again));
    EXPECT_EQ(layer_names(target), (std::vector<std::string>{"Pit", "Pit (2)", "Pit", "Far"}));
    EXPECT_EQ(layer_named(target, "Pit (2)").id, LayerId{2});
    // An id that is free is kept even when its name is taken.
    EXPECT_EQ(target.layers[2].id, LayerId{5});
    EXPECT_EQ(layer_named(target, "Far").id, LayerId{6});
    ASSERT_EQ(target.objects.size(), 5u);
    EXPECT_EQ(target.objects[1].id(), ObjectId{2});  // 1 was taken: the next id
    EXPECT_EQ(target.objects[1].layer(), LayerId{2});
    EXPECT_EQ(target.objects[2].id(), ObjectId{3});  // 2 was just given to the first one
    // Both objects named layer 1 in the incoming store, which is now layer 2. Without the
    // remapping they would land in the target's own layer 1, a different "Pit".
    EXPECT_EQ(target.objects[2].layer(), LayerId{2});
    EXPECT_EQ(target.objects[3].layer(), LayerId{5});
    EXPECT_EQ(target.objects[4].layer(), LayerId{6});
    // Renumbering must leave a valid store, and two layers sharing the name "Pit" do not make it
    // invalid.
    EXPECT_TRUE(validate_design_database(target));
}

TEST(MergeDesignLayers, ObjectsWithoutTheirLayerGoToTheFirstLayerOrANewLayerZero) {
    DesignDatabase target = new_design_database(std::nullopt);
    DesignDatabase orphans;
    // The object refers to layer 9, which neither store has. As the target has no layers either,
    // the merge must create one to hold it.
    orphans.objects.push_back(point(1, 9));
    rebuild_object_index(orphans);
    ASSERT_TRUE(merge_design_layers_into_project(target, orphans));
    ASSERT_EQ(target.layers.size(), 1u);
    EXPECT_EQ(target.layers[0].name, "0");
    EXPECT_EQ(target.layers[0].color_index, std::optional<std::uint8_t>(7));
    EXPECT_EQ(target.layers[0].color, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_TRUE(target.layers[0].visible);
    EXPECT_EQ(target.objects[0].layer(), target.layers[0].id);

    // A second layer makes the next check meaningful: the orphan naming layer 42 must go to the
    // first of two existing layers, without a third being created.
    ASSERT_TRUE(merge_design_layers_into_project(target, store_with({layer(3, "Pit")}, {})));
    DesignDatabase more;
    more.objects.push_back(point(8, 42));
    rebuild_object_index(more);
    ASSERT_TRUE(merge_design_layers_into_project(target, more));
    EXPECT_EQ(target.layers.size(), 2u);
    EXPECT_EQ(target.objects.back().layer(), target.layers[0].id);
}

TEST(MergeDesignLayers, AnExhaustedIdRangeFailsInsteadOfWrapping) {
    DesignDatabase target = new_design_database(std::nullopt);
    ASSERT_TRUE(merge_design_layers_into_project(target, store_with({layer(max_local_id, "Top")}, {})));
    // The counter stops at the maximum instead of moving past it, so here it names an id already
    // in use.
    EXPECT_EQ(local_id(target.next_layer_id), max_local_id);
    auto exhausted = merge_design_layers_into_project(target, store_with({layer(max_local_id, "Top")}, {}));
    ASSERT_FALSE(exhausted);
    EXPECT_NE(exhausted.error().chain().find("No layer id is left"), std::string::npos) << exhausted.error().chain();
    // The failed merge has not added its layer to the target.
    EXPECT_EQ(target.layers.size(), 1u);
}

TEST(UniqueLayerName, TrimsAndCountsFromTwo) {
    const std::vector<Layer> layers{layer(1, "Layer"), layer(2, "Layer (2)"), layer(3, "Pit"), layer(4, "pit (2)")};
    struct Case {
        std::string name, expected;
    };
    // Comparison is case-sensitive: "pit" is free beside "Pit", and "pit (2)" does not block "Pit
    // (2)". Blank names start from "Layer", where (2) is taken and (3) is next. An existing suffix
    // is treated as part of the name, so "Layer (2)" gains another one.
    const std::vector<Case> cases{{"  ", "Layer (3)"}, {"", "Layer (3)"}, {" Pit ", "Pit (2)"}, {"pit", "pit"},
                                  {"Dump", "Dump"}, {"Layer (2)", "Layer (2) (2)"}};
    for (const auto& c : cases) EXPECT_EQ(unique_layer_name(layers, c.name), c.expected) << c.name;
}

TEST(DatasetSourceFormat, NamesTheFileAndItsFormat) {
    using Text = std::optional<std::string>;
    struct Case {
        Text file, format, expected_file, expected_format;
    };
    // A given format is trimmed but keeps its case, while one derived from the extension is
    // lowercased. A blank format counts as not given. "archive." has an empty extension and yields
    // an empty string, unlike "notes" or ".profile", which have none and yield no format.
    const std::vector<Case> cases{
        {"/surveys/Pit Survey.LAZ", std::nullopt, "Pit Survey.LAZ", "laz"},
        {"  shell.dxf  ", std::nullopt, "shell.dxf", "dxf"},
        {"shell.dxf", "  OBJ ", "shell.dxf", "OBJ"},
        {"shell.dxf", "   ", "shell.dxf", "dxf"},
        {"notes", std::nullopt, "notes", std::nullopt},
        {"archive.", std::nullopt, "archive.", ""},
        {".profile", std::nullopt, ".profile", std::nullopt},
        {"   ", std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "csv", std::nullopt, "csv"},
        {"dir/", std::nullopt, "dir/", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.value_or("(none)"));
        DatasetHeader header;
        // The old value shows that a missing or blank file name clears the field instead of
        // leaving it untouched.
        header.source_filename = "old";
        dataset_source_format(header, c.file, c.format);
        EXPECT_EQ(header.source_filename, c.expected_file);
        EXPECT_EQ(header.source_format, c.expected_format);
    }
    EXPECT_EQ(trimmed_optional_string(std::string(" a ")), std::optional<std::string>("a"));
    EXPECT_EQ(trimmed_optional_string(std::string(" ")), std::nullopt);
    EXPECT_EQ(trimmed_optional_string(std::nullopt), std::nullopt);
}

TEST(RefreshSavedFingerprint, MakesThePresentContentTheBaseline) {
    ProjectDocument document;
    document.design = store_with({layer(1, "Pit")}, {point(1, 1)});
    // No baseline has been recorded yet, so the document counts as dirty whatever it contains.
    EXPECT_TRUE(project_is_dirty_cached(document));
    refresh_saved_fingerprint(document);
    EXPECT_FALSE(project_is_dirty_cached(document));
    EXPECT_EQ(document.saved_generation, 1u);
    // The edit comes after a dirty check has already answered false, so the cached result must not
    // outlive a change to the design.
    upsert_design_object(document.design, point(2, 1));
    EXPECT_TRUE(project_is_dirty_cached(document));
    refresh_saved_fingerprint(document);
    EXPECT_FALSE(project_is_dirty_cached(document));
    // The refresh also stores the item hashes, which must match a fresh computation over the
    // present content, including the added point.
    EXPECT_EQ(document.saved_layer_hashes, hash_project_items(document));
}

}  // namespace
}  // namespace vantric::app::commands::projects
