/*
 * Turns one glyph of a font into a flat triangle mesh in em units. FreeType walks the outline and
 * calls back into a collector that replaces curves with short line segments; the resulting
 * contours are cleaned, merged where they overlap and tessellated. Each call opens the font bytes
 * anew and closes the face on return, so nothing is shared with a FontDatabase beyond the
 * description of where the bytes are.
 */
#include "platform/text/glyph_mesh.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

#include "common/mapped_file.h"
#include "platform/text/detail/face_handles.h"

namespace vantric::platform::text {

namespace {

// A failed start leaves `handle` null, which `glyph_contours` checks before use.
struct Library {
    FT_Library handle = nullptr;
    Library() { FT_Init_FreeType(&handle); }
    ~Library() {
        if (handle != nullptr) FT_Done_FreeType(handle);
    }
};

// Closes the face on every return path of `glyph_contours`.
struct FaceGuard {
    FT_Face face = nullptr;
    ~FaceGuard() {
        if (face != nullptr) FT_Done_Face(face);
    }
};

// Receives FreeType's outline callbacks and collects the contours. `pen` is the end of the last
// segment and the start of the next curve; it stays in font units, like `tolerance`, while the
// stored points are scaled to em.
struct Flattener {
    std::vector<Contour> contours;
    double scale = 1;      // font units to em
    double tolerance = 0;  // in font units
    Point2 pen{};

    Point2 at(const FT_Vector* v) const { return {static_cast<double>(v->x), static_cast<double>(v->y)}; }

    void line_to(const Point2& p) {
        contours.back().push_back({p[0] * scale, p[1] * scale});
        pen = p;
    }

    // Pieces needed so that a curve with second-derivative bound `bend` stays within tolerance: the chord of a
    // parameter step h departs from the curve by at most bend × h² / 8.
    int pieces(double bend) const {
        // Solves bend × h² / 8 = tolerance for h = 1/n. A bend of 200 with a tolerance of 1 unit
        // gives sqrt(200 / 8) = 5 pieces. A straight curve has bend 0 and still needs one piece to
        // reach its end, and the cap of 1000 takes priority over the tolerance.
        double n = std::ceil(std::sqrt(bend / (8 * tolerance)));
        return static_cast<int>(std::clamp(n, 1.0, 1000.0));
    }

    // Starts a new contour, which the other callbacks append to. Returning 0 tells FreeType to go
    // on.
    static int move_to(const FT_Vector* to, void* user) {
        auto* self = static_cast<Flattener*>(user);
        self->contours.emplace_back();
        self->line_to(self->at(to));
        return 0;
    }
    static int line_to(const FT_Vector* to, void* user) {
        auto* self = static_cast<Flattener*>(user);
        self->line_to(self->at(to));
        return 0;
    }
    static int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
        auto* self = static_cast<Flattener*>(user);
        Point2 p0 = self->pen, p1 = self->at(control), p2 = self->at(to);
        // The second derivative of a quadratic curve is constant, so this bound is exact.
        double bend = 2 * std::hypot(p0[0] - 2 * p1[0] + p2[0], p0[1] - 2 * p1[1] + p2[1]);
        int n = self->pieces(bend);
        // Starts at 1 because the pen's point is already stored. At k = n, t is 1 and u is 0, so
        // the last point is the curve's end without rounding error.
        for (int k = 1; k <= n; ++k) {
            double t = static_cast<double>(k) / n, u = 1 - t;
            self->line_to({u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                           u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]});
        }
        return 0;
    }
    static int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* self = static_cast<Flattener*>(user);
        Point2 p0 = self->pen, p1 = self->at(c1), p2 = self->at(c2), p3 = self->at(to);
        // A cubic's second derivative changes linearly between its values at the two ends, so the
        // larger of those bounds the whole curve.
        double bend = 6 * std::max(std::hypot(p0[0] - 2 * p1[0] + p2[0], p0[1] - 2 * p1[1] + p2[1]),
                                   std::hypot(p1[0] - 2 * p2[0] + p3[0], p1[1] - 2 * p2[1] + p3[1]));
        int n = self->pieces(bend);
        for (int k = 1; k <= n; ++k) {
            double t = static_cast<double>(k) / n, u = 1 - t;
            double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            self->line_to({a * p0[0] + b * p1[0] + c * p2[0] + d * p3[0], a * p0[1] + b * p1[1] + c * p2[1] + d * p3[1]});
        }
        return 0;
    }
};

}  // namespace

