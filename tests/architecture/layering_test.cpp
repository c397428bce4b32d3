// The dependency rules of the source tree, checked on the tree itself: which area may include which, that
// the platform layers stay general, that a layer's detail/ headers stay inside the layer, that a few system
// libraries are reached only through the layer that wraps them, and that every library links only the areas
// it may include.
//
// Areas are the folders under src/: common, platform/<layer>, model, formats/<format>, triangulation,
// triangulation_editing, logging, rendering (its shared records), rendering/<part>, ui/<part> and app (main.cpp
// belongs to the program and may use all). Families (the first folder) set the coarse direction; a few areas
// inside a family have rules of their own on top.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace vantric::architecture {
namespace {

namespace fs = std::filesystem;

// What each area may include besides itself, and the rule in words for the failure message. Editing builds on
// the triangulation builders' result records, so it may include triangulation; the other direction is
// forbidden. Formats may share the readers of other formats (the project reader reads point clouds).
struct AreaRule {
    std::set<std::string> may_include;
    std::string_view rule;
};

const std::map<std::string, AreaRule, std::less<>>& area_rules() {
    static const std::map<std::string, AreaRule, std::less<>> rules{
        {"common", {{"common"}, "common depends on nothing of ours"}},
        {"platform", {{"common", "platform"}, "a platform layer uses only common and other platform layers"}},
        {"logging", {{"common", "logging"}, "logging depends on common alone"}},
        {"model", {{"common", "platform", "model"}, "the model depends on common and platform only"}},
        {"formats",
         {{"common", "platform", "model", "formats"}, "formats depend on common, platform, model and formats only"}},
        {"triangulation",
         {{"common", "platform", "model", "triangulation"},
          "triangulation building depends on common, platform and model only"}},
        {"triangulation_editing",
         {{"common", "platform", "model", "triangulation", "triangulation_editing"},
          "triangulation editing depends on common, platform, model and triangulation only"}},
        {"rendering",
         {{"common", "platform", "model", "rendering"}, "rendering depends on common, platform and model only"}},
        {"ui",
         {{"common", "platform", "model", "rendering", "logging", "ui"},
          "the interface depends on common, platform, model, rendering and logging only"}},
        {"app",
         {{"common", "platform", "model", "formats", "triangulation", "triangulation_editing", "logging", "rendering",
           "ui", "app"},
          "the app may use every area"}},
    };
    return rules;
}

// System libraries that one layer wraps: nothing else includes their headers or links them. The interface's
// adaptation layer drives Dear ImGui's SDL and Vulkan back ends, so it may reach both too.
struct WrappedLibrary {
    std::string_view header_prefix;  // as in #include <SDL2/SDL.h>
    std::string_view link_prefix;    // as in SDL2::SDL2
    std::set<std::string> owners;    // areas ("platform/window") or families ("ui")
    std::string_view rule;
};

const std::vector<WrappedLibrary>& wrapped_libraries() {
    static const std::vector<WrappedLibrary> libraries{
        {"SDL2/", "SDL2::", {"platform/window", "ui"}, "SDL is reached through the window layer"},
        {"vulkan/", "Vulkan::", {"platform/gpu", "ui"}, "Vulkan is reached through the GPU layer"},
        {"dbus/", "PkgConfig::DBUS", {"platform/dialogs"}, "D-Bus is reached through the dialogs layer"},
    };
    return libraries;
}

// "platform/gpu/detail/x.h" -> "platform"; "app/frame_loop.h" -> "app".
std::string family_of(std::string_view path) { return std::string(path.substr(0, path.find('/'))); }

// The area of a path under src/: the family, with the layer, format or part for the families that have them.
// A file at the top of such a family ("rendering/gpu_records.h") belongs to the family's own area.
std::string area_of(std::string_view path) {
    static const std::set<std::string, std::less<>> divided{"platform", "formats", "rendering", "ui"};
    const std::string family = family_of(path);
    if (!divided.contains(family)) return family;
    const auto rest = path.substr(family.size() + 1);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return family;
    return family + "/" + std::string(rest.substr(0, slash));
}

// The rules of single areas, on top of their family's: what the area may include, as areas ("rendering/scene")
// or whole families ("platform/*"). The shared rendering records sit below both rendering parts; the scene
// caches build on them alone and the engine draws the scene caches, never the other way. The toolkit is the
// interface's base and adapts Dear ImGui with nothing but common and platform. A platform layer uses only the
// layers the house plan builds it on.
struct PartRule {
    std::set<std::string, std::less<>> may_include;
    std::string rule;
};

const std::map<std::string, PartRule, std::less<>>& part_rules() {
    static const std::map<std::string, PartRule, std::less<>> rules = [] {
        std::map<std::string, PartRule, std::less<>> r{
            {"rendering",
             {{"common", "platform/*", "model", "rendering"},
              "the shared rendering records include neither the engine nor the scene caches"}},
            {"rendering/scene",
             {{"common", "platform/*", "model", "rendering", "rendering/scene"},
              "the scene caches build on the shared rendering records, never on the rendering engine"}},
            {"rendering/graphics",
             {{"common", "platform/*", "model", "rendering", "rendering/scene", "rendering/graphics"},
              "the rendering engine uses the scene caches and the shared rendering records"}},
            {"ui/toolkit",
             {{"common", "platform/*", "ui/toolkit"}, "the toolkit adapts Dear ImGui on common and platform alone"}},
        };
        // Each platform layer and the layers it is built on.
        const std::map<std::string, std::set<std::string>> platform_layers{
            {"dialogs", {}}, {"dxf", {}},  {"geometry", {}}, {"gpu", {}},
            {"laz", {}},     {"omf", {"parquet", "zip"}},    {"parquet", {}},
            {"text", {"geometry"}},        {"window", {}},   {"zip", {}},
        };
        for (const auto& [layer, below] : platform_layers) {
            PartRule rule{{"common", "platform/" + layer}, {}};
            std::string names;
            for (const std::string& other : below) {
                rule.may_include.insert("platform/" + other);
                names += (names.empty() ? "platform/" : " and platform/") + other;
            }
            rule.rule = names.empty() ? "platform/" + layer + " uses no other platform layer"
                                      : "platform/" + layer + " builds on " + names + " only";
            r.emplace("platform/" + layer, std::move(rule));
        }
        return r;
    }();
    return rules;
}

bool part_allows(const PartRule& rule, std::string_view header) {
    return rule.may_include.contains(area_of(header)) || rule.may_include.contains(family_of(header) + "/*");
}

// The folder a detail header belongs to ("platform/gpu" for "platform/gpu/detail/vulkan_state.h"), if any.
std::optional<std::string> detail_owner(std::string_view header) {
    const auto at = header.find("/detail/");
    if (at == std::string_view::npos) return std::nullopt;
    return std::string(header.substr(0, at));
}

// The rule that forbids `file` (relative to the repository root: "src/...", "tests/...", "bench/...") to
// include our header `header` (relative to src/), or nothing when the include is allowed.
std::optional<std::string> forbidden_include(std::string_view file, std::string_view header) {
    if (auto owner = detail_owner(header)) {
        const std::string inside = "src/" + *owner + "/", own_tests = "tests/" + *owner + "/";
        if (!file.starts_with(inside) && !file.starts_with(own_tests))
            return "the detail/ headers of " + *owner + " are included only inside it and by its own tests";
    }
    if (!file.starts_with("src/")) return std::nullopt;
    const auto in_src = file.substr(4);
    if (in_src.find('/') == std::string_view::npos) return std::nullopt;  // main.cpp: the program uses everything
    const std::string family = family_of(in_src);
    const auto& rules = area_rules();
    const auto rule = rules.find(family);
    if (rule == rules.end()) return "src/" + family + " is no area of the house plan";
    if (!rule->second.may_include.contains(family_of(header))) return std::string(rule->second.rule);
    const auto& parts = part_rules();
    const std::string area = area_of(in_src);
    if (const auto part = parts.find(area); part != parts.end() && !part_allows(part->second, header))
        return part->second.rule;
    if (family == "platform" && !parts.contains(area)) return area + " is no platform layer of the house plan";
    return std::nullopt;
}

bool owned_by(const std::set<std::string>& owners, std::string_view in_src) {
    return owners.contains(area_of(in_src)) || owners.contains(family_of(in_src));
}

// The rule that forbids `file` to include the system header `header`, or nothing.
std::optional<std::string> forbidden_system_include(std::string_view file, std::string_view header) {
    if (header == "imgui_internal.h" || header.ends_with("/imgui_internal.h")) {
        if (file.starts_with("src/ui/toolkit/") || file.starts_with("tests/ui/toolkit/")) return std::nullopt;
        return "only the toolkit includes Dear ImGui's internals (imgui_internal.h)";
    }
    if (!file.starts_with("src/")) return std::nullopt;
    const auto in_src = file.substr(4);
    if (in_src.find('/') == std::string_view::npos) return std::nullopt;
    for (const WrappedLibrary& library : wrapped_libraries())
        if (header.starts_with(library.header_prefix) && !owned_by(library.owners, in_src)) return std::string(library.rule);
    return std::nullopt;
}

struct Include {
    std::string file;  // relative to the repository root
    int line = 0;
    std::string header;  // as written, or the macro's name for #include MACRO
    bool ours = false;   // names a header of src/ (else a system or generated one)
    char delimiter = 0;  // '<' or '"'; 0 when a macro names the header
};

// A public header of a platform layer: directly in the layer's folder, not in detail/.
bool platform_public_header(std::string_view file) {
    if (!file.starts_with("src/platform/") || !file.ends_with(".h")) return false;
    return std::count(file.begin(), file.end(), '/') == 3;
}

// The standard library's headers are bracketed single lower-case words (<vector>, <cstdint>, <string_view>).
bool standard_library_header(const Include& include) {
    static const std::regex word("[a-z_0-9]+");
    return include.delimiter == '<' && std::regex_match(include.header, word);
}

// The rule that a public header of a platform layer breaks by this include, or nothing. Those headers are
// what other areas see of a layer, so they reach no library the layer wraps: only the standard library,
// common and the layer itself (with the layers it is built on, whose records its interface passes through).
std::optional<std::string> forbidden_public_header_include(const Include& include) {
    if (!platform_public_header(include.file)) return std::nullopt;
    const std::string area = area_of(include.file.substr(4));
    if (include.ours) {
        const auto part = part_rules().find(area);
        if (part != part_rules().end() && part_allows(part->second, include.header)) return std::nullopt;
    } else if (standard_library_header(include)) {
        return std::nullopt;
    }
    return "the public headers of " + area +
           " include only the standard library, common, their own layer and the layers it is built on; other headers "
           "go to detail/";
}

bool is_source(const fs::path& path) {
    static const std::set<std::string> endings{".h", ".hpp", ".inl", ".cpp", ".cc", ".in"};
    return endings.contains(path.extension().string());
}

// Every #include of the source files under the given folders of the repository.
std::vector<Include> includes_under(const std::vector<std::string>& folders) {
    static const std::regex directive(R"(^\s*#\s*include\s*(?:([<"])([^>"]+)[>"]|([A-Za-z_][A-Za-z0-9_]*)))");
    const fs::path root = testing::source_dir();
    const fs::path src = root / "src";
    std::vector<Include> found;
    for (const std::string& folder : folders) {
        if (!fs::exists(root / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file() || !is_source(entry.path())) continue;
            const std::string file = fs::relative(entry.path(), root).generic_string();
            std::ifstream in(entry.path());
            std::string text;
            int number = 0;
            while (std::getline(in, text)) {
                ++number;
                std::smatch match;
                if (!std::regex_search(text, match, directive)) continue;
                if (match[3].matched) {
                    found.push_back({file, number, match[3].str(), false, 0});
                    continue;
                }
                Include include{file, number, match[2].str(), false, match[1].str()[0]};
                // Our headers are named from src/; a quoted name beside the including file is resolved there.
                if (fs::exists(src / include.header)) {
                    include.ours = area_rules().contains(family_of(include.header));
                } else if (match[1] == "\"" && fs::exists(entry.path().parent_path() / include.header)) {
                    const fs::path beside = fs::weakly_canonical(entry.path().parent_path() / include.header);
                    const std::string relative = fs::relative(beside, src).generic_string();
                    if (!relative.starts_with("..")) {
                        include.header = relative;
                        include.ours = true;
                    }
                }
                found.push_back(std::move(include));
            }
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Include& a, const Include& b) { return std::tie(a.file, a.line) < std::tie(b.file, b.line); });
    return found;
}

