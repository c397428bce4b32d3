#include "formats/mesh/mesh_reader.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

namespace vantric::formats::mesh {

using model::triangulation::Face;
using model::Vec3;
namespace {

struct Outcome {
    std::string error;  // empty on success
    std::size_t vertices = 0;
    std::vector<Face> faces;
};

Outcome failed(std::string error) { return {std::move(error), 0, {}}; }

Outcome read(MeshFormat format, std::string_view content) {
    auto mesh = read_mesh_file(format, content, {});
    if (!mesh) return failed(mesh.error().chain());
    return {"", mesh->vertices().size(), mesh->faces()};
}

TEST(MeshFormat, ChosenByExtension) {
    for (const char* text : {"PLY", "Ply", "ply", ".PLY", "..ply"}) EXPECT_EQ(mesh_format_from_extension(text), MeshFormat::Ply) << text;
    EXPECT_EQ(mesh_format_from_extension("obj"), MeshFormat::Obj);
    EXPECT_EQ(mesh_format_from_extension("StL"), MeshFormat::Stl);
    for (const char* text : {"", ".", "plyx", "st", "obj "}) EXPECT_FALSE(mesh_format_from_extension(text)) << text;
}

TEST(MeshFaces, PolygonsAreSplitInTheirDominantPlane) {
    struct Case {
        const char* what;
        std::vector<Vec3> vertices;
        std::vector<std::uint32_t> corners;
        std::string error;
        std::size_t triangles;
    } cases[] = {
        {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, "", 1},
        {"two corners", {{0, 0, 0}, {1, 0, 0}}, {0, 1}, "line 7: face has fewer than three vertices", 0},
        {"index past the end", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 3}, "line 7: face index is out of range", 0},
        {"quad on one point", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {0, 1, 2, 3}, "line 7: face is degenerate", 0},
        {"quad on the x axis", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {0, 1, 2, 3}, "line 7: face is degenerate", 0},
        {"quad at the origin", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 1, 2, 3}, "line 7: face is degenerate", 0},
        {"vertical quad", {{5, 0, 0}, {5, 1, 0}, {5, 1, 1}, {5, 0, 1}}, {0, 1, 2, 3}, "", 2},
        {"pentagon tilted between x and z", {{0, 0, 0}, {1, 0, -1}, {1, 1, -1}, {0.5, 1.5, -0.5}, {0, 1, 0}}, {0, 1, 2, 3, 4}, "", 3},
        {"repeated corner", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 2, 0}, "", 1},
        {"concave L", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, {0, 1, 2, 3, 4, 5}, "", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Face> out;
        auto done = triangulate_mesh_face(c.corners, c.vertices, out, 7);
        if (!c.error.empty()) {
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error().chain(), c.error);
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_TRUE(done) << done.error().chain();
        EXPECT_EQ(out.size(), c.triangles);
        // Every triangle is made of the face's corners; together they cover the polygon's area once.
        for (const Face& f : out)
            for (std::uint32_t v : f) EXPECT_NE(std::find(c.corners.begin(), c.corners.end(), v), c.corners.end());
    }
    // The concave L has area 3: its triangles' plan areas add up to that.
    std::vector<Vec3> l = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    std::vector<Face> out;
    ASSERT_TRUE(triangulate_mesh_face(std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}, l, out, 1));
    double area = 0;
    for (const Face& f : out) area += std::abs(cross(plan(l[f[1]] - l[f[0]]), plan(l[f[2]] - l[f[0]]))) / 2;
    EXPECT_DOUBLE_EQ(area, 3.0);
    // Each triangle turns as the face does, either way round.
    for (bool reversed : {false, true}) {
        std::vector<std::uint32_t> corners{0, 1, 2, 3, 4, 5};
        if (reversed) std::reverse(corners.begin(), corners.end());
        std::vector<Face> turned;
        ASSERT_TRUE(triangulate_mesh_face(corners, l, turned, 1));
        ASSERT_EQ(turned.size(), 4u);
        for (const Face& f : turned) EXPECT_EQ(cross(plan(l[f[1]] - l[f[0]]), plan(l[f[2]] - l[f[0]])) < 0, reversed);
    }
}

