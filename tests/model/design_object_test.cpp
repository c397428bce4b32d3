/*
 * Checks design objects as plain values (kind naming, equality, copying under a new id, field
 * validation) and then the ids, references and item keys that point at items. Three of the tests
 * walk a local table of cases, and SCOPED_TRACE puts the case name into any failure message.
 * Faults that the builders are not used for, such as a bad colour or line weight, are written into
 * the object's variant through std::get before the table is built. No state is shared between the
 * tests.
 */
#include "model/design_object.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "model/item_refs.h"
#include "model_builders.h"

namespace vantric::model {
namespace {

using test::point;
using test::polyline;
using test::straight_polyline;
using test::text;

// Only exactly two vertices give "Line". The cases with one and three vertices bracket that
// special case and must both stay "Polyline".
TEST(DesignObject, KindNamesCallTwoVertexPolylinesLines) {
    struct Case {
        const char* name;
        DesignObject object;
        std::string_view expected;
    } cases[] = {
        {"point", point(1, 0), "Point"},
        {"text", text(1, 0, "x"), "Text"},
        {"one vertex", straight_polyline(1, 0, 1), "Polyline"},
        {"two vertices", straight_polyline(1, 0, 2), "Line"},
        {"three vertices", straight_polyline(1, 0, 3), "Polyline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(design_object_kind_name(c.object), c.expected);
    }
}

// Coordinates compare as IEEE numbers and not as bytes, so -0.0 matches 0.0 while a NaN coordinate
// makes two identically built points unequal. Code that takes inequality as a sign of change will
// therefore see an object with a NaN as changed, even against its own copy.
TEST(DesignObject, EqualityFollowsIeeeAndVariantRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    DesignObject fixed_white = point(1, 0);
    // By-layer colour is a state of its own, so a point given fixed white must differ from the
    // default point.
    std::get<DesignObject::Point>(fixed_white.value).color = ObjectColor::fixed(1, 1, 1, 1);
    // The last argument is z, so this point differs from the default one in height alone.
    DesignObject moved = point(1, 0, 0, 0, 1);
    DesignObject other_layer = point(1, 2);

    struct Case {
        const char* name;
        DesignObject a, b;
        bool equal;
    } cases[] = {
        {"same point", point(1, 0, 1, 2, 3), point(1, 0, 1, 2, 3), true},
        {"negative zero equals zero", point(1, 0, 0.0), point(1, 0, -0.0), true},
        {"NaN is unequal to its own copy", point(1, 0, nan), point(1, 0, nan), false},
        {"a moved point differs", point(1, 0), moved, false},
        {"another layer differs", point(1, 0), other_layer, false},
        {"fixed white never equals by-layer", point(1, 0), fixed_white, false},
        {"variants differ", point(1, 0), text(1, 0, ""), false},
        {"empty texts compare like any other", text(4, 0, ""), text(4, 0, ""), true},
        {"text contents compare bytewise", text(4, 0, "a"), text(4, 0, "A"), false},
        {"vertex counts differ", straight_polyline(1, 0, 3), straight_polyline(1, 0, 4), false},
        {"closed flag differs", polyline(1, 0, {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}}, true),
         polyline(1, 0, {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}}, false), false},
        {"bulges differ", polyline(1, 0, {{{0, 0, 0}, 0.5}, {{1, 0, 0}, 0}}),
         polyline(1, 0, {{{0, 0, 0}, 0.25}, {{1, 0, 0}, 0}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(design_objects_equal(c.a, c.b), c.equal);
        // The same pair is compared the other way round because equality has to be symmetric: 3
        // vertices against 4 must fail whichever object stands on the left.
        EXPECT_EQ(design_objects_equal(c.b, c.a), c.equal);
    }
}

TEST(DesignObject, CopyAsKeepsEveryOtherFieldAndOwnsItsVertices) {
    DesignObject source = polyline(5, 1, {{{0, 0, 0}, 0.3}, {{1, 0, 0}, 0}, {{1, 1, 0}, -0.2}}, true);
    // This reference points into source. The fields below are set through it before the copy is
    // taken, and it later shows whether source was touched.
    auto& line = std::get<DesignObject::Polyline>(source.value);
    line.fill = FillStyle::Slashes;
    line.line_weight = 2.5f;
    line.color = ObjectColor::fixed(0.1f, 0.2f, 0.3f, 1.0f);

    DesignObject copy = copy_design_object_as(source, ObjectId{77}, LayerId{9});
    EXPECT_EQ(copy.id(), ObjectId{77});
    EXPECT_EQ(copy.layer(), LayerId{9});
    // The copy sits on layer 9, and a different layer alone breaks equality. Id 5 and layer 1 are
    // put back first, so the comparison speaks for the remaining fields.
    DesignObject renumbered_back = copy_design_object_as(copy, ObjectId{5}, LayerId{1});
    EXPECT_TRUE(design_objects_equal(renumbered_back, source));

    // A copy that shared its vertex storage with source would make 42 visible through line; source
    // has to keep its 0.
    std::get<DesignObject::Polyline>(copy.value).verts[0].pos.x = 42;
    EXPECT_EQ(line.verts[0].pos.x, 0);
    EXPECT_TRUE(design_objects_equal(clone_design_object(source), source));
}

// Each faulty object carries a single fault and the message is compared in full, so the wording is
// part of what callers can rely on. Changing a text in the validator means changing it here too.
TEST(DesignObject, FieldValidationNamesTheFault) {
    const double inf = std::numeric_limits<double>::infinity();
    DesignObject bad_color = point(1, 0);
    std::get<DesignObject::Point>(bad_color.value).color = ObjectColor::fixed(1, NAN, 1, 1);
    // Negative zero is not less than zero, so this weight is valid while -1 is refused.
    DesignObject negative_zero_weight = straight_polyline(1, 0, 2);
    std::get<DesignObject::Polyline>(negative_zero_weight.value).line_weight = -0.0f;
    DesignObject negative_weight = straight_polyline(1, 0, 2);
    std::get<DesignObject::Polyline>(negative_weight.value).line_weight = -1.0f;
    DesignObject tall_text = text(1, 0, "x");
    std::get<DesignObject::Text>(tall_text.value).height = inf;
    DesignObject spun_text = text(1, 0, "x");
    std::get<DesignObject::Text>(spun_text.value).rotation = NAN;

    // A closed polyline with two vertices runs out and back. With both bulges 0 the two segments
    // cover the same line, which is refused; one non-zero bulge is enough to make it valid. Bulges
    // of 1 and 1 are two half circles, hence the full circle case.
    struct Case {
        const char* name;
        DesignObject object;
        const char* error;  // null when valid
    } cases[] = {
        {"plain point", point(1, 0), nullptr},
        {"non-finite colour", bad_color, "non-finite colour"},
        {"infinite point", point(1, 0, inf), "non-finite point position"},
        {"single vertex", straight_polyline(1, 0, 1), "polyline needs at least 2 vertices"},
        {"NaN vertex", polyline(1, 0, {{{0, NAN, 0}, 0}, {{1, 0, 0}, 0}}), "polyline contains a non-finite vertex"},
        {"NaN bulge", polyline(1, 0, {{{0, 0, 0}, NAN}, {{1, 0, 0}, 0}}), "polyline contains a non-finite bulge"},
        {"closed two straight", polyline(1, 0, {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}}, true),
         "closed polyline needs at least 3 vertices unless it contains an arc"},
        {"closed two with one arc", polyline(1, 0, {{{0, 0, 0}, 0}, {{1, 0, 0}, 1}}, true), nullptr},
        {"full circle", polyline(1, 0, {{{0, 0, 0}, 1}, {{1, 0, 0}, 1}}, true), nullptr},
        {"closed three straight", polyline(1, 0, {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{1, 1, 0}, 0}}, true), nullptr},
        {"negative zero weight", negative_zero_weight, nullptr},
        {"negative weight", negative_weight, "invalid polyline line weight"},
        {"infinite text height", tall_text, "invalid text height"},
        {"NaN rotation", spun_text, "non-finite text rotation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto status = validate_design_object_fields(c.object);
        if (c.error == nullptr) {
            EXPECT_TRUE(status.has_value()) << status.error().message();
        } else {
            // ASSERT and not EXPECT, because error() below has a meaning only for a failed status.
            // It leaves the whole test, so the cases after a wrongly accepted object are not run.
            ASSERT_FALSE(status.has_value());
            EXPECT_EQ(status.error().message(), c.error);
        }
    }
}

// An id prints as its type name and number, and debug_text wraps that in the name of the variant
// that holds it.
TEST(ItemRefs, DebugTextsNameVariantAndId) {
    EXPECT_EQ(fmt::format("{}", ObjectId{7}), "ObjectId(7)");
    EXPECT_EQ(fmt::format("{}", RasterTextureId{12}), "RasterTextureId(12)");
    EXPECT_EQ(debug_text(ObjectRef{ObjectRef::Object{ObjectId{7}}}), "Object(ObjectId(7))");
    EXPECT_EQ(debug_text(ObjectRef{ObjectRef::PointCloud{PointCloudId{2}}}), "PointCloud(PointCloudId(2))");
    EXPECT_EQ(debug_text(DatasetRef{DatasetRef::Layer{LayerId{3}}}), "Layer(LayerId(3))");
    EXPECT_EQ(debug_text(DatasetRef{DatasetRef::DrillHole{DrillHoleId{4}}}), "DrillHole(DrillHoleId(4))");
    // An item key holds just a kind and a bare number, yet its text names the typed id, so the id
    // type has to follow from the kind.
    EXPECT_EQ(debug_text(item_key(BlockModelId{5})), "BlockModel(BlockModelId(5))");
}

// The number 4 means a point cloud as an item key but a block model as an explorer kind. A cast
// from one enum to the other would compile and pick the wrong kind, so the literal values of both
// are pinned here.
TEST(ItemRefs, TheTwoKindNumberingsStayApart) {
    // Item keys: 0 design object, 1 triangulation, 2 block model, 3 drill hole, 4 point cloud.
    EXPECT_EQ(item_key(ObjectRef{ObjectRef::BlockModel{BlockModelId{9}}}), (ItemKey{EntityKind::BlockModel, 9}));
    EXPECT_EQ(static_cast<int>(item_key(PointCloudId{1}).kind), 4);
    EXPECT_EQ(static_cast<int>(item_key(DrillHoleId{1}).kind), 3);
    // Explorer kinds: 0 design, 1 triangulation, 2 raster, 3 point cloud, 4 block model, 5 drill hole.
    EXPECT_EQ(static_cast<int>(item_kind(DatasetRef{DatasetRef::BlockModel{BlockModelId{9}}})), 4);
    EXPECT_EQ(static_cast<int>(item_kind(DatasetRef{DatasetRef::Raster{RasterTextureId{9}}})), 2);
    // Round trip: turning a key into a reference and back must return the same kind and number for
    // each kind listed.
    for (auto kind : {EntityKind::DesignObject, EntityKind::Triangulation, EntityKind::BlockModel,
                      EntityKind::DrillHole, EntityKind::PointCloud}) {
        ItemKey key{kind, 31};
        EXPECT_EQ(item_key(object_ref(key)), key);
    }
}

}  // namespace
}  // namespace vantric::model
