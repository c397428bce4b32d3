#include "model/project_document.h"

#include <cmath>

#include <gtest/gtest.h>

#include "model/edit_history.h"
#include "model/siphash.h"
#include "model_builders.h"

namespace vantric::model {
namespace {

using test::layer;
using test::point;
using test::store_with;
using test::straight_polyline;
using test::text;

// A document as opening a project leaves it: numbered, every layer loaded, the saved fingerprints taken.
ProjectDocument opened_document(std::uint32_t number = 1) {
    ProjectDocument document;
    document.design = store_with({layer(0, "Pit"), layer(1, "Ramp")},
                                 {point(1, 0), straight_polyline(2, 0, 5), text(3, 1, "Bench 10")});
    apply_document_number(document.design, number);
    document.document_number = number;
    for (const auto& l : document.design.layers) document.loaded_layers.insert(l.id);
    document.saved_content_hash = hash_project_content(document);
    document.saved_layer_hashes = hash_project_items(document);
    return document;
}

ObjectId object(const ProjectDocument& document, std::uint64_t local) {
    return with_document_number(ObjectId{local}, document.document_number);
}

TEST(ProjectDocument, ObjectDigestIsTheDocumentedByteStream) {
    DesignObject line = straight_polyline((5ull << 32) | 2, (5ull << 32) | 1, 2);
    auto& polyline = std::get<DesignObject::Polyline>(line.value);
    polyline.fill = FillStyle::Solid;
    polyline.color = ObjectColor::fixed(0.5f, 0.25f, 1.0f, 1.0f);

    SipHasher13 h;
    h.write_u64(2);
    h.write_u64(1);
    h.write_u8(1);
    h.write_u64(2);
    for (const auto& v : polyline.verts) {
        h.write_f64(v.pos.x);
        h.write_f64(v.pos.y);
        h.write_f64(v.pos.z);
        h.write_f64(v.bulge);
    }
    h.write_u8(0);
    h.write_u8(1);
    for (float c : {0.5f, 0.25f, 1.0f, 1.0f}) h.write_f32(c);
    h.write_u64(3);
    h.write_f32(1.0f);
    EXPECT_EQ(hash_design_object(line), h.finish());

    // A polyline without vertices writes a count of 0 and then its closed flag.
    DesignObject empty = test::polyline(2, 1, {});
    SipHasher13 e;
    e.write_u64(2);
    e.write_u64(1);
    e.write_u8(1);
    e.write_u64(0);
    e.write_u8(0);
    e.write_u8(0);
    e.write_u64(0);
    e.write_f32(1.0f);
    EXPECT_EQ(hash_design_object(empty), e.finish());
}

TEST(ProjectDocument, DirtyFollowsContentThroughEditAndUndo) {
    ProjectDocument never_saved;
    EXPECT_TRUE(project_is_dirty_cached(never_saved));

    ProjectDocument document = opened_document();
    EXPECT_FALSE(project_is_dirty_cached(document));

    EditHistory history;
    DesignObject moved = point(object(document, 1).value, document.design.layers[0].id.value, 0, 0, -0.0);
    ASSERT_FALSE(std::signbit(std::get<DesignObject::Point>(find_design_object(document.design, object(document, 1))->value).pos.z));
    apply_and_record_edit(history, document.design,
                          EditRecord::Replace{*find_design_object(document.design, object(document, 1)), moved});
    EXPECT_TRUE(project_is_dirty_cached(document)) << "0.0 to -0.0 is a change";
    undo_edit(history, document.design);
    EXPECT_FALSE(project_is_dirty_cached(document));
}

TEST(ProjectDocument, MarkingAChangeStaysDirtyUntilSaved) {
    std::vector<ProjectDocument> documents;
    documents.push_back(opened_document());
    mark_project_changed(documents, std::nullopt);
    mark_project_changed(documents, 1);
    EXPECT_FALSE(project_is_dirty_cached(documents[0]));
    mark_project_changed(documents, 0);
    EXPECT_TRUE(project_is_dirty_cached(documents[0]));
    EXPECT_TRUE(project_is_dirty_cached(documents[0]));  // answered from the cache
}

TEST(ProjectDocument, RenamingTheProjectInvalidatesTheCachedAnswer) {
    ProjectDocument document = opened_document();
    EXPECT_FALSE(project_is_dirty_cached(document));
    std::uint64_t counter = document.design.change_counter;
    document.design.name = "Renamed";
    EXPECT_TRUE(project_is_dirty_cached(document));
    EXPECT_EQ(document.design.change_counter, counter);
}

TEST(ProjectDocument, HidingChangesContentAndLayerDigestsButNotTheObjects) {
    ProjectDocument document = opened_document();
    const auto content = hash_project_content(document);
    const auto layers = hash_project_items(document);
    const auto object_digest = hash_design_object(*find_design_object(document.design, object(document, 3)));

    document.design.hidden_objects.insert(object(document, 3));
    EXPECT_NE(hash_project_content(document), content);
    auto hidden_layers = hash_project_items(document);
    EXPECT_EQ(hidden_layers.at(0), layers.at(0));
    EXPECT_NE(hidden_layers.at(1), layers.at(1));
    EXPECT_EQ(hash_design_object(*find_design_object(document.design, object(document, 3))), object_digest);
}

TEST(ProjectDocument, DigestsDoNotDependOnTheDocumentNumber) {
    ProjectDocument first = opened_document(1);
    ProjectDocument second = opened_document(7);
    EXPECT_EQ(hash_project_content(first), hash_project_content(second));
    EXPECT_EQ(hash_project_items(first), hash_project_items(second));
    EXPECT_EQ(hash_design_object(first.design.objects[1]), hash_design_object(second.design.objects[1]));
}

TEST(ProjectDocument, ChangedLayersAreThoseWhoseDigestMoved) {
    ProjectDocument never_saved = opened_document();
    never_saved.saved_layer_hashes.reset();
    EXPECT_EQ(changed_layers_cached(never_saved).size(), 2u);

    ProjectDocument document = opened_document(2);
    EXPECT_TRUE(changed_layers_cached(document).empty());
    upsert_design_object(document.design, text(object(document, 3).value, document.design.layers[1].id.value, "Bench 11"));
    EXPECT_EQ(changed_layers_cached(document), (LayerIdSet{document.design.layers[1].id}));
    // Cached while the change counter stands still, even across a change made behind its back.
    document.design.layers[0].name = "Renamed";
    EXPECT_EQ(changed_layers_cached(document).size(), 1u);
    document.design.change_counter += 1;
    EXPECT_EQ(changed_layers_cached(document).size(), 2u);
}

TEST(ProjectDocument, ObjectDigestCacheIsPrunedOnlyPastItsLimit) {
    struct Case {
        std::size_t objects;
        std::size_t limit;  // stale entries survive until the cache holds more than this
    } cases[] = {{40, 80}, {10, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.objects);
        ProjectDocument document;
        document.design = store_with({layer(0, "L")}, {});
        for (std::size_t i = 0; i < c.objects; ++i) upsert_design_object(document.design, point(i, 0));
        hash_project_content(document);
        std::uint64_t next = 1000;
        auto churn = [&] {  // replace an object by a new id: its old cache entry goes stale
            remove_design_object(document.design, document.design.objects.front().id());
            upsert_design_object(document.design, point(next++, 0));
            hash_project_content(document);
        };
        while (document.object_hash_cache.size() < c.limit) churn();
        EXPECT_EQ(document.object_hash_cache.size(), c.limit);
        churn();
        EXPECT_EQ(document.object_hash_cache.size(), c.objects);
    }
}

TEST(ProjectDocument, StateFingerprintReadsNumbersCountersAndLoadedLayers) {
    EXPECT_EQ(project_state_fingerprint({}), 0xD1FBA762150C532Cull);
    std::vector<ProjectDocument> documents;
    documents.push_back(opened_document(1));
    documents.push_back(opened_document(2));
    const auto fingerprint = project_state_fingerprint(documents);

    std::vector<ProjectDocument> swapped;
    swapped.push_back(documents[1]);
    swapped.push_back(documents[0]);
    EXPECT_NE(project_state_fingerprint(swapped), fingerprint);

    ProjectDocument reinserted = documents[0];
    reinserted.loaded_layers.clear();
    for (auto it = reinserted.design.layers.rbegin(); it != reinserted.design.layers.rend(); ++it)
        reinserted.loaded_layers.insert(it->id);
    std::vector<ProjectDocument> same = {reinserted, documents[1]};
    EXPECT_EQ(project_state_fingerprint(same), fingerprint);

    documents[0].revision += 5;
    EXPECT_EQ(project_state_fingerprint(documents), fingerprint);
    documents[0].loaded_layers.erase(documents[0].design.layers[0].id);
    EXPECT_NE(project_state_fingerprint(documents), fingerprint);
}

}  // namespace
}  // namespace vantric::model
