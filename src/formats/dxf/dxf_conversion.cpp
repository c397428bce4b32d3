#include "formats/dxf/dxf_conversion.h"

#include <array>
#include <cmath>
#include <limits>
#include <thread>
#include <variant>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "common/numeric.h"
#include "common/srgb.h"
#include "formats/dxf/dxf_palette.h"
#include "formats/dxf/dxf_text.h"

namespace vantric::formats::dxf {

using model::DesignObject;
using model::DesignPoint;
using model::DesignText;
using model::Layer;

using model::DesignDatabase;
using model::DesignPolyline;
using model::FillStyle;
using model::LayerId;
using model::ObjectColor;
using model::ObjectId;
using model::PolyVertex;
using model::Vec3;
namespace {

constexpr double degrees_to_radians = 0.017453292519943295;
constexpr double tau = 6.283185307179586;


ObjectColor palette_color(int index, float alpha) {
    const auto& rgb = aci_palette()[static_cast<std::size_t>(index)];
    return ObjectColor::fixed(srgb8_to_linear(rgb[0]), srgb8_to_linear(rgb[1]), srgb8_to_linear(rgb[2]),
                              alpha);
}

// The colour of a layer an entity resolved to. A deferred layer of a run is one the merge takes from the
// database's layer "0" (for the name "0", when the database has one) or makes as a white placeholder.
std::optional<std::array<float, 4>> resolved_layer_color(const DxfConversionContext& context, LayerId id) {
    const DesignDatabase& database = *context.tables().database;
    if (id.value & deferred_layer_bit) {
        if (context.deferred_layer_names[static_cast<std::size_t>(id.value & ~deferred_layer_bit)] == "0")
            for (const Layer& layer : database.layers)
                if (layer.name == "0") return layer.color;
        return std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f};
    }
    if (const Layer* layer = find_design_layer(database, id)) return layer->color;
    return std::nullopt;
}

// The object colour of an entity; by-layer (no colour of its own) where the rules give none.
// The layer is looked up only when its colour is needed, so that plain entities never walk the layer list.
ObjectColor entity_color(const pdxf::Entity& entity, const DxfInheritedStyle& style,
                         const DxfConversionContext& context, LayerId layer_id) {
    const pdxf::Tag* transparency = entity.find(440);
    bool alpha_by_value =
        transparency && (static_cast<std::uint32_t>(transparency->integer) & 0xFF000000u) == 0x02000000u;
    float alpha = alpha_by_value ? static_cast<float>(transparency->integer & 0xFF) / 255.0f : 1.0f;
    // A true colour is given whenever group 420 is present: 0 is black, not "none".
    if (const pdxf::Tag* true_color = entity.find(420)) {
        auto rgb = static_cast<std::uint32_t>(true_color->integer);
        return ObjectColor::fixed(srgb8_to_linear(static_cast<std::uint8_t>((rgb >> 16) & 0xFF)),
                                  srgb8_to_linear(static_cast<std::uint8_t>((rgb >> 8) & 0xFF)),
                                  srgb8_to_linear(static_cast<std::uint8_t>(rgb & 0xFF)), alpha);
    }
    std::int64_t number = entity.integer(62, 256);
    if (number >= 1 && number <= 255) return palette_color(static_cast<int>(number), alpha);
    if (number == 0) {
        if (style.color_index && *style.color_index != 0) return palette_color(*style.color_index, alpha);
        return ObjectColor::by_layer();
    }
    if (number == 256 && alpha_by_value) {
        if (auto layer = resolved_layer_color(context, layer_id))
            return ObjectColor::fixed((*layer)[0], (*layer)[1], (*layer)[2], alpha);
    }
    return ObjectColor::by_layer();
}

void record_change(DesignDatabase& database, ObjectId id) {
    database.change_counter += 1;
    database.object_change_sequence[id] = database.change_counter;
}

// Appends an object under the next free object id; false when the project's id range is used up. In a run
// the object waits for its id until the merge.
template <typename T>
bool append_object(DxfConversionContext& context, T object) {
    if (context.counting) return true;
    DesignDatabase& database = *context.database;
    if (context.shared) {
        database.objects.emplace_back(std::move(object));
        return true;
    }
    auto id = allocate_object_id(database);
    if (!id) return false;
    object.id = *id;
    database.object_index[*id] = database.objects.size();
    database.objects.emplace_back(std::move(object));
    record_change(database, *id);
    return true;
}

// The layer for a name that neither the LAYER table nor an earlier placeholder holds.
LayerId make_placeholder_layer(DxfConversionContext& context, const std::string& name) {
    DesignDatabase& database = *context.database;
    if (!context.layer_names_known) {
        for (const Layer& layer : database.layers) context.layer_names.insert(layer.name);
        context.layer_names_known = true;
    }
    // A layer that the table lacks keeps the name its entities give it; only a blank name, or one that a
    // layer outside the table already holds, falls back to a numbered placeholder. The default layer "0"
    // made for a drawing without a LAYER table takes the entities of layer "0".
    if (name == "0") {
        for (const Layer& layer : database.layers)
            if (layer.name == "0") {
                context.placeholder_layers.emplace(name, layer.id);
                return layer.id;
            }
    }
    std::string candidate;
    if (!trim_unicode(name).empty() && !context.layer_names.contains(name)) {
        candidate = name;
    } else {
        do {
            candidate = fmt::format("unknown_{}", context.placeholder_counter);
            context.placeholder_counter += 1;
        } while (context.layer_names.contains(candidate));
    }
    context.layer_names.insert(candidate);
    Layer layer;
    layer.name = candidate;
    layer.id = database.next_layer_id;
    database.next_layer_id = id_successor(database.next_layer_id);
    layer.color = {1.0f, 1.0f, 1.0f, 1.0f};
    layer.visible = true;
    database.layers.push_back(layer);
    database.change_counter += 1;
    context.placeholder_layers.emplace(name, layer.id);
    context.warning(fmt::format("DXF entity referenced undefined layer '{}', imported as '{}'", name, candidate));
    return layer.id;
}

LayerId resolve_layer(const pdxf::Entity& entity, DxfConversionContext& context, const DxfInheritedStyle& style) {
    std::string name(entity.text(8, "0"));
    if (name == "0") name = style.layer_name.value_or("0");
    const DxfConversionContext& tables = context.tables();
    if (auto it = tables.defined_layers.find(name); it != tables.defined_layers.end()) return it->second;
    if (auto it = tables.placeholder_layers.find(name); it != tables.placeholder_layers.end()) return it->second;
    if (!context.shared) return make_placeholder_layer(context, name);
    // In a run: the first use of the name here is recorded, and the merge decides what layer it is.
    if (auto it = context.placeholder_layers.find(name); it != context.placeholder_layers.end()) return it->second;
    LayerId deferred{deferred_layer_bit | context.deferred_layer_names.size()};
    context.deferred_layer_names.push_back(name);
    context.placeholder_layers.emplace(name, deferred);
    context.ordered_events.push_back({context.database->objects.size(), true, name});
    return deferred;
}

// The vertices of an LWPOLYLINE in file order: every 10 starts one, 20 and 42 belong to the last.
std::vector<DxfVertex> lwpolyline_vertices(const pdxf::Entity& entity, double elevation) {
    std::vector<DxfVertex> vertices;
    for (const pdxf::Tag& tag : entity.tags) {
        if (tag.code == 10) {
            vertices.push_back({tag.real, 0.0, elevation, 0.0});
        } else if (!vertices.empty() && tag.code == 20) {
            vertices.back().y = tag.real;
        } else if (!vertices.empty() && tag.code == 42) {
            vertices.back().bulge = tag.real;
        }
    }
    return vertices;
}

TransformStack with_ocs(const TransformStack& stack, const pdxf::Entity& entity) {
    TransformStack copy = stack;
    push_block_transform(copy, ocs_from_extrusion(dxf_point(entity, 210, {0, 0, 1})), {}, 0.0, 1.0, 1.0, 1.0, {});
    return copy;
}

void convert_polyline(DxfConversionContext& context, const pdxf::Entity& entity, LayerId layer, ObjectColor color,
                      const TransformStack& stack) {
    std::int64_t flags = entity.integer(70);
    if (flags & (16 | 64)) {  // polygon and polyface meshes are not converted
        context.ignored_kinds[(flags & 64) ? "POLYLINE (polyface mesh)" : "POLYLINE (polygon mesh)"] += 1;
        return;
    }
    bool is_3d = (flags & 8) != 0;
    double elevation = entity.real(30);
    std::vector<DxfVertex> vertices;
    for (const pdxf::Entity& vertex : entity.children) {
        std::int64_t vertex_flags = vertex.integer(70);
        // Curve-fit extras and spline frame points are left out; the points of a spline fit are the curve.
        if (vertex_flags & (1 | 16)) continue;
        Vec3 p = dxf_point(vertex, 10);
        vertices.push_back({p.x, p.y, is_3d ? p.z : elevation, vertex.real(42)});
    }
    if (vertices.size() < 2) return;
    bool closed = (flags & 1) != 0;
    if (is_3d) emit_dxf_bulge_polyline(context, layer, std::move(vertices), closed, stack, color);
    else emit_dxf_bulge_polyline(context, layer, std::move(vertices), closed, with_ocs(stack, entity), color);
}

void convert_text(DxfConversionContext& context, const pdxf::Entity& entity, LayerId layer, ObjectColor color,
                  const TransformStack& stack, bool is_mtext) {
    Mat4 m = current_transform(stack);
    double r = entity.real(50) * degrees_to_radians;
    if (is_mtext && !entity.has(50) && entity.has(11)) {
        // An MTEXT may give its rotation only as the direction of its x axis (world coordinates).
        const Vec3 x_axis = dxf_point(entity, 11);
        if (std::isfinite(x_axis.x) && std::isfinite(x_axis.y) && std::abs(x_axis.x) + std::abs(x_axis.y) > dxf_epsilon)
            r = std::atan2(x_axis.y, x_axis.x);
    }
    double h = entity.real(40, 2.5);
    Vec3 dir = m.direction({std::cos(r), std::sin(r), 0.0});
    double rotation = (std::abs(dir.x) + std::abs(dir.y) > dxf_epsilon) ? std::atan2(dir.y, dir.x) : r;
    Vec3 up = m.direction({-std::sin(r), std::cos(r), 0.0});
    double height = std::abs(h) * std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
    Vec3 position = m.point(dxf_point(entity, 10));
    std::string content;
    if (is_mtext) {
        std::string joined;
        for (const pdxf::Tag& tag : entity.tags) {
            if (tag.code == 3) joined += tag.text;
        }
        joined += entity.text(1);
        content = clean_mtext_content(joined);
    } else {
        position.x += height * -std::sin(rotation);
        position.y += height * std::cos(rotation);
        content = trim_unicode(decode_text_percent_codes(entity.text(1)));
    }
    push_dxf_text(context, layer, position, std::move(content), color, height, rotation);
}

void convert_entity(const pdxf::Entity& entity, DxfConversionContext& context, const TransformStack& stack,
                    const DxfInheritedStyle& style) {
    if (entity.integer(60) == 1) return;  // invisible
    // A count needs neither: it must not make the placeholder layers an undefined name asks for.
    LayerId layer = context.counting ? LayerId{} : resolve_layer(entity, context, style);
    ObjectColor color = context.counting ? ObjectColor::by_layer() : entity_color(entity, style, context, layer);
    const Mat4 m = current_transform(stack);
    const std::string& kind = entity.kind;
    if (kind == "POINT") {
        push_dxf_point(context, layer, m.point(dxf_point(entity, 10)), color);
    } else if (kind == "LINE") {
        push_dxf_polyline_within_budget(context, layer,
                                        {{m.point(dxf_point(entity, 10)), 0.0}, {m.point(dxf_point(entity, 11)), 0.0}},
                                        false, color);
    } else if (kind == "LEADER") {
        std::vector<PolyVertex> vertices;
        for (const Vec3& p : dxf_repeated_points(entity, 10)) vertices.push_back({m.point(p), 0.0});
        push_dxf_polyline_within_budget(context, layer, std::move(vertices), false, color);
    } else if (kind == "SOLID") {
        // Corners are in the object coordinate system of the extrusion, like every planar kind of DXF.
        const Mat4 placed = current_transform(with_ocs(stack, entity));
        std::vector<PolyVertex> vertices;
        for (int corner : {10, 11, 13, 12}) vertices.push_back({placed.point(dxf_point(entity, corner)), 0.0});
        push_dxf_polyline_within_budget(context, layer, std::move(vertices), true, color);
    } else if (kind == "LWPOLYLINE") {
        auto vertices = lwpolyline_vertices(entity, entity.real(38));
        if (vertices.empty()) return;
        emit_dxf_bulge_polyline(context, layer, std::move(vertices), (entity.integer(70) & 1) != 0,
                                with_ocs(stack, entity), color);
    } else if (kind == "POLYLINE") {
        convert_polyline(context, entity, layer, color, stack);
    } else if (kind == "ARC") {
        convert_dxf_arc(context, entity, layer, color, with_ocs(stack, entity));
    } else if (kind == "CIRCLE") {
        convert_dxf_circle(context, entity, layer, color, with_ocs(stack, entity));
    } else if (kind == "ELLIPSE") {
        convert_dxf_ellipse(context, entity, layer, color, stack);
    } else if (kind == "SPLINE") {
        convert_dxf_spline(context, entity, layer, color, stack);
    } else if (kind == "INSERT") {
        expand_dxf_insert(entity, context, stack, style);
    } else if (kind == "TEXT") {
        // TEXT lies in the object coordinate system of its extrusion (mirrored text has (0, 0, -1));
        // MTEXT is in world coordinates, its extrusion only a normal.
        convert_text(context, entity, layer, color, with_ocs(stack, entity), false);
    } else if (kind == "MTEXT") {
        convert_text(context, entity, layer, color, stack, true);
    } else {
        // Every other kind (3DFACE, DIMENSION, HATCH, ...) is counted for the warning after the import.
        context.ignored_kinds[kind.empty() ? std::string("(unnamed)") : kind] += 1;
    }
    if (kind == "INSERT")
        for (const pdxf::Entity& child : entity.children)
            if (child.integer(60) != 1) context.ignored_kinds[child.kind] += 1;  // ATTRIB values are not converted
}

// One run of consecutive top-level entities, converted on its own into objects without ids.
struct Run {
    DesignDatabase fragment;
    DxfConversionContext context;
};

// Converts the entities in runs at the same time and merges the runs in entity order, replaying what each
// recorded in order: ids, placeholder layers, change sequences and warnings come out as one after the other.
// False, with the context untouched, when a run reached a budget or a curve asked for vertices that in order
// might not have fitted: then only the conversion in order can tell what is taken.
bool convert_in_parallel(std::span<const pdxf::Entity> entities, DxfConversionContext& context,
                         const TransformStack& stack, const DxfInheritedStyle& style) {
    const std::size_t length = context.parallel_run_length;
    const std::size_t count = (entities.size() + length - 1) / length;
    DxfSharedBudgets shared;
    shared.generated_vertices = context.generated_vertices;
    shared.block_instances = context.block_instances;
    std::vector<Run> runs(count);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t r = range.begin(); r != range.end(); ++r) {
            Run& run = runs[r];
            run.context.database = &run.fragment;
            run.context.parent = &context;
            run.context.shared = &shared;
            const std::size_t first = r * length;
            convert_dxf_entities(entities.subspan(first, std::min(length, entities.size() - first)), run.context,
                                 stack, style);
        }
    });
    // Every polyline the runs took fits in order as well, since together they fit; a curve's request before
    // sampling fits in order when it fits beside everything taken.
    const std::uint64_t largest_request = std::min(shared.largest_fit_request.load(), max_generated_vertices);
    if (shared.reached.load() || shared.generated_vertices.load() > max_generated_vertices - largest_request)
        return false;

    DesignDatabase& database = *context.database;
    std::size_t total = 0;
    for (const Run& run : runs) total += run.fragment.objects.size();
    const std::size_t first_new = database.objects.size();
    database.objects.reserve(first_new + total);
    // The id and change sequence of each new object, in object order. The id index and the change map are
    // filled from them by two tasks that follow the merge as it goes (`published` objects are ready), each
    // map once and at its final size. Ids handed out here are new to both maps, so filling them this way
    // gives what appending one by one gives.
    std::vector<ObjectId> new_ids(total);
    std::vector<std::uint64_t> sequences(total);
    std::size_t merged = 0;
    std::atomic<std::size_t> published{0};
    std::atomic<bool> finished{false};
    auto follow = [&](auto store) {
        for (std::size_t k = 0;;) {
            const bool last = finished.load(std::memory_order_acquire);
            const std::size_t ready = published.load(std::memory_order_acquire);
            for (; k < ready; ++k) store(k);
            if (last) return;
            std::this_thread::yield();
        }
    };
    tbb::task_group maps;
    auto start_maps = [&] {
        maps.run([&] {
            database.object_index.reserve(database.object_index.size() + total);
            follow([&](std::size_t k) { database.object_index[new_ids[k]] = first_new + k; });
        });
        maps.run([&] {
            database.object_change_sequence.reserve(database.object_change_sequence.size() + total);
            follow([&](std::size_t k) { database.object_change_sequence[new_ids[k]] = sequences[k]; });
        });
    };
    // A new store hands out ids in order and never meets a taken one; only the top of the id range, its own
    // successor, can be handed out once. A store that has objects already is asked for each id, through
    // its index, which the maps may then fill only after the merge.
    const bool fresh = database.objects.empty();
    bool top_taken = false;
    if (fresh) start_maps();
    for (Run& run : runs) {
        std::vector<LayerId> deferred;
        deferred.reserve(run.context.deferred_layer_names.size());
        std::vector<DxfOrderedEvent>& events = run.context.ordered_events;
        std::size_t next_event = 0;
        auto replay_to = [&](std::size_t objects_before) {
            for (; next_event < events.size() && events[next_event].objects_before <= objects_before; ++next_event) {
                DxfOrderedEvent& event = events[next_event];
                if (!event.undefined_layer) {
                    context.warning(std::move(event.text));
                    continue;
                }
                auto it = context.placeholder_layers.find(event.text);
                deferred.push_back(it != context.placeholder_layers.end() ? it->second
                                                                          : make_placeholder_layer(context, event.text));
            }
        };
        for (std::size_t k = 0; k < run.fragment.objects.size(); ++k) {
            replay_to(k);
            ObjectId id;
            if (!fresh) {
                auto allocated = allocate_object_id(database);
                if (!allocated) continue;
                id = *allocated;
            } else {
                id = database.next_object_id;
                if (local_id(id) == model::max_local_id) {
                    if (top_taken) continue;
                    top_taken = true;
                }
                database.next_object_id = id_successor(id);
            }
            DesignObject& object = run.fragment.objects[k];
            std::visit(
                [&](auto& value) {
                    value.id = id;
                    if (value.layer.value & deferred_layer_bit)
                        value.layer = deferred[static_cast<std::size_t>(value.layer.value & ~deferred_layer_bit)];
                },
                object.value);
            database.objects.push_back(std::move(object));
            database.change_counter += 1;
            new_ids[merged] = id;
            sequences[merged] = database.change_counter;
            if (++merged % 1024 == 0) published.store(merged, std::memory_order_release);
        }
        replay_to(std::numeric_limits<std::size_t>::max());
        for (const auto& [kind, n] : run.context.ignored_kinds) context.ignored_kinds[kind] += n;
        context.generated_vertices += run.context.generated_vertices;
        context.offered_vertices += run.context.offered_vertices;
        context.block_instances += run.context.block_instances;
    }
    published.store(merged, std::memory_order_release);
    finished.store(true, std::memory_order_release);
    if (!fresh) start_maps();
    maps.wait();
    return true;
}

}  // namespace

