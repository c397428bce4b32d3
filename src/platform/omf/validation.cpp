/*
 * Checks a project's index for consistency without reading array contents: it compares declared
 * item counts, tests numbers and asks a callback whether members exist. validate_project makes one
 * Validator for one pass, which walks from the project to its elements, then to the geometry and
 * attributes of each; composites lead back into elements, and categories into further attributes.
 * Findings do not stop the walk. They pass through report, which stamps them with the name held in
 * inside_ and applies the limit, so code that descends must set that name first and restore it
 * afterwards. The resulting Problems tells whether errors occurred and renders the messages.
 */
#include "platform/omf/validation.h"

#include <cmath>
#include <set>

#include <fmt/format.h>

namespace vantric::platform::omf {
namespace {

// Holds the state of one walk: the problems found so far and the name of the item being checked.
// The check helpers add to the problems and return nothing, so a caller carries on after a failure
// and one pass can report several independent faults.
class Validator {
public:
    Validator(const MemberExists& exists, std::size_t limit) : exists_(exists), limit_(limit) {}
    Problems problems;

    // Past the limit a problem loses its text but is still counted by severity. The first problems
    // found take the places, whatever their severity: with a limit of 100, an error that follows
    // 100 warnings survives only in omitted_errors. A limit of 0 lists nothing and counts
    // everything.
    void report(Severity severity, std::string where, std::string reason) {
        if (problems.items.size() >= limit_) {
            (severity == Severity::Error ? problems.omitted_errors : problems.omitted_warnings)++;
            return;
        }
        problems.items.push_back({severity, std::move(where), std::move(reason), inside_});
    }
    void error(std::string where, std::string reason) { report(Severity::Error, std::move(where), std::move(reason)); }

    // Returns at the first bad value, so one call adds at most one problem: an origin with three
    // NaN coordinates gives one message, not three.
    void finite(const std::string& where, std::initializer_list<double> values) {
        for (double v : values)
            if (!std::isfinite(v)) return error(where, "must be finite");
    }
    // The negated comparison also catches NaN, which v <= 0 would let through. Positive infinity
    // passes, so callers with floating-point sizes call finite as well.
    void positive(const std::string& where, std::initializer_list<double> values) {
        for (double v : values)
            if (!(v > 0)) return error(where, "must be greater than zero");
    }
    // The tolerance applies to the squared length, which makes it about half as wide on the length
    // itself: 1.0000004 squares to about 1.0000008 and passes, 1.0000006 squares to about
    // 1.0000012 and fails. The negated test also reports a vector with NaN in it. The printed
    // length is cut, not rounded, at the seventh decimal.
    void unit(const std::string& where, const Vec3& a) {
        const double length2 = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
        if (!(std::fabs(1.0 - length2) < 1e-6))
            error(where, fmt::format("must be a unit vector but [{}, {}, {}] length is {:.7f}", a[0], a[1], a[2],
                                     std::floor(std::sqrt(length2) * 1e7) / 1e7));
    }
    // Dividing the dot product by both lengths gives the cosine of the angle, so the result does
    // not depend on how long the vectors are. For [1, 0, 0] and [0.001, 1, 0] it is about 0.001,
    // far above the tolerance. A zero vector gives 0/0, which is NaN, and the negated test reports
    // it.
    void orthogonal(const std::string& where, const Vec3& a, const Vec3& b) {
        const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        const double norm = std::sqrt((a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) * (b[0] * b[0] + b[1] * b[1] + b[2] * b[2]));
        if (!(std::fabs(dot / norm) < 1e-6))
            error(where, fmt::format("vectors are not orthogonal: [{}, {}, {}] [{}, {}, {}]", a[0], a[1], a[2], b[0], b[1], b[2]));
    }
    // Asks about the name alone; whether the member's contents match the declared count is not
    // looked at here.
    void member(const std::string& where, const Array& array) {
        if (!exists_(array.filename)) error(where, fmt::format("refers to non-existent archive member '{}'", array.filename));
    }
    void length(const std::string& where, std::uint64_t actual, std::uint64_t expected) {
        if (actual != expected) error(where, fmt::format("length {} does not match geometry ({})", actual, expected));
    }
    // Duplicates are warnings, so they do not make validation fail. The second set keeps it to one
    // warning per name: three items called "a" give one, raised at the second. Names are compared
    // within the given list, so the same name in two different composites is accepted.
    template <typename Named>
    void unique_names(const std::string& where, const std::vector<Named>& items) {
        std::set<std::string> seen, reported;
        for (const Named& item : items)
            if (!seen.insert(item.name).second && reported.insert(item.name).second)
                report(Severity::Warning, where, fmt::format("contains duplicate of \"{}\"", item.name));
    }

