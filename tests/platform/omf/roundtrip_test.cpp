/*
 * Writes small OMF archives into temporary directories with Writer, reads them back with Reader
 * and compares both the project record and the array contents with the values that went in. Arrays
 * go into the archive first, and the handles returned for them are placed in the elements of a
 * Project; finish then validates that record and completes the archive, after which the file can
 * be opened for reading. One shared data set and one builder feed the full round trip and the
 * comparison with outside Parquet readers, so the builder's order of writes and of elements
 * matters to both. The remaining tests build their own projects, for single-precision and streamed
 * arrays and for projects that finish must refuse.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "omf_test_support.h"
#include "platform/parquet/canonical.h"
#include "platform/zip/zip_reader.h"
#include "platform/omf/dates.h"
#include "platform/omf/reader.h"
#include "platform/omf/writer.h"
#include "support/test_support.h"

namespace vantric::platform::omf {
namespace {

using vantric::testing::TempDir;

// The data behind every array of the round-trip project.
struct Data {
    // Four vertices, so indices into them run from 0 to 3 and per-vertex attributes below hold
    // four entries. The 1e-9 has no exact single-precision form, so a detour through float would
    // make the comparison fail.
    std::vector<Vec3> points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5}, {0, 1, 1e-9}};
    std::vector<std::array<std::uint32_t, 2>> segments{{0, 1}, {1, 2}, {2, 3}};
    std::vector<std::array<std::uint32_t, 3>> triangles{{0, 1, 2}, {0, 2, 3}};
    // The second name holds a multi-byte UTF-8 character. The space after \x94 also ends the hex
    // escape, which would otherwise swallow any hex digits that follow it.
    std::vector<std::string> names{"Air", "Ore \xE2\x80\x94 high grade"};
    std::vector<Rgba8> gradient{{0, 0, 0, 255}, {255, 128, 1, 200}};
    std::vector<Rgba8> gradient3{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    // Indices into the two names above, one per vertex. The null marks a vertex without a category
    // and must stay distinct from index 0.
    std::vector<std::optional<std::uint32_t>> categories{1, std::nullopt, 0, 1};
    std::vector<std::optional<double>> numbers{1.5, std::nullopt, -0.25, 1e300};
    // 9007199254740993 is 2^53 + 1, the first positive integer a double cannot hold. Any
    // conversion to double on the way would turn it into 9007199254740992 and be noticed.
    std::vector<std::optional<std::int64_t>> integers{9007199254740993, std::nullopt, -1, 0};
    std::vector<std::optional<std::int64_t>> dates{0, 1, std::nullopt, -719162};
    // Microseconds: the first value reads back as 1'700'000'000.123456 when the round-trip test
    // asks for seconds. The -1 covers an instant just before zero.
    std::vector<std::optional<std::int64_t>> date_times{1'700'000'000'123'456, std::nullopt, -1, 0};
    std::vector<std::optional<Vec3>> vectors{Vec3{1, 2, 3}, std::nullopt, Vec3{0, 0, 0}, Vec3{-1, 0.5, 8}};
    // Written with two components, so z has to be 0 here: the reader returns 0 for the component
    // that was not stored, and the whole Vec3 is compared.
    std::vector<std::optional<Vec3>> vectors2{Vec3{1, 2, 0}, Vec3{3, 4, 0}, std::nullopt, Vec3{5, 6, 0}};
    // A null and an empty string side by side, because the two must not be merged. Three entries
    // match the three segments they are attached to.
    std::vector<std::optional<std::string>> texts{"a", std::nullopt, ""};
    std::vector<std::optional<bool>> booleans{true, false, std::nullopt};
    std::vector<std::optional<Rgba8>> colors{Rgba8{1, 2, 3, 4}, std::nullopt};
    std::vector<std::array<double, 2>> texcoords{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Two boundaries split the numbers into three ranges, which is why the discrete colour map
    // that uses them takes the three-colour gradient3.
    std::vector<Boundary> boundaries{{.int_value = 100, .inclusive = false}, {.int_value = 200, .inclusive = true}};
    // Six heights for a grid of 2 by 1 cells: heights sit on the cell corners, and (2 + 1) * (1 +
    // 1) = 6.
    std::vector<double> heights{0, 1, 2, 3, 4, 5};
    std::vector<double> sizes_u{1, 2}, sizes_v{0.5}, sizes_w{3, 3, 4};
    // Parent block index, then lowest and highest corner in steps of a 4 x 4 x 4 division. The
    // first entry fills parent (0, 0, 0); the other two are opposite 2 x 2 x 2 octants of parent
    // (1, 0, 0), sizes an octree division allows.
    std::vector<RegularSubblock> regular{{{0, 0, 0}, {0, 0, 0}, {4, 4, 4}}, {{1, 0, 0}, {0, 0, 0}, {2, 2, 2}}, {{1, 0, 0}, {2, 2, 2}, {4, 4, 4}}};
    // Parent block index, then two corners given as fractions of the parent, so they stay within 0
    // to 1 although the parent blocks measure 8 units a side.
    std::vector<FreeformSubblock> freeform{{{0, 0, 0}, {0, 0, 0}, {1, 1, 0.25}}, {{1, 1, 0}, {0.5, 0, 0}, {1, 1, 1}}};
    std::vector<std::optional<double>> per_subblock{1, 2, std::nullopt};
    // The PNG signature followed by three filler bytes. There is no decodable picture behind it,
    // so the test relies on the bytes being stored as they are and not on any image decoding.
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};
};

// Unwraps an array result inside an expression. A failure is recorded with its error chain and an
// empty Array takes its place, so the build goes on; ASSERT cannot be used in a function that
// returns a value. Callers look at HasFailure afterwards to stop.
Array check(Result<Array> result) {
    EXPECT_TRUE(result) << result.error().chain();
    return result ? *result : Array{};
}

// Writes the arrays while it fills in the record, so it must run before finish on the same writer.
// The order of the write calls decides the member names (1.parquet, 2.parquet and so on) that the
// outside-tools test looks up; braced initialisers evaluate left to right, which keeps that order
// fixed even for several writes in one statement.
Project build_project(Writer& w, const Data& d) {
    Project p;
    p.name = "Round trip";
    p.description = "every element kind";
    p.coordinate_reference_system = "EPSG:32750";
    p.units = "metres";
    p.origin = {100, 200, -5};
    p.author = "tests";
    p.application = "omf tests 1.0";
    p.date = "2026-01-31T12:00:00.5Z";
    // Metadata values are JSON texts, not plain strings. A string value therefore carries its own
    // quotes, as in "\"text\"", while 1.5 and the list stand without them.
    p.metadata = {{"app:number", "1.5"}, {"app:list", "[1,\"two\",null,true,{\"k\":{}}]"}, {"b", "\"text\""}};

    Element points{.name = "Points", .description = "points with categories", .color = Rgba8{255, 0, 0, 255},
                   .metadata = {{"app:kind", "\"point_cloud\""}}};
    points.geometry = PointSet{{1, 2, 3}, check(w.write_vertices(d.points))};
    Attribute layer{.name = "Layer", .location = Location::Categories};
    // One value per category and not per vertex: two entries for the two names, the second null.
    // This is the second array written, hence 2.parquet.
    layer.data = NumberData{check(w.write_numbers(std::vector<std::optional<double>>{10, std::nullopt})), std::nullopt};
    // Indices, names and gradient become 3.parquet, 4.parquet and 5.parquet, in the order they
    // appear in the initialiser. Names and gradient both hold two entries, and the layer is nested
    // inside the category data instead of being an attribute of the element.
    points.attributes.push_back({.name = "Rock", .units = "class", .metadata = {{"app:x", "{}"}}, .location = Location::Vertices,
                                 .data = CategoryData{check(w.write_indices(d.categories)), check(w.write_names(d.names)),
                                                      check(w.write_gradient(d.gradient)), {layer}}});
    points.attributes.push_back({.name = "Flow", .location = Location::Vertices, .data = VectorData{check(w.write_vectors(d.vectors))}});
    // The width of 2 stores x and y alone; the test checks that the reader reports two dimensions.
    points.attributes.push_back({.name = "Flow 2D", .location = Location::Vertices, .data = VectorData{check(w.write_vectors(d.vectors2, 2))}});

    Element lines{.name = "Lines"};
    lines.geometry = LineSet{{0, 0, 0}, check(w.write_vertices(d.points)), check(w.write_segments(d.segments))};
    lines.attributes.push_back({.name = "Labels", .location = Location::Primitives, .data = TextData{check(w.write_text(d.texts))}});
    lines.attributes.push_back({.name = "Flags", .location = Location::Primitives, .data = BooleanData{check(w.write_booleans(d.booleans))}});

    Element surface{.name = "Surface"};
    const Array vertices = check(w.write_vertices(d.points));
    surface.geometry = Surface{{0, 0, 7.5}, vertices, check(w.write_triangles(d.triangles))};
    // One gradient array serves the three continuous colour maps below, so the record names the
    // same array from several places.
    const Array gradient = check(w.write_gradient(d.gradient));
    const Array gradient3 = check(w.write_gradient(d.gradient3));
    // The data holds 1e300, far outside the colour range of -1 to 2.5. A range narrower than the
    // data has to pass validation without a warning.
    surface.attributes.push_back({.name = "Grade", .units = "g/t", .location = Location::Vertices,
                                  .data = NumberData{check(w.write_numbers(d.numbers)),
                                                     ContinuousColormap{{.kind = NumberRange::Kind::Float, .min_float = -1, .max_float = 2.5}, gradient}}});
    // The limits of this range are again beyond what a double holds exactly. They live in the
    // project record, not in an array, so they test the integers of the index as well.
    surface.attributes.push_back({.name = "Count", .location = Location::Vertices,
                                  .data = NumberData{check(w.write_integer_numbers(d.integers)),
                                                     ContinuousColormap{{.kind = NumberRange::Kind::Integer, .min_int = -9007199254740993, .max_int = 9007199254740993}, gradient}}});
    surface.attributes.push_back({.name = "Sampled on", .location = Location::Vertices,
                                  .data = NumberData{check(w.write_integer_numbers(d.dates, NumberType::Date)),
                                                     ContinuousColormap{{.kind = NumberRange::Kind::Date, .min_int = -1000, .max_int = 3000000}, gradient}}});
    // The boundaries are written with the same number type as the values they divide, DateTime for
    // both.
    surface.attributes.push_back({.name = "Logged at", .location = Location::Vertices,
                                  .data = NumberData{check(w.write_integer_numbers(d.date_times, NumberType::DateTime)),
                                                     DiscreteColormap{check(w.write_boundaries(NumberType::DateTime, d.boundaries)), gradient3}}});
    surface.attributes.push_back({.name = "Paint", .location = Location::Primitives, .data = ColorData{check(w.write_colors(d.colors))}});
    // Written once and used by both the mapped and the projected texture.
    const Array image = check(w.write_image(d.png));
    surface.attributes.push_back({.name = "Photo", .location = Location::Vertices, .data = MappedTextureData{image, check(w.write_texcoords(d.texcoords))}});
    // A projected texture is placed by its own plane and size, here 10 by 20, so unlike the mapped
    // one it needs no texture coordinate per vertex.
    surface.attributes.push_back({.name = "Map", .location = Location::Projected,
                                  .data = ProjectedTextureData{image, Orient2{{1, 2, 3}, {0, 1, 0}, {-1, 0, 0}}, 10, 20}});

    Element grid{.name = "Grid"};
    // The axes are x and z, which stands the grid upright; a mix-up of axes would not go unnoticed
    // as it could with the default orientation.
    grid.geometry = GridSurface{Orient2{{5, 5, 5}, {1, 0, 0}, {0, 0, 1}}, Grid2Regular{{2.5, 1}, {2, 1}}, check(w.write_scalars(d.heights))};
    Element tensor_grid{.name = "Tensor grid"};
    // Two cell sizes along one axis and one along the other. The absent heights leave the surface
    // flat and cover the empty optional in the record.
    tensor_grid.geometry = GridSurface{Orient2{}, Grid2Tensor{check(w.write_scalars(d.sizes_u)), check(w.write_scalars(d.sizes_v))}, std::nullopt};

    Element blocks{.name = "Blocks"};
    // Axes turned a quarter about z: u points along +y and v along -x, still perpendicular to each
    // other. The grid has 2 * 1 * 1 blocks, so the attribute below holds two values.
    blocks.geometry = BlockModel{Orient3{{1, 1, 1}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, Grid3Regular{{10, 10, 5}, {2, 1, 1}}, std::nullopt};
    blocks.attributes.push_back({.name = "Mined", .location = Location::Primitives,
                                 .data = BooleanData{check(w.write_booleans(std::vector<std::optional<bool>>{true, std::nullopt}))}});
    Element tensor_blocks{.name = "Tensor blocks"};
    // Size arrays of 2, 1 and 3 entries make 2 * 1 * 3 = 6 blocks.
    tensor_blocks.geometry = BlockModel{Orient3{}, Grid3Tensor{check(w.write_scalars(d.sizes_u)), check(w.write_scalars(d.sizes_v)),
                                                               check(w.write_scalars(d.sizes_w))}, std::nullopt};
    Element octree{.name = "Octree blocks"};
    octree.geometry = BlockModel{Orient3{}, Grid3Regular{{8, 8, 8}, {2, 1, 1}},
                                 RegularSubblocks{{4, 4, 4}, check(w.write_regular_subblocks(d.regular)), SubblockMode::Octree}};
    // Located on sub-blocks, so it holds three values for the three sub-blocks written, although
    // the model has two parent blocks.
    octree.attributes.push_back({.name = "Density", .location = Location::Subblocks, .data = NumberData{check(w.write_numbers(d.per_subblock))}});
    Element freeform{.name = "Free-form blocks"};
    freeform.geometry = BlockModel{Orient3{}, Grid3Regular{{8, 8, 8}, {2, 2, 1}}, FreeformSubblocks{check(w.write_freeform_subblocks(d.freeform))}};

    Element child{.name = "Child line"};
    child.geometry = LineSet{{0, 0, 0}, check(w.write_vertices(d.points)), check(w.write_segments(d.segments))};
    Element group{.name = "Group", .metadata = {{"app:kind", "\"designs\""}}};
    // The points element is copied in here and also stands at the top level, so two elements refer
    // to the same arrays without a second write.
    group.geometry = Composite{{child, points}};
    // One id per direct member of the group: 7 for the child line and 8 for the points.
    group.attributes.push_back({.name = "Member ids", .location = Location::Elements,
                                .data = NumberData{check(w.write_integer_numbers(std::vector<std::optional<std::int64_t>>{7, 8})), std::nullopt}});

    // The tests find elements by position, for instance 2 for the surface, 7 for the octree and 8
    // for the free-form blocks, and the Python check expects ten of them. Add new elements at the
    // end and adjust that count.
    p.elements = {points, lines, surface, grid, tensor_grid, blocks, tensor_blocks, octree, freeform, group};
    return p;
}

// Writes the round-trip project into `path` and returns its record.
Project write_round_trip(const std::filesystem::path& path, const Data& d) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    WriterOptions options;
    options.created_by = "omf tests version 1.0.0";
    auto writer = Writer::open(fd, options);
    EXPECT_TRUE(writer);
    // All arrays are in the archive once this returns; finish below then receives the record that
    // refers to them.
    Project project = build_project(*writer, d);
    auto warnings = writer->finish(project);
    EXPECT_TRUE(warnings) << warnings.error().chain();
    if (warnings) {
        // Validation warnings count as a failure here, so the project has to stay free of them
        // when the data or the builder changes.
        EXPECT_TRUE(warnings->empty()) << warnings->text();
    }
    ::close(fd);
    return project;
}

// An OMF project with every element, geometry, attribute and colour-map kind reads back equal, record and
// arrays alike.
TEST(OmfRoundTrip, EveryElementKindReadsBackEqual) {
    TempDir dir;
    const auto path = dir / "all.omf";
    const Data d;
    const Project project = write_round_trip(path, d);
    // The helpers record failures without stopping the test, so this line ends it before a broken
    // archive is read.
    ASSERT_FALSE(::testing::Test::HasFailure());
    auto reader = Reader::open(testing::load(path));
    ASSERT_TRUE(reader) << reader.error().chain();
    EXPECT_EQ(reader->version(), (FormatVersion{2, 0, std::nullopt}));
    auto read = reader->read_project();
    ASSERT_TRUE(read) << read.error().chain();
    // Compares the record, including its references to arrays, but not what the arrays contain.
    // The reads below cover the contents.
    EXPECT_EQ(read->project, project);
    const Project& p = read->project;

    const auto& points = std::get<PointSet>(p.elements[0].geometry);
    EXPECT_EQ(*reader->read_vertices(points.vertices), d.points);
    const auto& rock = std::get<CategoryData>(p.elements[0].attributes[0].data);
    // The 2 is the number of categories, an exclusive bound: valid indices are 0 and 1. The
    // segment and triangle reads below pass 4 for the four vertices in the same way.
    EXPECT_EQ(*reader->read_indices(rock.values, 2), d.categories);
    EXPECT_EQ(*reader->read_names(rock.names), d.names);
    EXPECT_EQ(*reader->read_gradient(*rock.gradient), d.gradient);
    EXPECT_EQ(reader->read_vectors(std::get<VectorData>(p.elements[0].attributes[1].data).values)->values, d.vectors);
    const auto flat = reader->read_vectors(std::get<VectorData>(p.elements[0].attributes[2].data).values);
    EXPECT_EQ(flat->dimensions, 2);
    EXPECT_EQ(flat->values, d.vectors2);

    const auto& lines = std::get<LineSet>(p.elements[1].geometry);
    EXPECT_EQ(*reader->read_segments(lines.segments, 4), d.segments);
    EXPECT_EQ(*reader->read_text(std::get<TextData>(p.elements[1].attributes[0].data).values), d.texts);
    EXPECT_EQ(*reader->read_booleans(std::get<BooleanData>(p.elements[1].attributes[1].data).values), d.booleans);

    const Element& surface = p.elements[2];
    EXPECT_EQ(*reader->read_triangles(std::get<Surface>(surface.geometry).triangles, 4), d.triangles);
    EXPECT_EQ(*reader->read_numbers_f64(std::get<NumberData>(surface.attributes[0].data).values), d.numbers);
    EXPECT_EQ(*reader->read_numbers_i64(std::get<NumberData>(surface.attributes[1].data).values), d.integers);
    EXPECT_EQ(*reader->read_numbers_i64(std::get<NumberData>(surface.attributes[2].data).values), d.dates);
    EXPECT_EQ(*reader->read_numbers_i64(std::get<NumberData>(surface.attributes[3].data).values), d.date_times);
    // The same array was just read as whole microseconds; read as doubles it comes back in
    // seconds, 1'700'000'000'123'456 / 1'000'000.
    const auto logged = reader->read_numbers_f64(std::get<NumberData>(surface.attributes[3].data).values);
    EXPECT_DOUBLE_EQ(*(*logged)[0], 1'700'000'000.123456);  // date-times as seconds with their fraction
    const auto& discrete = std::get<DiscreteColormap>(*std::get<NumberData>(surface.attributes[3].data).colormap);
    EXPECT_EQ(reader->read_boundaries(discrete.boundaries)->values, d.boundaries);
    EXPECT_EQ(*reader->read_colors(std::get<ColorData>(surface.attributes[4].data).values), d.colors);
    const auto& photo = std::get<MappedTextureData>(surface.attributes[5].data);
    const auto image = reader->read_image(photo.image);
    EXPECT_EQ(std::vector<std::uint8_t>(image->begin(), image->end()), d.png);
    EXPECT_EQ(*reader->read_texcoords(photo.texcoords), d.texcoords);

    EXPECT_EQ(*reader->read_scalars(*std::get<GridSurface>(p.elements[3].geometry).heights), d.heights);
    const auto& octree = std::get<BlockModel>(p.elements[7].geometry);
    // The reader is given the block counts of the parent grid and the sub-block definition along
    // with the array, so the {2, 1, 1} must match the grid in build_project.
    EXPECT_EQ(*reader->read_regular_subblocks(std::get<RegularSubblocks>(*octree.subblocks).subblocks, {2, 1, 1},
                                              std::get<RegularSubblocks>(*octree.subblocks)),
              d.regular);
    const auto& freeform = std::get<BlockModel>(p.elements[8].geometry);
    EXPECT_EQ(*reader->read_freeform_subblocks(std::get<FreeformSubblocks>(*freeform.subblocks).subblocks, {2, 2, 1}), d.freeform);
    ASSERT_TRUE(testing::read_all_arrays(*reader, p));

    // Outside check of the container: Python's zipfile finds every member intact and stored.
    if (!vantric::testing::have_program(vantric::testing::kDebianPython)) GTEST_SKIP() << "python3 not found";
    // testzip returns None when all checksums agree, and compression type 0 means stored. The
    // index is a gzip file that is itself a stored member, hence the separate decompress before
    // the JSON is parsed.
    const auto out = vantric::testing::run_python_script(
        "import zipfile,sys,gzip,json\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
        "assert all(i.compress_type == 0 for i in z.infolist())\n"
        "j=json.loads(gzip.decompress(z.read('index.json.gz')))\n"
        "print(z.comment.decode(), z.infolist()[-1].filename, len(j['elements']), "
        "j['elements'][2]['geometry']['type'])\n",
        {.arguments = {path.string()}, .errors = vantric::testing::PythonErrors::Left});
    EXPECT_EQ(out.status, 0);
    // In order: the archive comment, the last member listed, the number of top-level elements and
    // the geometry type of the third one. The index comes last because finish adds it after the
    // arrays.
    EXPECT_EQ(out.out, "Open Mining Format 2.0 index.json.gz 10 Surface\n");
}

// The schema variants the typed writers above do not use: single-precision vertices, numbers, scalars,
// texture coordinates, free-form corners and 2-D vectors, boundaries of every value type, and arrays streamed
// through `begin_array` in several batches with their largest index noted. Each reads back to its values
// (single precision widened exactly), and a noted index beyond the vertices fails the finish.
TEST(OmfRoundTrip, EverySchemaVariantReadsBack) {
    TempDir dir;
    const auto path = dir / "variants.omf";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    auto w = Writer::open(fd, {});
    ASSERT_TRUE(w);
    using parquet::Repetition;

    // 0.1f differs from the double 0.1, so the expected vertices are later built by widening these
    // floats and not from decimal literals.
    const std::vector<std::array<float, 3>> points{{0, 0, 0}, {1.5f, 0, 0}, {1, 1, 0.1f}, {0, 1, -2}};
    // Doubles handed to a single-precision array. 0.1 and 1e30 are rounded on the way in, which
    // the expected values repeat as double(0.1f) and double(1e30f); -3.5 survives unchanged.
    const std::vector<std::optional<double>> f32_numbers{0.1, std::nullopt, -3.5, 1e30};
    const std::vector<std::optional<std::int64_t>> days{0, 1, std::nullopt, -36524};
    const std::vector<std::optional<std::int64_t>> counts{5, 6, 7, std::nullopt};
    const std::vector<std::optional<double>> f64_numbers{0.5, 1.5, 2.5, std::nullopt};
    const std::vector<Rgba8> gradient{{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}};
    // Pairs a number type with boundaries to store under it. Floating-point types use the value
    // field, integer and date types int_value.
    struct BoundaryCase {
        NumberType type;
        std::vector<Boundary> boundaries;
    };
    // The order of types must match the numbers list further down, since both loops pair the two
    // by position. The F32 boundaries 0.25 and 2.5 are exact in single precision, so they can be
    // compared without widening, while 2.0000000001 needs a double.
    const std::vector<BoundaryCase> boundary_cases{
        {NumberType::F32, {{.value = 0.25, .inclusive = true}, {.value = 2.5}}},
        {NumberType::F64, {{.value = 0.1}, {.value = 2.0000000001, .inclusive = true}}},
        {NumberType::I64, {{.int_value = -9007199254740993}, {.int_value = 9007199254740993}}},
        {NumberType::Date, {{.int_value = -1}, {.int_value = 20000, .inclusive = true}}},
    };

    Element surface{.name = "Single precision"};
    const Array vertices = check(w->write_vertices_f32(points));
    // Triangles streamed in two batches through the generic array writer.
    auto triangles = w->begin_array(ArrayType::Triangle, triangle_schema());
    ASSERT_TRUE(triangles) << triangles.error().chain();
    // Indexed by batch, then column, then row. The first batch is the triangle (0, 1, 2) and the
    // second (0, 2, 3), so after both writes the columns hold {0, 0}, {1, 2} and {2, 3}.
    const std::vector<std::vector<std::int32_t>> batches[2] = {{{0}, {1}, {2}}, {{0}, {2}, {3}}};
    for (const auto& batch : batches)
        for (std::size_t c = 0; c < 3; ++c) ASSERT_TRUE(triangles->parquet().column(c).write_int32(batch[c]));
    // Values written straight to the columns are accompanied by their largest index, which finish
    // compares with the vertex count. With four vertices 3 is the highest that passes; the refused
    // case below notes 4.
    triangles->note_max_index(3);
    surface.geometry = Surface{{0, 0, 0}, vertices, check(triangles->finish())};
    const Array gradient_array = check(w->write_gradient(gradient));
    const std::vector<std::pair<NumberType, Array>> numbers{
        {NumberType::F32, check(w->write_numbers(f32_numbers, NumberType::F32))},
        {NumberType::F64, check(w->write_numbers(f64_numbers, NumberType::F64))},
        {NumberType::I64, check(w->write_integer_numbers(counts, NumberType::I64))},
        {NumberType::Date, check(w->write_integer_numbers(days, NumberType::Date))}};
    // Fills attributes 0 to 3, one per number type. The vectors and the photo follow as 4 and 5,
    // and the reads at the end depend on these positions.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const Array boundaries = check(w->write_boundaries(boundary_cases[i].type, boundary_cases[i].boundaries));
        surface.attributes.push_back({.name = fmt::format("Number {}", i), .location = Location::Vertices,
                                      .data = NumberData{numbers[i].second, DiscreteColormap{boundaries, gradient_array}}});
    }
    // 2-D single-precision vectors with a null, streamed with their definition levels.
    auto vectors = w->begin_array(ArrayType::Vector, vector_schema(FloatType::F32, 2));
    ASSERT_TRUE(vectors);
    // One definition level per row, 0 for a null vector. The columns take values for the present
    // rows alone, so three floats cover four rows: (1, 2), null, (3, 4), (5, 6.5). Both columns
    // need the same levels because the vector is null as a whole.
    const std::vector<std::int16_t> present{1, 0, 1, 1};
    ASSERT_TRUE(vectors->parquet().column(0).write_float(std::vector<float>{1, 3, 5}, present));
    ASSERT_TRUE(vectors->parquet().column(1).write_float(std::vector<float>{2, 4, 6.5f}, present));
    surface.attributes.push_back({.name = "Flow", .location = Location::Vertices, .data = VectorData{check(vectors->finish())}});
    const Array image = check(w->write_image(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 1, 2}));
    auto texcoords = w->begin_array(ArrayType::Texcoord, texcoord_schema(FloatType::F32));
    ASSERT_TRUE(texcoords);
    // Column-wise data: the first column holds the first coordinate of all four vertices. Together
    // with the next write it gives (0, 0), (1, 0), (1, 1) and (0, 0.75).
    ASSERT_TRUE(texcoords->parquet().column(0).write_float(std::vector<float>{0, 1, 1, 0}));
    ASSERT_TRUE(texcoords->parquet().column(1).write_float(std::vector<float>{0, 0, 1, 0.75f}));
    surface.attributes.push_back({.name = "Photo", .location = Location::Vertices, .data = MappedTextureData{image, check(texcoords->finish())}});

    Element grid{.name = "Single-precision tensor grid"};
    auto u = w->begin_array(ArrayType::Scalar, scalar_schema(FloatType::F32));
    ASSERT_TRUE(u);
    ASSERT_TRUE(u->parquet().column(0).write_float(std::vector<float>{0.5f, 1.25f}));
    const Array u_sizes = check(u->finish());
    // The same size array serves both axes, which makes a flat grid of 2 by 2 cells.
    grid.geometry = GridSurface{Orient2{}, Grid2Tensor{u_sizes, u_sizes}, std::nullopt};

    Element blocks{.name = "Single-precision free-form blocks"};
    auto freeform = w->begin_array(ArrayType::FreeformSubblock, freeform_subblock_schema(FloatType::F32));
    ASSERT_TRUE(freeform);
    // Nine columns in three groups: parent block index, lowest corner, highest corner. The two
    // rows are parent (0, 0, 0) from 0 to 0.25 and parent (1, 1, 1) from 0.5 to 1, alike on all
    // axes.
    for (std::size_t c = 0; c < 3; ++c) ASSERT_TRUE(freeform->parquet().column(c).write_int32(std::vector<std::int32_t>{0, 1}));
    for (std::size_t c = 3; c < 6; ++c) ASSERT_TRUE(freeform->parquet().column(c).write_float(std::vector<float>{0, 0.5f}));
    for (std::size_t c = 6; c < 9; ++c) ASSERT_TRUE(freeform->parquet().column(c).write_float(std::vector<float>{0.25f, 1}));
    blocks.geometry = BlockModel{Orient3{}, Grid3Regular{{1, 1, 1}, {2, 2, 2}}, FreeformSubblocks{check(freeform->finish())}};

    // A streamed segment array whose noted largest index lies beyond the vertices is refused at the finish.
    {
        // Uses its own directory and writer, so the refused finish leaves the main archive, still
        // being written at this point, untouched.
        TempDir other;
        const int bad_fd = ::open((other / "bad.omf").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        auto bad = Writer::open(bad_fd, {});
        ASSERT_TRUE(bad);
        const Array line_vertices = check(bad->write_vertices_f32(points));
        auto segments = bad->begin_array(ArrayType::Segment, segment_schema());
        ASSERT_TRUE(segments);
        for (std::size_t c = 0; c < 2; ++c) ASSERT_TRUE(segments->parquet().column(c).write_int32(std::vector<std::int32_t>{0, 4}));
        // The largest value in the columns, reported truthfully. Four vertices allow indices up to
        // 3, so finish has to name 4 against a maximum of 3.
        segments->note_max_index(4);
        Element line{.name = "Line"};
        line.geometry = LineSet{{0, 0, 0}, line_vertices, check(segments->finish())};
        auto refused = bad->finish(Project{.date = "2026-01-01T00:00:00Z", .elements = {line}});
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().message().find("index value 4 exceeds the maximum index 3"), std::string::npos) << refused.error().message();
        ::close(bad_fd);
    }

    const Project project{.name = "Variants", .date = "2026-01-01T00:00:00Z", .elements = {surface, grid, blocks}};
    auto warnings = w->finish(project);
    ASSERT_TRUE(warnings) << warnings.error().chain();
    ::close(fd);

    auto reader = Reader::open(testing::load(path));
    ASSERT_TRUE(reader) << reader.error().chain();
    auto read = reader->read_project();
    ASSERT_TRUE(read) << read.error().chain();
    // An ASSERT, because the reads below pass the reader the array handles kept from writing. They
    // stand for the archive's own record only if the two are equal.
    ASSERT_EQ(read->project, project);
    std::vector<Vec3> widened;
    // Every float converts to double without loss, so exact comparison is right here.
    for (const auto& p : points) widened.push_back({double(p[0]), double(p[1]), double(p[2])});
    EXPECT_EQ(*reader->read_vertices(vertices), widened);
    EXPECT_EQ(*reader->read_triangles(std::get<Surface>(surface.geometry).triangles, 4),
              (std::vector<std::array<std::uint32_t, 3>>{{0, 1, 2}, {0, 2, 3}}));
    EXPECT_EQ(*reader->read_number_type(numbers[0].second), NumberType::F32);
    EXPECT_EQ(*reader->read_numbers_f64(numbers[0].second),
              (std::vector<std::optional<double>>{double(0.1f), std::nullopt, -3.5, double(1e30f)}));
    EXPECT_EQ(*reader->read_numbers_f64(numbers[1].second), f64_numbers);
    // These counts are small enough for a double, yet the next line expects the double read to
    // fail: the array's type decides, not its values. Dates, read last, are accepted both ways.
    EXPECT_EQ(*reader->read_numbers_i64(numbers[2].second), counts);
    EXPECT_FALSE(reader->read_numbers_f64(numbers[2].second));  // 64-bit integers do not narrow silently
    EXPECT_EQ(*reader->read_numbers_i64(numbers[3].second), days);
    EXPECT_EQ(*reader->read_numbers_f64(numbers[3].second), (std::vector<std::optional<double>>{0, 1, std::nullopt, -36524}));
    for (std::size_t i = 0; i < boundary_cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& colormap = std::get<DiscreteColormap>(*std::get<NumberData>(surface.attributes[i].data).colormap);
        const auto boundaries = reader->read_boundaries(colormap.boundaries);
        ASSERT_TRUE(boundaries) << boundaries.error().chain();
        EXPECT_EQ(boundaries->type, boundary_cases[i].type);
        EXPECT_EQ(boundaries->values, boundary_cases[i].boundaries);
    }
    const auto flow = reader->read_vectors(std::get<VectorData>(surface.attributes[4].data).values);
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->dimensions, 2);
    // The null stays in the second row and the values after it are not shifted; z is 0 because the
    // array has two dimensions.
    EXPECT_EQ(flow->values, (std::vector<std::optional<Vec3>>{Vec3{1, 2, 0}, std::nullopt, Vec3{3, 4, 0}, Vec3{5, 6.5, 0}}));
    const auto& photo = std::get<MappedTextureData>(surface.attributes[5].data);
    EXPECT_EQ(*reader->read_texcoords(photo.texcoords), (std::vector<std::array<double, 2>>{{0, 0}, {1, 0}, {1, 1}, {0, 0.75}}));
    EXPECT_EQ(reader->read_image(photo.image)->size(), 6u);
    EXPECT_EQ(*reader->read_scalars(u_sizes, true), (std::vector<double>{0.5, 1.25}));
    EXPECT_EQ(*reader->read_freeform_subblocks(std::get<FreeformSubblocks>(*std::get<BlockModel>(blocks.geometry).subblocks).subblocks,
                                               {2, 2, 2}),
              (std::vector<FreeformSubblock>{{{0, 0, 0}, {0, 0, 0}, {0.25, 0.25, 0.25}}, {{1, 1, 1}, {0.5, 0.5, 0.5}, {1, 1, 1}}}));
}

// Every array member of the round-trip archive (each OMF array schema: nested optional groups, unsigned,
// date and timestamp columns, nulls) reads in DuckDB and hyparquet to the values our reader gives, and DuckDB
// sees the types the annotations promise.
TEST(OmfRoundTrip, ArrayMembersReadTheSameInOutsideTools) {
    VANTRIC_REQUIRE_INTEROP_TOOL();
    TempDir dir;
    const Data d;
    // The returned record is not needed, since this test works on the archive's members alone.
    write_round_trip(dir / "all.omf", d);
    ASSERT_FALSE(::testing::Test::HasFailure());
    auto archive = zip::ZipReader::open(testing::load(dir / "all.omf"));
    ASSERT_TRUE(archive) << archive.error().chain();
    std::vector<std::string> names;
    std::vector<nlohmann::json> ours;
    std::string paths;
    for (const zip::ZipEntry& entry : archive->entries()) {
        // Skips the members that are not Parquet files, such as the index.
        if (!entry.name.ends_with(".parquet")) continue;
        // Members are stored without compression, so these bytes are already a complete Parquet
        // file and can be written out unchanged for the outside tools.
        const auto bytes = *archive->stored_data(entry);
        vantric::testing::write_file(dir / entry.name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        // Names, our columns and the paths grow together, so position i means the same member in
        // all of them and in the tool's answer.
        names.push_back(entry.name);
        ours.push_back(parquet::testing::canonical_columns(bytes));
        paths += " '" + (dir / entry.name).string() + "'";
    }
    // Keeps the comparison from passing on an archive in which few or no members were found.
    ASSERT_GE(names.size(), 30u);
    for (const char* tool : {"duckdb", "hyparquet"}) {
        SCOPED_TRACE(tool);
        const auto theirs = parquet::testing::run_interop_tool(std::string(tool) + "-read-each" + paths);
        ASSERT_TRUE(theirs);
        ASSERT_EQ(theirs->size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            parquet::testing::expect_same_columns(ours[i], (*theirs)[i], names[i]);
            EXPECT_EQ((*theirs)[i].at("columns").size(), ours[i].at("columns").size()) << names[i];
        }
        // The type names checked below are DuckDB's own, so the other tool stops after the value
        // comparison.
        if (std::string(tool) == "hyparquet") continue;
        // The types DuckDB derives from the annotations, for a few characteristic members and columns.
        std::map<std::string, std::string> types;
        for (std::size_t i = 0; i < names.size(); ++i)
            for (const auto& column : (*theirs)[i].at("columns"))
                types[names[i] + " " + column.at("name").get<std::string>()] = column.at("type").get<std::string>();
        // The numbers follow the write order in build_project, so an extra write near its start
        // would shift them. A missing column fails too: the map lookup then yields an empty
        // string, which equals none of these types.
        EXPECT_EQ(types["1.parquet x"], "DOUBLE");
        EXPECT_EQ(types["3.parquet index"], "UINTEGER");
        EXPECT_EQ(types["4.parquet name"], "VARCHAR");
        EXPECT_EQ(types["5.parquet r"], "UTINYINT");
        EXPECT_EQ(types["6.parquet vector.z"], "DOUBLE");
    }
}

// Covers two kinds of refusal: bad image bytes fail in the write call itself, while an index
// beyond the vertices is found when finish validates the project.
TEST(OmfWriter, RefusesInvalidProjectsAndLeavesTheArchiveIncomplete) {
    TempDir dir;
    const auto path = dir / "bad.omf";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    auto writer = Writer::open(fd, {});
    ASSERT_TRUE(writer);
    Element line{.name = "Line"};
    const std::vector<Vec3> two{{0, 0, 0}, {1, 1, 1}};
    // With two vertices the highest valid index is 1, so the 2 is the smallest value that must be
    // refused.
    const std::vector<std::array<std::uint32_t, 2>> segments{{0, 2}};
    line.geometry = LineSet{{0, 0, 0}, check(writer->write_vertices(two)), check(writer->write_segments(segments))};
    Project p{.name = "Bad", .date = current_date_time(), .elements = {line}};
    // Bytes without a supported image signature are turned down at once. The writer remains
    // usable, and the message compared below lists just the segment error.
    EXPECT_FALSE(writer->write_image(std::vector<std::uint8_t>{'G', 'I', 'F', '8'}));
    auto result = writer->finish(p);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              "OMF validation failed:\n  Error: 'LineSet::segments' array contains invalid data: index value 2 exceeds the "
              "maximum index 1, inside 'Line'");
    // A failed finish cannot be repeated on the same writer.
    EXPECT_FALSE(writer->finish(p));
    ::close(fd);
    EXPECT_FALSE(Reader::open(testing::load(path)));  // no end record: not an archive
}

// A limit on the index text, as the reader of the archive will apply it, refuses to complete an archive
// whose index exceeds it; the stored size the limit is computed from is the gzip member's.
TEST(OmfWriter, RefusesAnIndexAboveTheReadersLimit) {
    TempDir dir;
    // The first limit is below the size of the index text and the second far above it, so one
    // project covers both outcomes.
    for (const std::uint64_t limit : {std::uint64_t{100}, std::uint64_t{100000}}) {
        SCOPED_TRACE(limit);
        const auto path = dir / "index.omf";
        // Both rounds use the same path; O_TRUNC removes the first round's incomplete archive
        // before the second begins.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        std::uint64_t stored_seen = 0;
        WriterOptions options;
        // Receives the stored size of the compressed index and returns how many bytes of
        // uncompressed text are allowed. It holds references to stored_seen and limit, so both
        // must stay alive until finish has run.
        options.index_limit = [&](std::uint64_t stored) {
            stored_seen = stored;
            return limit;
        };
        auto writer = Writer::open(fd, options);
        ASSERT_TRUE(writer);
        // The 200-character name alone lifts the index text above 100 bytes, whatever else the
        // record contains.
        Element points{.name = std::string(200, 'p')};
        points.geometry = PointSet{{0, 0, 0}, check(writer->write_vertices(std::vector<Vec3>{{0, 0, 0}}))};
        Project p{.name = "Limited", .date = current_date_time(), .elements = {points}};
        auto result = writer->finish(p);
        ::close(fd);
        EXPECT_GT(stored_seen, 0u);
        if (limit == 100) {
            ASSERT_FALSE(result);
            // Start and end of the message are checked separately, which leaves the actual byte
            // count between them open.
            EXPECT_TRUE(result.error().message().starts_with("the project index holds ")) << result.error().message();
            EXPECT_TRUE(result.error().message().ends_with(", more than the 100 bytes a reader of this archive accepts"));
            EXPECT_FALSE(Reader::open(testing::load(path)));
        } else {
            ASSERT_TRUE(result) << result.error().chain();
            auto reader = Reader::open(testing::load(path));
            ASSERT_TRUE(reader);
            // The reader reports the same stored size the callback received, so a limit derived
            // from that size comes out equal for writing and reading.
            EXPECT_EQ(reader->index_stored_size(), stored_seen);
        }
    }
}

}  // namespace
}  // namespace vantric::platform::omf
