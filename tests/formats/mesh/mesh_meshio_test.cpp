// Our readers on files meshio wrote, and meshio on files our export wrote.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/file_io.h"
#include "formats/mesh/mesh_export.h"
#include "support/test_support.h"

namespace vantric::formats::mesh {

namespace triangulation = model::triangulation;
using model::triangulation::Face;
using model::Vec3;
namespace {

using testing::TempDir;

struct MeshData {
    std::vector<Vec3> points;
    std::vector<Face> triangles;
};

MeshData from_json(const nlohmann::json& j) {
    MeshData d;
    for (const auto& p : j["points"]) d.points.push_back({p[0], p[1], p[2]});
    for (const auto& t : j["triangles"]) d.triangles.push_back({t[0], t[1], t[2]});
    return d;
}

// The point as single precision stores it. The floats go through volatile stores because GCC 12 at -O2
// drops the double -> float -> double round trip of two adjacent members when it vectorises them.
Vec3 as_f32(const Vec3& p) {
    volatile float x = static_cast<float>(p.x), y = static_cast<float>(p.y), z = static_cast<float>(p.z);
    return {x, y, z};
}

std::filesystem::path script() { return testing::source_dir() / "tests/formats/mesh/meshio_meshes.py"; }

bool have_meshio() { return testing::python_imports("meshio"); }

#define REQUIRE_MESHIO() \
    if (!have_meshio()) GTEST_SKIP() << "python3-meshio is not installed for /usr/bin/python3; skipping the comparison"

TEST(MeshMeshio, ReadersAgreeWithMeshio) {
    REQUIRE_MESHIO();
    TempDir dir;
    auto run = testing::run_python_file(script(), {.arguments = {"write", dir.path().string()}});
    ASSERT_EQ(run.status, 0) << run.out;
    MeshData truth = from_json(nlohmann::json::parse(testing::read_file(dir / "truth.json")));

    for (const char* name : {"mesh.obj", "mesh_ascii.ply", "mesh_binary.ply"}) {
        SCOPED_TRACE(name);
        std::string content = testing::read_file(dir / name);
        auto format = mesh_format_from_extension(std::filesystem::path(name).extension().string());
        auto mesh = read_mesh_file(*format, content, {});
        ASSERT_TRUE(mesh) << mesh.error().chain();
        EXPECT_EQ(mesh->vertices(), truth.points);  // no welding: the same vertices in file order
        EXPECT_EQ(mesh->faces(), truth.triangles);
    }
    for (const char* name : {"mesh_ascii.stl", "mesh_binary.stl"}) {
        SCOPED_TRACE(name);
        std::string content = testing::read_file(dir / name);
        auto mesh = read_mesh_file(MeshFormat::Stl, content, {});
        ASSERT_TRUE(mesh) << mesh.error().chain();
        ASSERT_EQ(mesh->faces().size(), truth.triangles.size());
        EXPECT_EQ(mesh->vertices().size(), truth.points.size());  // welded back to the distinct corners
        for (std::size_t t = 0; t < truth.triangles.size(); ++t)
            for (int c = 0; c < 3; ++c) {
                const Vec3& ours = mesh->vertices()[mesh->faces()[t][c]];
                const Vec3& theirs = truth.points[truth.triangles[t][c]];
                ASSERT_EQ(ours, as_f32(theirs)) << "triangle " << t;
            }
    }
}

TEST(MeshMeshio, MeshioReadsOurExports) {
    REQUIRE_MESHIO();
    TempDir dir;
    std::vector<Vec3> points;
    std::vector<Face> faces;
    for (int i = 0; i < 50; ++i) points.push_back({512345.678 + i * 1.25, 7012345.5 - i * 0.3, 100.0 + (i % 7) * 0.001});
    for (std::uint32_t i = 0; i + 2 < 50; ++i) faces.push_back({i, i + 1, i + 2});
    auto mesh = std::make_shared<const TriangulationMesh>(*triangulation::build_triangulation_mesh(points, faces));
    for (const char* name : {"out.obj", "out.ply", "out.stl"}) {
        SCOPED_TRACE(name);
        Status outcome = fail("not sent");
        export_mesh_file({[&](Status s) { outcome = std::move(s); }, dir / name, mesh, nullptr, nullptr});
        ASSERT_TRUE(outcome) << outcome.error().chain();
        auto run = testing::run_python_file(
            script(), {.arguments = {"read", (dir / name).string()}, .errors = testing::PythonErrors::Dropped});
        ASSERT_EQ(run.status, 0) << run.out;
        MeshData read = from_json(nlohmann::json::parse(run.out));
        ASSERT_EQ(read.triangles.size(), faces.size());
        const bool stl = std::string(name).ends_with(".stl");
        for (std::size_t t = 0; t < faces.size(); ++t)
            for (int c = 0; c < 3; ++c) {
                const Vec3& theirs = read.points[read.triangles[t][c]];
                const Vec3& ours = points[faces[t][c]];
                Vec3 expected = stl ? as_f32(ours) : ours;
                ASSERT_EQ(theirs, expected) << "triangle " << t;
            }
    }
}

}  // namespace
}  // namespace vantric::formats::mesh
