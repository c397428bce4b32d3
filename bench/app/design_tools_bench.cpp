// The design tools' per-frame costs at production size: the move tool's live preview of 100,000 selected
// objects, one frame being one new delta moved from the saved copies and the scene the picks see refreshed.
#include <benchmark/benchmark.h>

#include "app/app_state.h"
#include "app/commands/design/move_tool.h"
#include "app/selection_refresh.h"
#include "model/design_database.h"

namespace {
using namespace vantric;
using namespace vantric::app;

// A project of `count` objects on one loaded layer, half points and half four-vertex polylines, all selected.
App selected_design(std::size_t count) {
    App app;
    model::ProjectDocument document;
    model::Layer layer;
    layer.id = model::LayerId{1};
    layer.name = "Design";
    document.design.layers.push_back(layer);
    for (std::size_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(i % 1000), y = static_cast<double>(i / 1000);
        const auto id = *model::allocate_object_id(document.design);
        if (i % 2 == 0) {
            model::upsert_design_object(document.design, model::DesignObject::Point{id, layer.id, {x, y, 0.0}, {}});
        } else {
            model::DesignObject::Polyline line;
            line.id = id;
            line.layer = layer.id;
            for (int k = 0; k < 4; ++k) line.verts.push_back({{x + 0.1 * k, y, 0.0}, 0.0});
            model::upsert_design_object(document.design, line);
        }
    }
    document.loaded_layers.insert(layer.id);
    app.session.projects.push_back(std::move(document));
    app.session.active_project = 0;
    for (const auto& object : app.session.projects[0].design.objects) app.items.selection.insert(model::item_key(object.id()));
    app.tools.active_tool = ToolKind::Move;
    refresh_selection_state(app);
    return app;
}

void BM_MovePreview100kSelectedObjects(benchmark::State& state) {
    App app = selected_design(100'000);
    synchronise_move(app);  // the first frame takes the saved copies
    double step = 0.0;
    for (auto _ : state) {
        step += 0.5;
        app.tools.move_tool.typed_translation = {step, 0.25 * step, 0.0};
        synchronise_move(app);
    }
    benchmark::DoNotOptimize(app.session.projects[0].design.objects.data());
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_MovePreview100kSelectedObjects)->Unit(benchmark::kMillisecond);

}  // namespace