    void project(const Project& p) {
        // Problems of the project itself carry its name; element replaces it during its own checks
        // and puts it back.
        inside_ = p.name;
        finite("Project::origin", {p.origin[0], p.origin[1], p.origin[2]});
        unique_names("Project::elements[..]::name", p.elements);
        for (const Element& e : p.elements) element(e);
    }

private:
    // Item counts per location of a geometry; nothing where the location does not exist on it.
    struct Lengths {
        // An empty optional means the geometry has no such location, which is an error for an
        // attribute placed there. Zero means the location exists but holds no items, and then an
        // attribute of length 0 is right.
        std::optional<std::uint64_t> vertices, primitives, subblocks, elements;
        const char* name = "";
    };

    // Works from the index alone. An attribute's length is later compared with the count for its
    // location, so a new geometry type needs a branch here as well as in geometry(); otherwise the
    // last branch takes it for a Composite and std::get throws.
    Lengths lengths_of(const Geometry& g) {
        Lengths l;
        l.name = geometry_type_name(g);
        if (const auto* p = std::get_if<PointSet>(&g)) l.vertices = p->vertices.item_count;
        else if (const auto* ls = std::get_if<LineSet>(&g)) l.vertices = ls->vertices.item_count, l.primitives = ls->segments.item_count;
        else if (const auto* s = std::get_if<Surface>(&g)) l.vertices = s->vertices.item_count, l.primitives = s->triangles.item_count;
        else if (const auto* gs = std::get_if<GridSurface>(&g)) {
            std::uint64_t nu, nv;
            if (const auto* r = std::get_if<Grid2Regular>(&gs->grid)) nu = r->count[0], nv = r->count[1];
            else nu = std::get<Grid2Tensor>(gs->grid).u.item_count, nv = std::get<Grid2Tensor>(gs->grid).v.item_count;
            // Counts are in cells, and n cells in a row have n + 1 corners: a 2 by 3 grid has 3 *
            // 4 = 12 vertices and 6 primitives.
            l.vertices = (nu + 1) * (nv + 1);
            l.primitives = nu * nv;
        } else if (const auto* b = std::get_if<BlockModel>(&g)) {
            std::uint64_t nu, nv, nw;
            if (const auto* r = std::get_if<Grid3Regular>(&b->grid)) nu = r->count[0], nv = r->count[1], nw = r->count[2];
            else {
                const auto& t = std::get<Grid3Tensor>(b->grid);
                nu = t.u.item_count, nv = t.v.item_count, nw = t.w.item_count;
            }
            // The same rule in three directions: 2 by 3 by 4 blocks give 3 * 4 * 5 = 60 vertices
            // and 24 primitives.
            l.vertices = (nu + 1) * (nv + 1) * (nw + 1);
            l.primitives = nu * nv * nw;
            if (b->subblocks) {
                // The name appears in location messages, and a model with sub-blocks accepts a
                // location that a plain one does not.
                l.name = "BlockModel(sub-blocked)";
                l.subblocks = std::visit([](const auto& s) { return s.subblocks.item_count; }, *b->subblocks);
            }
        } else {
            l.elements = std::get<Composite>(g).elements.size();
        }
        return l;
    }

