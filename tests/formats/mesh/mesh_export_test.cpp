/*
 * Tests of the mesh exporter: each one builds a small triangle mesh in memory, exports it into a
 * temporary directory and checks the file that results. make_mesh supplies the shared mesh and
 * export_to runs one export and hands back its outcome. The checks cover exact text output, the
 * binary STL layout, the coordinate shift caused by single precision, failed exports, file
 * permissions and progress counts.
 */
#include "formats/mesh/mesh_export.h"

#include <cstring>
#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vantric::formats::mesh {

namespace triangulation = model::triangulation;
using model::triangulation::Face;
using model::Vec3;
namespace {

using testing::TempDir;

// The build result is dereferenced at once, so callers pass only vertices and faces that the
// builder accepts. A face that repeats one vertex, such as {3, 3, 3}, is accepted.
std::shared_ptr<const TriangulationMesh> make_mesh(std::vector<Vec3> vertices, std::vector<Face> faces) {
    return std::make_shared<const TriangulationMesh>(*triangulation::build_triangulation_mesh(vertices, faces));
}

// Returns the status handed to the callback. The callback writes to a local by reference, so this
// relies on export_mesh_file reporting before it returns.
Status export_to(const std::filesystem::path& target, std::shared_ptr<const TriangulationMesh> mesh,
                 std::shared_ptr<JobProgress> progress = nullptr, int* redraws = nullptr) {
    // Starts as a failure, so an export that never reports cannot pass for a success.
    Status outcome = fail("no outcome sent");
    std::function<void()> redraw;
    // Without a counter the redraw function stays empty, and the exporter has to cope with that.
    if (redraws) redraw = [redraws] { ++*redraws; };
    export_mesh_file({[&](Status s) { outcome = std::move(s); }, target, std::move(mesh), std::move(progress), redraw});
    return outcome;
}

TEST(MeshExport, TextFormats) {
    TempDir dir;
    // Values chosen for twelve-decimal output: 1e20 must appear without an exponent, -0.0 keeps
    // its sign, and 2.5e-13 rounds to zero.
    auto mesh = make_mesh({{1, -0.5, 0}, {1e20, -0.0, 2.5e-13}, {0, 1, 0}}, {{0, 1, 2}});
    ASSERT_TRUE(export_to(dir / "m.obj", mesh));
    EXPECT_EQ(testing::read_file(dir / "m.obj"),
              "# exported by Vantric\n"
              "v 1.000000000000 -0.500000000000 0.000000000000\n"
              "v 100000000000000000000.000000000000 -0.000000000000 0.000000000000\n"
              "v 0.000000000000 1.000000000000 0.000000000000\n"
              "f 1 2 3\n");
    // The upper-case extension must still select PLY. Its face indices count from 0, while those
    // of OBJ count from 1.
    ASSERT_TRUE(export_to(dir / "m.PLY", mesh));
    EXPECT_EQ(testing::read_file(dir / "m.PLY"),
              "ply\nformat ascii 1.0\ncomment exported by Vantric\nelement vertex 3\nproperty double x\n"
              "property double y\nproperty double z\nelement face 1\nproperty list uchar uint vertex_indices\n"
              "end_header\n"
              "1.000000000000 -0.500000000000 0.000000000000\n"
              "100000000000000000000.000000000000 -0.000000000000 0.000000000000\n"
              "0.000000000000 1.000000000000 0.000000000000\n"
              "3 0 1 2\n");
    // Our own readers take our files back unchanged.
    auto back = read_mesh_file(MeshFormat::Obj, testing::read_file(dir / "m.obj"), {});
    ASSERT_TRUE(back);
    // Only the faces are compared, because the text has already rounded 2.5e-13 to zero.
    EXPECT_EQ(back->faces(), mesh->faces());
}

TEST(MeshExport, BinaryStl) {
    TempDir dir;
    auto mesh = make_mesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {5, 5, 5}}, {{0, 1, 2}, {3, 3, 3}});
    ASSERT_TRUE(export_to(dir / "mesh.STL", mesh));
    std::string bytes = testing::read_file(dir / "mesh.STL");
    // An 80-byte header and a 4-byte count, then 50 bytes per triangle: twelve floats and a 2-byte
    // attribute.
    ASSERT_EQ(bytes.size(), 84u + 2 * 50);
    EXPECT_EQ(bytes.substr(0, 23), "binary STL from Vantric");
    EXPECT_EQ(bytes.substr(23, 57), std::string(57, '\0'));
    std::uint32_t count;
    std::memcpy(&count, bytes.data() + 80, 4);
    EXPECT_EQ(count, 2u);
    float record[12];
    std::memcpy(record, bytes.data() + 84, 48);
    // The edges (2, 0, 0) and (0, 2, 0) have the cross product (0, 0, 4), which normalizes to z =
    // 1.
    EXPECT_EQ(record[2], 1.0f);  // unit normal of the first triangle
    // The second record starts at 84 + 50 = 134.
    std::memcpy(record, bytes.data() + 134, 48);
    EXPECT_EQ(record[0], 0.0f);  // a degenerate triangle keeps the zero normal
    EXPECT_EQ(record[1], 0.0f);
    EXPECT_EQ(record[2], 0.0f);
    auto back = read_mesh_file(MeshFormat::Stl, bytes, {});
    ASSERT_TRUE(back) << back.error().chain();
    EXPECT_EQ(back->faces().size(), 2u);
}