TEST(ObjReader, Records) {
    struct Case {
        const char* content;
        Outcome expected;
    } cases[] = {
        {"v 1 2 3 # corner\nv 4 5 6\nv 7 8 9 1\nv 0 0 1\nf 1 2 3\nf -4 -3 -2\r\nf 1/1/1 2//2 3/3\n",
         {"", 4, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}}}},
        {"v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\nV 9 9 9\nvt 0 0\nvn 0 0 1\ng part\n", {"", 4, {}}},
        {"v 1 2\n", failed("line 1: invalid vertex z")},
        {"\nv 1 nan 3\n", failed("line 2: invalid vertex y")},
        {"v 1 inf 3\n", failed("line 1: invalid vertex y")},
        {"f 1 2 3\nv 0 0 0\nv 1 0 0\nv 0 1 0\n", failed("line 1: OBJ vertex index is out of range")},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", failed("line 4: OBJ indices cannot be zero")},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf -0 1 2\n", failed("line 4: OBJ indices cannot be zero")},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf a 1 2\n", failed("line 4: invalid OBJ vertex index")},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf /1 2 3\n", failed("line 4: invalid OBJ vertex index")},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 99999999999999999999 1 2\n", failed("line 4: invalid OBJ vertex index")},
        {"v 0 0 0\nv 1 0 0\nf 1 2\n", failed("line 3: face has fewer than three vertices")},
        {"vt 0 0\nvn 0 0 1\n", failed("invalid mesh: mesh has no vertices")},
        {"", failed("invalid mesh: mesh has no vertices")},
        {"v 0 0 0\n", failed("invalid mesh: mesh has no faces")},
        {"v 0 0 0\xff\n", failed("OBJ is not valid UTF-8")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        Outcome got = read(MeshFormat::Obj, c.content);
        EXPECT_EQ(got.error, c.expected.error);
        if (c.expected.error.empty()) {
            EXPECT_EQ(got.vertices, c.expected.vertices);
            if (!c.expected.faces.empty()) {
                EXPECT_EQ(got.faces, c.expected.faces);
            }
        }
    }
    EXPECT_EQ(read(MeshFormat::Obj, "v 0 0 0\nv 0 0 1\nv 1 0 1\nv 1 0 0\nf 1 2 3 4\n").faces.size(), 2u);
}

std::string binary_stl(const std::vector<std::array<float, 9>>& triangles, std::size_t extra = 0) {
    std::string out(80, 'x');
    out.replace(0, 5, "solid");  // a binary file may start like an ASCII one
    auto count = static_cast<std::uint32_t>(triangles.size());
    out.append(reinterpret_cast<const char*>(&count), 4);
    for (const auto& t : triangles) {
        float normal[3] = {0, 0, 1};
        out.append(reinterpret_cast<const char*>(normal), 12);
        out.append(reinterpret_cast<const char*>(t.data()), 36);
        out.append(2, '\0');
    }
    out.append(extra, '\x80');
    return out;
}

TEST(StlReader, BinaryLayoutAndWelding) {
    // Two facets sharing an edge: 4 vertices; -0.0 and 0.0 are different corners.
    auto two = binary_stl({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0, 0, 1, 0}});
    Outcome got = read(MeshFormat::Stl, two);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.vertices, 4u);
    EXPECT_EQ(got.faces, (std::vector<Face>{{0, 1, 2}, {1, 3, 2}}));
    EXPECT_EQ(read(MeshFormat::Stl, binary_stl({{0, 0, 0, -0.0f, 0, 0, 0, 1, 0}})).vertices, 3u);
    Outcome same_point = read(MeshFormat::Stl, binary_stl({{1, 1, 1, 1, 1, 1, 1, 1, 1}}));
    EXPECT_EQ(same_point.faces, (std::vector<Face>{{0, 0, 0}}));

    EXPECT_EQ(read(MeshFormat::Stl, binary_stl({})).error, "invalid mesh: mesh has no vertices");
    EXPECT_EQ(read(MeshFormat::Stl, binary_stl({{0, 0, 0, 1, 0, 0, 0, NAN, 0}})).error, "STL contains non-finite coordinates");
    // One byte too many: read as ASCII, which these bytes are not.
    EXPECT_EQ(read(MeshFormat::Stl, binary_stl({{0, 0, 0, 1, 0, 0, 0, 1, 0}}, 1)).error, "invalid binary or ASCII STL");
}

