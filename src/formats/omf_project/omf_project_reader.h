// Reading a project file: an OMF 2 archive, with the program's `vantric:` metadata or from another
// application, turned into the datasets of one read result. Nothing is installed here: the result goes back to
// the interface thread, which installs or merges it. A read is all or nothing; content the program does not
// keep becomes a warning text naming the element.
//
//     auto read = read_omf_project("pit.omf", bytes, {progress, 0.1f, 0.9f});
//     if (!read) report(read.error());
//     else install(std::move(*read));   // read->designs, read->triangulations, read->warnings, ...
//
// Runs on a job's worker thread; it shares nothing but the progress record, and logs nothing: the job that
// runs it logs `color_map_warnings`, the step that applies the result logs `warnings`.
#pragma once

#include <array>
#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/job_progress.h"
#include "common/shared_bytes.h"
#include "model/block_model/block_model.h"
#include "model/block_model/block_variable_decode.h"
#include "model/block_model/color_transfer_function.h"
#include "model/block_model/loaded_block_model.h"
#include "model/design_database.h"
#include "model/drill_hole/drill_hole.h"
#include "model/drill_hole/drill_hole_collection.h"
#include "model/drill_hole/drill_hole_coloring.h"
#include "model/point_cloud/loaded_point_cloud.h"
#include "model/point_cloud/point_cloud_model.h"
#include "model/raster/loaded_raster.h"
#include "model/spatial/triangulation_index.h"
#include "model/triangulation/loaded_triangulation.h"
#include "model/triangulation/triangulation_mesh.h"
#include "platform/omf/model.h"
#include "platform/omf/reader.h"