std::string describe(const Include& include, const std::string& rule) {
    return include.file + ":" + std::to_string(include.line) + ": includes \"" + include.header + "\": " + rule;
}

TEST(Layering, TheRulesTellAllowedFromForbiddenIncludes) {
    struct Case {
        const char* file;
        const char* header;
        const char* rule;  // nullptr: allowed
    };
    const Case cases[] = {
        {"src/model/design_database.cpp", "common/error.h", nullptr},
        {"src/model/design_database.cpp", "formats/dxf/dxf_loading.h", "the model depends on common and platform only"},
        {"src/rendering/graphics/camera.cpp", "app/app_state.h", "rendering depends on common, platform and model only"},
        {"src/rendering/graphics/camera.cpp", "model/ids.h", nullptr},
        {"src/platform/gpu/device.cpp", "model/ids.h", "a platform layer uses only common and other platform layers"},
        {"src/platform/omf/reader.cpp", "platform/zip/zip_reader.h", nullptr},
        {"src/logging/init_logging.cpp", "model/diagnostics.h", "logging depends on common alone"},
        {"src/formats/dxf/dxf_conversion.cpp", "logging/activity.h",
         "formats depend on common, platform, model and formats only"},
        {"src/formats/omf_project/point_set_import.cpp", "formats/point_cloud/las_reader.h", nullptr},
        {"src/triangulation/job_context.h", "logging/activity.h",
         "triangulation building depends on common, platform and model only"},
        {"src/triangulation/session.cpp", "triangulation_editing/merge/merge_job.h",
         "triangulation building depends on common, platform and model only"},
        {"src/triangulation_editing/merge/merge_job.h", "triangulation/session.h", nullptr},
        {"src/ui/shell/shell.cpp", "app/app_state.h",
         "the interface depends on common, platform, model, rendering and logging only"},
        {"src/app/frame_loop.cpp", "formats/dxf/dxf_loading.h", nullptr},
        {"src/main.cpp", "app/run_application.h", nullptr},
        {"src/tools/x.cpp", "common/error.h", "src/tools is no area of the house plan"},
        // Areas inside a family.
        {"src/rendering/graphics/frame_inputs.h", "rendering/scene/scene_state.h", nullptr},
        {"src/rendering/graphics/renderer.h", "rendering/gpu_records.h", nullptr},
        {"src/rendering/scene/scene_state.h", "rendering/gpu_records.h", nullptr},
        {"src/rendering/scene/build.cpp", "rendering/graphics/renderer.h",
         "the scene caches build on the shared rendering records, never on the rendering engine"},
        {"src/rendering/stream_buffers.h", "rendering/scene/scene_state.h",
         "the shared rendering records include neither the engine nor the scene caches"},
        {"src/rendering/draw_order.cpp", "rendering/graphics/camera.h",
         "the shared rendering records include neither the engine nor the scene caches"},
        {"src/ui/toolkit/fonts.cpp", "platform/text/font_database.h", nullptr},
        {"src/ui/toolkit/fonts.cpp", "ui/shell/shell.h", "the toolkit adapts Dear ImGui on common and platform alone"},
        {"src/ui/toolkit/regions.cpp", "rendering/graphics/camera.h",
         "the toolkit adapts Dear ImGui on common and platform alone"},
        {"src/ui/panels/explorer.cpp", "ui/toolkit/regions.h", nullptr},
        {"src/ui/panels/explorer.cpp", "rendering/graphics/camera.h", nullptr},
        {"src/platform/omf/writer.h", "platform/parquet/file_writer.h", nullptr},
        {"src/platform/text/glyph_mesh.h", "platform/geometry/polygon_tessellation.h", nullptr},
        {"src/platform/zip/zip_reader.cpp", "platform/parquet/schema_types.h", "platform/zip uses no other platform layer"},
        {"src/platform/parquet/file_reader.cpp", "platform/omf/model.h", "platform/parquet uses no other platform layer"},
        {"src/platform/omf/reader.cpp", "platform/gpu/gpu.h", "platform/omf builds on platform/parquet and platform/zip only"},
        {"src/platform/fonts/x.cpp", "common/error.h", "platform/fonts is no platform layer of the house plan"},
        // detail/ headers: inside the layer and its own tests only.
        {"src/platform/parquet/file_reader.cpp", "platform/parquet/detail/metadata.h", nullptr},
        {"tests/platform/parquet/footer.cpp", "platform/parquet/detail/metadata.h", nullptr},
        {"src/platform/omf/reader.cpp", "platform/parquet/detail/metadata.h",
         "the detail/ headers of platform/parquet are included only inside it and by its own tests"},
        {"tests/platform/omf/robustness_test.cpp", "platform/parquet/detail/metadata.h",
         "the detail/ headers of platform/parquet are included only inside it and by its own tests"},
        {"bench/parquet/parquet_bench.cpp", "platform/parquet/detail/encoding.h",
         "the detail/ headers of platform/parquet are included only inside it and by its own tests"},
        {"tests/platform/parquet_extra/x.cpp", "platform/parquet/detail/metadata.h",
         "the detail/ headers of platform/parquet are included only inside it and by its own tests"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " -> " + c.header);
        const auto rule = forbidden_include(c.file, c.header);
        if (c.rule) {
            EXPECT_EQ(rule, std::optional<std::string>(c.rule));
        } else {
            EXPECT_EQ(rule, std::nullopt);
        }
    }

    const Case system_cases[] = {
        {"src/platform/window/event_loop.cpp", "SDL2/SDL.h", nullptr},
        {"src/logging/init_logging.cpp", "SDL2/SDL_log.h", "SDL is reached through the window layer"},
        {"src/rendering/graphics/renderer.cpp", "vulkan/vulkan.h", "Vulkan is reached through the GPU layer"},
        {"src/platform/gpu/detail/vulkan_state.h", "vulkan/vulkan.h", nullptr},
        {"src/ui/toolkit/backend.cpp", "SDL2/SDL.h", nullptr},
        {"src/app/run_application.cpp", "dbus/dbus.h", "D-Bus is reached through the dialogs layer"},
        {"tests/logging/library_test.cpp", "SDL2/SDL_log.h", nullptr},
        {"src/model/design_database.cpp", "fmt/format.h", nullptr},
        {"src/ui/toolkit/detail/internals.h", "imgui_internal.h", nullptr},
        {"tests/ui/toolkit/regions_test.cpp", "imgui_internal.h", nullptr},
        {"src/ui/panels/block_model_legend.cpp", "imgui_internal.h",
         "only the toolkit includes Dear ImGui's internals (imgui_internal.h)"},
        {"src/rendering/graphics/interface_renderer.cpp", "imgui/imgui_internal.h",
         "only the toolkit includes Dear ImGui's internals (imgui_internal.h)"},
        {"tests/app/frame_loop_test.cpp", "imgui_internal.h",
         "only the toolkit includes Dear ImGui's internals (imgui_internal.h)"},
    };
    for (const Case& c : system_cases) {
        SCOPED_TRACE(std::string(c.file) + " -> " + c.header);
        const auto rule = forbidden_system_include(c.file, c.header);
        if (c.rule) {
            EXPECT_EQ(rule, std::optional<std::string>(c.rule));
        } else {
            EXPECT_EQ(rule, std::nullopt);
        }
    }
}