Vec3 dxf_point(const pdxf::Entity& entity, int x_code, Vec3 fallback) {
    pdxf::Vec3 p = entity.point(x_code, {fallback.x, fallback.y, fallback.z});
    return {p.x, p.y, p.z};
}

std::vector<Vec3> dxf_repeated_points(const pdxf::Entity& entity, int x_code) {
    std::vector<Vec3> points;
    for (const pdxf::Tag& tag : entity.tags) {
        if (tag.code == x_code) points.push_back({tag.real, 0.0, 0.0});
        else if (!points.empty() && tag.code == x_code + 10) points.back().y = tag.real;
        else if (!points.empty() && tag.code == x_code + 20) points.back().z = tag.real;
    }
    return points;
}

std::optional<std::string> ignored_kinds_warning(const DxfConversionContext& context) {
    if (context.ignored_kinds.empty()) return std::nullopt;
    std::string list;
    for (const auto& [kind, count] : context.ignored_kinds) {
        if (!list.empty()) list += ", ";
        list += fmt::format("{} ({})", kind, count);
    }
    return fmt::format("DXF import skipped entities of kinds it does not convert: {}", list);
}

std::vector<double> dxf_repeated_reals(const pdxf::Entity& entity, int code) {
    std::vector<double> values;
    for (const pdxf::Tag& tag : entity.tags) {
        if (tag.code == code) values.push_back(tag.real);
    }
    return values;
}