Result<std::vector<Contour>> glyph_contours(std::span<const std::uint8_t> font_data, std::uint32_t face_index,
                                            std::uint16_t glyph_id, double tolerance) {
    // Written as a negation so that NaN is refused as well.
    if (!(tolerance > 0)) return fail("The glyph tolerance must be positive");
    // One library per thread, since FreeType does not allow faces to be opened and closed on one
    // library from several threads at once.
    thread_local Library library;
    if (library.handle == nullptr) return fail("FreeType could not be initialised");
    if (font_data.empty()) return fail("Could not read the font data: it is empty");
    FaceGuard guard;
    FT_Error error = FT_New_Memory_Face(library.handle, font_data.data(), static_cast<FT_Long>(font_data.size()),
                                        static_cast<FT_Long>(face_index), &guard.face);
    if (error != 0) return fail("Could not read the font data: {}", freetype_error_text(error));
    if (guard.face->units_per_EM == 0) return fail("Could not read the font data: the face has no scalable outlines");
    if (glyph_id >= guard.face->num_glyphs) {
        return fail("Glyph {} is not in the font, which has {} glyphs", glyph_id, guard.face->num_glyphs);
    }
    // Unscaled loading gives coordinates in font units, so no size has to be set on the face
    // first.
    error = FT_Load_Glyph(guard.face, glyph_id, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    if (error != 0) return fail("Could not load glyph {}: {}", glyph_id, freetype_error_text(error));
    if (guard.face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return fail("Glyph {} has no outline", glyph_id);

    Flattener flattener;
    flattener.scale = 1.0 / guard.face->units_per_EM;
    // The caller's tolerance is in em: 0.001 with 1000 units per em becomes 1 font unit.
    flattener.tolerance = tolerance * guard.face->units_per_EM;
    FT_Outline_Funcs funcs{};
    funcs.move_to = &Flattener::move_to;
    funcs.line_to = &Flattener::line_to;
    funcs.conic_to = &Flattener::conic_to;
    funcs.cubic_to = &Flattener::cubic_to;
    // A glyph without contours, such as a space, succeeds here and yields an empty list.
    error = FT_Outline_Decompose(&guard.face->glyph->outline, &funcs, &flattener);
    if (error != 0) return fail("Could not read the outline of glyph {}: {}", glyph_id, freetype_error_text(error));
    // A contour is closed implicitly; drop the repeated closing point.
    for (Contour& contour : flattener.contours) {
        // Exact comparison is enough, because both points come from the same outline coordinates
        // with the same scaling.
        if (contour.size() > 1 && contour.front() == contour.back()) contour.pop_back();
    }
    // Fewer than three points enclose no area.
    std::erase_if(flattener.contours, [](const Contour& contour) { return contour.size() < 3; });
    return std::move(flattener.contours);
}

Result<GlyphMesh> build_glyph_mesh(std::span<const std::uint8_t> font_data, std::uint32_t face_index,
                                   std::uint16_t glyph_id, double tolerance) {
    auto contours = glyph_contours(font_data, face_index, glyph_id, tolerance);
    if (!contours) return fail(std::move(contours.error()));
    // Components that overlap (a cedilla or ring drawn into its letter) are merged first, so that no two
    // triangles cover the same spot.
    geometry::drop_repeated_contours(*contours);
    // Merging can change the points, so it has to come before the vertices are copied; the
    // vertices and the indices must be made from the same contours in the same order.
    if (geometry::contours_overlap(*contours)) *contours = geometry::nonzero_outline(*contours);
    GlyphMesh mesh;
    for (const Contour& contour : *contours) {
        for (const Point2& p : contour) mesh.vertices.push_back({static_cast<float>(p[0]), static_cast<float>(p[1])});
    }
    mesh.indices = geometry::tessellate_contours(*contours);
    return mesh;
}

// Picks the bytes by the kind of source. The mapping only needs to last for the call, since the
// mesh holds its own vertices and indices.
Result<GlyphMesh> build_glyph_mesh(const FaceSource& source, std::uint16_t glyph_id, double tolerance) {
    if (source.in_memory()) return build_glyph_mesh(source.memory, source.face_index, glyph_id, tolerance);
    // The file is mapped afresh, so that a font removed from disk since its face was added is noticed.
    auto mapped = MappedFile::open(source.path);
    if (!mapped) return fail(std::move(mapped.error().error).context("font face is no longer available"));
    if (mapped->bytes().empty()) return fail("font face is no longer available");
    return build_glyph_mesh(mapped->bytes(), source.face_index, glyph_id, tolerance);
}

}  // namespace vantric::platform::text
