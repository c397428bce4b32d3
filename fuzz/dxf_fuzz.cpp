// The DXF reader and the conversion of its drawing into designs. A drawing that imports is then exported
// as the program exports a project and read back, which must give the same objects, and saved in a project
// and opened again, which must give the same layers and objects (each for some of the input lengths): a
// file the program reports as written has to open again.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formats/dxf/dxf_export.h"
#include "formats/dxf/dxf_frames.h"
#include "formats/dxf/dxf_loading.h"
#include "fuzz_input.h"
#include "project_round_trip.h"

namespace {

using vantric::model::DesignObject;
using vantric::model::DesignPoint;
using vantric::model::DesignPolyline;
using vantric::model::DesignText;

[[noreturn]] void round_trip_fault(const char* what) {
    std::fprintf(stderr, "DXF export round trip: %s\n", what);
    std::abort();
}

// Coordinates are written as their shortest exact decimal form, so they come back as they were.
bool same_position(const vantric::model::Vec3& a, const vantric::model::Vec3& b) {
    auto near = [](double x, double y) { return std::abs(x - y) <= 1e-12 * std::max(1.0, std::abs(x)); };
    return near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z);
}

// The import reads an open polyline of three or more vertices whose last vertex lies on its first as a
// closed one without that vertex, so such a polyline (an open spline or ellipse arc that ends where it
// starts) comes back closed, one vertex shorter, with the same segments.
bool closes_on_import(const DesignPolyline& polyline) {
    if (polyline.closed || polyline.verts.size() < 3) return false;
    const auto& first = polyline.verts.front().pos;
    const auto& last = polyline.verts.back().pos;
    const double dx = last.x - first.x, dy = last.y - first.y;
    return dx * dx + dy * dy <= 1e-8 && std::abs(last.z - first.z) <= 0.05;
}

// Whether the polyline comes back closed, given whether it closes on import. The import makes a closed
// polyline of two vertices without an arc open, so one of three vertices that closes on import (there and
// back along one segment) stays open.
bool closed_after_import(const DesignPolyline& polyline, bool closes) {
    if (polyline.closed) return true;
    if (!closes) return false;
    const auto no_arc = [](const vantric::model::PolyVertex& v) {
        return std::abs(v.bulge) <= vantric::formats::dxf::dxf_epsilon;
    };
    return polyline.verts.size() != 3 || !no_arc(polyline.verts[0]) || !no_arc(polyline.verts[1]);
}

int kind_of(const DesignObject& object) {
    if (object.is<DesignPoint>()) return 0;
    if (object.is<DesignText>()) return 2;
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace dxf = vantric::formats::dxf;
    auto first = dxf::load_dxf_bytes(vantric::fuzz::as_text(data, size), "fuzz.dxf");
    if (!first) return 0;
    // The round trips are many times slower than the reader (the exported drawing holds every table and
    // header variable, and a project one JSON record per object), so only one input length in eight takes
    // them, lest they starve the fuzzing of the reader. The import's budgets also let a small input make a
    // drawing of millions of block instances, whose round trip reaches no path the smaller ones do not.
    if (size % 8 != 0) return 0;
    std::size_t size_of_drawing = 0;
    for (const DesignObject& object : first->database.objects) {
        const auto* polyline = object.get_if<DesignPolyline>();
        size_of_drawing += polyline ? polyline->verts.size() : 1;
    }
    if (size_of_drawing > 20'000) return 0;

    dxf::DxfExportJob job;
    job.layers = first->database.layers;
    job.objects = first->database.objects;
    auto text = vantric::platform::dxf::write_drawing_to_string(dxf::build_dxf_drawing(job));
    if (!text) round_trip_fault("the export of an imported drawing failed");
    auto second = dxf::load_dxf_bytes(*text, "export.dxf");
    if (!second) {
        std::fprintf(stderr, "%s\n", second.error().chain().c_str());
        round_trip_fault("the exported drawing does not import");
    }
    // Every imported polyline has at least two vertices, so each object is written as one entity.
    const auto& before = first->database.objects;
    const auto& after = second->database.objects;
    if (before.size() != after.size()) round_trip_fault("the object count changed");
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (kind_of(before[i]) != kind_of(after[i])) round_trip_fault("an object changed its kind");
        const auto* a = before[i].get_if<DesignPolyline>();
        const auto* b = after[i].get_if<DesignPolyline>();
        const bool closes = a && closes_on_import(*a);
        if (a && closed_after_import(*a, closes) != b->closed) round_trip_fault("a polyline changed between open and closed");
        // A polyline keeps its vertices unless its arcs were written as pieces (a 3-D polyline with arcs).
        const std::size_t kept = a ? a->verts.size() - (closes ? 1 : 0) : 0;
        if (a && kept == b->verts.size())
            for (std::size_t v = 0; v < kept; ++v)
                if (!same_position(a->verts[v].pos, b->verts[v].pos)) round_trip_fault("a vertex moved");
        const auto* p = before[i].get_if<DesignPoint>();
        const auto* q = after[i].get_if<DesignPoint>();
        if (p && !same_position(p->pos, q->pos)) round_trip_fault("a point moved");
    }

    // Saving in a project costs some five times the export again: one length in 32, and small drawings only.
    if (size % 32 != 0 || size_of_drawing > 200) return 0;
    auto snapshot = vantric::fuzz::fuzz_snapshot();
    snapshot.project = vantric::formats::omf_project::ProjectDesignPart{
        std::make_shared<const vantric::model::DesignDatabase>(first->database), "", ""};
    if (auto project = vantric::fuzz::write_and_reopen(snapshot)) {
        if (project->designs.size() != 1) round_trip_fault("the saved designs did not come back as one store");
        const auto& saved = project->designs.front();
        if (saved.layers.size() != first->database.layers.size()) round_trip_fault("the saved layers changed");
        if (saved.objects.size() != before.size()) round_trip_fault("the saved object count changed");
        for (std::size_t i = 0; i < before.size(); ++i)
            if (!vantric::model::design_objects_equal(before[i], saved.objects[i])) round_trip_fault("a saved object changed");
    }
    return 0;
}
