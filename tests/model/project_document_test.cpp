/*
 * Checks the digests that stand for a project's content and the cached answers built on them.
 * Objects are hashed first; their digests, each followed by a hidden flag, feed the layer digests
 * and the content digest, and comparing these with the saved values tells whether a project is
 * dirty and which layers changed. One test rebuilds the byte streams in Python and compares the
 * results. Several others write straight into a document without moving its change counter, so
 * that a stale answer shows that a cache was used.
 */
#include "model/project_document.h"

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/edit_history.h"
#include "model/siphash.h"
#include "model_builders.h"
#include "support/test_support.h"

namespace vantric::model {
namespace {

using test::layer;
using test::point;
using test::polyline;
using test::store_with;
using test::straight_polyline;
using test::text;

// A document as opening a project leaves it: numbered, every layer loaded, the saved fingerprints taken.
ProjectDocument opened_document(std::uint32_t number = 1) {
    ProjectDocument document;
    document.design = store_with({layer(0, "Pit"), layer(1, "Ramp")},
                                 {point(1, 0), straight_polyline(2, 0, 5), text(3, 1, "Bench 10")});
    // Numbering changes the ids, so it has to come before loaded_layers is filled from them.
    apply_document_number(document.design, number);
    document.document_number = number;
    for (const auto& l : document.design.layers) document.loaded_layers.insert(l.id);
    // Taken last, so both describe the finished document; left unset, they would make it count as
    // never saved.
    document.saved_content_hash = hash_project_content(document);
    document.saved_layer_hashes = hash_project_items(document);
    return document;
}

// Ids carry the document number above the low 32 bits, so local id 3 in document 2 is (2 << 32) |
// 3; lookups in a numbered design need this full form.
ObjectId object(const ProjectDocument& document, std::uint64_t local) {
    return with_document_number(ObjectId{local}, document.document_number);
}

TEST(ProjectDocument, ObjectDigestIsTheDocumentedByteStream) {
    // The ids belong to document 5, yet the stream below writes just 2 and 1: the number in the
    // upper half is dropped before hashing.
    DesignObject line = straight_polyline((5ull << 32) | 2, (5ull << 32) | 1, 2);
    auto& polyline = std::get<DesignObject::Polyline>(line.value);
    polyline.fill = FillStyle::Solid;
    polyline.color = ObjectColor::fixed(0.5f, 0.25f, 1.0f, 1.0f);

    SipHasher13 h;
    h.write_u64(2);
    h.write_u64(1);
    // The kind tag is 1 for a polyline, 0 for a point and 2 for a text; the count that follows
    // tells how many vertices come next.
    h.write_u8(1);
    h.write_u64(2);
    for (const auto& v : polyline.verts) {
        h.write_f64(v.pos.x);
        h.write_f64(v.pos.y);
        h.write_f64(v.pos.z);
        h.write_f64(v.bulge);
    }
    // The closed flag, then a 1 to say that a fixed colour follows; a colour that is not fixed
    // writes a single 0 and no components.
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

// Writes a document's content as plain numbers (float bit patterns, full ids) for the Python check below.
nlohmann::json describe_for_python(const ProjectDocument& document) {
    // Bit patterns survive JSON exactly, whereas a NaN has no JSON number and its payload would be
    // lost. They also keep -0.0 apart from 0.0.
    auto f32 = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    auto f64 = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    auto vec = [&](const Vec3& v) { return nlohmann::json::array({f64(v.x), f64(v.y), f64(v.z)}); };
    auto color = [&](const ObjectColor& c) {
        if (!c.is_fixed()) return nlohmann::json();
        nlohmann::json rgba = nlohmann::json::array();
        for (float component : c.rgba()) rgba.push_back(f32(component));
        return rgba;
    };
    const DesignDatabase& design = document.design;
    nlohmann::json out;
    out["format_version"] = design.format_version;
    out["texts"] = {design.name, design.coordinate_reference_system, design.units};
    out["revision"] = document.revision;
    out["layers"] = nlohmann::json::array();
    for (const auto& l : design.layers) {
        nlohmann::json j;
        // The full id, number included: the script masks it itself, so the reduction to 32 bits is
        // checked as well.
        j["id"] = l.id.value;
        j["name"] = l.name;
        // Null and 0 must stay apart: the script writes a 64-bit 0 for no index, but a 64-bit 1
        // and then the index byte for index 0.
        j["color_index"] = l.color_index ? nlohmann::json(*l.color_index) : nlohmann::json();
        j["color"] = nlohmann::json::array();
        for (float component : l.color) j["color"].push_back(f32(component));
        j["visible"] = l.visible;
        j["elevation"] = f32(l.elevation);
        out["layers"].push_back(j);
    }
    out["objects"] = nlohmann::json::array();
    for (const auto& o : design.objects) {
        nlohmann::json j;
        j["id"] = o.id().value;
        j["layer"] = o.layer().value;
        j["hidden"] = design.hidden_objects.contains(o.id());
        j["color"] = color(o.color());
        if (const auto* p = o.get_if<DesignObject::Point>()) {
            j["kind"] = 0;
            j["pos"] = vec(p->pos);
        } else if (const auto* line = o.get_if<DesignObject::Polyline>()) {
            j["kind"] = 1;
            j["verts"] = nlohmann::json::array();
            for (const auto& v : line->verts) {
                auto vert = vec(v.pos);
                // The bulge joins as the fourth number, giving the order x, y, z, bulge in which
                // the script flattens the vertices.
                vert.push_back(f64(v.bulge));
                j["verts"].push_back(vert);
            }
            j["closed"] = line->closed;
            j["fill"] = static_cast<int>(line->fill);
            j["line_weight"] = f32(line->line_weight);
        } else {
            // Whatever is neither point nor polyline is read as a text without a check, so a new
            // kind needs its own branch above.
            const auto& t = *o.get_if<DesignObject::Text>();
            j["kind"] = 2;
            j["pos"] = vec(t.pos);
            j["content"] = t.content;
            j["height"] = f64(t.height);
            j["rotation"] = f64(t.rotation);
        }
        out["objects"].push_back(j);
    }
    return out;
}

// Python 3.11 hashes bytes with SipHash-1-3 and, with PYTHONHASHSEED=0, zero keys. The script builds every
// byte stream from the description with struct.pack, independently of our typed writers.
constexpr const char* fingerprint_script = R"PY(
import json, struct, sys
d = json.load(sys.stdin)
M = (1 << 64) - 1
def digest(b): return hash(bytes(b)) % (1 << 64)
def local(i): return i & 0xFFFFFFFF
def text(t): return t.encode('utf-8') + b'\xff'
def u8(v): return struct.pack('<B', v)
def u32(v): return struct.pack('<I', v)
def u64(v): return struct.pack('<Q', v)
def colour(c): return u8(0) if c is None else u8(1) + b''.join(u32(x) for x in c)
def layer_fields(l):
    ci = u64(0) if l['color_index'] is None else u64(1) + u8(l['color_index'])
    return (text(l['name']) + ci + b''.join(u32(x) for x in l['color']) + u8(1 if l['visible'] else 0)
            + u32(l['elevation']))
def object_digest(o):
    s = u64(local(o['id'])) + u64(local(o['layer'])) + u8(o['kind'])
    if o['kind'] == 0:
        s += b''.join(u64(x) for x in o['pos']) + colour(o['color'])
    elif o['kind'] == 1:
        s += u64(len(o['verts'])) + b''.join(u64(x) for v in o['verts'] for x in v)
        s += u8(1 if o['closed'] else 0) + colour(o['color']) + u64(o['fill']) + u32(o['line_weight'])
    else:
        s += (b''.join(u64(x) for x in o['pos']) + text(o['content']) + u64(o['height']) + u64(o['rotation'])
              + colour(o['color']))
    return digest(s)
doc = d['document']
inner = u64(len(doc['layers']))
for l in doc['layers']:
    inner += u64(local(l['id'])) + layer_fields(l)
inner += u64(len(doc['objects']))
streams = {}
for l in doc['layers']:
    streams[local(l['id'])] = layer_fields(l)
for o in doc['objects']:
    od = object_digest(o)
    print('object', o['id'], od)
    inner += u64(od) + u8(1 if o['hidden'] else 0)
    key = local(o['layer'])
    if key in streams:
        streams[key] += u64(od) + u8(1 if o['hidden'] else 0)
for key, s in streams.items():
    print('layer', key, digest(s))
outer = u32(doc['format_version']) + b''.join(text(t) for t in doc['texts']) + u64(doc['revision'])
print('content', 0, digest(outer + u64(digest(inner))))
state = b''
for st in d['states']:
    mixed = 0
    for i in st['loaded']:
        mixed ^= (i * 0x9E3779B97F4A7C15) & M
    state += u32(st['document_number']) + u64(st['change_counter']) + u64(mixed) + u64(len(st['loaded']))
print('state', 0, digest(state))
)PY";

// The document is filled with values that are easy to hash wrongly: signed zeros, a NaN with a
// payload, UTF-8 outside ASCII, a shared layer id, an object whose layer does not exist and a
// polyline without vertices. The script prints one line per digest, and these are compared with
// the C++ results for objects, layers, content and state.
TEST(ProjectDocument, FingerprintsAgreeWithStreamsBuiltInPython) {
    if (!vantric::testing::have_program(vantric::testing::kDebianPython)) GTEST_SKIP() << "python3 not installed; skipping";

    Layer pit = layer(0, "Pit");
    pit.color = {1.0f, 0.5f, 0.25f, 1.0f};
    pit.elevation = 12.5f;
    // The accented letter is two bytes in UTF-8, and both are hashed. A text ends with a 0xFF
    // byte, which cannot occur in valid UTF-8 and so marks where it stops.
    Layer ramp = layer(7, "Rampe \xC3\xA9");
    ramp.color_index = 3;
    ramp.visible = false;
    ramp.elevation = -0.0f;
    // Both layers with id 7 count in the content digest, but the id has just one layer digest,
    // made of the later layer's fields and the objects of layer 7.
    Layer same_key = layer(7, "Later layer of the same id");  // replaces the earlier stream of its key
    same_key.color_index = 0;

    DesignObject fixed_point = point(1, 0, 10.25, -3.5, 100.0);
    std::get<DesignObject::Point>(fixed_point.value).color = ObjectColor::fixed(0.1f, 0.2f, 0.3f, 0.4f);
    DesignObject arc = polyline(2, 7, {{{0, 0, 5}, 0.5}, {{10, 0, 5}, -0.25}, {{10, 10, 5}, 0}}, true);
    std::get<DesignObject::Polyline>(arc.value).fill = FillStyle::Slashes;
    std::get<DesignObject::Polyline>(arc.value).line_weight = 0.35f;
    DesignObject label = text(3, 0, "Bench 10 \xE2\x80\x94 \xC3\x9C");
    std::get<DesignObject::Text>(label.value).rotation = -0.0;
    std::get<DesignObject::Text>(label.value).color = ObjectColor::fixed(1, 1, 1, 1);
    DesignObject no_vertices = polyline(4, 0, {});
    // The largest local id that fits 32 bits, in a layer that does not exist: the object counts in
    // the content digest but in no layer digest. Its z is a NaN whose payload must reach the hash
    // unchanged.
    DesignObject odd_nan = point(4294967295u, 9, 0, 0, std::bit_cast<double>(0x7FF8'0000'0000'1234ull));

    ProjectDocument document;
    document.design = store_with({pit, ramp, same_key}, {fixed_point, arc, label, no_vertices, odd_nan, point(6, 7)});
    document.design.name = "Pit design";
    document.design.coordinate_reference_system = "EPSG:28350";
    document.design.units = "m";
    document.design.hidden_objects = {ObjectId{6}, ObjectId{4294967295u}};
    apply_document_number(document.design, 5);
    document.document_number = 5;
    document.revision = 3;
    document.loaded_layers = {document.design.layers[0].id, document.design.layers[1].id};

    ProjectDocument other;
    other.document_number = 9;

    nlohmann::json input;
    input["document"] = describe_for_python(document);
    input["states"] = nlohmann::json::array();
    for (const ProjectDocument* d : {&document, &other}) {
        nlohmann::json loaded = nlohmann::json::array();
        // The state stream uses full ids without masking: each is multiplied by a constant and the
        // products are XORed.
        for (LayerId id : d->loaded_layers) loaded.push_back(id.value);
        input["states"].push_back({{"document_number", d->document_number},
                                   {"change_counter", d->design.change_counter},
                                   {"loaded", loaded}});
    }

    vantric::testing::TempDir dir;
    vantric::testing::write_file(dir / "input.json", input.dump());
    // The fixed seed is required: by default Python picks random keys for each run, and no digest
    // would match.
    auto out = vantric::testing::run_python_script(fingerprint_script, {.environment = "PYTHONHASHSEED=0",
                                                                        .input = dir / "input.json",
                                                                        .errors = vantric::testing::PythonErrors::Left});
    ASSERT_EQ(out.status, 0) << out.out;

    std::map<std::string, std::map<std::uint64_t, std::uint64_t>> python;
    std::istringstream lines(out.out);
    std::string what;
    std::uint64_t key = 0, value = 0;
    while (lines >> what >> key >> value) python[what][key] = value;

    // Needed because operator[] below makes a 0 entry for an absent key; a matching count shows
    // that the script printed a line for each object.
    ASSERT_EQ(python["object"].size(), document.design.objects.size());
    for (const auto& o : document.design.objects)
        EXPECT_EQ(hash_design_object(o), python["object"][o.id().value]) << fmt::format("{}", o.id());
    auto layers = hash_project_items(document);
    // Three layers but two ids, 0 and 7; layer 9 is named only by an object and gets no entry.
    EXPECT_EQ(layers.size(), 2u);
    const std::map<std::uint64_t, std::uint64_t> sorted_layers(layers.begin(), layers.end());
    EXPECT_EQ(sorted_layers, python["layer"]);
    EXPECT_EQ(hash_project_content(document), python["content"][0]);
    // Same order as the states given to the script, because the state digest depends on it.
    std::vector<ProjectDocument> documents;
    documents.push_back(document);
    documents.push_back(other);
    EXPECT_EQ(project_state_fingerprint(documents), python["state"][0]);
}

TEST(ProjectDocument, DirtyFollowsContentThroughEditAndUndo) {
    ProjectDocument never_saved;
    EXPECT_TRUE(project_is_dirty_cached(never_saved));

    ProjectDocument document = opened_document();
    EXPECT_FALSE(project_is_dirty_cached(document));

    EditHistory history;
    // Differs from the stored point in the sign of z alone. The two zeros compare equal as
    // doubles, so only a look at the bits can see this edit.
    DesignObject moved = point(object(document, 1).value, document.design.layers[0].id.value, 0, 0, -0.0);
    ASSERT_FALSE(std::signbit(std::get<DesignObject::Point>(find_design_object(document.design, object(document, 1))->value).pos.z));
    apply_and_record_edit(history, document.design,
                          EditRecord::Replace{*find_design_object(document.design, object(document, 1)), moved});
    EXPECT_TRUE(project_is_dirty_cached(document)) << "0.0 to -0.0 is a change";
    // The answer just cached as dirty must not outlive the undo: the content is hashed again and
    // equals the saved digest.
    undo_edit(history, document.design);
    EXPECT_FALSE(project_is_dirty_cached(document));
}

TEST(ProjectDocument, MarkingAChangeStaysDirtyUntilSaved) {
    std::vector<ProjectDocument> documents;
    documents.push_back(opened_document());
    // No index and an index past the end (the list has one document) are both ignored.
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
    // Read after the first query and compared at the end, to show that the cached answer was
    // dropped because of the name and not the counter.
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

    // Object 3 is the text in layer 1, so the digest of layer 0 must hold while that of layer 1
    // and the content digest move.
    document.design.hidden_objects.insert(object(document, 3));
    EXPECT_NE(hash_project_content(document), content);
    auto hidden_layers = hash_project_items(document);
    EXPECT_EQ(hidden_layers.at(0), layers.at(0));
    EXPECT_NE(hidden_layers.at(1), layers.at(1));
    EXPECT_EQ(hash_design_object(*find_design_object(document.design, object(document, 3))), object_digest);
}

TEST(ProjectDocument, DigestsDoNotDependOnTheDocumentNumber) {
    // The numbers 1 and 7 give the same objects different full ids, but the digests and the keys
    // of the layer map use the local part.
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
    // The result holds full ids, although the layer digests are keyed by local ones.
    EXPECT_EQ(changed_layers_cached(document), (LayerIdSet{document.design.layers[1].id}));
    // Cached while the change counter stands still, even across a change made behind its back.
    document.design.layers[0].name = "Renamed";
    EXPECT_EQ(changed_layers_cached(document).size(), 1u);
    // Moving the counter drops the cached set, and the renamed layer 0 joins layer 1 in the new
    // one.
    document.design.change_counter += 1;
    EXPECT_EQ(changed_layers_cached(document).size(), 2u);
}

TEST(ProjectDocument, ObjectDigestCacheIsPrunedOnlyPastItsLimit) {
    struct Case {
        std::size_t objects;
        // Forty objects give 80, twice their number; ten give 64, where twice would be 20, so
        // small documents have a floor.
        std::size_t limit;  // stale entries survive until the cache holds more than this
    } cases[] = {{40, 80}, {10, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.objects);
        ProjectDocument document;
        document.design = store_with({layer(0, "L")}, {});
        for (std::size_t i = 0; i < c.objects; ++i) upsert_design_object(document.design, point(i, 0));
        hash_project_content(document);
        // Starts above the ids 0 to 39 used so far, so a new object never meets an old cache
        // entry.
        std::uint64_t next = 1000;
        auto churn = [&] {  // replace an object by a new id: its old cache entry goes stale
            // Removing one and adding one keeps the object count, and with it the limit, constant
            // while the cache grows by one entry a round.
            remove_design_object(document.design, document.design.objects.front().id());
            upsert_design_object(document.design, point(next++, 0));
            hash_project_content(document);
        };
        while (document.object_hash_cache.size() < c.limit) churn();
        // At the limit nothing is dropped yet: 40 rounds take the first case from 40 entries to
        // 80. The next would make 81, so the stale ones go and the 40 live ones stay.
        EXPECT_EQ(document.object_hash_cache.size(), c.limit);
        churn();
        EXPECT_EQ(document.object_hash_cache.size(), c.objects);
    }
}

// Each interior cache is reused exactly while its key holds. Changes made behind the store's back (without
// moving a counter) show whether an answer came from the cache.
TEST(ProjectDocument, CachesAreReusedExactlyWhileTheirKeysHold) {
    {
        SCOPED_TRACE("object digests are keyed by the change sequence");
        ProjectDocument document = opened_document();
        const auto content = hash_project_content(document);
        auto& moved = std::get<DesignObject::Point>(document.design.objects[0].value);
        moved.pos.x = 99;
        EXPECT_EQ(hash_project_content(document), content);
        // Bumping the sequence of this object alone makes its old digest unusable, and the new x
        // reaches the content digest.
        document.design.object_change_sequence[moved.id] += 1;
        EXPECT_NE(hash_project_content(document), content);
    }

    struct Case {
        const char* name;
        void (*change)(ProjectDocument&);
        bool key_moves;
    } cases[] = {
        {"nothing in the key", [](ProjectDocument& d) { d.saved_content_hash = *d.saved_content_hash + 1; }, false},
        {"change counter", [](ProjectDocument& d) { d.design.change_counter += 1; }, true},
        {"revision", [](ProjectDocument& d) { d.revision += 1; }, true},
        {"format version", [](ProjectDocument& d) { d.design.format_version = 3; }, true},
        {"name", [](ProjectDocument& d) { d.design.name += "x"; }, true},
        {"coordinate reference system", [](ProjectDocument& d) { d.design.coordinate_reference_system = "EPSG:4326"; }, true},
        {"units", [](ProjectDocument& d) { d.design.units = "ft"; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectDocument document = opened_document();
        // This call also fills dirty_cache, which is dereferenced below.
        ASSERT_FALSE(project_is_dirty_cached(document));
        c.change(document);
        const bool fresh = hash_project_content(document) != *document.saved_content_hash;
        document.dirty_cache->answer = !fresh;  // a cache that lies shows whether it was asked
        // If the key moved, the planted answer must give way to the fresh one. Raising the change
        // counter leaves the content digest as it was, so fresh is false and the planted value
        // true; getting false shows a new computation. Altering the saved digest does not move the
        // key, so the planted false comes back though fresh is true.
        EXPECT_EQ(project_is_dirty_cached(document), c.key_moves ? fresh : !fresh);
    }
}

TEST(ProjectDocument, StateFingerprintReadsNumbersCountersAndLoadedLayers) {
    // Documents are written one after another with no count in front, so an empty list hashes zero
    // bytes and has a fixed digest.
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
    // Filled in reverse, which may change the order in which the set is walked. The ids are XORed
    // together, so that order must not show.
    for (auto it = reinserted.design.layers.rbegin(); it != reinserted.design.layers.rend(); ++it)
        reinserted.loaded_layers.insert(it->id);
    std::vector<ProjectDocument> same = {reinserted, documents[1]};
    EXPECT_EQ(project_state_fingerprint(same), fingerprint);

    // The revision is part of the content digest but not of this one.
    documents[0].revision += 5;
    EXPECT_EQ(project_state_fingerprint(documents), fingerprint);
    documents[0].loaded_layers.erase(documents[0].design.layers[0].id);
    EXPECT_NE(project_state_fingerprint(documents), fingerprint);
}

}  // namespace
}  // namespace vantric::model
