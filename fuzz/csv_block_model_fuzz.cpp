// The CSV block-model reader. The first byte chooses the column roles (the six coordinates first, then
// values, categories, ignored columns and perhaps an ID); the rest is the file. A model that reads is then
// exported to CSV as the program exports one and read back, which must give the same blocks, centres,
// sizes and numeric values, and saved in a project and opened again, which must give the same blocks and
// variables: a file the program reports as written has to open again.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "formats/block_model_csv/csv_block_model.h"
#include "fuzz_input.h"
#include "project_round_trip.h"
#include "model/block_model/block_variable_data.h"
#include "model/block_model/world_bounds.h"

namespace {

namespace bm = vantric::model::block_model;
namespace csv = vantric::formats::block_model_csv;

[[noreturn]] void round_trip_fault(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "CSV block model round trip: %s %s\n", what, detail.c_str());
    std::abort();
}

// Centres and sizes are written in their shortest exact form, but a centre is worked out from the box's
// corners and a size from their difference, which each round once.
bool near(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)}); }

void check_round_trip(const bm::LoadedBlockModel& model) {
    if (model.content.block_count > 20'000) return;  // larger models take the same paths, only slower
    static const std::filesystem::path target =
        std::filesystem::temp_directory_path() / ("vantric-fuzz-" + std::to_string(getpid()) + ".csv");
    csv::BlockModelCsvExport job;
    job.target = target;
    job.content = model.content;
    job.geometry = model.geometry;
    job.renderable = model.renderable;
    const std::atomic<bool> cancel{false};
    // A refusal is allowed (a rotated model); a written file must read.
    if (!csv::export_block_model_csv(job, cancel)) return;
    std::ifstream in(target, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(target);

    using Role = csv::BlockModelColumnRole;
    bm::CsvBlockModelSource source;
    source.path = "export.csv";
    for (Role role : {Role::X, Role::Y, Role::Z, Role::DX, Role::DY, Role::DZ})
        source.column_roles.push_back(static_cast<std::uint8_t>(role));
    std::vector<const bm::BlockVariable*> exported;
    for (const bm::BlockVariable* v : bm::list_colorable_block_variables(model.content.variables)) {
        if (v->hidden) continue;
        exported.push_back(v);
        const bool categorical = bm::is_categorical_block_type(v->type_name);
        source.column_roles.push_back(static_cast<std::uint8_t>(categorical ? Role::Category : Role::Value));
    }
    auto again = csv::load_csv_block_model_bytes(text, source, "export");
    if (!again) round_trip_fault("the exported model does not read:", again.error().chain());
    const bm::LoadedBlockModel& back = again->model;
    if (back.content.block_count != model.content.block_count) round_trip_fault("the block count changed");
    for (std::uint64_t b = 0; b < model.content.block_count; ++b) {
        const auto box = bm::block_local_box(*model.geometry, b);
        const auto box_back = bm::block_local_box(*back.geometry, b);
        if (!box || !box_back) round_trip_fault("a block has no box");
        bm::Xyz centre, centre_back;
        for (int a = 0; a < 3; ++a) {
            centre[a] = (box->min[a] + box->max[a]) / 2.0;
            centre_back[a] = (box_back->min[a] + box_back->max[a]) / 2.0;
            if (!near(box->max[a] - box->min[a], box_back->max[a] - box_back->min[a])) round_trip_fault("a size changed");
        }
        const bm::Xyz world = bm::local_to_world(model.content, centre);
        const bm::Xyz world_back = bm::local_to_world(back.content, centre_back);
        for (int a = 0; a < 3; ++a)
            if (!near(world[a], world_back[a])) round_trip_fault("a centre moved");
    }
    for (const bm::BlockVariable* v : exported) {
        if (bm::is_categorical_block_type(v->type_name)) continue;
        const bm::BlockVariable* w = back.content.find_variable(v->name);
        if (!w) round_trip_fault("a variable was lost:", v->name);
        auto values = bm::read_block_variable_range(model.content, v->name, 0, model.content.block_count);
        auto values_back = bm::read_block_variable_range(back.content, w->name, 0, back.content.block_count);
        if (!values || !values_back) round_trip_fault("a variable does not read");
        const auto missing = bm::block_variable_empty_value(*v);
        const auto missing_back = bm::block_variable_empty_value(*w);
        for (std::uint64_t b = 0; b < model.content.block_count; ++b) {
            const bool gone = bm::is_missing_block_value((*values)[b], missing, false);
            const bool gone_back = bm::is_missing_block_value((*values_back)[b], missing_back, false);
            if (gone != gone_back || (!gone && (*values)[b] != (*values_back)[b])) round_trip_fault("a value changed:", v->name);
        }
    }
}

// What the reader keeps as it stands but must tell of: two rows of one block, and a category column whose
// texts are partly numbers.
void check_warnings(const bm::BlockModelLoad& load) {
    const bm::LoadedBlockModel& model = load.model;
    if (model.content.block_count > 20'000) return;
    const auto warned = [&](std::string_view text) {
        return std::count_if(load.warnings.begin(), load.warnings.end(),
                             [&](const std::string& w) { return w.find(text) != std::string::npos; });
    };
    std::vector<std::array<double, 6>> boxes;
    for (std::uint64_t b = 0; b < model.content.block_count; ++b) {
        const auto box = bm::block_local_box(*model.geometry, b);
        if (!box) round_trip_fault("a block has no box");
        boxes.push_back({box->min[0], box->min[1], box->min[2], box->max[0], box->max[1], box->max[2]});
    }
    std::sort(boxes.begin(), boxes.end());
    const bool repeated = std::adjacent_find(boxes.begin(), boxes.end()) != boxes.end();
    if (repeated != (warned("the same block as") == 1)) round_trip_fault("a repeated block went without a word");
    std::ptrdiff_t mixed = 0;
    for (const bm::BlockVariable& v : model.content.variables) {
        bool numbers = false, texts = false;
        for (const auto& [code, label] : v.category_labels)
            (vantric::parse_decimal_number(label) ? numbers : texts) = true;
        mixed += numbers && texts ? 1 : 0;
    }
    if (warned("is read as categories although") != mixed) round_trip_fault("numbers read as categories without a word");
}

// The file read in pieces of a few bytes, on all threads, reads as it does in one piece: the same message,
// or the same blocks, values and warnings.
void check_pieces(std::string_view text, const bm::CsvBlockModelSource& source,
                  const vantric::Result<bm::BlockModelLoad>& read) {
    const auto whole = csv::load_csv_block_model_bytes(text, source, "fuzz", {}, text.size() + 1);
    const auto small = csv::load_csv_block_model_bytes(text, source, "fuzz", {}, 5);
    for (const vantric::Result<bm::BlockModelLoad>* other : {&whole, &small}) {
        if (other->has_value() != read.has_value()) round_trip_fault("pieces of other sizes disagree on success");
        if (!read) {
            if (read.error().chain() != other->error().chain())
                round_trip_fault("pieces of other sizes give other messages:",
                                 read.error().chain() + " | " + other->error().chain());
            continue;
        }
        if ((*other)->warnings != read->warnings) round_trip_fault("pieces of other sizes give other warnings");
        const auto& a = std::get<bm::FreeFormBlocks>(read->model.geometry->layout).boxes;
        const auto& b = std::get<bm::FreeFormBlocks>((*other)->model.geometry->layout).boxes;
        if (a != b) round_trip_fault("pieces of other sizes give other blocks");
        for (const bm::BlockVariable& v : read->model.content.variables) {
            const bm::BlockVariable* w = (*other)->model.content.find_variable(v.name);
            if (!w || w->category_labels != v.category_labels) round_trip_fault("pieces give other categories:", v.name);
            const auto x = bm::read_block_variable_range(read->model.content, v.name, 0, read->model.content.block_count);
            const auto y = bm::read_block_variable_range((*other)->model.content, v.name, 0, (*other)->model.content.block_count);
            if (!x || !y || x->size() != y->size()) round_trip_fault("pieces give other values:", v.name);
            for (std::size_t i = 0; i < x->size(); ++i)
                if (std::bit_cast<std::uint64_t>((*x)[i]) != std::bit_cast<std::uint64_t>((*y)[i]))
                    round_trip_fault("pieces give other values:", v.name);
        }
    }
}

void check_project_round_trip(const bm::LoadedBlockModel& model) {
    if (model.content.block_count > 20'000) return;
    auto snapshot = vantric::fuzz::fuzz_snapshot();
    snapshot.block_models.push_back(bm::clone_loaded_block_model(model));
    snapshot.block_models.back().id = vantric::model::BlockModelId{1};
    auto project = vantric::fuzz::write_and_reopen(snapshot);
    if (!project) return;
    if (project->block_models.size() != 1) round_trip_fault("the saved block model did not come back");
    const bm::LoadedBlockModel& back = project->block_models.front().record;
    if (back.content.block_count != model.content.block_count) round_trip_fault("the saved block count changed");
    for (const bm::BlockVariable& v : model.content.variables) {
        if (!back.content.find_variable(v.name)) round_trip_fault("a saved variable was lost:", v.name);
        if (bm::is_categorical_block_type(v.type_name)) continue;
        auto values = bm::read_block_variable_range(model.content, v.name, 0, model.content.block_count);
        auto values_back = bm::read_block_variable_range(back.content, v.name, 0, back.content.block_count);
        if (!values || !values_back) round_trip_fault("a saved variable does not read");
        // The project stores a value that is not finite as null, which reads back as NaN: an infinite value
        // (a CSV number beyond the double range) is an empty value either way.
        for (std::uint64_t b = 0; b < model.content.block_count; ++b) {
            const double x = (*values)[b], y = (*values_back)[b];
            if (!(x == y || (!std::isfinite(x) && std::isnan(y)))) round_trip_fault("a saved value changed:", v.name);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Role = csv::BlockModelColumnRole;
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    const auto text = vantric::fuzz::as_text(data + 1, size - 1);
    const auto header = text.substr(0, std::min(text.find('\n'), std::size_t{4096}));
    const std::size_t fields = std::min<std::size_t>(std::count(header.begin(), header.end(), ',') + 1, 4096);
    vantric::model::block_model::CsvBlockModelSource source;
    source.path = "fuzz.csv";
    constexpr Role coordinates[] = {Role::X, Role::Y, Role::Z, Role::DX, Role::DY, Role::DZ};
    constexpr Role others[] = {Role::Value, Role::Category, Role::Ignore};
    for (std::size_t i = 0; i < fields; ++i) {
        Role role = i < 6 ? coordinates[i] : others[(choice + i) % 3];
        if (i == 6 && (choice & 0x80)) role = Role::ID;
        source.column_roles.push_back(static_cast<std::uint8_t>(role));
    }
    auto read = csv::load_csv_block_model_bytes(text, source, "fuzz");
    check_pieces(text, source, read);
    if (read) {
        check_warnings(*read);
        check_round_trip(read->model);
        check_project_round_trip(read->model);
    }
    return 0;
}
