/*
 * Converts an OMF project to and from its index, a gzip-compressed JSON text. Reading inflates the
 * text under a size limit, builds a JSON tree with bounded nesting and walks it with `read_`
 * functions, which carry the JSON path along for their messages; the first error ends the walk.
 * Writing mirrors this with functions that build ordered JSON, which is dumped and then
 * compressed, in one go when small and in parallel pieces when large. Arrays appear here just as a
 * filename and an item count; their contents are not touched. Fields left out on writing get the
 * same defaults on reading, so both halves must change together.
 */
#include "platform/omf/index_json.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <tbb/parallel_for.h>

#include "platform/omf/dates.h"

namespace vantric::platform::omf {
namespace {

using nlohmann::json;
using ojson = nlohmann::ordered_json;

// Bounds the recursion of the readers. It limits the JSON levels in `DepthBoundedBuilder` as well
// as the depth of elements and attributes; as a nested element costs three JSON levels (geometry,
// list, element), the builder's limit is met first.
constexpr int max_nesting = 128;

// Reads typed values out of a JSON object, naming the path of a problem.
class In {
public:
    // Keeps a reference to the JSON value and not a copy, so the tree must outlive the object.
    // `parse_index_json` holds the root for the whole read.
    In(const json& value, std::string path) : value_(value), path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    const json& value() const { return value_; }

    // Called before keys are looked up: `contains` is false for a value that is no object, which
    // would otherwise be reported as a missing key.
    Status expect_object() const {
        if (!value_.is_object()) return fail("{}: expected an object, found {}", path_, value_.type_name());
        return {};
    }
    // Treats null like a missing key, for optional parts that may be written as null. `present` is
    // true for null, so the reader of that key then refuses it by its type.
    bool has(const char* key) const { return value_.contains(key) && !value_.at(key).is_null(); }
    bool present(const char* key) const { return value_.contains(key); }
    In child(const char* key) const { return In(value_.at(key), path_ + "." + key); }

    // Returns a pointer into the tree, valid as long as the tree is. A null value counts as there
    // and is left for the caller's type check.
    Result<const json*> required(const char* key) const {
        if (!value_.contains(key)) return fail("{}: missing key '{}'", path_, key);
        return &value_.at(key);
    }
    // An optional text that is missing gives an empty string, the value for which the writer
    // leaves the key out. A null is an error either way.
    Result<std::string> string(const char* key, bool is_required = false) const {
        if (!value_.contains(key)) {
            if (is_required) return fail("{}: missing key '{}'", path_, key);
            return std::string();
        }
        const json& v = value_.at(key);
        if (!v.is_string()) return fail("{}.{}: expected a string, found {}", path_, key, v.type_name());
        return v.get<std::string>();
    }
    Result<double> number(const char* key) const {
        const json* v = VANTRIC_TRY(required(key));
        return as_number(*v, path_ + "." + key);
    }
    // Integers are accepted too and converted, so 5 and 5.0 give the same double.
    static Result<double> as_number(const json& v, const std::string& path) {
        if (!v.is_number()) return fail("{}: expected a number, found {}", path, v.type_name());
        return v.get<double>();
    }
    // The parser stores non-negative integers as unsigned and others as signed, hence the sign
    // test on the signed kind alone. A number written as 3.0 is a float and is refused. Checking
    // `max` here is what lets callers narrow the result without loss: with a limit of 255, the
    // value 300 is an error and not 44.
    static Result<std::uint64_t> as_unsigned(const json& v, const std::string& path, std::uint64_t max) {
        if (!v.is_number_integer() || (v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() < 0))
            return fail("{}: expected a non-negative integer, found {}", path, v.dump());
        const std::uint64_t n = v.get<std::uint64_t>();
        if (n > max) return fail("{}: {} is out of range", path, n);
        return n;
    }
    // A missing key yields the fallback, or an error if there is none; a key that is there must
    // hold exactly N numbers, so the fallback never hides a malformed value.
    template <std::size_t N>
    Result<std::array<double, N>> numbers(const char* key, std::optional<std::array<double, N>> fallback = std::nullopt) const {
        if (!value_.contains(key)) {
            if (fallback) return *fallback;
            return fail("{}: missing key '{}'", path_, key);
        }
        const json& v = value_.at(key);
        if (!v.is_array() || v.size() != N) return fail("{}.{}: expected an array of {} numbers", path_, key, N);
        std::array<double, N> out{};
        for (std::size_t i = 0; i < N; ++i) out[i] = VANTRIC_TRY(as_number(v[i], fmt::format("{}.{}[{}]", path_, key, i)));
        return out;
    }
    // Sizes are always required and limited to 32 bits, which makes the cast below exact.
    template <std::size_t N>
    Result<std::array<std::uint32_t, N>> counts(const char* key) const {
        const json* v = VANTRIC_TRY(required(key));
        if (!v->is_array() || v->size() != N) return fail("{}.{}: expected an array of {} integers", path_, key, N);
        std::array<std::uint32_t, N> out{};
        for (std::size_t i = 0; i < N; ++i)
            out[i] = static_cast<std::uint32_t>(VANTRIC_TRY(as_unsigned((*v)[i], fmt::format("{}.{}[{}]", path_, key, i), 0xFFFFFFFFu)));
        return out;
    }
    Result<Array> array(const char* key) const {
        const json* v = VANTRIC_TRY(required(key));
        return read_array(In(*v, path_ + "." + key));
    }
    // Missing and null both give no array. The writer uses null for the heights of a grid surface
    // and leaves out the gradient of a category.
    Result<std::optional<Array>> optional_array(const char* key) const {
        if (!has(key)) return std::optional<Array>();
        return std::optional<Array>(VANTRIC_TRY(array(key)));
    }
    // The "type" text selects which variant the rest of the object is read as, so it is read
    // before the other keys.
    Result<std::string> tag() const {
        const std::string type = VANTRIC_TRY(string("type", true));
        return type;
    }