TEST(Layering, PlatformPublicHeadersShowOnlyTheStandardLibraryCommonAndTheirLayer) {
    struct Case {
        Include include;
        bool allowed;
    };
    const Case cases[] = {
        {{"src/platform/gpu/gpu.h", 1, "vector", false, '<'}, true},
        {{"src/platform/gpu/gpu.h", 1, "common/error.h", true, '"'}, true},
        {{"src/platform/gpu/gpu.h", 1, "platform/gpu/descriptors.h", true, '"'}, true},
        {{"src/platform/dialogs/pending.h", 1, "platform/dialogs/detail/cancel_signal.h", true, '"'}, true},
        {{"src/platform/omf/writer.h", 1, "platform/parquet/file_writer.h", true, '"'}, true},
        {{"src/platform/gpu/gpu.h", 1, "vulkan/vulkan.h", false, '<'}, false},
        {{"src/platform/text/fonts.h", 1, "hb.h", false, '<'}, false},
        {{"src/platform/text/fonts.h", 1, "FT_FREETYPE_H", false, 0}, false},
        {{"src/platform/text/fonts.h", 1, "fmt/format.h", false, '<'}, false},
        {{"src/platform/zip/zip_reader.h", 1, "platform/parquet/schema_types.h", true, '"'}, false},
        // Sources and detail/ headers may use what the layer wraps.
        {{"src/platform/text/detail/face_handles.h", 1, "hb.h", false, '<'}, true},
        {{"src/platform/text/font_database.cpp", 1, "FT_FREETYPE_H", false, 0}, true},
        {{"src/model/ids.h", 1, "fmt/format.h", false, '<'}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.include.file + " -> " + c.include.header);
        EXPECT_EQ(forbidden_public_header_include(c.include) == std::nullopt, c.allowed);
    }
}