TEST(StlReader, AsciiRecords) {
    const std::string facet = "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n";
    struct Case {
        std::string content;
        std::string error;
    } cases[] = {
        {"solid a\n" + facet + "endsolid a\nsolid b\n" + facet + "endsolid\n", ""},
        {"solid a\n" + facet, "incomplete ASCII STL structure"},
        {"SOLID a\n", "line 1: unexpected ASCII STL record 'SOLID'"},
        {"solid\nfacet normal 0 0 nan\n", "line 2: invalid normal z"},
        {"solid\nfacet normal 0 0 1 extra\n", "line 2: extra data after facet normal"},
        {"solid\nfacet 0 0 1\n", "line 2: expected 'facet normal x y z'"},
        {"solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\n",
         "line 6: ASCII STL loop must contain exactly 3 vertices"},
        {"solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop extra\n",
         "line 7: ASCII STL loop must contain exactly 3 vertices"},
        {"solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nvertex 1 1 0\n",
         "line 7: ASCII STL facet has more than 3 vertices"},
        {"solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nouter loop\n",
         "line 8: unexpected ASCII STL record 'outer'"},
        {"solid\nfacet normal 0 0 1\nouter loop\nvertex 1e39 0 0\n", "line 4: invalid vertex x"},
        {"solid\nfacet normal 0 0 1\nouter loop\nvertex 1 0 0 1\n", "line 4: extra data after STL vertex"},
        {"solid\nfacet normal 0 0 1\nouter loop extra\n", "line 3: expected 'outer loop'"},
        {"solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet x\n",
         "line 8: extra data after endfacet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        Outcome got = read(MeshFormat::Stl, c.content);
        EXPECT_EQ(got.error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(got.vertices, 3u);  // two solids, welded into one mesh
            EXPECT_EQ(got.faces.size(), 2u);
        }
    }
}

TEST(StlReader, AsciiTextThatLooksBinaryIsBinary) {
    // 84 + 50 × 1 bytes with a count of 1 at offset 80: binary, whatever the text says.
    std::string text(134, ' ');
    std::uint32_t one = 1;
    std::memcpy(text.data() + 80, &one, 4);
    Outcome got = read(MeshFormat::Stl, text);
    EXPECT_EQ(got.error, "");  // the spaces are the float 1.1e-19 ...: a finite triangle
    EXPECT_EQ(got.faces.size(), 1u);
}

// A face of 80,000 corners (a convex ring, as a scanned outline gives) in OBJ and in binary PLY: cut into
// 79,998 triangles in about a second (the whole-ring ear test took 18 s for 40,000 corners).
TEST(MeshFaces, LargePolygonFacesAreCutQuickly) {
    constexpr int n = 80'000;
    std::string obj, ply_vertices, face = "f";
    std::string ply_face;
    const std::uint32_t count = n;
    ply_face.append(reinterpret_cast<const char*>(&count), 4);
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double x = 500 * std::cos(a), y = 500 * std::sin(a);
        obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 7\n";
        face += " " + std::to_string(i + 1);
        const double xyz[3] = {x, y, 7};
        ply_vertices.append(reinterpret_cast<const char*>(xyz), sizeof xyz);
        const auto index = static_cast<std::uint32_t>(i);
        ply_face.append(reinterpret_cast<const char*>(&index), 4);
    }
    obj += face + "\n";
    const std::string ply = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(n) +
                            "\nproperty double x\nproperty double y\nproperty double z\nelement face 1\n"
                            "property list uint uint vertex_indices\nend_header\n" + ply_vertices + ply_face;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [format, content] : {std::pair{MeshFormat::Obj, obj}, std::pair{MeshFormat::Ply, ply}}) {
        Outcome got = read(format, content);
        EXPECT_EQ(got.error, "");
        EXPECT_EQ(got.vertices, std::size_t{n});
        EXPECT_EQ(got.faces.size(), std::size_t{n - 2});
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
}