    // Reads the description of an array, not its data. The item count is taken as stated, with no
    // limit but 64 bits.
    static Result<Array> read_array(const In& in) {
        VANTRIC_TRY(in.expect_object());
        Array a;
        a.filename = VANTRIC_TRY(in.string("filename", true));
        const json* count = VANTRIC_TRY(in.required("item_count"));
        a.item_count = VANTRIC_TRY(as_unsigned(*count, in.path() + ".item_count", UINT64_MAX));
        return a;
    }

private:
    // A reference member; it also makes `In` impossible to assign to.
    const json& value_;
    std::string path_;
};

// Each value is kept as compact JSON text, so any kind of value survives without a type of its
// own: 12.5 is stored as 12.5 and the text a as "a", quotes included. `put_metadata` parses these
// texts again. A missing key means no metadata, while null is refused.
Result<Metadata> read_metadata(const In& in) {
    Metadata out;
    if (!in.present("metadata")) return out;
    const json& m = in.value().at("metadata");
    if (!m.is_object()) return fail("{}.metadata: expected an object, found {}", in.path(), m.type_name());
    for (const auto& [key, value] : m.items()) out[key] = value.dump();
    return out;
}

// The origin is required, while missing axes fall back to X and Y. The axes are taken as given,
// with no check that they are unit length or perpendicular.
Result<Orient2> read_orient2(const In& in) {
    VANTRIC_TRY(in.expect_object());
    Orient2 o;
    o.origin = VANTRIC_TRY(in.numbers<3>("origin"));
    o.u = VANTRIC_TRY(in.numbers<3>("u", Vec3{1, 0, 0}));
    o.v = VANTRIC_TRY(in.numbers<3>("v", Vec3{0, 1, 0}));
    return o;
}

Result<Orient3> read_orient3(const In& in) {
    VANTRIC_TRY(in.expect_object());
    Orient3 o;
    o.origin = VANTRIC_TRY(in.numbers<3>("origin"));
    o.u = VANTRIC_TRY(in.numbers<3>("u", Vec3{1, 0, 0}));
    o.v = VANTRIC_TRY(in.numbers<3>("v", Vec3{0, 1, 0}));
    o.w = VANTRIC_TRY(in.numbers<3>("w", Vec3{0, 0, 1}));
    return o;
}

// A regular grid has its numbers in the index itself; a tensor grid refers to one array per axis.
Result<Grid2> read_grid2(const In& in) {
    VANTRIC_TRY(in.expect_object());
    const std::string type = VANTRIC_TRY(in.tag());
    if (type == "Regular") {
        Grid2Regular g;
        g.size = VANTRIC_TRY(in.numbers<2>("size"));
        g.count = VANTRIC_TRY(in.counts<2>("count"));
        return Grid2(g);
    }
    if (type == "Tensor") return Grid2(Grid2Tensor{VANTRIC_TRY(in.array("u")), VANTRIC_TRY(in.array("v"))});
    return fail("{}: unknown grid type '{}'", in.path(), type);
}

Result<Grid3> read_grid3(const In& in) {
    VANTRIC_TRY(in.expect_object());
    const std::string type = VANTRIC_TRY(in.tag());
    if (type == "Regular") {
        Grid3Regular g;
        g.size = VANTRIC_TRY(in.numbers<3>("size"));
        g.count = VANTRIC_TRY(in.counts<3>("count"));
        return Grid3(g);
    }
    if (type == "Tensor")
        return Grid3(Grid3Tensor{VANTRIC_TRY(in.array("u")), VANTRIC_TRY(in.array("v")), VANTRIC_TRY(in.array("w"))});
    return fail("{}: unknown grid type '{}'", in.path(), type);
}

Result<Subblocks> read_subblocks(const In& in) {
    VANTRIC_TRY(in.expect_object());
    const std::string type = VANTRIC_TRY(in.tag());
    if (type == "Regular") {
        RegularSubblocks s;
        s.count = VANTRIC_TRY(in.counts<3>("count"));
        s.subblocks = VANTRIC_TRY(in.array("subblocks"));
        // A null or missing mode leaves `s.mode` unset, which differs from both named modes; the
        // writer puts null there to keep that state.
        if (in.has("mode")) {
            const std::string mode = VANTRIC_TRY(in.string("mode"));
            if (mode == "Octree") s.mode = SubblockMode::Octree;
            else if (mode == "Full") s.mode = SubblockMode::Full;
            else return fail("{}.mode: unknown sub-block mode '{}'", in.path(), mode);
        }
        return Subblocks(s);
    }
    if (type == "Freeform") return Subblocks(FreeformSubblocks{VANTRIC_TRY(in.array("subblocks"))});
    return fail("{}: unknown sub-block type '{}'", in.path(), type);
}

// Declared ahead because elements and geometries contain each other: a composite geometry holds
// elements, each with a geometry.
Result<Element> read_element(const In& in, int depth);

// `depth` is the depth of the element that owns this geometry; it grows when a composite descends
// to its children. A missing origin means zero for point sets, line sets and surfaces, and the
// writer leaves out exactly that value.
Result<Geometry> read_geometry(const In& in, int depth) {
    VANTRIC_TRY(in.expect_object());
    const std::string type = VANTRIC_TRY(in.tag());
    const Vec3 zero{0, 0, 0};
    if (type == "PointSet") return Geometry(PointSet{VANTRIC_TRY(in.numbers<3>("origin", zero)), VANTRIC_TRY(in.array("vertices"))});
    if (type == "LineSet")
        return Geometry(LineSet{VANTRIC_TRY(in.numbers<3>("origin", zero)), VANTRIC_TRY(in.array("vertices")),
                                VANTRIC_TRY(in.array("segments"))});
    if (type == "Surface")
        return Geometry(Surface{VANTRIC_TRY(in.numbers<3>("origin", zero)), VANTRIC_TRY(in.array("vertices")),
                                VANTRIC_TRY(in.array("triangles"))});
    if (type == "GridSurface") {
        GridSurface g;
        // `required` gives a pointer into the tree, so the temporary `In` refers to data that
        // outlives the call.
        g.orient = VANTRIC_TRY(read_orient2(In(*VANTRIC_TRY(in.required("orient")), in.path() + ".orient")));
        g.grid = VANTRIC_TRY(read_grid2(In(*VANTRIC_TRY(in.required("grid")), in.path() + ".grid")));
        g.heights = VANTRIC_TRY(in.optional_array("heights"));
        return Geometry(std::move(g));
    }
    if (type == "BlockModel") {
        BlockModel b;
        b.orient = VANTRIC_TRY(read_orient3(In(*VANTRIC_TRY(in.required("orient")), in.path() + ".orient")));
        b.grid = VANTRIC_TRY(read_grid3(In(*VANTRIC_TRY(in.required("grid")), in.path() + ".grid")));
        if (in.has("subblocks")) b.subblocks = VANTRIC_TRY(read_subblocks(in.child("subblocks")));
        return Geometry(std::move(b));
    }
    if (type == "Composite") {
        Composite c;
        // A composite without the key is read as an empty one; the index of a child goes into its
        // path, so that a message can point to a single nested element.
        if (in.present("elements")) {
            const json& list = in.value().at("elements");
            if (!list.is_array()) return fail("{}.elements: expected an array", in.path());
            for (std::size_t i = 0; i < list.size(); ++i)
                c.elements.push_back(VANTRIC_TRY(read_element(In(list[i], fmt::format("{}.elements[{}]", in.path(), i)), depth + 1)));
        }
        return Geometry(std::move(c));
    }
    return fail("{}: unknown geometry type '{}'", in.path(), type);
}

// The JSON form of the two bounds decides the kind of range, as no key names it. Two integers such
// as 1 and 10 give an Integer range; 1 and 10.5 give a Float range, since one fraction is enough
// to leave the exact form. A number paired with a text is refused. The order of the bounds is not
// checked.
Result<NumberRange> read_range(const In& in, const char* key) {
    const json& r = *VANTRIC_TRY(in.required(key));
    const std::string path = in.path() + "." + key;
    if (!r.is_object() || !r.contains("min") || !r.contains("max")) return fail("{}: expected an object with min and max", path);
    const json &lo = r.at("min"), &hi = r.at("max");
    NumberRange range;
    if (lo.is_number_integer() && hi.is_number_integer() && !lo.is_number_float() && !hi.is_number_float()) {
        // The token form tells integers from floats: integer bounds stay exact.
        range.kind = NumberRange::Kind::Integer;
        // Integers above INT64_MAX are held as unsigned by the parser, and reading them as signed
        // would wrap to a negative bound.
        if (lo.is_number_unsigned() && lo.get<std::uint64_t>() > INT64_MAX) return fail("{}.min: out of range", path);
        if (hi.is_number_unsigned() && hi.get<std::uint64_t>() > INT64_MAX) return fail("{}.max: out of range", path);
        range.min_int = lo.get<std::int64_t>();
        range.max_int = hi.get<std::int64_t>();
    } else if (lo.is_number() && hi.is_number()) {
        range.kind = NumberRange::Kind::Float;
        range.min_float = lo.get<double>();
        range.max_float = hi.get<double>();
    } else if (lo.is_string() && hi.is_string()) {
        const std::string a = lo.get<std::string>(), b = hi.get<std::string>();
        if (a.size() > 10 && b.size() > 10) {
            range.kind = NumberRange::Kind::DateTime;
            range.min_int = VANTRIC_TRY(parse_date_time(a).context("{}.min", path));
            range.max_int = VANTRIC_TRY(parse_date_time(b).context("{}.max", path));
        } else {
            range.kind = NumberRange::Kind::Date;
            range.min_int = VANTRIC_TRY(parse_date(a).context("{}.min", path));
            range.max_int = VANTRIC_TRY(parse_date(b).context("{}.max", path));
        }
    } else {
        return fail("{}: min and max must both be numbers or both be date texts", path);
    }
    return range;
}

// The texts are matched exactly, case included. They are also what the writer must produce through
// `location_name` for a file to be read back.
Result<Location> read_location(const In& in) {
    const std::string text = VANTRIC_TRY(in.string("location", true));
    static const std::pair<const char*, Location> names[] = {
        {"Vertices", Location::Vertices}, {"Primitives", Location::Primitives}, {"Subblocks", Location::Subblocks},
        {"Elements", Location::Elements}, {"Projected", Location::Projected}, {"Categories", Location::Categories}};
    for (const auto& [name, location] : names)
        if (text == name) return location;
    return fail("{}.location: unknown location '{}'", in.path(), text);
}

Result<Attribute> read_attribute(const In& in, int depth);

// `depth` is that of the attribute owning the data; category data may hold further attributes,
// which are read one level deeper.
Result<AttributeData> read_attribute_data(const In& in, int depth) {
    VANTRIC_TRY(in.expect_object());
    const std::string type = VANTRIC_TRY(in.tag());
    if (type == "Number") {
        NumberData d;
        d.values = VANTRIC_TRY(in.array("values"));
        // A null colormap counts as none. Otherwise its own "type" chooses between a range with a
        // gradient and boundaries with a gradient; both keep `cm` as their context, so messages
        // name the colormap's path.
        if (in.has("colormap")) {
            const In cm = in.child("colormap");
            VANTRIC_TRY(cm.expect_object());
            const std::string kind = VANTRIC_TRY(cm.tag());
            if (kind == "Continuous") d.colormap = ContinuousColormap{VANTRIC_TRY(read_range(cm, "range")), VANTRIC_TRY(cm.array("gradient"))};
            else if (kind == "Discrete") d.colormap = DiscreteColormap{VANTRIC_TRY(cm.array("boundaries")), VANTRIC_TRY(cm.array("gradient"))};
            else return fail("{}: unknown colormap type '{}'", cm.path(), kind);
        }
        return AttributeData(std::move(d));
    }
    if (type == "Vector") return AttributeData(VectorData{VANTRIC_TRY(in.array("values"))});
    if (type == "Text") return AttributeData(TextData{VANTRIC_TRY(in.array("values"))});
    if (type == "Category") {
        CategoryData d;
        d.values = VANTRIC_TRY(in.array("values"));
        d.names = VANTRIC_TRY(in.array("names"));
        d.gradient = VANTRIC_TRY(in.optional_array("gradient"));
        // Sub-attributes may be missing, which leaves the list empty, but a null or another value
        // that is no array is an error.
        if (in.present("attributes")) {
            const json& list = in.value().at("attributes");
            if (!list.is_array()) return fail("{}.attributes: expected an array", in.path());
            for (std::size_t i = 0; i < list.size(); ++i)
                d.attributes.push_back(VANTRIC_TRY(read_attribute(In(list[i], fmt::format("{}.attributes[{}]", in.path(), i)), depth + 1)));
        }
        return AttributeData(std::move(d));
    }
    if (type == "Boolean") return AttributeData(BooleanData{VANTRIC_TRY(in.array("values"))});
    if (type == "Color") return AttributeData(ColorData{VANTRIC_TRY(in.array("values"))});
    if (type == "MappedTexture") return AttributeData(MappedTextureData{VANTRIC_TRY(in.array("image")), VANTRIC_TRY(in.array("texcoords"))});
    if (type == "ProjectedTexture") {
        ProjectedTextureData d;
        d.image = VANTRIC_TRY(in.array("image"));
        d.orient = VANTRIC_TRY(read_orient2(In(*VANTRIC_TRY(in.required("orient")), in.path() + ".orient")));
        d.width = VANTRIC_TRY(in.number("width"));
        d.height = VANTRIC_TRY(in.number("height"));
        return AttributeData(std::move(d));
    }
    return fail("{}: unknown attribute data type '{}'", in.path(), type);
}

// Reads the common fields and hands the rest to `read_attribute_data` with the same depth. The
// depth is tested before anything else, so that the recursion through category data ends with an
// error and not with an exhausted stack.
Result<Attribute> read_attribute(const In& in, int depth) {
    if (depth > max_nesting) return fail("{}: attributes nest too deeply", in.path());
    VANTRIC_TRY(in.expect_object());
    Attribute a;
    a.name = VANTRIC_TRY(in.string("name", true));
    a.description = VANTRIC_TRY(in.string("description"));
    a.units = VANTRIC_TRY(in.string("units"));
    a.metadata = VANTRIC_TRY(read_metadata(in));
    a.location = VANTRIC_TRY(read_location(in));
    a.data = VANTRIC_TRY(read_attribute_data(In(*VANTRIC_TRY(in.required("data")), in.path() + ".data"), depth));
    return a;
}

// Counterpart of `element_json`. Its attributes start one level below the element and count on
// from there, so elements and attributes share one depth along a path.
Result<Element> read_element(const In& in, int depth) {
    if (depth > max_nesting) return fail("{}: elements nest too deeply", in.path());
    VANTRIC_TRY(in.expect_object());
    Element e;
    e.name = VANTRIC_TRY(in.string("name", true));
    e.description = VANTRIC_TRY(in.string("description"));
    if (in.has("color")) {
        const json& c = in.value().at("color");
        if (!c.is_array() || c.size() != 4) return fail("{}.color: expected an array of 4 integers", in.path());
        Rgba8 rgba{};
        for (std::size_t i = 0; i < 4; ++i)
            rgba[i] = static_cast<std::uint8_t>(VANTRIC_TRY(In::as_unsigned(c[i], fmt::format("{}.color[{}]", in.path(), i), 255)));
        e.color = rgba;
    }
    e.metadata = VANTRIC_TRY(read_metadata(in));
    if (in.present("attributes")) {
        const json& list = in.value().at("attributes");
        if (!list.is_array()) return fail("{}.attributes: expected an array", in.path());
        for (std::size_t i = 0; i < list.size(); ++i)
            e.attributes.push_back(VANTRIC_TRY(read_attribute(In(list[i], fmt::format("{}.attributes[{}]", in.path(), i)), depth + 1)));
    }
    e.geometry = VANTRIC_TRY(read_geometry(In(*VANTRIC_TRY(in.required("geometry")), in.path() + ".geometry"), depth));
    return e;
}

// Starts the path with "Project", so a message reads like Project.elements[3].geometry. The texts
// read without being required are empty when missing, as the writer omits empty ones.
Result<Project> read_project(const json& root) {
    const In in(root, "Project");
    VANTRIC_TRY(in.expect_object());
    Project p;
    p.name = VANTRIC_TRY(in.string("name"));
    p.description = VANTRIC_TRY(in.string("description"));
    p.coordinate_reference_system = VANTRIC_TRY(in.string("coordinate_reference_system"));
    p.units = VANTRIC_TRY(in.string("units"));
    p.origin = VANTRIC_TRY(in.numbers<3>("origin", Vec3{0, 0, 0}));
    p.author = VANTRIC_TRY(in.string("author"));
    p.application = VANTRIC_TRY(in.string("application"));
    p.date = VANTRIC_TRY(in.string("date", true));
    // Parsed for validation alone: the project keeps the text as the file has it, so an offset or
    // a long fraction is not normalized to UTC.
    VANTRIC_TRY(parse_date_time(p.date).context("Project.date"));
    p.metadata = VANTRIC_TRY(read_metadata(in));
    if (in.present("elements")) {
        const json& list = root.at("elements");
        if (!list.is_array()) return fail("Project.elements: expected an array");
        // Top-level elements have depth 1 and the project itself none.
        for (std::size_t i = 0; i < list.size(); ++i)
            p.elements.push_back(VANTRIC_TRY(read_element(In(list[i], fmt::format("Project.elements[{}]", i)), 1)));
    }
    return p;
}

// --- writing ---------------------------------------------------------------------------------------------

ojson vec(const Vec3& v) { return ojson::array({v[0], v[1], v[2]}); }
ojson array_json(const Array& a) { return ojson{{"filename", a.filename}, {"item_count", a.item_count}}; }
// An exact comparison, since leaving the origin out means precisely zero when read; -0.0 counts as
// zero too.
bool is_zero(const Vec3& v) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

// Parses each stored text and inserts the value as real JSON, so that 12.5 is written as a number
// and not as a quoted text. With no metadata the key is left out, which `read_metadata` takes as
// empty.
Status put_metadata(ojson& out, const Metadata& metadata) {
    if (metadata.empty()) return {};
    ojson m = ojson::object();
    for (const auto& [key, text] : metadata) {
        try {
            // Parsing signals bad text by an exception; it is turned into a `Status` here so that
            // none leaves the writer, and the whole write fails and not just this key.
            m[key] = ojson::parse(text);
        } catch (const std::exception&) {
            return fail("metadata value of '{}' is not valid JSON: {}", key, text);
        }
    }
    out["metadata"] = std::move(m);
    return {};
}

// Shared by grid surfaces and projected textures. Both axes are written even when they equal the
// defaults.
ojson orient2_json(const Orient2& o) { return ojson{{"origin", vec(o.origin)}, {"u", vec(o.u)}, {"v", vec(o.v)}}; }

Result<ojson> element_json(const Element& e);

// Inverse of `read_geometry`: a key written here must be one it reads. The "type" goes in first,
// and the ordered JSON keeps it in front. The final branch takes the geometry for a `Composite`,
// and `std::get` throws if it is anything else, so a new geometry type needs its own branch before
// that.
Result<ojson> geometry_json(const Geometry& geometry) {
    ojson g;
    g["type"] = geometry_type_name(geometry);
    if (const auto* p = std::get_if<PointSet>(&geometry)) {
        if (!is_zero(p->origin)) g["origin"] = vec(p->origin);
        g["vertices"] = array_json(p->vertices);
    } else if (const auto* l = std::get_if<LineSet>(&geometry)) {
        if (!is_zero(l->origin)) g["origin"] = vec(l->origin);
        g["vertices"] = array_json(l->vertices);
        g["segments"] = array_json(l->segments);
    } else if (const auto* s = std::get_if<Surface>(&geometry)) {
        if (!is_zero(s->origin)) g["origin"] = vec(s->origin);
        g["vertices"] = array_json(s->vertices);
        g["triangles"] = array_json(s->triangles);
    } else if (const auto* gs = std::get_if<GridSurface>(&geometry)) {
        g["orient"] = orient2_json(gs->orient);
        // The outer braces become an object since each entry is a pair starting with a text; a
        // list of numbers inside stays an array.
        if (const auto* r = std::get_if<Grid2Regular>(&gs->grid))
            g["grid"] = ojson{{"type", "Regular"}, {"size", {r->size[0], r->size[1]}}, {"count", {r->count[0], r->count[1]}}};
        else {
            const auto& t = std::get<Grid2Tensor>(gs->grid);
            g["grid"] = ojson{{"type", "Tensor"}, {"u", array_json(t.u)}, {"v", array_json(t.v)}};
        }
        // Missing heights are written as an explicit null, which `optional_array` reads as no
        // array.
        g["heights"] = gs->heights ? array_json(*gs->heights) : ojson(nullptr);
    } else if (const auto* b = std::get_if<BlockModel>(&geometry)) {
        g["orient"] = ojson{{"origin", vec(b->orient.origin)}, {"u", vec(b->orient.u)}, {"v", vec(b->orient.v)}, {"w", vec(b->orient.w)}};
        if (const auto* r = std::get_if<Grid3Regular>(&b->grid))
            g["grid"] = ojson{{"type", "Regular"}, {"size", vec(r->size)}, {"count", {r->count[0], r->count[1], r->count[2]}}};
        else {
            const auto& t = std::get<Grid3Tensor>(b->grid);
            g["grid"] = ojson{{"type", "Tensor"}, {"u", array_json(t.u)}, {"v", array_json(t.v)}, {"w", array_json(t.w)}};
        }
        if (b->subblocks) {
            if (const auto* r = std::get_if<RegularSubblocks>(&*b->subblocks)) {
                ojson s{{"type", "Regular"}, {"count", {r->count[0], r->count[1], r->count[2]}}, {"subblocks", array_json(r->subblocks)}};
                // An unset mode becomes null, not a default name, so reading gives back an unset
                // mode.
                s["mode"] = !r->mode ? ojson(nullptr) : ojson(*r->mode == SubblockMode::Octree ? "Octree" : "Full");
                g["subblocks"] = std::move(s);
            } else {
                g["subblocks"] = ojson{{"type", "Freeform"}, {"subblocks", array_json(std::get<FreeformSubblocks>(*b->subblocks).subblocks)}};
            }
        }
    } else {
        ojson list = ojson::array();
        // Each child goes through `element_json`, and a failure there, such as invalid metadata,
        // gives up the whole geometry.
        for (const Element& child : std::get<Composite>(geometry).elements) list.push_back(VANTRIC_TRY(element_json(child)));
        g["elements"] = std::move(list);
    }
    return g;
}

// The form of the bounds must lead `read_range` back to the same kind. Floats keep a fraction or
// exponent when dumped, so a Float range from 1 to 10 is written as 1.0 and 10.0 and does not come
// back as Integer.
ojson range_json(const NumberRange& r) {
    switch (r.kind) {
        case NumberRange::Kind::Float: return ojson{{"min", r.min_float}, {"max", r.max_float}};
        case NumberRange::Kind::Integer: return ojson{{"min", r.min_int}, {"max", r.max_int}};
        case NumberRange::Kind::Date: return ojson{{"min", format_date(r.min_int)}, {"max", format_date(r.max_int)}};
        case NumberRange::Kind::DateTime: return ojson{{"min", format_date_time(r.min_int)}, {"max", format_date_time(r.max_int)}};
    }
    // Reached just for a kind outside the enumerators.
    return nullptr;
}

Result<ojson> attribute_json(const Attribute& a);

// Inverse of `read_attribute_data`, one branch per variant; the last one takes what remains for a
// `ProjectedTextureData`, and `std::get` throws if it is not.
Result<ojson> data_json(const AttributeData& data) {
    ojson d;
    if (const auto* n = std::get_if<NumberData>(&data)) {
        d["type"] = "Number";
        d["values"] = array_json(n->values);
        if (n->colormap) {
            if (const auto* c = std::get_if<ContinuousColormap>(&*n->colormap))
                d["colormap"] = ojson{{"type", "Continuous"}, {"range", range_json(c->range)}, {"gradient", array_json(c->gradient)}};
            else {
                const auto& dc = std::get<DiscreteColormap>(*n->colormap);
                d["colormap"] = ojson{{"type", "Discrete"}, {"boundaries", array_json(dc.boundaries)}, {"gradient", array_json(dc.gradient)}};
            }
        }
    } else if (const auto* v = std::get_if<VectorData>(&data)) {
        d = ojson{{"type", "Vector"}, {"values", array_json(v->values)}};
    } else if (const auto* t = std::get_if<TextData>(&data)) {
        d = ojson{{"type", "Text"}, {"values", array_json(t->values)}};
    } else if (const auto* c = std::get_if<CategoryData>(&data)) {
        d = ojson{{"type", "Category"}, {"values", array_json(c->values)}, {"names", array_json(c->names)}};
        // Unlike the heights of a grid surface, a missing gradient leaves no key; the reader
        // treats both forms alike. An empty list of sub-attributes is left out as well.
        if (c->gradient) d["gradient"] = array_json(*c->gradient);
        if (!c->attributes.empty()) {
            ojson list = ojson::array();
            for (const Attribute& sub : c->attributes) list.push_back(VANTRIC_TRY(attribute_json(sub)));
            d["attributes"] = std::move(list);
        }
    } else if (const auto* b = std::get_if<BooleanData>(&data)) {
        d = ojson{{"type", "Boolean"}, {"values", array_json(b->values)}};
    } else if (const auto* col = std::get_if<ColorData>(&data)) {
        d = ojson{{"type", "Color"}, {"values", array_json(col->values)}};
    } else if (const auto* m = std::get_if<MappedTextureData>(&data)) {
        d = ojson{{"type", "MappedTexture"}, {"image", array_json(m->image)}, {"texcoords", array_json(m->texcoords)}};
    } else {
        const auto& p = std::get<ProjectedTextureData>(data);
        d = ojson{{"type", "ProjectedTexture"}, {"image", array_json(p.image)}, {"orient", orient2_json(p.orient)},
                  {"width", p.width}, {"height", p.height}};
    }
    return d;
}

// Name, location and data are written in any case because `read_attribute` requires them; empty
// description, units and metadata are left out. Together with `data_json` it recurses through the
// sub-attributes of categories.
Result<ojson> attribute_json(const Attribute& a) {
    ojson out;
    out["name"] = a.name;
    if (!a.description.empty()) out["description"] = a.description;
    if (!a.units.empty()) out["units"] = a.units;
    VANTRIC_TRY(put_metadata(out, a.metadata));
    out["location"] = location_name(a.location);
    out["data"] = VANTRIC_TRY(data_json(a.data));
    return out;
}

// Builds the value as the plain parser does, refusing nesting deeper than 128 objects and arrays as soon as
// it opens. The parser's own callback form cannot serve: after every object it scans the enclosing array for
// values it may have dropped, which made an index with a long array of objects take minutes.
class DepthBoundedBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    // `true` lets the base class throw on a syntax error, which is why `parse_index_json` catches
    // exceptions and does not look at the result of the parse.
    explicit DepthBoundedBuilder(json& root) : json_sax_dom_parser(root, true) {}
    // The four overrides hide the base methods and are not virtual. They take effect because
    // `sax_parse` is a template that calls them on the type it is given, so the builder must be
    // passed as itself and not as its base.
    bool start_object(std::size_t elements) {
        enter();
        return json_sax_dom_parser::start_object(elements);
    }
    // Each end call undoes one `enter`, so the counter holds the containers open at the moment: a
    // long array of small objects stays shallow.
    bool end_object() {
        --depth_;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t elements) {
        enter();
        return json_sax_dom_parser::start_array(elements);
    }
    bool end_array() {
        --depth_;
        return json_sax_dom_parser::end_array();
    }

private:
    // Counts before the container is built, so the 128th level is accepted and the 129th throws
    // without being added to the tree.
    void enter() {
        if (++depth_ > max_nesting) throw std::out_of_range("the JSON nests deeper than 128 levels");
    }
    int depth_ = 0;
};

// Required fields are written even when empty; description, color, metadata and attributes appear
// just when set. This mirrors the defaults in `read_element`.
Result<ojson> element_json(const Element& e) {
    ojson out;
    out["name"] = e.name;
    if (!e.description.empty()) out["description"] = e.description;
    if (e.color) out["color"] = ojson::array({(*e.color)[0], (*e.color)[1], (*e.color)[2], (*e.color)[3]});
    VANTRIC_TRY(put_metadata(out, e.metadata));
    if (!e.attributes.empty()) {
        ojson list = ojson::array();
        for (const Attribute& a : e.attributes) list.push_back(VANTRIC_TRY(attribute_json(a)));
        out["attributes"] = std::move(list);
    }
    out["geometry"] = VANTRIC_TRY(geometry_json(e.geometry));
    return out;
}

}  // namespace