TEST(Layering, EveryIncludeOfTheSourceTreeFollowsTheRules) {
    const auto includes = includes_under({"src"});
    // The scan must see the tree: an empty or misplaced source folder would pass vacuously.
    ASSERT_TRUE(std::any_of(includes.begin(), includes.end(), [](const Include& i) {
        return i.file == "src/model/design_database.h" && i.header == "common/error.h" && i.ours;
    })) << "the source tree under " << testing::source_dir() << " was not read";
    for (const Include& include : includes) {
        if (include.ours) {
            if (auto rule = forbidden_include(include.file, include.header)) ADD_FAILURE() << describe(include, *rule);
        } else if (auto rule = forbidden_system_include(include.file, include.header)) {
            ADD_FAILURE() << describe(include, *rule);
        }
        if (auto rule = forbidden_public_header_include(include)) ADD_FAILURE() << describe(include, *rule);
    }
}

TEST(Layering, OnlyTheToolkitIncludesDearImGuiInternals) {
    const auto includes = includes_under({"src", "tests", "bench"});
    ASSERT_TRUE(std::any_of(includes.begin(), includes.end(), [](const Include& i) {
        return i.file.starts_with("src/ui/toolkit/") && i.header == "imgui_internal.h";
    })) << "the toolkit under " << testing::source_dir() << " was not read";
    for (const Include& include : includes) {
        if (include.ours || include.file.starts_with("src/")) continue;  // src/ is checked with every include
        if (auto rule = forbidden_system_include(include.file, include.header)) ADD_FAILURE() << describe(include, *rule);
    }
}