TEST(PlyReader, Headers) {
    const std::string body = "3\n0 0 0\n1 0 0\n0 1 0\n";
    auto ply = [](std::string header, std::string rest) { return "ply\n" + header + rest; };
    const std::string elements = "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                                 "element face 1\nproperty list uchar int vertex_indices\n";
    const std::string ascii_body = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    struct Case {
        std::string content;
        std::string error;
    } cases[] = {
        {ply("format ascii 1.0\n" + elements + "end_header\r\n", ascii_body), ""},
        {ply("format ascii 1.0\ncomment made by hand\nobj_info x\n" + elements + "end_header\n", ascii_body), ""},
        {"ply   \nformat ascii 1.0\n" + elements + "end_header\n" + ascii_body, ""},
        {ply("format ascii 1.0\n" + elements + "end_header \n", ascii_body), "missing PLY end_header"},
        {ply("format ascii 1.0\n" + elements + "end_header", ""), "missing PLY end_header"},
        {"PLY\nformat ascii 1.0\n" + elements + "end_header\n" + ascii_body, "line 1: missing PLY signature"},
        {ply("format ascii 2.0\n" + elements + "end_header\n", ascii_body), "missing or unsupported PLY format"},
        {ply("format binary_big_endian 1.0\n" + elements + "end_header\n", ""),
         "unsupported mesh feature: big-endian binary PLY is not supported"},
        {ply("format ascii 1.0\nproperty float x\n", "end_header\n"), "line 3: PLY property appears before an element"},
        {ply("format ascii 1.0\nelement face 1\nproperty list float int vertex_indices\n", "end_header\n"),
         "line 4: PLY list count type must be an integer"},
        {ply("format ascii 1.0\nelement vertex 1\nproperty int64 x\n", "end_header\n"),
         "line 4: unsupported PLY scalar type int64"},
        {ply("format ascii 1.0\nelement vertex -1\n", "end_header\n"), "line 3: invalid PLY element count"},
        {ply("format ascii 1.0\n" + elements + "element vertex 0\nend_header\n", ascii_body), "duplicate PLY vertex element"},
        {ply("format ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\nend_header\n", body),
         "missing PLY face element"},
        {ply("format ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nelement face 0\n", "end_header\n"),
         "PLY vertices require x, y, and z properties"},
        {ply("format ascii 1.0\n" + elements + "end_header\n", "0 0 0\n\n1 0 0\n0 1 0\n3 0 1 2\n"), "line 2: PLY row is truncated"},
        {ply("format ascii 1.0\n" + elements + "end_header\n", "0 0 0\n1 0 0\n"), "PLY data is truncated"},
        {ply("format ascii 1.0\n" + elements + "end_header\n", "0 0 0\n1 0 0\n0 1 0\n3 0 1 -2\n"), "line 4: invalid PLY face index"},
        {ply("format ascii 1.0\n" + elements + "end_header\n", "0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n"), "line 4: face index is out of range"},
        {ply("format ascii 1.0\n" + elements + "end_header\n", "0 0 0\n1 x 0\n0 1 0\n3 0 1 2\n"),
         "line 2: invalid PLY vertex coordinate"},
        {ply("format ascii 1.0\n" + elements + "end_header\n", "0 0 0\n1 0 0\n0 1 0\nx 0 1 2\n"), "line 4: invalid PLY list count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(read(MeshFormat::Ply, c.content).error, c.error);
    }
}

TEST(PlyReader, AsciiBodies) {
    // Extra colour values after x, y, z; a quad; the face element declared before the vertex element.
    std::string content = "ply\nformat ascii 1.0\nelement face 1\nproperty list uchar uint vertex_index\n"
                          "element vertex 4\nproperty double x\nproperty double y\nproperty double z\n"
                          "property uchar red\nend_header\n4 0 1 2 3\n0 0 0 255\n1 0 0 255\n1 1 0 255\n0 1 0 255\n";
    Outcome got = read(MeshFormat::Ply, content);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.vertices, 4u);
    EXPECT_EQ(got.faces.size(), 2u);
}

std::string binary_ply(const std::string& properties, const std::string& face_property, const std::string& rows,
                       int vertices = 3, int faces = 1) {
    return "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(vertices) + "\n" + properties +
           "element face " + std::to_string(faces) + "\n" + face_property + "end_header\n" + rows;
}

