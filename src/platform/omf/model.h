// The OMF 2 project index: a project with its element tree, geometries, attributes and colour maps, as the
// archive's `index.json.gz` holds them. Bulk data is not here: `Array` records name the archive members
// (Parquet files and images) that hold it. Plain values with equality, no behaviour.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantric::platform::omf {

using Vec3 = std::array<double, 3>;
using Rgba8 = std::array<std::uint8_t, 4>;

// Free-form metadata: each value is one JSON value as compact JSON text (`"text"`, `1.5`, `{"a":[1]}`). Keys
// are kept in byte order.
using Metadata = std::map<std::string, std::string, std::less<>>;

// A reference to an archive member and the number of items it holds.
struct Array {
    std::string filename;
    std::uint64_t item_count = 0;
    bool operator==(const Array&) const = default;
};

struct Orient2 {
    Vec3 origin{0, 0, 0}, u{1, 0, 0}, v{0, 1, 0};
    bool operator==(const Orient2&) const = default;
};

struct Orient3 {
    Vec3 origin{0, 0, 0}, u{1, 0, 0}, v{0, 1, 0}, w{0, 0, 1};
    bool operator==(const Orient3&) const = default;
};

struct Grid2Regular {
    std::array<double, 2> size{1, 1};
    std::array<std::uint32_t, 2> count{1, 1};
    bool operator==(const Grid2Regular&) const = default;
};
struct Grid2Tensor {
    Array u, v;  // Scalar arrays of cell sizes
    bool operator==(const Grid2Tensor&) const = default;
};
using Grid2 = std::variant<Grid2Regular, Grid2Tensor>;

struct Grid3Regular {
    Vec3 size{1, 1, 1};
    std::array<std::uint32_t, 3> count{1, 1, 1};
    bool operator==(const Grid3Regular&) const = default;
};
struct Grid3Tensor {
    Array u, v, w;
    bool operator==(const Grid3Tensor&) const = default;
};
using Grid3 = std::variant<Grid3Regular, Grid3Tensor>;

enum class SubblockMode { Octree, Full };

struct RegularSubblocks {
    std::array<std::uint32_t, 3> count{1, 1, 1};  // sub-grid per parent block
    Array subblocks;                              // RegularSubblock array
    std::optional<SubblockMode> mode;
    bool operator==(const RegularSubblocks&) const = default;
};
struct FreeformSubblocks {
    Array subblocks;  // FreeformSubblock array
    bool operator==(const FreeformSubblocks&) const = default;
};
using Subblocks = std::variant<RegularSubblocks, FreeformSubblocks>;

struct PointSet {
    Vec3 origin{0, 0, 0};
    Array vertices;
    bool operator==(const PointSet&) const = default;
};
struct LineSet {
    Vec3 origin{0, 0, 0};
    Array vertices, segments;
    bool operator==(const LineSet&) const = default;
};
struct Surface {
    Vec3 origin{0, 0, 0};
    Array vertices, triangles;
    bool operator==(const Surface&) const = default;
};
struct GridSurface {
    Orient2 orient;
    Grid2 grid;
    std::optional<Array> heights;  // Scalar array, one per grid corner
    bool operator==(const GridSurface&) const = default;
};
struct BlockModel {
    Orient3 orient;
    Grid3 grid;
    std::optional<Subblocks> subblocks;
    bool operator==(const BlockModel&) const = default;
};

struct Element;
struct Composite {
    std::vector<Element> elements;
    bool operator==(const Composite&) const;
};

using Geometry = std::variant<PointSet, LineSet, Surface, GridSurface, BlockModel, Composite>;

enum class Location { Vertices, Primitives, Subblocks, Elements, Projected, Categories };

// The bounds of a continuous colour map. Dates are days and date-times microseconds since 1970-01-01 UTC.
struct NumberRange {
    enum class Kind { Float, Integer, Date, DateTime };
    Kind kind = Kind::Float;
    double min_float = 0, max_float = 0;      // Float
    std::int64_t min_int = 0, max_int = 0;    // Integer, Date, DateTime
    bool operator==(const NumberRange&) const = default;
};

struct ContinuousColormap {
    NumberRange range;
    Array gradient;
    bool operator==(const ContinuousColormap&) const = default;
};
struct DiscreteColormap {
    Array boundaries, gradient;
    bool operator==(const DiscreteColormap&) const = default;
};
using NumberColormap = std::variant<ContinuousColormap, DiscreteColormap>;

struct NumberData {
    Array values;
    std::optional<NumberColormap> colormap;
    bool operator==(const NumberData&) const = default;
};
struct VectorData {
    Array values;
    bool operator==(const VectorData&) const = default;
};
struct TextData {
    Array values;
    bool operator==(const TextData&) const = default;
};
struct Attribute;
struct CategoryData {
    Array values, names;
    std::optional<Array> gradient;
    std::vector<Attribute> attributes;  // location Categories, one item per name
    bool operator==(const CategoryData&) const;
};
struct BooleanData {
    Array values;
    bool operator==(const BooleanData&) const = default;
};
struct ColorData {
    Array values;
    bool operator==(const ColorData&) const = default;
};
struct MappedTextureData {
    Array image, texcoords;
    bool operator==(const MappedTextureData&) const = default;
};
struct ProjectedTextureData {
    Array image;
    Orient2 orient;
    double width = 1, height = 1;
    bool operator==(const ProjectedTextureData&) const = default;
};
using AttributeData = std::variant<NumberData, VectorData, TextData, CategoryData, BooleanData, ColorData,
                                   MappedTextureData, ProjectedTextureData>;

struct Attribute {
    std::string name, description, units;
    Metadata metadata;
    Location location = Location::Vertices;
    AttributeData data;
    bool operator==(const Attribute&) const = default;
};

struct Element {
    std::string name, description;
    std::optional<Rgba8> color;
    Metadata metadata;
    std::vector<Attribute> attributes;
    Geometry geometry;
    bool operator==(const Element&) const = default;
};

struct Project {
    std::string name, description, coordinate_reference_system, units;
    Vec3 origin{0, 0, 0};
    std::string author, application;
    std::string date;  // RFC 3339 date-time, required
    Metadata metadata;
    std::vector<Element> elements;
    bool operator==(const Project&) const = default;
};

const char* location_name(Location location);
// The type name of a geometry or attribute data as messages show it ("Surface", "AttributeData::Number").
const char* geometry_type_name(const Geometry& geometry);

}  // namespace vantric::platform::omf