    // Checks the geometry's own numbers and arrays; attributes are left to element. For a
    // Composite it calls element for each child, which comes back here, so the recursion is as
    // deep as the nesting in the index.
    void geometry(const Geometry& g) {
        if (const auto* p = std::get_if<PointSet>(&g)) {
            finite("PointSet::origin", {p->origin[0], p->origin[1], p->origin[2]});
            member("PointSet::vertices", p->vertices);
        } else if (const auto* l = std::get_if<LineSet>(&g)) {
            finite("LineSet::origin", {l->origin[0], l->origin[1], l->origin[2]});
            member("LineSet::vertices", l->vertices);
            member("LineSet::segments", l->segments);
        } else if (const auto* s = std::get_if<Surface>(&g)) {
            finite("Surface::origin", {s->origin[0], s->origin[1], s->origin[2]});
            member("Surface::vertices", s->vertices);
            member("Surface::triangles", s->triangles);
        } else if (const auto* gs = std::get_if<GridSurface>(&g)) {
            orient2(gs->orient, true);
            std::uint64_t nu = 0, nv = 0;
            if (const auto* r = std::get_if<Grid2Regular>(&gs->grid)) {
                finite("Grid2::Regular::size", {r->size[0], r->size[1]});
                positive("Grid2::Regular::size", {r->size[0], r->size[1]});
                // The casts are needed because a braced list of doubles refuses an integer
                // variable. A count of zero fails here.
                positive("Grid2::Regular::count", {double(r->count[0]), double(r->count[1])});
                nu = r->count[0], nv = r->count[1];
            } else {
                const auto& t = std::get<Grid2Tensor>(gs->grid);
                member("Grid2::Tensor::u", t.u);
                member("Grid2::Tensor::v", t.v);
                nu = t.u.item_count, nv = t.v.item_count;
                // A tensor grid takes its cell counts from 64-bit item counts, so they can exceed
                // 32 bits: 4,294,967,295 is accepted and one more is reported. The checks below
                // still run after that.
                if (nu > 0xFFFFFFFFu || nv > 0xFFFFFFFFu)
                    error("Grid2::Tensor", fmt::format("grid count [{}, {}] exceeds maximum of 4,294,967,295", nu, nv));
            }
            if (gs->heights) {
                member("GridSurface::heights", *gs->heights);
                // Heights belong to grid corners, not cells, so a 2 by 3 grid needs 12 of them.
                length("GridSurface::heights", gs->heights->item_count, (nu + 1) * (nv + 1));
            }
        } else if (const auto* b = std::get_if<BlockModel>(&g)) {
            const Orient3& o = b->orient;
            finite("Orient3::origin", {o.origin[0], o.origin[1], o.origin[2]});
            unit("Orient3::u", o.u), unit("Orient3::v", o.v), unit("Orient3::w", o.w);
            // All three pairs: a block model whose w axis leans is as broken as one whose u and v do.
            orthogonal("Orient3", o.u, o.v), orthogonal("Orient3", o.u, o.w), orthogonal("Orient3", o.v, o.w);
            if (const auto* r = std::get_if<Grid3Regular>(&b->grid)) {
                finite("Grid3::Regular::size", {r->size[0], r->size[1], r->size[2]});
                positive("Grid3::Regular::size", {r->size[0], r->size[1], r->size[2]});
                positive("Grid3::Regular::count", {double(r->count[0]), double(r->count[1]), double(r->count[2])});
            } else {
                const auto& t = std::get<Grid3Tensor>(b->grid);
                member("Grid3::Tensor::u", t.u), member("Grid3::Tensor::v", t.v), member("Grid3::Tensor::w", t.w);
                if (t.u.item_count > 0xFFFFFFFFu || t.v.item_count > 0xFFFFFFFFu || t.w.item_count > 0xFFFFFFFFu)
                    error("Grid3::Tensor", fmt::format("grid count [{}, {}, {}] exceeds maximum of 4,294,967,295",
                                                       t.u.item_count, t.v.item_count, t.w.item_count));
            }
            if (b->subblocks) {
                if (const auto* r = std::get_if<RegularSubblocks>(&*b->subblocks)) {
                    positive("Subblocks::Regular::count", {double(r->count[0]), double(r->count[1]), double(r->count[2])});
                    // A power of two has a single bit set, and subtracting one clears it and sets
                    // those below: 8 & 7 is 0, while 6 & 5 is 4. Zero would also give 0, hence the
                    // separate test; in octree mode a zero count is therefore reported both here
                    // and as not positive.
                    auto power = [](std::uint32_t n) { return n > 0 && (n & (n - 1)) == 0; };
                    if (r->mode == SubblockMode::Octree && !(power(r->count[0]) && power(r->count[1]) && power(r->count[2])))
                        error("Subblocks::Regular", fmt::format("sub-block counts [{}, {}, {}] must be powers of two for octree mode",
                                                                r->count[0], r->count[1], r->count[2]));
                    member("Subblocks::Regular::subblocks", r->subblocks);
                } else {
                    member("Subblocks::Freeform::subblocks", std::get<FreeformSubblocks>(*b->subblocks).subblocks);
                }
            }
        } else {
            const auto& c = std::get<Composite>(g);
            unique_names("Composite::elements[..]::name", c.elements);
            const std::string saved = inside_;
            for (const Element& e : c.elements) element(e);
            inside_ = saved;
        }
    }