template <typename T>
std::string bytes(std::initializer_list<T> values) {
    std::string out;
    for (T v : values) out.append(reinterpret_cast<const char*>(&v), sizeof v);
    return out;
}

TEST(PlyReader, BinaryBodies) {
    const std::string xyz_uchar = "property uchar x\nproperty uchar y\nproperty uchar z\n";
    const std::string vertices = bytes<std::uint8_t>({0, 0, 0, 1, 0, 0, 0, 1, 0});
    struct Case {
        const char* what;
        std::string content;
        std::string error;
    } cases[] = {
        {"uchar coordinates", binary_ply(xyz_uchar, "property list uchar int vertex_indices\n",
                                          vertices + bytes<std::uint8_t>({3}) + bytes<std::int32_t>({0, 1, 2})), ""},
        {"negative index", binary_ply(xyz_uchar, "property list uchar int vertex_indices\n",
                                      vertices + bytes<std::uint8_t>({3}) + bytes<std::int32_t>({0, 1, -1})),
         "invalid PLY list integer"},
        {"double indices", binary_ply(xyz_uchar, "property list uchar double vertex_indices\n",
                                      vertices + bytes<std::uint8_t>({3}) + bytes<double>({0, 1, 2})),
         "PLY face indices must use an integer type"},
        {"index equal to the vertex count", binary_ply(xyz_uchar, "property list uchar uint vertex_indices\n",
                                                       vertices + bytes<std::uint8_t>({3}) + bytes<std::uint32_t>({0, 1, 3})),
         "line 1: face index is out of range"},
        {"truncated list", binary_ply(xyz_uchar, "property list uchar int vertex_indices\n",
                                      vertices + bytes<std::uint8_t>({3}) + bytes<std::int32_t>({0, 1})),
         "binary PLY data is truncated"},
        {"truncated vertices", binary_ply(xyz_uchar, "property list uchar int vertex_indices\n",
                                          vertices.substr(0, 7), 3, 0), "binary PLY data is truncated"},
        {"huge declared counts", binary_ply(xyz_uchar, "property list uchar int vertex_indices\n", vertices, 3, 1 << 30),
         "binary PLY data is truncated"},
        {"element without properties and the largest count",
         "ply\nformat binary_little_endian 1.0\nelement vertex 3\n" + xyz_uchar +
             "element marker 18446744073709551615\nelement face 1\nproperty list uchar int vertex_indices\n"
             "end_header\n" + vertices + bytes<std::uint8_t>({3}) + bytes<std::int32_t>({0, 1, 2}),
         ""},
        {"face element without properties", binary_ply(xyz_uchar, "", vertices, 3, 1000000),
         "PLY face has no vertex_indices property"},
        {"more vertex rows than bytes", binary_ply(xyz_uchar, "property list uchar int vertex_indices\n", vertices, 1 << 30, 0),
         "binary PLY data is truncated"},
        {"face without indices", binary_ply(xyz_uchar, "property uchar flags\n", vertices + bytes<std::uint8_t>({7})),
         "PLY face has no vertex_indices property"},
        {"non-finite vertex", binary_ply("property float x\nproperty float y\nproperty float z\n",
                                         "property list uchar int vertex_indices\n",
                                         bytes<float>({0, 0, 0, 1, 0, NAN, 0, 1, 0})),
         "PLY contains non-finite coordinates"},
        {"list skipped in a vertex row and a second index list replacing the first",
         binary_ply(xyz_uchar + "property list ushort float normals\n",
                    "property list uchar int vertex_indices\nproperty list uchar int vertex_indices\n",
                    bytes<std::uint8_t>({0, 0, 0}) + bytes<std::uint16_t>({1}) + bytes<float>({1}) +
                        bytes<std::uint8_t>({1, 0, 0}) + bytes<std::uint16_t>({0}) + bytes<std::uint8_t>({0, 1, 0}) +
                        bytes<std::uint16_t>({0}) + bytes<std::uint8_t>({2}) + bytes<std::int32_t>({9, 9}) +
                        bytes<std::uint8_t>({3}) + bytes<std::int32_t>({2, 1, 0})),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome got = read(MeshFormat::Ply, c.content);
        EXPECT_EQ(got.error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(got.faces.size(), 1u);
        }
    }
}

}  // namespace
}  // namespace vantric::formats::mesh