bool is_finite_point(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

void warn_budget_once(DxfConversionContext& context, std::string_view budget, std::uint64_t limit) {
    if (context.budget_warning_issued) return;
    context.budget_warning_issued = true;
    context.warning(fmt::format("DXF import exceeds the {} budget ({}); remaining geometry is skipped", budget, limit));
}

std::size_t clamp_segment_count(double value) {
    auto n = saturating_cast<std::uint64_t>(std::ceil(value));
    if (std::isnan(value)) n = 4096;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(n, 32, 4096));
}

void convert_dxf_entities(std::span<const pdxf::Entity> entities, DxfConversionContext& context,
                          const TransformStack& stack, const DxfInheritedStyle& style) {
    if (!context.shared && !context.counting && context.active_block_names.empty() &&
        context.parallel_run_length > 0 && entities.size() > context.parallel_run_length &&
        convert_in_parallel(entities, context, stack, style))
        return;
    for (const pdxf::Entity& entity : entities) {
        if (context.shared && context.shared->reached.load(std::memory_order_relaxed)) return;
        if (context.counting && context.counting->stopped()) return;
        convert_entity(entity, context, stack, style);
    }
}

std::uint64_t dxf_vertices_left(const DxfConversionContext& context) {
    std::uint64_t used = context.shared ? context.shared->generated_vertices.load() : context.generated_vertices;
    return max_generated_vertices - std::min(used, max_generated_vertices);
}