namespace vantric::formats::omf_project {

namespace omf = platform::omf;

// The log target under which the colour-map warnings of a read are logged, as they stand, at level 2.
inline constexpr std::string_view log_target = "Vantric::model::formats::omf";

// The largest count of vertices, numbers, sub-blocks, texture coordinates or grid items an import accepts.
inline constexpr std::uint64_t import_item_limit = 200'000'000;

// The largest decompressed project index a read accepts, given the stored size of `index.json.gz`: 64 MiB,
// or 32 times the stored index when that is more (at most 2 GiB). The index of a large project of this
// program (hundreds of thousands of design objects, long polylines) is well within 32 times its gzip size,
// while a small file cannot make a read inflate far beyond what it holds. The writer refuses to finish an
// archive whose index exceeds it.
std::uint64_t index_json_limit(std::uint64_t stored_index_bytes);

// The decoded size a texture image may have (8-bit RGBA bytes).
inline constexpr std::uint64_t texture_memory_limit = 512ull << 20;

// Beside each dataset record, what only its installer needs: the id the file stored in `vantric:id` (absent
// for files of other applications), and the path by which the dataset names where in the archive it came
// from ("omf/<archive stem>/<name>.<extension>"). Each record's header is built from the `vantric:source`
// file name and format the file recorded.

// One triangulation built from a `Surface` or `GridSurface` element, in absolute coordinates.
struct ImportedTriangulation {
    std::optional<std::uint64_t> stored_id;
    std::optional<std::uint64_t> stored_raster;  // style `raster_texture_id`: the stored id of the draped raster
    std::string source_path;                      // "omf/<archive stem>/<name>.obj"
    model::triangulation::LoadedTriangulation record;  // no draped raster until the stored one is mapped
};

// One point cloud built from a `PointSet` element outside the designs, in absolute coordinates.
struct ImportedPointCloud {
    std::optional<std::uint64_t> stored_id;
    std::string source_path;  // "omf/<archive stem>/<name>.pcd"
    model::point_cloud::LoadedPointCloud record;
};

// One drill-hole dataset built from an element of kind "drillhole_dataset"; holes in natural order of their ids.
struct ImportedDrillHoles {
    std::optional<std::uint64_t> stored_id;
    std::string source_path;  // "omf/<archive stem>/<name>.omf"
    model::drill_hole::DrillHoleCollection record;
};

// One raster built from a texture attribute: a `MappedTexture` on a `Surface` or a `ProjectedTexture` on any
// element. The record's driver name is "OMF texture"; its preview shares the pixels unless the file asked
// for a smaller one.
struct ImportedRaster {
    std::optional<std::uint64_t> stored_id;
    std::string source_path;  // "omf/<archive stem>/<name>.tif"
    model::raster::LoadedRaster record;
};

// One block model built from a `BlockModel` element: one local box per block (always free-form), placed in
// absolute coordinates, with the lattice the boxes lie on when they do.
struct ImportedBlockModel {
    std::optional<std::uint64_t> stored_id;
    std::string source_path;  // "omf/<archive stem>/<name>.csv"
    model::block_model::LoadedBlockModel record;
};

// The result of one project read. Each design store carries its own name, coordinate reference system,
// units and format version.
struct OmfProjectImport {
    std::string name;
    std::string coordinate_reference_system;
    std::string units;
    std::vector<model::DesignDatabase> designs;
    std::vector<ImportedTriangulation> triangulations;
    std::vector<ImportedDrillHoles> drill_holes;
    std::vector<ImportedPointCloud> point_clouds;
    std::vector<ImportedBlockModel> block_models;
    std::vector<ImportedRaster> rasters;
    std::vector<std::string> warnings;  // in the order raised; the applying step logs each at level 2 as "{}: {}"
    // Colour maps of block-model attributes that could not be read ("Ignoring the colour map on OMF attribute
    // '{}': {}"), in the order raised, logged as they stand under `log_target`.
    std::vector<std::string> color_map_warnings;
    omf::Vec3 origin{0, 0, 0};
};

// The working record of one read, shared by every element importer.
struct OmfImportContext {
    std::string coordinate_reference_system;
    std::string units;
    OmfProjectImport result;
    model::DesignDatabase line_set_designs;  // layers made from LineSet elements outside a designs element
    const omf::Reader* reader = nullptr;
    std::string_view file_name;
    omf::Vec3 origin{0, 0, 0};
};

// Reads one project file; `file_name` is its last path component. The bytes (a vector or the mapped file) are
// shared with the archive reader until the read ends.
[[nodiscard]] Result<OmfProjectImport> read_omf_project(std::string_view file_name,
                                                        SharedBytes bytes,
                                                        const ProgressSpan& progress);

// Routing of one element (and, for a Composite, of its children) to the importer of its kind or geometry.
[[nodiscard]] Status import_omf_element(OmfImportContext& context, const omf::Element& element);
// Appends the warnings about what of the element is not kept.
void check_omf_element(OmfImportContext& context, const omf::Element& element);
std::vector<std::string> unsupported_metadata_keys(const omf::Element& element);
std::vector<std::string> omitted_attribute_names(const omf::Element& element, std::optional<std::string_view> kind);

// Identity metadata shared by the dataset importers.
std::optional<std::uint64_t> read_element_id_metadata(const omf::Metadata& metadata);
std::string read_element_name_metadata(const omf::Element& element);
std::optional<std::string> read_element_source_filename(const omf::Metadata& metadata);
std::optional<std::string> read_element_source_format(const omf::Metadata& metadata);
// The `vantric:kind` word when it is a JSON string.
std::optional<std::string> read_element_kind(const omf::Element& element);
// "omf/<stem>/<name>.<extension>", each part made safe for a path.
std::string omf_dataset_source(std::string_view archive_file_name, std::string_view display_name,
                               std::string_view extension);
// ASCII letters, digits, spaces, hyphens and underscores kept, anything else an underscore; outer spaces
// trimmed; "element" for an empty result.
std::string sanitise_path_component(std::string_view text);
// The name before the last full stop ("pit" for "pit.omf"); a name whose only full stop leads is its own
// stem; none for an empty name, "..", or text that is not UTF-8.
std::optional<std::string> file_stem(std::string_view file_name);

// Array readers that apply the import limit to the declared count before reading.
[[nodiscard]] Result<std::vector<omf::Vec3>> read_omf_vertices(const omf::Reader& reader, const omf::Array& array);
[[nodiscard]] Result<std::vector<std::optional<double>>> read_omf_number_values(const omf::Reader& reader,
                                                                               const omf::Array& array);
// The same values as one f64 per item with NaN for a null, read straight into the list returned, for the
// callers that keep a missing value as NaN (block-model variables).
[[nodiscard]] Result<std::vector<double>> read_omf_number_column(const omf::Reader& reader, const omf::Array& array);
// "OMF {what} count {count} exceeds Vantric's import limit of 200000000" when the count is above it.
[[nodiscard]] Status check_import_count(std::string_view what, std::uint64_t count);

// Linear RGBA of an 8-bit sRGB element colour.
std::array<float, 4> srgb8_to_linear(const omf::Rgba8& color);

// Designs.
[[nodiscard]] Result<model::DesignDatabase> import_omf_designs(OmfImportContext& context, const omf::Element& element);
[[nodiscard]] Status import_omf_line_set(OmfImportContext& context, const omf::Element& element,
                                         const omf::LineSet& line_set);
// The JSON value of the single member of `vantric:object` under its variant key ("Point", "Polyline",
// "Text"); the error names the problem ("missing field `pos`").
[[nodiscard]] Result<model::DesignObject> read_design_object_json(std::string_view variant, std::string_view json);
// The `vantric:layer` record, as an object or as an array of its six members in order.
[[nodiscard]] Result<model::Layer> read_design_layer_json(std::string_view json);

struct PolylineCandidate {
    std::vector<omf::Vec3> vertices;
    bool closed = false;
};
// One polyline when the pairs chain every vertex in order (closed when the last pair returns to the first),
// else one two-vertex polyline per usable pair.
std::vector<PolylineCandidate> line_set_to_polyline(const std::vector<omf::Vec3>& vertices,
                                                    const std::vector<std::array<std::uint32_t, 2>>& pairs);
// Appends a copy of the layer unless its id is taken; raises the next layer id past it and the edit sequence.
void add_layer_if_absent(model::DesignDatabase& store, const model::Layer& layer);

// Triangulations.
[[nodiscard]] Status import_omf_surface(OmfImportContext& context, const omf::Element& element, const omf::Surface& surface);
[[nodiscard]] Status import_omf_grid_surface(OmfImportContext& context, const omf::Element& element,
                                             const omf::GridSurface& grid);
[[nodiscard]] Status finish_omf_triangulation(OmfImportContext& context, const omf::Element& element,
                                              std::vector<model::Vec3> vertices,
                                              std::vector<model::triangulation::Face> triangles);
// Point clouds. An empty point set adds a warning and no point cloud.
[[nodiscard]] Status import_omf_point_set(OmfImportContext& context, const omf::Element& element, const omf::PointSet& points);

// Block models. A model without blocks adds a warning and no block model.
[[nodiscard]] Status import_omf_block_model(OmfImportContext& context, const omf::Element& element,
                                            const omf::BlockModel& geometry);

// Rasters from the element's texture attributes (every one of them for an element of kind "raster").
// Textures that cannot become rasters (another geometry, a format not read, a mapping that is not affine or
// a transform that is singular) are skipped with a warning.
[[nodiscard]] Status import_omf_raster(OmfImportContext& context, const omf::Element& element);
// The affine map from world XY to texture coordinates of a well-spread triple of the points, chosen in
// linear time; none for fewer than three points or when no triple spans an area.
std::optional<model::raster::WorldToUv> fit_world_to_uv(std::span<const omf::Vec3> points,
                                                        std::span<const std::array<double, 2>> texcoords);
// Nearest-neighbour resampling in integer arithmetic; the same buffer when the sizes are equal.
[[nodiscard]] Result<model::raster::RgbaBuffer> build_raster_preview(const model::raster::RgbaBuffer& pixels,
                                                                     model::raster::PixelSize source,
                                                                     model::raster::PixelSize preview);

// Drill holes: none when the element is not a composite or no child yields a hole.
[[nodiscard]] Result<std::optional<ImportedDrillHoles>> import_omf_drill_holes(OmfImportContext& context,
                                                                              const omf::Element& element);
// The `vantric:drill_hole` record of one hole, and the "color" member of a dataset style.
[[nodiscard]] Result<model::drill_hole::DrillHole> read_drill_hole_json(std::string_view json);
[[nodiscard]] Result<model::drill_hole::DrillColorState> read_drill_color_state_json(std::string_view json);

// 0, then the running sums of the sizes: n + 1 offsets.
std::vector<double> grid_line_offsets(const std::vector<double>& sizes);

}  // namespace vantric::formats::omf_project
