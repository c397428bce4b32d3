/*
 * Loads an OMF archive into shared memory and walks a project's tree of elements and attributes,
 * reading the arrays it refers to through the typed readers. read_all_arrays starts a Walker on
 * each top-level element. The walker reads an element's geometry first, then its attributes, and
 * recurses into composites and category sub-attributes. The counts gathered on the way share one
 * list of text lines, and the first failing read ends the walk with its error.
 */
#include "omf_test_support.h"

#include "support/test_support.h"

namespace vantric::platform::omf::testing {

// The bytes pass through a string and are copied into a vector that is const and shared, so the
// caller and whatever is opened on it can hold the same buffer without either changing it.
std::shared_ptr<const std::vector<std::uint8_t>> load(const std::filesystem::path& path) {
    const std::string text = vantric::testing::read_file(path);
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

namespace {

struct Walker {
    // Held by reference, so the reader has to outlive the walker.
    const Reader& reader;
    std::vector<std::string> lines;

    void line(const std::string& owner, const char* what, std::size_t count) { lines.push_back(fmt::format("{}: {} {}", owner, what, count)); }

    // VANTRIC_TRY yields the value of a successful read and otherwise returns the error from the
    // enclosing method, which is why even these helpers return Status. A discrete colormap gives
    // two lines, boundaries before gradient.
    Status colormap(const std::string& owner, const NumberColormap& cm) {
        if (const auto* c = std::get_if<ContinuousColormap>(&cm)) {
            line(owner, "gradient", VANTRIC_TRY(reader.read_gradient(c->gradient)).size());
        } else {
            const auto& d = std::get<DiscreteColormap>(cm);
            line(owner, "boundaries", VANTRIC_TRY(reader.read_boundaries(d.boundaries)).values.size());
            line(owner, "gradient", VANTRIC_TRY(reader.read_gradient(d.gradient)).size());
        }
        return {};
    }

    Status attribute(const Attribute& a) {
        const std::string owner = a.name;
        if (const auto* n = std::get_if<NumberData>(&a.data)) {
            // The stored type has to be asked for first, because read_numbers_f64 refuses 64-bit
            // integers. The remaining number types go through the f64 reader.
            const NumberType type = VANTRIC_TRY(reader.read_number_type(n->values));
            if (type == NumberType::I64) line(owner, "numbers", VANTRIC_TRY(reader.read_numbers_i64(n->values)).size());
            else line(owner, "numbers", VANTRIC_TRY(reader.read_numbers_f64(n->values)).size());
            if (n->colormap) VANTRIC_TRY(colormap(owner, *n->colormap));
        } else if (const auto* v = std::get_if<VectorData>(&a.data)) {
            line(owner, "vectors", VANTRIC_TRY(reader.read_vectors(v->values)).values.size());
        } else if (const auto* t = std::get_if<TextData>(&a.data)) {
            line(owner, "text", VANTRIC_TRY(reader.read_text(t->values)).size());
        } else if (const auto* c = std::get_if<CategoryData>(&a.data)) {
            // The number of names is the exclusive upper bound for the indices: with 6 names, 0 to
            // 5 pass and 6 is an error.
            line(owner, "indices", VANTRIC_TRY(reader.read_indices(c->values, c->names.item_count)).size());
            line(owner, "names", VANTRIC_TRY(reader.read_names(c->names)).size());
            if (c->gradient) line(owner, "gradient", VANTRIC_TRY(reader.read_gradient(*c->gradient)).size());
            // Sub-attributes are full attributes and may nest further. Their lines carry their own
            // name, not that of the category.
            for (const Attribute& sub : c->attributes) VANTRIC_TRY(attribute(sub));
        } else if (const auto* b = std::get_if<BooleanData>(&a.data)) {
            line(owner, "booleans", VANTRIC_TRY(reader.read_booleans(b->values)).size());
        } else if (const auto* col = std::get_if<ColorData>(&a.data)) {
            line(owner, "colors", VANTRIC_TRY(reader.read_colors(col->values)).size());
        } else if (const auto* m = std::get_if<MappedTextureData>(&a.data)) {
            line(owner, "image bytes", VANTRIC_TRY(reader.read_image(m->image)).size());
            line(owner, "texcoords", VANTRIC_TRY(reader.read_texcoords(m->texcoords)).size());
        } else {
            // Projected textures are the last alternative; std::get would throw if the variant
            // held anything else.
            line(owner, "image bytes", VANTRIC_TRY(reader.read_image(std::get<ProjectedTextureData>(a.data).image)).size());
        }
        return {};
    }

    Status element(const Element& e) {
        const std::string& owner = e.name;
        if (const auto* p = std::get_if<PointSet>(&e.geometry)) {
            line(owner, "vertices", VANTRIC_TRY(reader.read_vertices(p->vertices)).size());
        } else if (const auto* l = std::get_if<LineSet>(&e.geometry)) {
            line(owner, "vertices", VANTRIC_TRY(reader.read_vertices(l->vertices)).size());
            // Segment indices point into this element's own vertices, so the vertex count is
            // passed as their bound.
            line(owner, "segments", VANTRIC_TRY(reader.read_segments(l->segments, l->vertices.item_count)).size());
        } else if (const auto* s = std::get_if<Surface>(&e.geometry)) {
            line(owner, "vertices", VANTRIC_TRY(reader.read_vertices(s->vertices)).size());
            line(owner, "triangles", VANTRIC_TRY(reader.read_triangles(s->triangles, s->vertices.item_count)).size());
        } else if (const auto* g = std::get_if<GridSurface>(&e.geometry)) {
            // Only a tensor grid keeps its cell sizes in arrays, so another grid adds no size
            // lines. The flag `true` makes read_scalars refuse sizes of zero or less, while
            // heights are read without it because they may be negative.
            if (const auto* t = std::get_if<Grid2Tensor>(&g->grid)) {
                line(owner, "u sizes", VANTRIC_TRY(reader.read_scalars(t->u, true)).size());
                line(owner, "v sizes", VANTRIC_TRY(reader.read_scalars(t->v, true)).size());
            }
            if (g->heights) line(owner, "heights", VANTRIC_TRY(reader.read_scalars(*g->heights)).size());
        } else if (const auto* b = std::get_if<BlockModel>(&e.geometry)) {
            // Parent cells along each axis, needed to check the parent indices of sub-blocks. A
            // regular grid states them; for a tensor grid they equal the number of sizes per axis,
            // so 4 u sizes mean 4 parents along u.
            std::array<std::uint32_t, 3> parents{};
            if (const auto* r = std::get_if<Grid3Regular>(&b->grid)) {
                parents = r->count;
            } else {
                const auto& t = std::get<Grid3Tensor>(b->grid);
                line(owner, "u sizes", VANTRIC_TRY(reader.read_scalars(t.u, true)).size());
                line(owner, "v sizes", VANTRIC_TRY(reader.read_scalars(t.v, true)).size());
                line(owner, "w sizes", VANTRIC_TRY(reader.read_scalars(t.w, true)).size());
                parents = {static_cast<std::uint32_t>(t.u.item_count), static_cast<std::uint32_t>(t.v.item_count),
                           static_cast<std::uint32_t>(t.w.item_count)};
            }
            if (b->subblocks) {
                if (const auto* r = std::get_if<RegularSubblocks>(&*b->subblocks))
                    line(owner, "regular sub-blocks", VANTRIC_TRY(reader.read_regular_subblocks(r->subblocks, parents, *r)).size());
                else
                    line(owner, "free-form sub-blocks",
                         VANTRIC_TRY(reader.read_freeform_subblocks(std::get<FreeformSubblocks>(*b->subblocks).subblocks, parents)).size());
            }
        } else {
            // A composite has no arrays of its own geometry. Its children's lines come first, then
            // those of its own attributes from the loop below.
            for (const Element& child : std::get<Composite>(e.geometry).elements) VANTRIC_TRY(element(child));
        }
        for (const Attribute& a : e.attributes) VANTRIC_TRY(attribute(a));
        return {};
    }
};

}  // namespace

// The lines come in depth-first project order. On an error the lines gathered so far are dropped
// and only the error is returned.
Result<std::vector<std::string>> read_all_arrays(const Reader& reader, const Project& project) {
    Walker walker{reader, {}};
    for (const Element& e : project.elements) VANTRIC_TRY(walker.element(e));
    return walker.lines;
}

}  // namespace vantric::platform::omf::testing