// What the file holds, read back with numpy, against the coordinates the mesh had: the largest change and
// the vertices that moved by more than a millimetre, for a surface at mine coordinates and a local one.
TEST(MeshExport, StlRoundingIsWhatTheFileLost) {
    VANTRIC_REQUIRE_PYTHON_MODULES("numpy");
    struct Case {
        const char* name;
        Vec3 origin;
        bool moves;
    };
    // Near 7,000,000 neighbouring floats are 0.5 apart, so a coordinate can move by up to 0.25.
    // Near 300 they are about 0.00003 apart, so no local vertex moves by a millimetre.
    for (const Case& c : {Case{"mine", {500000.0, 7000000.0, 300.0}, true}, Case{"local", {0.0, 0.0, 300.0}, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<Vec3> vertices;
        std::vector<Face> faces;
        for (std::uint32_t i = 0; i < 40; ++i) {
            // Points a few metres apart with millimetre parts that single precision cannot keep so far out.
            vertices.push_back({c.origin.x + 3.217 * i + 0.0123 * (i % 7), c.origin.y + 2.791 * (i % 9) + 0.137 * (i % 5),
                                c.origin.z + 0.613 * (i % 11)});
            // The 38 overlapping triangles use all 40 vertices, most of them more than once.
            if (i >= 2) faces.push_back({i - 2, i - 1, i});
        }
        // A vertex no face uses is not written, so whatever single precision would do to it is not counted.
        vertices.push_back({500000.01, 7000000.2, 301.25});
        auto mesh = make_mesh(vertices, faces);
        TempDir dir;
        ASSERT_TRUE(export_to(dir / "m.stl", mesh));
        // One line per face corner, in the order the STL stores them, so that the script can
        // compare row by row. Seventeen significant digits bring each double back exactly.
        std::string coordinates;
        for (const Face& f : faces)
            for (std::uint32_t k : f)
                coordinates += fmt::format("{:.17g} {:.17g} {:.17g}\n", vertices[k].x, vertices[k].y, vertices[k].z);
        // The shift is the largest change along one axis, not a distance. Collecting the moved
        // corners in a set counts a vertex once however many faces share it.
        auto read = testing::python_output(
            "import sys, numpy as np\n"
            "b = open('" + (dir / "m.stl").string() + "', 'rb').read()\n"
            "n = int.from_bytes(b[80:84], 'little')\n"
            "rec = np.frombuffer(b[84:], dtype=np.dtype([('n', '<f4', 3), ('p', '<f4', (3, 3)), ('a', '<u2')]), count=n)\n"
            "got = rec['p'].reshape(-1, 3).astype(np.float64)\n"
            "want = np.loadtxt(sys.stdin).reshape(-1, 3)\n"
            "shift = np.abs(got - want).max(axis=1)\n"
            "moved = {tuple(w) for w, s in zip(want, shift) if s > 1e-3}\n"
            "print('%.17g %d' % (shift.max(), len(moved)))\n",
            coordinates);
        ASSERT_TRUE(read);
        // The limit must equal the 1e-3 in the script, or the two counts would differ.
        const StlRounding rounding = stl_rounding(*mesh, 1e-3);
        EXPECT_EQ(*read, fmt::format("{:.17g} {}\n", rounding.largest_shift, rounding.vertices_moved));
        EXPECT_EQ(rounding.vertices_moved > 0, c.moves);
        // The mesh has 41 vertices, but the unused one is left out.
        EXPECT_EQ(rounding.vertices_written, 40u);
    }
}

TEST(MeshExport, FailuresLeaveTheTargetAlone) {
    TempDir dir;
    // 1e39 fits a double but exceeds the largest float, about 3.4e38, so only STL has to refuse
    // it.
    auto far = make_mesh({{1e39, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}});
    testing::write_file(dir / "old.stl", "old");
    // Only the last extension counts, so mesh.obj.tmp is refused. A name like .obj has no
    // extension at all, which leaves the end of the message empty.
    struct Case {
        std::string target;
        std::shared_ptr<const TriangulationMesh> mesh;
        std::string message_tail;
    } cases[] = {
        {"mesh.obj.tmp", far, "unsupported mesh extension: tmp"},
        {".obj", far, "unsupported mesh extension: "},
        {"noext", far, "unsupported mesh extension: "},
        {"old.stl", far, "STL coordinate is outside the finite f32 range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Status outcome = export_to(dir / c.target, c.mesh);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().chain(), "Failed to write " + (dir / c.target).string() + ": " + c.message_tail);
    }
    EXPECT_EQ(testing::read_file(dir / "old.stl"), "old");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();

    // The same far vertex is written to OBJ with every digit of the double.
    ASSERT_TRUE(export_to(dir / "far.obj", far));
    std::string obj = testing::read_file(dir / "far.obj");
    EXPECT_NE(obj.find("v 999999999999999939709166371603178586112.000000000000 0.000000000000"), std::string::npos) << obj;

    // A directory at the target: the rename fails, nothing is left behind.
    std::filesystem::create_directory(dir / "taken.ply");
    // PLY stores doubles, so the far vertex is no obstacle and the export gets as far as replacing
    // the target.
    Status outcome = export_to(dir / "taken.ply", far);
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().chain().starts_with("Failed to write " + (dir / "taken.ply").string() + ": replace "))
        << outcome.error().chain();
}

TEST(MeshExport, PermissionsAndProgress) {
    TempDir dir;
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    for (std::uint32_t i = 0; i < 10000; ++i) vertices.push_back({double(i), double(i % 7), 0});
    for (std::uint32_t i = 0; i + 2 < 10000; ++i) faces.push_back({i, i + 1, i + 2});
    auto mesh = make_mesh(vertices, faces);
    // The file must exist before the export, since the test is whether its mode carries over to
    // the new contents.
    testing::write_file(dir / "kept.obj", "x");
    ::chmod((dir / "kept.obj").c_str(), 0640);
    auto progress = std::make_shared<JobProgress>();
    int redraws = 0;
    ASSERT_TRUE(export_to(dir / "kept.obj", mesh, progress, &redraws));
    struct stat info {};
    ::stat((dir / "kept.obj").c_str(), &info);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(progress->fraction_millionths.load(), 1000000u);
    EXPECT_EQ(progress->items_done.load(), progress->items_total.load());
    // Vertices and faces both count as items: 10000 + 9998 = 19998.
    EXPECT_EQ(progress->items_total.load(), 10000u + 9998u);
    EXPECT_GE(redraws, 2);  // the first report and the final request at least; the 100 ms rule drops others
}

}  // namespace
}  // namespace vantric::formats::mesh
