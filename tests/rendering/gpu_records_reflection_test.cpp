// Compares the byte layouts the C++ records promise with what the compiled shaders declare, as reflected from
// their SPIR-V by spirv-cross: block sizes, member offsets, set and binding numbers, vertex inputs and textures.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/gpu/spirv_interface.h"
#include "rendering/gpu_records.h"
#include "rendering/graphics/pipelines.h"
#include "rendering/graphics/shader_library.h"
#include "rendering/graphics/slice_preview.h"
#include "support/test_support.h"

namespace vantric::rendering::graphics {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The keys of offsets are the member names as the shaders spell them, because the tests look them
// up with the names that reflection returns. A member named differently on the two sides counts as
// missing, even when its bytes agree.
struct RecordLayout {
    std::size_t size;
    std::map<std::string, std::size_t> offsets;
};

// One token serves as both the map key and the offsetof argument, so the two cannot drift apart:
// MEMBER(EdgeStyle, width) becomes {"width", offsetof(EdgeStyle, width)}.
#define MEMBER(type, name) {#name, offsetof(type, name)}

// The table is keyed by the block's name in the shaders, which for Transform differs from the C++
// type, SliceOverlayTransform. It is built once, on the first call. A new uniform block needs a
// row here and one in kBlockBindings, and a row whose block no shader declares fails the reverse
// check in UniformBlocksMatchTheRecords.
const std::map<std::string, RecordLayout>& records() {
    static const std::map<std::string, RecordLayout> table = {
        {"CameraUniform",
         {sizeof(CameraUniform),
          {MEMBER(CameraUniform, view_proj), MEMBER(CameraUniform, cam_forward), MEMBER(CameraUniform, cam_position),
           MEMBER(CameraUniform, viewport), MEMBER(CameraUniform, inv_view_proj),
           MEMBER(CameraUniform, viewport_origin)}}},
        {"GridUniform",
         {sizeof(GridUniform),
          {MEMBER(GridUniform, origin_plane), MEMBER(GridUniform, level_params), MEMBER(GridUniform, minor_color),
           MEMBER(GridUniform, major_color), MEMBER(GridUniform, x_axis_color), MEMBER(GridUniform, y_axis_color)}}},
        {"SurfaceStyle", {sizeof(SurfaceStyle), {MEMBER(SurfaceStyle, color), MEMBER(SurfaceStyle, params)}}},
        {"SurfaceChunk", {sizeof(SurfaceChunk), {MEMBER(SurfaceChunk, offset)}}},
        {"RasterMap", {sizeof(RasterMap), {MEMBER(RasterMap, uv_x), MEMBER(RasterMap, uv_y)}}},
        {"BlockModelStyle",
         {sizeof(BlockModelStyle),
          {MEMBER(BlockModelStyle, fallback_color), MEMBER(BlockModelStyle, options), MEMBER(BlockModelStyle, rotation_0),
           MEMBER(BlockModelStyle, rotation_1), MEMBER(BlockModelStyle, rotation_2), MEMBER(BlockModelStyle, translation),
           MEMBER(BlockModelStyle, clip_min), MEMBER(BlockModelStyle, clip_max), MEMBER(BlockModelStyle, stops)}}},
        {"BlockVolume",
         {sizeof(BlockVolume),
          {MEMBER(BlockVolume, fallback_color), MEMBER(BlockVolume, options), MEMBER(BlockVolume, lod),
           MEMBER(BlockVolume, dims), MEMBER(BlockVolume, brick_dims), MEMBER(BlockVolume, bounds_min),
           MEMBER(BlockVolume, bounds_max), MEMBER(BlockVolume, scene_to_local_0), MEMBER(BlockVolume, scene_to_local_1),
           MEMBER(BlockVolume, scene_to_local_2), MEMBER(BlockVolume, plane_origin), MEMBER(BlockVolume, plane_step),
           MEMBER(BlockVolume, plane_inv_step), MEMBER(BlockVolume, super_dims), MEMBER(BlockVolume, stops)}}},
        {"EdgeStyle", {sizeof(EdgeStyle), {MEMBER(EdgeStyle, color), MEMBER(EdgeStyle, width)}}},
        {"PointCloudStyle",
         {sizeof(PointCloudStyle),
          {MEMBER(PointCloudStyle, color), MEMBER(PointCloudStyle, options), MEMBER(PointCloudStyle, origin)}}},
        {"DesignPointStyle",
         {sizeof(DesignPointStyle),
          {MEMBER(DesignPointStyle, color), MEMBER(DesignPointStyle, options), MEMBER(DesignPointStyle, origin)}}},
        {"Params", {sizeof(Params), {MEMBER(Params, scaled_dims)}}},
        {"ColorStop", {sizeof(ColorStop), {MEMBER(ColorStop, color), MEMBER(ColorStop, pos)}}},
        {"Transform",
         {sizeof(SliceOverlayTransform), {MEMBER(SliceOverlayTransform, center), MEMBER(SliceOverlayTransform, scale)}}},
    };
    return table;
}
#undef MEMBER

// The prefix of the camera record each module declares.
const std::map<std::string, std::size_t> kCameraPrefix = {
    {"shader", 80},       {"surface", 80},     {"block_model", 80}, {"block_model_transparency_fallback", 80},
    {"raster_plane", 80}, {"stroke", 112},     {"edge", 112},       {"point_cloud", 176},
    {"drill_hole", 176},  {"design_point", 176}, {"grid", 192},     {"block_model_volume", 192}};

// (set, binding) of every uniform block by name.
const std::map<std::string, std::pair<int, int>> kBlockBindings = {
    {"CameraUniform", {0, 0}},   {"GridUniform", {1, 0}},     {"SurfaceStyle", {1, 0}}, {"SurfaceChunk", {2, 0}},
    {"RasterMap", {3, 2}},       {"BlockModelStyle", {1, 0}}, {"BlockVolume", {1, 0}},  {"EdgeStyle", {1, 0}},
    {"PointCloudStyle", {1, 0}}, {"DesignPointStyle", {1, 0}}, {"Params", {0, 1}},     {"Transform", {0, 0}}};

// The tests take module and entry names from embedded_shaders() or from tables, and reflect()
// turns each pair into JSON by running spirv-cross on the matching .spv file. SetUp must have
// filled dir before the first call.
class ReflectionTest : public ::testing::Test {
protected:
    // The tool is looked for before the directory, so a machine without spirv-cross reports a skip
    // and not a failure. A skip or a fatal failure in SetUp also keeps the test body from running.
    void SetUp() override {
        if (!::vantric::testing::have_program("spirv-cross"))
            GTEST_SKIP() << "spirv-cross is not installed (Debian package spirv-cross); skipping the layout check";
        // The compiled modules stay in the build tree beside the embedded copies.
        dir = ::vantric::testing::build_dir() / "shaders" / "vantric_rendering";
        ASSERT_TRUE(fs::exists(dir)) << dir;
    }

