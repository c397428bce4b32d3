/*
 * Checks the step between reading a mesh file and showing it: naming the load after its path,
 * turning raw vertices and faces into a prepared triangulation, and wrapping that into a named
 * entry. The prepared load is moved into the entry, so its own fields are checked first.
 */
#include "triangulation/mesh_import.h"

#include <gtest/gtest.h>

namespace vantric::triangulation {
namespace {

TEST(MeshImport, NamesFromPaths) {
    // The last extension alone is dropped, and a leading dot does not start one. A path that
    // leaves an empty or blank name, or "..", falls back to "Triangulation".
    const std::pair<const char*, const char*> cases[] = {
        {"/data/terrain.OBJ", "terrain"}, {"stage2.final.ply", "stage2.final"}, {"/data/.obj", ".obj"},
        {"/data/noext", "noext"},         {"/data/..", "Triangulation"},       {"/data/ .stl", "Triangulation"},
        {"", "Triangulation"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(mesh_load_name(path), name) << path;
}

TEST(MeshImport, PreparesTheTriangulationOnTheWorker) {
    JobProgress progress;
    std::vector<std::string> log;
    auto load = prepare_loaded_mesh("terrain", "/data/terrain.OBJ", {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, {{0, 1, 2}},
                                    &progress, [&](MessageLevel, std::string_view target, const std::string& text) {
                                        EXPECT_EQ(target, session_log_target);
                                        log.push_back(text);
                                    });
    ASSERT_TRUE(load) << load.error().chain();
    EXPECT_EQ(progress.fraction_millionths.load(), 1'000'000u);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Loaded triangulation 'terrain' (/data/terrain.OBJ, 3 vertices, 1 faces)");
    EXPECT_EQ(load->edges.size(), 3u);
    const LoadedTriangulation entry = loaded_triangulation_from_mesh(model::TriangulationId{9}, "terrain (2)", std::move(*load));
    // The header keeps the file name's case but stores the format in lower case, while the entry's
    // name comes from the caller.
    EXPECT_EQ(entry.header.source_filename, "terrain.OBJ");
    EXPECT_EQ(entry.header.source_format, "obj");
    EXPECT_EQ(entry.name, "terrain (2)");
    EXPECT_TRUE(entry.mesh && entry.index && entry.vertex_order);

    // An empty mesh is refused, with each cause appended after a colon; progress and log sink may
    // be left out.
    auto empty = prepare_loaded_mesh("e", "/data/e.stl", {}, {}, nullptr, {});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().chain(), "Failed to read /data/e.stl: invalid mesh: invalid raw counts: vertices=0 faces=0");
    EXPECT_EQ(mesh_read_error("/x/a.dxf", "unsupported mesh extension: dxf").chain(),
              "Failed to read /x/a.dxf: unsupported mesh extension: dxf");
}

}  // namespace
}  // namespace vantric::triangulation