    void orient2(const Orient2& o, bool need_orthogonal) {
        finite("Orient2::origin", {o.origin[0], o.origin[1], o.origin[2]});
        unit("Orient2::u", o.u), unit("Orient2::v", o.v);
        if (need_orthogonal) orthogonal("Orient2", o.u, o.v);
    }

    void colormap_arrays(const NumberColormap& cm) {
        if (const auto* c = std::get_if<ContinuousColormap>(&cm)) {
            member("NumberColormap::Continuous::gradient", c->gradient);
            const NumberRange& r = c->range;
            // Equal ends are accepted in both kinds of range. A NaN end is reported once, by
            // finite, since the comparison below is false for NaN.
            if (r.kind == NumberRange::Kind::Float) {
                finite("NumberColormap::Continuous::range", {r.min_float, r.max_float});
                if (r.min_float > r.max_float)
                    error("NumberColormap::Continuous::range", fmt::format("minimum is greater than maximum in [{}, {}]", r.min_float, r.max_float));
            } else if (r.min_int > r.max_int) {
                error("NumberColormap::Continuous::range", fmt::format("minimum is greater than maximum in [{}, {}]", r.min_int, r.max_int));
            }
        } else {
            const auto& d = std::get<DiscreteColormap>(cm);
            member("NumberColormap::Discrete::boundaries", d.boundaries);
            member("NumberColormap::Discrete::gradient", d.gradient);
            // Boundaries separate the colours, so there is one more colour than boundaries: 3
            // boundaries need 4 colours.
            length("NumberColormap::Discrete::gradient", d.gradient.item_count, d.boundaries.item_count + 1);
        }
    }

    // Runs in two steps: the visit checks the members and numbers of the data and notes its
    // length, then the location is looked up in lengths and that length compared. With in_category
    // set, lengths describes a category's names instead of a geometry.
    void attribute(const Attribute& a, const Lengths& lengths, bool in_category) {
        const std::string saved = inside_;
        inside_ = a.name;
        // Indexed by the position of the active alternative in the variant, so order and length
        // must follow the variant's. A kind added there without a name here would read past the
        // end.
        static const char* data_names[] = {"Number", "Vector", "String", "Category", "Boolean", "Color", "MappedTexture", "ProjectedTexture"};
        const std::string data_name = data_names[a.data.index()];
        const bool projected = std::holds_alternative<ProjectedTextureData>(a.data);
        // Stays 0 for a projected texture, which has no value per item; the length comparison
        // below is skipped for it.
        std::uint64_t length_value = 0;
        std::visit([&](const auto& d) {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, MappedTextureData>) {
                member("AttributeData::MappedTexture::image", d.image);
                member("AttributeData::MappedTexture::texcoords", d.texcoords);
                length_value = d.texcoords.item_count;
            } else if constexpr (std::is_same_v<T, ProjectedTextureData>) {
                member("AttributeData::ProjectedTexture::image", d.image);
                // The axes of a projected texture must be unit vectors but may be skewed, unlike
                // those of a grid surface.
                orient2(d.orient, false);
                finite("AttributeData::ProjectedTexture::width", {d.width});
                finite("AttributeData::ProjectedTexture::height", {d.height});
                positive("AttributeData::ProjectedTexture::width", {d.width});
                positive("AttributeData::ProjectedTexture::height", {d.height});
            } else {
                // Serves every remaining kind, so a new kind without a values array fails to
                // compile until it gets its own branch.
                member("AttributeData::" + data_name + "::values", d.values);
                length_value = d.values.item_count;
            }
            if constexpr (std::is_same_v<T, NumberData>) {
                if (d.colormap) colormap_arrays(*d.colormap);
            }
            if constexpr (std::is_same_v<T, CategoryData>) {
                member("AttributeData::Category::names", d.names);
                if (d.gradient) {
                    member("AttributeData::Category::gradient", *d.gradient);
                    // One colour for each name, unlike a discrete colormap, which needs one extra.
                    length("AttributeData::Category::colors", d.gradient->item_count, d.names.item_count);
                }
                unique_names("Attribute::attributes[..]::name", d.attributes);
                for (const Attribute& sub : d.attributes) {
                    const std::string keep = inside_;
                    // A sub-attribute in the wrong place is reported under its own name and then
                    // skipped: its arrays are not checked, since there is no length to hold them
                    // to.
                    if (sub.location != Location::Categories) {
                        inside_ = sub.name;
                        error("Attribute::location", fmt::format("is {} which is not valid on AttributeData::Categories geometry",
                                                                 location_name(sub.location)));
                        inside_ = keep;
                        continue;
                    }
                    Lengths for_sub;
                    for_sub.name = "AttributeData::Categories";
                    for_sub.vertices = d.names.item_count;  // the Categories length travels in the vertices slot
                    attribute(sub, for_sub, true);
                }
            }
        }, a.data);