    // Module "surface" with entry "fs_main" reads surface.fs_main.spv; the quotes keep a path with
    // spaces in one argument. A non-zero exit is only an EXPECT, since ASSERT cannot be used in a
    // function that returns a value. Parsing still goes ahead then, and throws if the output is
    // not JSON, which also fails the test.
    json reflect(std::string_view module, std::string_view entry) {
        const fs::path spv = dir / fmt::format("{}.{}.spv", module, entry);
        auto out = ::vantric::testing::run_command(fmt::format("spirv-cross '{}' --reflect", spv.string()));
        EXPECT_EQ(out.status, 0) << spv;
        return json::parse(out.out);
    }

    fs::path dir;
};

// The check runs both ways: each uniform block a shader declares must match its record, and the
// names gathered in seen then show whether each record is declared by some shader.
TEST_F(ReflectionTest, UniformBlocksMatchTheRecords) {
    std::set<std::string> seen;
    for (const auto& shader : embedded_shaders()) {
        const std::string module(shader.module);
        json r = reflect(shader.module, shader.entry);
        // An entry point without uniform blocks has no such key, and so nothing to compare.
        if (!r.contains("ubos")) continue;
        for (const auto& ubo : r["ubos"]) {
            const std::string name = ubo["name"];
            const std::string where = fmt::format("{}.{} {}", module, shader.entry, name);
            seen.insert(name);
            // This has to be an ASSERT, because the lookups that follow use at(), which would
            // throw for an unknown name and lose the message saying which shader declared the
            // block.
            ASSERT_TRUE(records().contains(name)) << where;
            const auto& record = records().at(name);
            const auto [set, binding] = kBlockBindings.at(name);
            EXPECT_EQ(ubo["set"].get<int>(), set) << where;
            EXPECT_EQ(ubo["binding"].get<int>(), binding) << where;
            const std::size_t size = ubo["block_size"];
            // A module may declare only the leading part of the camera record, so its block size
            // is held against that module's own prefix: 112 for "stroke", 192 for "grid". The
            // member offsets below are still compared with the full record, since cutting off the
            // tail moves none of them.
            if (name == "CameraUniform") {
                EXPECT_EQ(size, kCameraPrefix.at(module)) << where;
            } else {
                // sizeof includes the record's trailing padding, so a record that ends short of
                // the shader's block fails here even when each member offset agrees.
                EXPECT_EQ(size, record.size) << where;
            }
            // The block's entry carries only the key of its type; the members stand in the
            // module's separate types table.
            for (const auto& member : r["types"][ubo["type"].get<std::string>()]["members"]) {
                const std::string member_name = member["name"];
                // Padding members need no counterpart in the record. Skipping them hides no shift,
                // because the block size and the offsets of the members after them are still
                // compared.
                if (member_name.starts_with("pad_")) continue;
                // Members are looked up from shader to record only. That lets a camera prefix
                // leave out later members without failing.
                ASSERT_TRUE(record.offsets.contains(member_name)) << where << "." << member_name;
                EXPECT_EQ(member["offset"].get<std::size_t>(), record.offsets.at(member_name))
                    << where << "." << member_name;
                // An array member is taken to be the colour ramp, so a block with an array of
                // something else would need a branch of its own. The stride matters as much as the
                // offset: slot i starts i strides in, so a wrong stride would leave slot 0 right
                // and misplace the slots after it.
                if (member.contains("array")) {
                    const auto& stop_type = r["types"][member["type"].get<std::string>()];
                    EXPECT_EQ(member["array"][0].get<std::size_t>(), kRampSlots);
                    EXPECT_EQ(member["array_stride"].get<std::size_t>(), sizeof(ColorStop));
                    for (const auto& m : stop_type["members"])
                        EXPECT_EQ(m["offset"].get<std::size_t>(), records().at("ColorStop").offsets.at(m["name"]));
                }
            }
        }
    }
    // The reverse pass catches a record left behind when its block is renamed or dropped in the
    // shaders, which the loop above cannot notice.
    for (const auto& [name, record] : records()) {
        if (name == "ColorStop") continue;  // an array element, not a block
        EXPECT_TRUE(seen.contains(name)) << name << " is declared by no shader";
    }
}

TEST_F(ReflectionTest, VolumeStorageBuffersAndTexturesSitWhereTheLayoutsPutThem) {
    json r = reflect("block_model_volume", "fs_main");
    // Keyed by binding number, with the buffer's name and whether the shader declares it
    // read-only.
    std::map<int, std::pair<std::string, bool>> ssbos;
    // A missing "readonly" key counts as false, so such a buffer is taken as writable.
    for (const auto& s : r["ssbos"]) ssbos[s["binding"].get<int>()] = {s["name"], s.value("readonly", false)};
    // Binding 0 belongs to the BlockVolume uniform block, so the storage buffers start at 1.
    // BrickUsage is the one buffer here that the shader may write.
    const std::map<int, std::pair<std::string, bool>> expected = {
        {1, {"PlaneBufferX", true}}, {2, {"PlaneBufferY", true}},     {3, {"PlaneBufferZ", true}},
        {4, {"CellBuffer", true}},   {5, {"BrickTable", true}},       {6, {"BrickAggregates", true}},
        {7, {"BrickInfo", true}},    {8, {"BrickUsage", false}}};
    // Only the buffers that reflection lists are compared, so a row of expected with no reflected
    // buffer passes here. Binding 8 is therefore required separately below.
    for (const auto& [binding, entry] : ssbos) {
        ASSERT_TRUE(expected.contains(binding)) << binding;
        EXPECT_EQ(entry, expected.at(binding)) << binding;
    }
    EXPECT_TRUE(ssbos.contains(8));  // the feedback buffer is written

    // One texture and the place its pipeline layout gives it. The type is spelled as spirv-cross
    // prints it, where the ending "MS" marks a multisampled texture.
    struct Image {
        const char* module;
        const char* entry;
        const char* name;
        int set, binding;
        const char* type;
    };
    // The two scene_depth rows are multisampled while beam_depth is not; a shader that declared
    // the other kind would no longer fit the texture bound to it.
    const Image images[] = {
        {"block_model_volume", "fs_main", "scene_depth", 2, 0, "texture2DMS"},
        {"block_model_volume", "fs_main", "beam_depth", 3, 0, "texture2D"},
        {"block_model_transparency_fallback", "fs_main", "scene_depth", 2, 0, "texture2DMS"},
        {"block_model_transparency_composite", "fs_main", "accum", 0, 0, "texture2D"},
        {"block_model_volume_upscale", "fs_main", "volume_low_res", 0, 0, "texture2D"},
        {"surface", "fs_main", "raster_texture", 3, 0, "texture2D"},
        {"raster_plane", "fs_main", "raster_texture", 1, 0, "texture2D"},
    };
    for (const auto& image : images) {
        json reflected = reflect(image.module, image.entry);
        bool found = false;
        // If the module has no separate images, indexing this non-const json yields null and the
        // loop runs zero times. found then stays false, and the miss is reported below instead of
        // thrown.
        for (const auto& i : reflected["separate_images"]) {
            if (i["name"] != image.name) continue;
            found = true;
            EXPECT_EQ(i["set"].get<int>(), image.set) << image.module;
            EXPECT_EQ(i["binding"].get<int>(), image.binding) << image.module;
            EXPECT_EQ(i["type"], image.type) << image.module;
        }
        EXPECT_TRUE(found) << image.module << " " << image.name;
    }
    // fs_beam reads neither texture: its pipeline layout has only the camera and the volume.
    EXPECT_FALSE(reflect("block_model_volume", "fs_beam").contains("separate_images"));
}

// For each pipeline, a map from shader location to GLSL type is built twice, once from the
// reflected vertex entry and once from the C++ vertex layout, and the two must be equal.
TEST_F(ReflectionTest, VertexInputsMatchThePipelineVertexLayouts) {
    // Unorm8x4 maps to vec4 like Float32x4, because normalised bytes reach the shader as floats: a
    // byte of 255 arrives as 1.0.
    auto glsl_type = [](platform::gpu::VertexFormat f) -> std::string {
        switch (f) {
            case platform::gpu::VertexFormat::Float32: return "float";
            case platform::gpu::VertexFormat::Float32x2: return "vec2";
            case platform::gpu::VertexFormat::Float32x3: return "vec3";
            case platform::gpu::VertexFormat::Float32x4:
            case platform::gpu::VertexFormat::Unorm8x4: return "vec4";
            case platform::gpu::VertexFormat::Uint32: return "uint";
        }
        // Reached only for a value outside the cases above. No GLSL type is spelled this way, so
        // the map comparison fails for that pipeline.
        return "?";
    };
    // DesignPointInstance is absent because it spans two buffers and is handled in its own branch,
    // and None because it has no buffer. Any other new kind needs a row both here and in strides,
    // or at() throws.
    const std::map<VertexKind, platform::gpu::VertexBufferLayout> layouts = {
        {VertexKind::SceneVertex, scene_vertex_layout()},       {VertexKind::StrokeVertex, stroke_vertex_layout()},
        {VertexKind::SurfaceVertex, surface_vertex_layout()},   {VertexKind::EdgeInput, edge_input_layout()},
        {VertexKind::InstanceInput, instance_input_layout()},   {VertexKind::ColoredPointInput, colored_point_input_layout()},
        {VertexKind::PointInstance, point_instance_layout()},   {VertexKind::SegmentInput, segment_input_layout()},
        {VertexKind::RasterPlaneVertex, raster_plane_vertex_layout()}};
    // The strides come from sizeof on the records and not from the layouts. A stride that differs
    // from the record's size would read the first vertex correctly and drift further off with each
    // one after it.
    const std::map<VertexKind, std::size_t> strides = {
        {VertexKind::SceneVertex, sizeof(SceneVertex)},       {VertexKind::StrokeVertex, sizeof(StrokeVertex)},
        {VertexKind::SurfaceVertex, sizeof(SurfaceVertex)},   {VertexKind::EdgeInput, sizeof(EdgeInput)},
        {VertexKind::InstanceInput, sizeof(InstanceInput)},   {VertexKind::ColoredPointInput, sizeof(ColoredPointInput)},
        {VertexKind::PointInstance, sizeof(PointInstance)},   {VertexKind::SegmentInput, sizeof(SegmentInput)},
        {VertexKind::RasterPlaneVertex, sizeof(RasterPlaneVertex)}};
    for (const auto& spec : pipeline_specs()) {
        json r = reflect(spec.module, spec.vertex_entry);
        std::map<int, std::string> inputs;
        if (r.contains("inputs"))
            for (const auto& i : r["inputs"]) inputs[i["location"].get<int>()] = i["type"];
        std::map<int, std::string> expected;
        if (spec.vertex == VertexKind::DesignPointInstance) {
            // The positions and, in a buffer of their own, the spacings that keep the markers.
            const auto buffers = vertex_layouts(spec.vertex);
            // Fatal, because the next lines index both buffers.
            ASSERT_EQ(buffers.size(), 2u);
            EXPECT_EQ(buffers[0].array_stride, sizeof(PointInstance));
            EXPECT_EQ(buffers[1].array_stride, sizeof(float));
            // Locations are numbered across both buffers, so their attributes go into one map.
            for (const auto& layout : buffers)
                for (const auto& a : layout.attributes) expected[static_cast<int>(a.shader_location)] = glsl_type(a.format);
        } else if (spec.vertex != VertexKind::None) {
            const auto& layout = layouts.at(spec.vertex);
            EXPECT_EQ(layout.array_stride, strides.at(spec.vertex)) << spec.label;
            for (const auto& a : layout.attributes) expected[static_cast<int>(a.shader_location)] = glsl_type(a.format);
        }
        // Comparing whole maps catches an attribute the shader does not read as well as an input
        // that no buffer feeds. For VertexKind::None expected stays empty, so the vertex entry
        // must declare no inputs.
        EXPECT_EQ(inputs, expected) << spec.label;
    }
}

// The GPU layer reads each entry point's interface itself to check pipelines against their shaders; here its
// reading is held against spirv-cross's for every module. The layer keeps only what the entry point uses, so
// each of its bindings must be one spirv-cross lists, with the same kind and size.
TEST_F(ReflectionTest, TheLayersInterfaceReaderAgreesWithSpirvCross) {
    using platform::gpu::SpirvResourceKind;
    using platform::gpu::SpirvScalar;
    // One binding as spirv-cross describes it. block_size stays 0 for textures and samplers, and
    // multisampled can be true only for a texture.
    struct Theirs {
        SpirvResourceKind kind;
        std::size_t block_size;
        bool multisampled;
    };
    // "vec3" gives {Float, 3}. A spelling not in the table, such as "mat4", gives {Other, 0}
    // instead of throwing from at().
    auto scalar_and_width = [](const std::string& glsl) -> std::pair<SpirvScalar, std::uint32_t> {
        const std::map<std::string, std::pair<SpirvScalar, std::uint32_t>> types = {
            {"float", {SpirvScalar::Float, 1}}, {"vec2", {SpirvScalar::Float, 2}}, {"vec3", {SpirvScalar::Float, 3}},
            {"vec4", {SpirvScalar::Float, 4}},  {"uint", {SpirvScalar::Uint, 1}},  {"int", {SpirvScalar::Sint, 1}}};
        return types.contains(glsl) ? types.at(glsl) : std::pair{SpirvScalar::Other, 0u};
    };
    for (const auto& shader : embedded_shaders()) {
        const std::string where = fmt::format("{}.{}", shader.module, shader.entry);
        json r = reflect(shader.module, shader.entry);
        std::map<std::pair<int, int>, Theirs> theirs;
        // Four calls, one per resource kind, fill the same map. One key of set and binding is
        // enough because the kinds share the binding numbers of a set. A kind the module does not
        // use has no key and adds nothing.
        auto collect = [&](const char* key, auto&& describe) {
            if (!r.contains(key)) return;
            for (const auto& e : r[key]) theirs[{e["set"].get<int>(), e["binding"].get<int>()}] = describe(e);
        };
        collect("ubos", [](const json& e) { return Theirs{SpirvResourceKind::UniformBuffer, e["block_size"], false}; });
        // Read-only and writable storage are separate kinds in the layer, so a lost or added
        // readonly qualifier shows up as a difference in kind.
        collect("ssbos", [](const json& e) {
            return Theirs{e.value("readonly", false) ? SpirvResourceKind::ReadOnlyStorageBuffer
                                                     : SpirvResourceKind::StorageBuffer,
                          e["block_size"], false};
        });
        // "texture2DMS" ends in "MS" and counts as multisampled; "texture2D" does not.
        collect("separate_images", [](const json& e) {
            return Theirs{SpirvResourceKind::Texture, 0, e["type"].get<std::string>().ends_with("MS")};
        });
        collect("separate_samplers", [](const json&) { return Theirs{SpirvResourceKind::Sampler, 0, false}; });

        auto ours = platform::gpu::read_spirv_interface(shader.spirv);
        // Fatal, since ours is dereferenced from here on.
        ASSERT_TRUE(ours) << where << ": " << ours.error().chain();
        for (const auto& resource : ours->resources) {
            const std::pair<int, int> key{static_cast<int>(resource.set), static_cast<int>(resource.binding)};
            ASSERT_TRUE(theirs.contains(key)) << where << " " << resource.name;
            const Theirs& t = theirs.at(key);
            EXPECT_EQ(resource.kind, t.kind) << where << " " << resource.name;
            EXPECT_EQ(resource.multisampled, t.multisampled) << where << " " << resource.name;
            // Uniform blocks must agree in size exactly, while textures and samplers have no size
            // to compare. The strict comparison for storage buffers relies on each of them ending
            // in a runtime array: a buffer holding only a runtime array of uint is 0 bytes to
            // spirv-cross and 4 to the layer. A buffer of fixed size would give equal numbers and
            // fail.
            if (t.kind == SpirvResourceKind::UniformBuffer) {
                EXPECT_EQ(resource.block_size, t.block_size) << where << " " << resource.name;
            } else if (t.kind != SpirvResourceKind::Texture && t.kind != SpirvResourceKind::Sampler) {
                // spirv-cross counts a trailing runtime array as empty, the layer as one element.
                EXPECT_GT(resource.block_size, t.block_size) << where << " " << resource.name;
            }
        }
        // Inputs and outputs go through the same check. The pairs hold pointers into ours, which
        // outlives the loop, so the lists are not copied.
        for (const auto& [key, list] : {std::pair{"inputs", &ours->inputs}, std::pair{"outputs", &ours->outputs}}) {
            std::map<std::uint32_t, std::pair<SpirvScalar, std::uint32_t>> listed;
            if (r.contains(key))
                for (const auto& v : r[key]) listed[v["location"].get<std::uint32_t>()] = scalar_and_width(v["type"]);
            // As with the bindings, the comparison runs from the layer to spirv-cross, so a
            // variable that only spirv-cross lists is accepted.
            for (const auto& v : *list) {
                ASSERT_TRUE(listed.contains(v.location)) << where << " " << key << " " << v.location;
                EXPECT_EQ(listed.at(v.location), std::pair(v.scalar, v.components)) << where << " " << v.name;
            }
        }
    }
    // Spot checks of what only the layer tells: the volume's vertex stage uses no binding at all, its ray cast
    // uses all nine volume bindings, the camera and both textures.
    auto volume = [](std::string_view entry) {
        // The result is dereferenced unchecked because the loop above has already asserted that
        // each embedded module can be read.
        for (const auto& s : embedded_shaders())
            if (s.module == "block_model_volume" && s.entry == entry) return *platform::gpu::read_spirv_interface(s.spirv);
        return platform::gpu::SpirvInterface{};
    };
    EXPECT_TRUE(volume("vs_main").resources.empty());
    // The twelve are the BlockVolume block and its eight storage buffers, the camera, scene_depth
    // and beam_depth: 1 + 8 + 1 + 2. The count has to change whenever the ray cast starts or stops
    // using a binding.
    EXPECT_EQ(volume("fs_main").resources.size(), 12u);
}

}  // namespace
}  // namespace vantric::rendering::graphics
