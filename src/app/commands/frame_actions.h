// The requests a control carries out at once, inside the frame that shows it, instead of after the frame as a
// Command: the view toolbar's X-ray switch, the Vertical Exaggeration panel's factor, the cursor modes, the
// object style row's drawing defaults, the properties tab bar, the window buttons, "Lock Selection" of the
// object context menu, the About window's links and the surface dialogs' highlights and picks. They change
// how the interface looks at the projects (view modes, drawing defaults, item sets, picks), never a project's
// data, and the controls drawn later in the same frame already see their effect.
//
// Every kind is listed once in `frame_action_table` with its name, payload shape, whether it needs an open
// project and its activity title (empty: it runs silently); frame_actions.cpp checks the table at compile
// time, and `run_frame_action` is the one place that carries the actions out. A control builds a FrameAction
// and hands it to `run_frame_action`; it never writes those App fields itself.
//
// Interface thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/commands/command.h"
#include "app/tool_state.h"
#include "common/error.h"
#include "model/design_object.h"
#include "model/ids.h"
#include "model/item_refs.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands {

enum class FrameActionKind : std::uint8_t {
    SetXray = 0,
    SetVerticalExaggeration = 1,
    SetCursorMode = 2,
    SetActiveLayer = 3,
    SetDrawingElevation = 4,
    SetStyleRowElevation = 5,
    SetDrawingColour = 6,
    SetDrawingFill = 7,
    ShowPropertiesTab = 8,
    MinimizeWindow = 9,
    SetWindowMaximized = 10,
    LockSelection = 11,
    OpenWebAddress = 12,
    HighlightObjects = 13,
    DeselectObjects = 14,
    SetHoveredPolyline = 15,
    CloseCreateTriangulationDialog = 16,
    CancelSurfacePick = 17,
};

inline constexpr std::size_t frame_action_kind_count = static_cast<std::size_t>(FrameActionKind::CancelSurfacePick) + 1;

namespace frame_payload {

struct None {};
struct Flag { bool on = false; };
struct Number { double value = 0.0; };
struct Cursor { CursorMode mode = CursorMode::Regular; };
struct Layer { std::optional<model::LayerId> layer; };  // none: no active layer
struct Colour { std::array<float, 4> rgba{1.0f, 1.0f, 1.0f, 1.0f}; };  // linear RGBA
struct Fill { model::FillStyle fill = model::FillStyle::Clear; };
struct Tab { std::uint8_t tab = 0; };  // the properties panel's tab, in its numbering
struct Address { std::string address; };
struct Items { std::vector<model::ItemKey> keys; };
struct Objects { std::vector<model::ObjectId> ids; };
struct Polyline { std::optional<model::ObjectId> id; };

}  // namespace frame_payload

using FrameActionPayload = std::variant<frame_payload::None, frame_payload::Flag, frame_payload::Number,
                                        frame_payload::Cursor, frame_payload::Layer, frame_payload::Colour,
                                        frame_payload::Fill, frame_payload::Tab, frame_payload::Address,
                                        frame_payload::Items, frame_payload::Objects, frame_payload::Polyline>;

template <typename T>
inline constexpr PayloadShape frame_shape_of{static_cast<std::uint8_t>(detail::ShapeIndex<T, FrameActionPayload>::value)};

struct FrameActionRow {
    FrameActionKind kind;
    std::string_view name;
    PayloadShape shape;
    bool needs_project;
    // The activity it runs in, with the count of its items as the detail; empty: silent.
    std::string_view title;
};

inline constexpr auto frame_action_table = [] {
    using namespace frame_payload;
    using K = FrameActionKind;
    constexpr bool any = false;
    return std::to_array<FrameActionRow>({
        {K::SetXray, "SetXray", frame_shape_of<Flag>, any, {}},
        {K::SetVerticalExaggeration, "SetVerticalExaggeration", frame_shape_of<Number>, any, {}},
        {K::SetCursorMode, "SetCursorMode", frame_shape_of<Cursor>, any, {}},
        {K::SetActiveLayer, "SetActiveLayer", frame_shape_of<Layer>, any, {}},
        {K::SetDrawingElevation, "SetDrawingElevation", frame_shape_of<Number>, any, {}},
        {K::SetStyleRowElevation, "SetStyleRowElevation", frame_shape_of<Number>, any, {}},
        {K::SetDrawingColour, "SetDrawingColour", frame_shape_of<Colour>, any, {}},
        {K::SetDrawingFill, "SetDrawingFill", frame_shape_of<Fill>, any, {}},
        {K::ShowPropertiesTab, "ShowPropertiesTab", frame_shape_of<Tab>, any, {}},
        {K::MinimizeWindow, "MinimizeWindow", frame_shape_of<None>, any, {}},
        {K::SetWindowMaximized, "SetWindowMaximized", frame_shape_of<Flag>, any, {}},
        {K::LockSelection, "LockSelection", frame_shape_of<Items>, any, "Lock Selection"},
        {K::OpenWebAddress, "OpenWebAddress", frame_shape_of<Address>, any, {}},
        {K::HighlightObjects, "HighlightObjects", frame_shape_of<Objects>, any, {}},
        {K::DeselectObjects, "DeselectObjects", frame_shape_of<Objects>, any, {}},
        {K::SetHoveredPolyline, "SetHoveredPolyline", frame_shape_of<Polyline>, any, {}},
        {K::CloseCreateTriangulationDialog, "CloseCreateTriangulationDialog", frame_shape_of<None>, any, {}},
        {K::CancelSurfacePick, "CancelSurfacePick", frame_shape_of<None>, any, {}},
    });
}();

constexpr const FrameActionRow& frame_action_row(FrameActionKind kind) {
    return frame_action_table[static_cast<std::size_t>(kind)];
}

// One request of a control: a kind and the payload of its row's shape (an invariant failure otherwise).
class FrameAction {
public:
    template <typename T>
        requires is_payload<T, FrameActionPayload>
    FrameAction(FrameActionKind kind, T payload) : kind_(kind), payload_(std::move(payload)) {
        check_shape();
    }
    explicit FrameAction(FrameActionKind kind) : FrameAction(kind, frame_payload::None{}) {}

    FrameActionKind kind() const { return kind_; }
    template <typename T> const T& get() const { return std::get<T>(payload_); }
    template <typename T> T& get() { return std::get<T>(payload_); }

private:
    void check_shape() const;

    FrameActionKind kind_;
    FrameActionPayload payload_;
};

struct FrameActionOutcome {
    Status status;                   // the gate's or the handler's error; logged as well
    bool scene_invalidated = false;  // the cached scene image no longer shows the scene
};

// Carries the action out now: refused while no project is open when its row needs one, then run inside its
// activity, or silently with a console line "Command failed: {}" when it fails.
FrameActionOutcome run_frame_action(App& app, FrameAction action);

}  // namespace vantric::app::commands
