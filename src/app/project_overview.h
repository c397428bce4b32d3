// The per-frame overview of the App: the open project with its layers, the tracked project paths and
// every loaded dataset, with the flags the interface shows beside them. Immutable once built and shared;
// rebuilt only when the fingerprint of its inputs changes.
//
// Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ids.h"

namespace vantric::app {

struct App;

struct CurrentTriangulation {
    model::TriangulationId id;
    std::array<float, 4> color{};
};

struct TrackedProjectSummary {
    std::string display_name;
    std::filesystem::path path;
    bool is_active = false;
    bool has_unsaved_changes = false;
};

struct LayerSummary {
    std::string name;
    model::LayerId id;
    bool visible = false;
    bool loaded = false;
    bool changed = false;
};

struct ProjectSummary {
    std::string name;
    std::vector<std::string> rewrite_warnings;
    std::vector<LayerSummary> layers;
    std::optional<std::filesystem::path> path;
    std::uint32_t document_number = 0;
    bool has_unsaved_changes = false;
    bool layers_changed = false;
    bool is_active = false;
};

struct TriangulationSummary {
    std::string name;
    std::optional<std::string> source;
    model::TriangulationId id;
    std::array<float, 4> color{};
    std::uint64_t vertex_count = 0;
    std::uint64_t triangle_count = 0;
    bool shown = false;
    bool is_current = false;
    bool loaded = false;
    bool changed = false;
};

struct BlockModelSummary {
    std::string name;
    std::optional<std::string> source;
    model::BlockModelId id;
    std::uint64_t block_count = 0;
    std::uint64_t color_variable_count = 0;
    bool visible = false;
    bool loaded = false;
    bool changed = false;
};

struct DrillHoleSummary {
    std::string name;
    std::optional<std::string> source;
    model::DrillHoleId id;
    std::uint64_t drill_hole_count = 0;
    std::uint64_t color_field_count = 0;
    bool visible = false;
    bool loaded = false;
    bool changed = false;
};

struct PointCloudSummary {
    std::string name;
    std::optional<std::string> source;
    model::PointCloudId id;
    std::uint64_t point_count = 0;
    bool visible = false;
    bool loaded = false;
    bool changed = false;
};

struct RasterSummary {
    std::string name;
    std::string label;
    std::string detail;
    std::optional<std::string> source;
    model::RasterTextureId id;
    std::array<std::uint32_t, 2> pixel_size{0, 0};
    bool visible = false;
    bool loaded = false;
    bool changed = false;
    bool draped = false;
};

struct ProjectOverview {
    std::optional<CurrentTriangulation> current_triangulation;
    std::vector<TrackedProjectSummary> tracked_projects;
    std::vector<ProjectSummary> projects;
    std::vector<TriangulationSummary> triangulations;
    std::vector<BlockModelSummary> block_models;
    std::vector<DrillHoleSummary> drill_holes;
    std::vector<PointCloudSummary> point_clouds;
    std::vector<RasterSummary> rasters;
    std::optional<std::filesystem::path> active_project_path;
    std::uint32_t active_document_number = 0;
    bool triangulations_changed = false;
    bool block_models_changed = false;
    bool drill_holes_changed = false;
    bool point_clouds_changed = false;
    bool rasters_changed = false;
    bool has_active_project = false;
    bool show_start_screen = false;
};

// The current overview: the cached one while the fingerprint of its inputs is unchanged, else a new build.
std::shared_ptr<const ProjectOverview> project_overview_snapshot(App& app);

// The fingerprint of every input the overview covers.
std::uint64_t project_overview_fingerprint(const App& app);

// The explorer's name for a tracked path: its file stem, or "project" when it has none or it is not text.
std::string tracked_path_display_name(const std::filesystem::path& path);

}  // namespace vantric::app