namespace {

// A count of vertices adds `count` to itself; a curve counted this way is never sampled, as nothing would
// keep it.
void count_dxf_vertices(DxfExpansionCount& counting, std::uint64_t count) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    counting.vertices = counting.vertices > most - count ? most : counting.vertices + count;
    if (counting.vertices > counting.vertex_limit) counting.over_vertices = true;
}

}  // namespace

bool dxf_vertices_fit(DxfConversionContext& context, std::uint64_t count) {
    if (context.counting) {
        count_dxf_vertices(*context.counting, count);
        return false;
    }
    if (DxfSharedBudgets* shared = context.shared) {
        // Whether it fits in order depends on what comes before it: the merge checks the request against
        // every vertex the runs took, and a request that might not fit sends the drawing to the conversion
        // in order.
        if (count <= dxf_vertices_left(context)) {
            std::uint64_t largest = shared->largest_fit_request.load();
            while (count > largest && !shared->largest_fit_request.compare_exchange_weak(largest, count)) {
            }
            return true;
        }
        shared->reached = true;
        return false;
    }
    if (count <= max_generated_vertices && context.generated_vertices <= max_generated_vertices - count) return true;
    warn_budget_once(context, "generated-vertex", max_generated_vertices);
    return false;
}

void push_dxf_polyline_within_budget(DxfConversionContext& context, LayerId layer, std::vector<PolyVertex> vertices,
                                     bool closed, ObjectColor color) {
    if (vertices.size() < 2) return;
    if (context.counting) return count_dxf_vertices(*context.counting, vertices.size());
    context.offered_vertices += vertices.size();
    if (DxfSharedBudgets* shared = context.shared) {
        std::uint64_t before = shared->generated_vertices.fetch_add(vertices.size());
        if (before > max_generated_vertices || vertices.size() > max_generated_vertices - before) {
            shared->reached = true;
            return;
        }
    } else if (!dxf_vertices_fit(context, vertices.size())) {
        return;
    }
    context.generated_vertices += vertices.size();
    DesignPolyline polyline;
    polyline.layer = layer;
    polyline.verts = std::move(vertices);
    polyline.closed = closed;
    polyline.color = color;
    polyline.fill = FillStyle::Clear;
    polyline.line_weight = 1.0f;
    append_object(context, std::move(polyline));
}