TEST(Layering, DetailHeadersAreIncludedOnlyInsideTheirLayerAndByItsTests) {
    const auto includes = includes_under({"src", "tests", "bench"});
    ASSERT_TRUE(std::any_of(includes.begin(), includes.end(), [](const Include& i) {
        return i.file.starts_with("tests/") && i.ours;
    })) << "the tests under " << testing::source_dir() << " were not read";
    for (const Include& include : includes) {
        if (!include.ours || !detail_owner(include.header) || include.file.starts_with("src/")) continue;
        if (auto rule = forbidden_include(include.file, include.header)) ADD_FAILURE() << describe(include, *rule);
    }
}

// The area a library name stands for ("vantric_platform_gpu" -> "platform"), or nothing for other targets.
std::optional<std::string> family_of_library(std::string_view name) {
    if (!name.starts_with("vantric_")) return std::nullopt;
    const std::string_view rest = name.substr(8);
    if (rest == "triangulation_editing") return "triangulation_editing";
    for (const auto& [family, rule] : area_rules())
        if (rest == family || rest.starts_with(family + "_")) return family;
    return std::nullopt;
}

// The targets each vantric_library(...) call of src/ links, by the folder of its CMakeLists.txt.
struct LibraryLinks {
    std::string list_file;  // relative to the repository root
    std::string folder;     // relative to src/
    std::string name;
    std::vector<std::string> targets;
};