        // Fails both ways: a projected texture at another location, and any other kind at the
        // Projected location. After such a mismatch the length is not compared, so one mistake
        // does not bring a second message.
        if (projected != (a.location == Location::Projected)) {
            error("Attribute::location", fmt::format("is {} which is not valid on {} attributes", location_name(a.location),
                                                     data_name));
        } else if (!projected) {
            std::optional<std::uint64_t> expected;
            // Inside a category the vertices slot holds the number of names: with 5 names, a
            // sub-attribute must have 5 values.
            if (in_category) {
                if (a.location == Location::Categories) expected = lengths.vertices;
            } else {
                switch (a.location) {
                    case Location::Vertices: expected = lengths.vertices; break;
                    case Location::Primitives: expected = lengths.primitives; break;
                    case Location::Subblocks: expected = lengths.subblocks; break;
                    case Location::Elements: expected = lengths.elements; break;
                    // Locations without a count on a geometry, such as Categories directly on an
                    // element, leave expected empty and are reported just below.
                    default: break;
                }
            }
            if (!expected)
                error("Attribute::location", fmt::format("is {} which is not valid on {} geometry", location_name(a.location), lengths.name));
            else
                length("Attribute", length_value, *expected);
        }
        inside_ = saved;
    }

    // Geometry goes first, so its problems come before those of the attributes and are the first
    // to take places under the limit.
    void element(const Element& e) {
        const std::string saved = inside_;
        inside_ = e.name;
        geometry(e.geometry);
        inside_ = e.name;
        unique_names("Element::attributes[..]::name", e.attributes);
        // Worked out once and shared by the element's attributes. It is also done when the
        // geometry had errors, so attributes are still compared with the declared counts.
        const Lengths lengths = lengths_of(e.geometry);
        for (const Attribute& a : e.attributes) attribute(a, lengths, false);
        inside_ = saved;
    }

    // A reference, not a copy: the callback must outlive the Validator. validate_project meets
    // this by keeping the Validator local to the call.
    const MemberExists& exists_;
    std::size_t limit_;
    // Name of the innermost item being checked. It is copied into each listed problem, so later
    // changes do not affect problems already recorded.
    std::string inside_;
};

}  // namespace

// Gives, for instance: Error: 'Surface::vertices' length 4 does not match geometry (5), inside
// 'Hull'. The last part is dropped when the item has no name.
std::string Problem::text() const {
    std::string out = fmt::format("{}: '{}' {}", severity == Severity::Error ? "Error" : "Warning", where, reason);
    if (!inside.empty()) out += fmt::format(", inside '{}'", inside);
    return out;
}

// The counter has to be consulted too, because once the list is full an error leaves no entry in
// items.
bool Problems::has_errors() const {
    if (omitted_errors > 0) return true;
    for (const Problem& p : items)
        if (p.severity == Severity::Error) return true;
    return false;
}

// One line per listed problem in the order found, then the counts of those left out: 130 errors
// under a limit of 100 give 100 lines and "30 more errors".
std::string Problems::text() const {
    std::string out = empty() ? "OMF validation passed" : has_errors() ? "OMF validation failed:" : "OMF validation passed with warnings:";
    for (const Problem& p : items) out += "\n  " + p.text();
    if (omitted_errors > 0) out += fmt::format("\n  {} more errors", omitted_errors);
    if (omitted_warnings > 0) out += fmt::format("\n  {} more warnings", omitted_warnings);
    return out;
}

Problems validate_project(const Project& project, const MemberExists& member_exists, std::size_t limit) {
    Validator v(member_exists, limit);
    v.project(project);
    // The explicit move is needed because a member of a local object is not moved on return by
    // itself; without it the whole list would be copied.
    return std::move(v.problems);
}

}  // namespace vantric::platform::omf