void push_dxf_text(DxfConversionContext& context, LayerId layer, const Vec3& position, std::string content,
                   ObjectColor color, double height, double rotation) {
    if (trim_unicode(content).empty()) return;
    DesignText text;
    text.layer = layer;
    text.pos = position;
    text.content = std::move(content);
    text.height = height;
    text.rotation = rotation;
    text.color = color;
    append_object(context, std::move(text));
}

void push_dxf_point(DxfConversionContext& context, LayerId layer, const Vec3& position, ObjectColor color) {
    DesignPoint point;
    point.layer = layer;
    point.pos = position;
    point.color = color;
    append_object(context, std::move(point));
}

void emit_dxf_bulge_polyline(DxfConversionContext& context, LayerId layer, std::vector<DxfVertex> vertices,
                             bool closed, const TransformStack& stack, ObjectColor color) {
    if (vertices.size() < 2) return;
    if (!closed && vertices.size() >= 3) {
        const DxfVertex& first = vertices.front();
        const DxfVertex& last = vertices.back();
        double dx = last.x - first.x, dy = last.y - first.y;
        if (dx * dx + dy * dy <= 1e-8 && std::abs(last.z - first.z) <= 0.05) {
            vertices.pop_back();
            closed = true;
        }
    }
    const Mat4 m = current_transform(stack);
    bool has_arc = false;
    for (const DxfVertex& v : vertices) has_arc = has_arc || std::abs(v.bulge) > dxf_epsilon;
    std::optional<double> sign = has_arc ? transform_keeps_arcs(m) : std::optional<double>(1.0);
    std::vector<PolyVertex> out;
    if (sign) {
        out.reserve(vertices.size());
        for (const DxfVertex& v : vertices)
            out.push_back({m.point({v.x, v.y, v.z}), has_arc ? v.bulge * *sign : 0.0});
    } else {
        for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
            const DxfVertex& a = vertices[i];
            const DxfVertex& b = vertices[i + 1];
            tessellate_dxf_bulge_segment(out, {a.x, a.y, a.z}, {b.x, b.y, b.z}, stack, a.bulge);
        }
        if (closed) {
            const DxfVertex& a = vertices.back();
            const DxfVertex& b = vertices.front();
            tessellate_dxf_bulge_segment(out, {a.x, a.y, a.z}, {b.x, b.y, b.z}, stack, a.bulge);
        }
    }
    push_dxf_polyline_within_budget(context, layer, std::move(out), closed, color);
}