std::vector<LibraryLinks> library_links() {
    const fs::path root = testing::source_dir();
    std::vector<LibraryLinks> found;
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
        if (!entry.is_regular_file() || entry.path().filename() != "CMakeLists.txt") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string content = text.str();
        for (std::size_t at = content.find("vantric_library("); at != std::string::npos;
             at = content.find("vantric_library(", at + 1)) {
            const auto end = content.find(')', at);
            std::istringstream words(content.substr(at + 16, end - at - 16));
            LibraryLinks links;
            links.list_file = fs::relative(entry.path(), root).generic_string();
            links.folder = fs::relative(entry.path().parent_path(), root / "src").generic_string();
            words >> links.name;
            for (std::string word; words >> word;)
                if (word != "DEPS" && word != "PRIVATE_DEPS") links.targets.push_back(word);
            found.push_back(std::move(links));
        }
    }
    return found;
}

TEST(Layering, LibrariesLinkOnlyTheAreasTheyMayInclude) {
    const auto libraries = library_links();
    ASSERT_TRUE(std::any_of(libraries.begin(), libraries.end(),
                            [](const LibraryLinks& l) { return l.name == "vantric_model"; }))
        << "the build lists under " << testing::source_dir() << " were not read";
    for (const LibraryLinks& library : libraries) {
        const auto& rule = area_rules().at(family_of(library.folder));
        for (const std::string& target : library.targets) {
            const std::string where = library.list_file + ": " + library.name + " links " + target + ": ";
            if (auto family = family_of_library(target)) {
                if (!rule.may_include.contains(*family)) ADD_FAILURE() << where << rule.rule;
                continue;
            }
            for (const WrappedLibrary& wrapped : wrapped_libraries())
                if (target.starts_with(wrapped.link_prefix) && !owned_by(wrapped.owners, library.folder + "/"))
                    ADD_FAILURE() << where << wrapped.rule;
        }
    }
}

}  // namespace
}  // namespace vantric::architecture
