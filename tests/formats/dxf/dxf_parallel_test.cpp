// The parallel conversion against the conversion one entity after the other: the same store (ids, order,
// layers, change sequences, index) and the same warnings, whatever the length of the runs, for drawings
// written by ezdxf and for drawings whose order matters (layers first met in different runs, warnings
// between them, budgets reached).
#include <gtest/gtest.h>

#include <filesystem>
#include <variant>

#include "common/file_io.h"
#include "dxf_test_support.h"
#include "ezdxf_fixtures.h"
#include "platform/dxf/drawing_reader.h"

namespace vantric::formats::dxf {
namespace {

using model::DesignDatabase;
using model::DesignObject;
using model::DesignPoint;
using model::DesignPolyline;
using model::DesignText;
using test::operator+;
using test::layer;
using test::Pairs;
using test::TestDrawing;

bool same_object(const DesignObject& a, const DesignObject& b) {
    if (a.value.index() != b.value.index()) return false;
    if (const auto* p = a.get_if<DesignPoint>()) {
        const auto& q = *b.get_if<DesignPoint>();
        return p->id == q.id && p->layer == q.layer && p->pos == q.pos && p->color == q.color;
    }
    if (const auto* p = a.get_if<DesignPolyline>()) {
        const auto& q = *b.get_if<DesignPolyline>();
        return p->id == q.id && p->layer == q.layer && p->verts == q.verts && p->closed == q.closed &&
               p->color == q.color && p->fill == q.fill && p->line_weight == q.line_weight;
    }
    const auto& p = *a.get_if<DesignText>();
    const auto& q = *b.get_if<DesignText>();
    return p.id == q.id && p.layer == q.layer && p.pos == q.pos && p.content == q.content && p.height == q.height &&
           p.rotation == q.rotation && p.color == q.color;
}

struct Result {
    DesignDatabase database;
    std::vector<std::string> warnings;
};

void expect_same(const Result& ordered, const Result& parallel) {
    const auto& a = ordered.database;
    const auto& b = parallel.database;
    EXPECT_EQ(parallel.warnings, ordered.warnings);
    EXPECT_EQ(b.layers, a.layers);
    ASSERT_EQ(b.objects.size(), a.objects.size());
    for (std::size_t i = 0; i < a.objects.size(); ++i) EXPECT_TRUE(same_object(b.objects[i], a.objects[i])) << "object " << i;
    EXPECT_EQ(b.object_index, a.object_index);
    EXPECT_EQ(b.object_change_sequence, a.object_change_sequence);
    EXPECT_EQ(b.change_counter, a.change_counter);
    EXPECT_EQ(b.next_object_id, a.next_object_id);
    EXPECT_EQ(b.next_layer_id, a.next_layer_id);
}

// Imports the drawing one entity after the other and in runs of several lengths; every result must equal the first.
void expect_same_in_every_order(const std::string& bytes, const std::string& name) {
    SCOPED_TRACE(name);
    auto import = [&](std::size_t length) {
        auto imported = load_dxf_bytes(bytes, name, length);
        EXPECT_TRUE(imported) << imported.error().chain();
        return imported ? Result{std::move(imported->database), std::move(imported->warnings)} : Result{};
    };
    const Result ordered = import(0);
    for (std::size_t length : {1, 2, 7}) {
        SCOPED_TRACE("runs of " + std::to_string(length));
        expect_same(ordered, import(length));
    }
}

// The same at the conversion itself, with the generated-vertex budget all but used up beforehand, into an
// empty store or one that holds objects already (whose ids the new ones go around) and stale map entries for
// the free id between them, which the first new object takes.
void expect_same_near_the_vertex_budget(const std::string& bytes, std::uint64_t left, bool store_has_objects = false) {
    auto drawing = pdxf::read_drawing(bytes);
    ASSERT_TRUE(drawing) << drawing.error().chain();
    auto convert = [&](std::size_t length) {
        Result result;
        result.database.layers.push_back(layer_from_dxf(drawing->layers.at(0), LayerId{0}));
        result.database.next_layer_id = LayerId{1};
        if (store_has_objects) {
            for (std::uint64_t id : {0, 2}) {
                DesignPoint point;
                point.id = model::ObjectId{id};
                point.layer = LayerId{0};
                result.database.object_index[point.id] = result.database.objects.size();
                result.database.objects.emplace_back(point);
            }
            result.database.object_index[model::ObjectId{1}] = 7;
            result.database.object_change_sequence[model::ObjectId{1}] = 99;
        }
        DxfConversionContext context;
        context.database = &result.database;
        context.defined_layers[drawing->layers[0].name] = LayerId{0};
        for (const pdxf::Block& b : drawing->blocks) context.blocks[b.name] = &b;
        context.generated_vertices = max_generated_vertices - left;
        context.parallel_run_length = length;
        convert_dxf_entities(drawing->entities, context, TransformStack{Mat4::identity()}, DxfInheritedStyle{});
        EXPECT_EQ(context.generated_vertices, max_generated_vertices - left + [&] {
            std::uint64_t n = 0;
            for (const auto& object : result.database.objects)
                if (const auto* line = object.get_if<DesignPolyline>()) n += line->verts.size();
            return n;
        }());
        result.warnings = std::move(context.warnings);
        return result;
    };
    const Result ordered = convert(0);
    for (std::size_t length : {1, 3}) {
        SCOPED_TRACE("runs of " + std::to_string(length));
        expect_same(ordered, convert(length));
    }
}

Pairs block(const std::string& name, const Pairs& content) {
    return Pairs{{0, "BLOCK"}, {2, name}, {10, "0"}, {20, "0"}} + content + Pairs{{0, "ENDBLK"}};
}
Pairs point(const std::string& on, const Pairs& extra = {}) {
    return Pairs{{0, "POINT"}, {8, on}, {10, "1"}, {20, "2"}, {30, "3"}} + extra;
}
Pairs insert(const std::string& name, const std::string& on = "0", const Pairs& extra = {}) {
    return Pairs{{0, "INSERT"}, {8, on}, {2, name}, {10, "5"}, {20, "0"}, {30, "0"}} + extra;
}
Pairs circle(const std::string& on, const std::string& radius) {
    return Pairs{{0, "CIRCLE"}, {8, on}, {10, "0"}, {20, "0"}, {30, "0"}, {40, radius}, {41, "1"}};
}

TEST(DxfParallelConversion, GivesTheSameStoreAsTheConversionInOrder) {
    // Undefined layers first met in different runs and met again later, one of them only by an ignored kind
    // and one by a by-value transparency that takes the placeholder's colour; warnings between them.
    Pairs mixed;
    for (int i = 0; i < 12; ++i) {
        mixed = std::move(mixed) + point(i % 3 == 0 ? "Pit" : "Roads_" + std::to_string(i % 4));
        if (i % 5 == 0) mixed = std::move(mixed) + insert("MISSING", "Pit");
        if (i % 4 == 1) mixed = std::move(mixed) + insert("B", "Walls", {{62, "3"}});
        if (i == 6) mixed = std::move(mixed) + Pairs{{0, "HATCH"}, {8, "Hatched"}} + insert("SELF");
        if (i == 8) mixed = std::move(mixed) + point("Roads_9", {{62, "256"}, {440, "33554559"}});
        if (i == 9) mixed = std::move(mixed) + point(" ") + point("unknown_0");
    }
    const Pairs blocks = block("B", point("0", {{62, "0"}}) + circle("Inner", "2")) + block("SELF", insert("SELF"));
    expect_same_in_every_order(TestDrawing{layer("Pit") + layer("unknown_1"), blocks, mixed}.text(), "mixed.dxf");

    // Without a LAYER table the default layer "0" takes entities of layer "0", with its colour.
    expect_same_in_every_order(
        TestDrawing{{}, {}, point("0", {{440, "33554559"}}) + point("Other") + point("0") + point("Other")}.text(),
        "no_table.dxf");

    // Budgets reached: the runs give way to the conversion in order, which alone knows what is refused.
    Pairs arrays;
    for (int i = 0; i < 6; ++i) arrays = std::move(arrays) + insert("C", "0", {{70, "120"}, {71, "120"}});
    expect_same_in_every_order(TestDrawing{layer("0"), block("C", point("0")), arrays}.text(), "instances.dxf");
}

TEST(DxfParallelConversion, ReachingTheVertexBudgetGivesTheSameStore) {
    auto lwpolyline = [](int vertices) {
        Pairs p{{0, "LWPOLYLINE"}, {8, "0"}, {90, std::to_string(vertices)}, {70, "0"}};
        for (int i = 0; i < vertices; ++i) p = std::move(p) + Pairs{{10, std::to_string(i)}, {20, std::to_string(i % 3)}};
        return p;
    };
    // A curve of 4097 vertices asks before sampling; polylines take what is left in order, and once one is
    // refused a smaller one after it may still fit.
    const Pairs ellipse{{0, "ELLIPSE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1000"}, {21, "0"},
                        {31, "0"}, {40, "0.5"}, {41, "0"}, {42, "3"}};
    const Pairs entities = lwpolyline(300) + ellipse + lwpolyline(150) + lwpolyline(100) + point("0") + lwpolyline(2) +
                           insert("E", "0", {{41, "2"}}) + lwpolyline(40) + point("0");
    const std::string text = TestDrawing{layer("0"), block("E", circle("0", "3") + lwpolyline(20)), entities}.text();
    expect_same_near_the_vertex_budget(text, 500);   // reached by the polylines
    expect_same_near_the_vertex_budget(text, 4200);  // every polyline fits, but the ellipse only in order
    expect_same_near_the_vertex_budget(text, 9000);  // everything fits
    expect_same_near_the_vertex_budget(text, 9000, true);
}

TEST(DxfParallelConversion, GivesTheSameStoreForDrawingsWrittenByEzdxf) {
    VANTRIC_REQUIRE_EZDXF();
    auto dir = testing::dxf::ezdxf_fixtures();
    ASSERT_TRUE(dir);
    const auto drawings = testing::dxf::ezdxf_drawings(*dir);
    for (const auto& path : drawings) {
        auto bytes = read_whole_file(path);
        ASSERT_TRUE(bytes) << bytes.error().chain();
        expect_same_in_every_order(*bytes, path.filename().string());
    }
    EXPECT_GE(drawings.size(), 6u);
}

}  // namespace
}  // namespace vantric::formats::dxf