void tessellate_dxf_bulge_segment(std::vector<PolyVertex>& out, const Vec3& s, const Vec3& e,
                                  const TransformStack& stack, double b) {
    const Mat4 m = current_transform(stack);
    if (out.empty()) out.push_back({m.point(s), 0.0});
    Vec3 d{e.x - s.x, e.y - s.y, e.z - s.z};
    double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(std::abs(b) > dxf_epsilon) || !(length > dxf_epsilon)) {
        out.push_back({m.point(e), 0.0});
        return;
    }
    Vec3 t{d.x / length, d.y / length, d.z / length};
    double nl = std::hypot(t.y, t.x);
    if (!(nl > 0.0) || !(nl * nl > dxf_epsilon)) {  // a vertical chord
        out.push_back({m.point(e), 0.0});
        return;
    }
    Vec3 n{-t.y / nl, t.x / nl, 0.0};
    double theta = 4.0 * std::atan(b);
    double radius = length * (1.0 + b * b) / (4.0 * std::abs(b));
    double offset = length * (1.0 - b * b) / (4.0 * b);
    Vec3 k{(s.x + e.x) / 2 + offset * n.x, (s.y + e.y) / 2 + offset * n.y, (s.z + e.z) / 2};
    std::size_t count = clamp_segment_count(std::abs(theta) * radius / chord_tolerance);
    double sx = s.x - k.x, sy = s.y - k.y, sz = s.z - k.z;
    for (std::size_t j = 1; j < count; ++j) {
        double phi = static_cast<double>(j) * theta / static_cast<double>(count);
        double c = std::cos(phi), sn = std::sin(phi);
        out.push_back({m.point({k.x + sx * c - sy * sn, k.y + sx * sn + sy * c, k.z + sz}), 0.0});
    }
    out.push_back({m.point(e), 0.0});
}