// Parsing and interpreting are kept apart: exceptions of the JSON library end in the `catch`, and
// problems with the content are reported by `read_project` with their path.
Result<Project> parse_index_json(std::string_view text) {
    json root;
    try {
        DepthBoundedBuilder builder(root);
        // The parser expects a single JSON value up to the end of the text, so trailing characters
        // are an error.
        json::sax_parse(text, &builder);
    } catch (const std::exception& e) {
        return fail("invalid JSON: {}", e.what());
    }
    return read_project(root);
}

// The date is written even when empty, as the reader insists on the key, and it is copied without
// a check. The list of elements is there even if it has no entries.
Result<std::string> write_index_json(const Project& p) {
    ojson out;
    if (!p.name.empty()) out["name"] = p.name;
    if (!p.description.empty()) out["description"] = p.description;
    if (!p.coordinate_reference_system.empty()) out["coordinate_reference_system"] = p.coordinate_reference_system;
    if (!p.units.empty()) out["units"] = p.units;
    if (!is_zero(p.origin)) out["origin"] = vec(p.origin);
    if (!p.author.empty()) out["author"] = p.author;
    if (!p.application.empty()) out["application"] = p.application;
    out["date"] = p.date;
    VANTRIC_TRY(put_metadata(out, p.metadata));
    ojson list = ojson::array();
    for (const Element& e : p.elements) list.push_back(VANTRIC_TRY(element_json(e)));
    out["elements"] = std::move(list);
    // Dumps without line breaks or indentation and leaves non-ASCII text as UTF-8. Bytes that are
    // not valid UTF-8 become the replacement character, where the default handler would throw.
    return out.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

// Inflates through a fixed buffer and checks the size as the text grows, since a small gzip can
// expand to far more than memory holds and its stated length comes at the very end. Truncated,
// damaged or empty input ends in an error.
Result<Project> decode_index(std::span<const std::uint8_t> gzipped, std::uint64_t max_json_bytes) {
    z_stream stream{};
    // 15 is the largest window, and adding 16 makes zlib expect a gzip header and check the
    // trailer.
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return fail("could not start decompressing the index");
    std::string text;
    stream.next_in = const_cast<Bytef*>(gzipped.data());
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(gzipped.size(), 0xFFFFFFFFu));
    int status = Z_OK;
    char buffer[65536];
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = sizeof buffer - stream.avail_out;
        // Checked before appending, so `text` never grows past the limit; a text of exactly the
        // limit is accepted. The stream is released here because this return skips the release
        // after the loop.
        if (text.size() + produced > max_json_bytes) {
            inflateEnd(&stream);
            return fail("the index exceeds the limit of {} bytes", max_json_bytes);
        }
        text.append(buffer, produced);
        // `Z_BUF_ERROR` without output means that no progress is possible, as when the input ends
        // early; the loop then stops and does not spin.
        if (status == Z_BUF_ERROR && produced > 0) status = Z_OK;
    }
    inflateEnd(&stream);
    // Inflating reports the end of the stream after the checksum and length in the trailer have
    // matched, so anything else means a cut or altered index.
    if (status != Z_STREAM_END) return fail("damaged gzip data in the index");
    return parse_index_json(text);
}