void convert_dxf_arc(DxfConversionContext& context, const pdxf::Entity& arc, LayerId layer, ObjectColor color,
                     const TransformStack& stack) {
    Vec3 c = dxf_point(arc, 10);
    double r = arc.real(40);
    double start = arc.real(50) * degrees_to_radians;
    double end = arc.real(51) * degrees_to_radians;
    if (!is_finite_point(c) || !std::isfinite(r) || !(r > 0.0) || !std::isfinite(start) || !std::isfinite(end) ||
        !std::isfinite(end - start))
        return;
    double sweep = std::fmod(end - start, tau);
    if (sweep < 0) sweep += tau;
    if (!(sweep > 0)) sweep = tau;
    const Mat4 m = current_transform(stack);
    if (auto sign = transform_keeps_arcs(m)) {
        Vec3 a{c.x + r * std::cos(start), c.y + r * std::sin(start), c.z};
        if (sweep == tau) {
            // Start and end coincide: the whole circle, as two half arcs from the start point.
            Vec3 opposite{2 * c.x - a.x, 2 * c.y - a.y, c.z};
            push_dxf_polyline_within_budget(context, layer, {{m.point(a), *sign}, {m.point(opposite), *sign}}, true,
                                            color);
            return;
        }
        Vec3 z{c.x + r * std::cos(end), c.y + r * std::sin(end), c.z};
        push_dxf_polyline_within_budget(context, layer, {{m.point(a), *sign * std::tan(sweep / 4)}, {m.point(z), 0.0}},
                                        false, color);
        return;
    }
    std::size_t n = clamp_segment_count(std::abs(r * sweep) / chord_tolerance);
    if (!dxf_vertices_fit(context, n + 1)) return;
    std::vector<PolyVertex> points;
    points.reserve(n + 1);
    double sx = r * std::cos(start), sy = r * std::sin(start);
    for (std::size_t i = 0; i <= n; ++i) {
        double phi = sweep * static_cast<double>(i) / static_cast<double>(n);
        double cs = std::cos(phi), sn = std::sin(phi);
        points.push_back({m.point({c.x + sx * cs - sy * sn, c.y + sx * sn + sy * cs, c.z}), 0.0});
    }
    push_dxf_polyline_within_budget(context, layer, std::move(points), false, color);
}

void convert_dxf_circle(DxfConversionContext& context, const pdxf::Entity& circle, LayerId layer,
                        ObjectColor color, const TransformStack& stack) {
    Vec3 c = dxf_point(circle, 10);
    double r = circle.real(40);
    const Mat4 m = current_transform(stack);
    if (auto sign = transform_keeps_arcs(m)) {
        push_dxf_polyline_within_budget(
            context, layer, {{m.point({c.x + r, c.y, c.z}), *sign}, {m.point({c.x - r, c.y, c.z}), *sign}}, true, color);
        return;
    }
    std::size_t n = clamp_segment_count(std::abs(r * tau) / chord_tolerance);
    if (!dxf_vertices_fit(context, n)) return;
    std::vector<PolyVertex> points;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        double a = tau * static_cast<double>(i) / static_cast<double>(n);
        points.push_back({m.point({c.x + r * std::sin(a), c.y - r * std::cos(a), c.z}), 0.0});
    }
    push_dxf_polyline_within_budget(context, layer, std::move(points), true, color);
}

}  // namespace vantric::formats::dxf