// The level goes to `compress_index`, which clamps it to the range of the compressor it picks.
Result<std::vector<std::uint8_t>> encode_index(const Project& project, int gzip_level) {
    const std::string text = VANTRIC_TRY(write_index_json(project));
    return compress_index(text, gzip_level);
}

namespace {

// Above this size the index is compressed in pieces on every core, into one gzip member all the same: each
// piece a run of deflate blocks ending on a byte boundary (a sync flush), with the end of the piece before
// as its dictionary, so that the pieces join into one stream that every inflater reads, nearly as small.
constexpr std::size_t parallel_index_bytes = 4u << 20;
// Must be at least `deflate_window`, since a later piece takes that many bytes before its start as
// dictionary, and must fit zlib's 32-bit sizes.
constexpr std::size_t index_piece_bytes = 1u << 20;
// Deflate can refer back 32 KiB at most, so a longer dictionary would gain nothing.
constexpr std::size_t deflate_window = 32768;

// Needs a text that is not empty, as `crcs[0]` is read; the size threshold in `compress_index`
// sees to that. The piece count is rounded up: 4 MiB and one byte make five pieces, the last of a
// single byte.
Result<std::vector<std::uint8_t>> compress_index_in_pieces(std::string_view text, int gzip_level) {
    const std::size_t pieces = (text.size() + index_piece_bytes - 1) / index_piece_bytes;
    std::vector<std::vector<std::uint8_t>> streams(pieces);
    std::vector<std::uint32_t> crcs(pieces);
    std::vector<int> outcomes(pieces, Z_OK);
    // The tasks run in any order and need no lock: each reads the shared text and writes just the
    // slots of its own `k`, in vectors already at full size.
    tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t k) {
        const std::size_t begin = k * index_piece_bytes, size = std::min(index_piece_bytes, text.size() - begin);
        const auto* data = reinterpret_cast<const Bytef*>(text.data());
        // The checksum covers the uncompressed bytes of this piece; the pieces' values are
        // combined after the loop.
        crcs[k] = static_cast<std::uint32_t>(crc32(0, data + begin, static_cast<uInt>(size)));
        z_stream z{};
        // The negative window size asks for raw deflate data with no header or trailer, as these
        // pieces are to stand inside one gzip member. zlib's levels end at 9, so a level of 12 is
        // lowered to 9 here.
        if (deflateInit2(&z, std::clamp(gzip_level, 0, 9), Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            // The task cannot return an error to the caller, so it leaves a mark that is examined
            // once all pieces are done.
            outcomes[k] = Z_MEM_ERROR;
            return;
        }
        // An inflater has these 32 KiB in its window when it reaches the piece, so matches may
        // refer to them. They come from the original text, which is why no piece waits for the one
        // before.
        if (k > 0) deflateSetDictionary(&z, data + begin - deflate_window, static_cast<uInt>(deflate_window));
        // `deflateBound` counts on finishing in one call; the extra bytes leave room for the
        // marker that a sync flush appends.
        streams[k].resize(deflateBound(&z, static_cast<uLong>(size)) + 64);
        z.next_in = const_cast<Bytef*>(data + begin);
        z.avail_in = static_cast<uInt>(size);
        z.next_out = streams[k].data();
        z.avail_out = static_cast<uInt>(streams[k].size());
        const bool last = k + 1 == pieces;
        // The last piece alone may finish the stream. A final block in an earlier piece would make
        // an inflater stop there and miss the rest.
        const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        // Input left over means that the output buffer was too small, even if the status looks
        // good, so both are tested.
        if (status != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0) outcomes[k] = Z_BUF_ERROR;
        // Cuts the buffer to the bytes written, as unused space would corrupt the joined stream.
        streams[k].resize(streams[k].size() - z.avail_out);
        deflateEnd(&z);
    });
    for (int outcome : outcomes)
        if (outcome != Z_OK) return fail("could not compress the index");
    // The gzip header; the pieces follow it in order, and the checksum and length close the
    // member.
    std::vector<std::uint8_t> out{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff};
    std::uint32_t crc = crcs[0];
    for (std::size_t k = 0; k < pieces; ++k) {
        out.insert(out.end(), streams[k].begin(), streams[k].end());
        if (k > 0) {
            const std::size_t size = std::min(index_piece_bytes, text.size() - k * index_piece_bytes);
            // Joins two checksums without reading the text again. This needs the uncompressed
            // length of the second part, hence the size computed as in the parallel loop, and the
            // pieces must be taken in order.
            crc = static_cast<std::uint32_t>(crc32_combine(crc, crcs[k], static_cast<z_off_t>(size)));
        }
    }
    // The trailer is little-endian: a checksum of 0x11223344 is stored as 44 33 22 11.
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(crc >> (8 * b)));
    const auto length = static_cast<std::uint32_t>(text.size());  // modulo 2^32, as gzip keeps it
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(length >> (8 * b)));
    return out;
}

}  // namespace

// Texts from 4 MiB on go to the parallel path, smaller ones through libdeflate in a single call.
// Both give one gzip member that `decode_index` reads, though not the same bytes.
Result<std::vector<std::uint8_t>> compress_index(std::string_view text, int gzip_level) {
    if (text.size() >= parallel_index_bytes) return compress_index_in_pieces(text, gzip_level);
    // libdeflate knows levels up to 12, three more than zlib, so the same `gzip_level` may mean a
    // different effort on either side of the size threshold.
    libdeflate_compressor* c = libdeflate_alloc_compressor(std::clamp(gzip_level, 0, 12));
    if (!c) return fail("could not allocate a gzip compressor");
    // Sized for the worst case, so the result fits even if the text does not shrink; the vector is
    // cut to the real size at the end.
    std::vector<std::uint8_t> out(libdeflate_gzip_compress_bound(c, text.size()));
    const std::size_t n = libdeflate_gzip_compress(c, text.data(), text.size(), out.data(), out.size());
    // Freed before the result is looked at, so the error return below needs no release of its own.
    libdeflate_free_compressor(c);
    if (n == 0) return fail("could not compress the index");
    out.resize(n);
    return out;
}

}  // namespace vantric::platform::omf
