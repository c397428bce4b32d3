// The file work of the program as a user does it, one step a run, for timing a step and its peak memory from
// outside (a run is one process, so `/usr/bin/time -v` gives the step's peak): the imports through their
// commands and job workers, the save of the project, and its opening.
//
//     vantric_file_work_timing import <project.omf> dxf <file.dxf>
//     vantric_file_work_timing import <project.omf> points <file>         (LAS/LAZ, PCD, XYZ/PTS)
//     vantric_file_work_timing import <project.omf> blocks <file.csv>     (the roles the dialog proposes)
//     vantric_file_work_timing import <project.omf> holes <collar.csv> <survey.csv> <intervals.csv>
//         (collar: hole,x,y,z; survey: hole,depth,azimuth,dip; intervals: hole,from,to then fields)
//             a new project that will be saved as <project.omf>, the file imported into it, then saved
//     vantric_file_work_timing open <project.omf> [<saved.omf>]
//             opens the project as the program does, then, given a second path, saves it there
//     vantric_file_work_timing zeros <file.parquet> <count>
//             writes an OMF vertex array of that many zero vertices (f64, ZSTD pages), for a point-set member
//
// Each run prints the seconds of its steps, what the project then holds, and the console's activities with
// their lines.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatch.h"
#include "app/commands/projects/project_open.h"
#include "app/commands/projects/project_saving.h"
#include "app/jobs/completions.h"
#include "app/jobs/job_runner.h"
#include "app/project_session.h"
#include "formats/block_model_csv/csv_preview.h"
#include "logging/activity.h"
#include "platform/omf/arrays.h"
#include "platform/parquet/file_writer.h"

namespace {

using namespace vantric;
using namespace vantric::app;
namespace fs = std::filesystem;
namespace projects = app::commands::projects;
using Clock = std::chrono::steady_clock;
using K = commands::CommandKind;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return 1;
}

// Waits on the workers and polls the completions and saves, as the frames do, until nothing is left.
void finish(App& app) {
    while (!app.jobs.completions.empty() || !app.jobs.running_saves.empty()) {
        (void)jobs::job_runner().wait_until_idle(std::chrono::milliseconds(5));
        jobs::poll_job_completions(app);
        projects::poll_save_worker(app);
    }
}

void print_contents(const App& app) {
    if (const auto* project = active_document(app))
        std::printf("project '%s': %zu layers, %zu design objects\n", project->design.name.c_str(),
                    project->design.layers.size(), project->design.objects.size());
    for (const auto& c : app.datasets.point_clouds) {
        std::printf("point cloud '%s': %llu points", c.name.c_str(), static_cast<unsigned long long>(c.point_count()));
        for (std::size_t i = 0; i < std::min<std::uint64_t>(3, c.point_count()); ++i)
            std::printf(" (%.17g, %.17g, %.17g)", (*c.points)[i].x, (*c.points)[i].y, (*c.points)[i].z);
        std::printf("\n");
    }
    for (const auto& m : app.datasets.block_models) {
        std::printf("block model '%s': %llu blocks, %zu variables, layout %zu", m.name.c_str(),
                    static_cast<unsigned long long>(m.content.block_count), m.content.variables.size(),
                    m.geometry ? m.geometry->layout.index() : std::size_t(-1));
        if (m.geometry)
            if (const auto* grid = std::get_if<model::block_model::RegularBlocks>(&m.geometry->layout))
                std::printf(" (regular %llux%llux%llu of %gx%gx%g, origin %g %g %g)",
                            static_cast<unsigned long long>(grid->dims[0]), static_cast<unsigned long long>(grid->dims[1]),
                            static_cast<unsigned long long>(grid->dims[2]), grid->cell_size[0], grid->cell_size[1],
                            grid->cell_size[2], m.content.origin[0], m.content.origin[1], m.content.origin[2]);
        for (const auto& v : m.content.variables) std::printf("; '%s' %s", v.name.c_str(), v.type_name.c_str());
        std::printf("\n");
    }
    for (const auto& d : app.datasets.drill_holes) {
        std::size_t intervals = 0;
        if (d.dataset)
            for (const auto& hole : d.dataset->holes) intervals += hole.intervals.size();
        std::printf("drill holes '%s': %llu holes, %zu intervals, %llu fields\n", d.name.c_str(),
                    static_cast<unsigned long long>(d.hole_count()), intervals,
                    static_cast<unsigned long long>(d.field_count()));
    }
}

// The resident size now and at its peak, from the kernel's record of the process.
void print_memory() {
    std::FILE* in = std::fopen("/proc/self/status", "r");
    if (!in) return;
    char line[256];
    while (std::fgets(line, sizeof line, in))
        if (std::string_view(line).starts_with("VmRSS:") || std::string_view(line).starts_with("VmHWM:"))
            std::printf("%s", line);
    std::fclose(in);
}

void print_console() {
    const auto snapshot = logging::activity_snapshot();
    if (!snapshot.entries) return;
    for (const auto& entry : *snapshot.entries) {
        std::printf("console: [%s] %s\n", entry.title.c_str(), entry.status.c_str());
        for (const auto& line : entry.lines) std::printf("console:     %s\n", line.c_str());
    }
}

// Saves the active project to its path; false when the save did not start or failed.
bool save(App& app) {
    auto started = projects::save_active_project(app);
    if (!started || !*started || app.jobs.running_saves.empty()) return false;
    finish(app);
    const auto* project = active_document(app);
    return project && !project_has_unsaved_changes(app, project->document_number);
}

commands::Command import_command(std::string_view kind, const std::vector<fs::path>& files) {
    namespace dh = model::drill_hole;
    if (kind == "dxf") return commands::Command(K::ImportDxf, commands::payload::Paths{files});
    if (kind == "points") return commands::Command(K::ImportPointCloud, commands::payload::Paths{files});
    if (kind == "blocks") {
        // The roles the import dialog proposes from its look at the file's first rows.
        std::vector<std::uint8_t> roles;
        if (auto preview = formats::block_model_csv::preread_csv(files.at(0)))
            for (const auto role : preview->roles) roles.push_back(static_cast<std::uint8_t>(role));
        return commands::Command(K::ImportCsvBlockModel,
                                 commands::payload::BlockModelCsv{model::block_model::CsvBlockModelSource{files.at(0), roles}});
    }
    using Kind = dh::CsvColumnRole::Kind;
    const auto of = dh::CsvColumnRole::of;
    std::vector<dh::CsvColumnRole> interval_roles{of(Kind::Dhid), of(Kind::From), of(Kind::To)};
    std::FILE* in = std::fopen(files.at(2).c_str(), "r");
    std::string header;
    for (int c; in && (c = std::fgetc(in)) != EOF && c != '\n';) header.push_back(static_cast<char>(c));
    if (in) std::fclose(in);
    for (std::size_t columns = 1 + static_cast<std::size_t>(std::count(header.begin(), header.end(), ','));
         interval_roles.size() < columns;)
        interval_roles.push_back(dh::CsvColumnRole::named(""));
    dh::CsvSource source{files.at(2).filename().string(),
                         {{files.at(0).string(), {of(Kind::Dhid), of(Kind::East), of(Kind::North), of(Kind::Elevation)},
                           dh::CsvFilePurpose::Collar},
                          {files.at(1).string(), {of(Kind::Dhid), of(Kind::Depth), of(Kind::Azimuth), of(Kind::Dip)},
                           dh::CsvFilePurpose::Survey},
                          {files.at(2).string(), std::move(interval_roles), dh::CsvFilePurpose::Interval}},
                         std::nullopt};
    return commands::Command(K::ImportDrillHoles, commands::payload::DrillHoleImport{std::move(source)});
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The session file of the runs goes to a folder of its own, not into the user's configuration.
    const fs::path config = fs::temp_directory_path() / ("vantric-file-work-" + std::to_string(::getpid()));
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    struct RemoveConfig {
        fs::path path;
        ~RemoveConfig() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } remove_config{config};

    if (args.size() >= 4 && args[0] == "import") {
        const fs::path target = fs::absolute(args[1]);
        std::vector<fs::path> files;
        for (std::size_t i = 3; i < args.size(); ++i) files.push_back(fs::absolute(args[i]));
        if (args[2] == "holes" && files.size() != 3) return fail("holes takes the collar, survey and interval files");
        App app;
        model::ProjectDocument document;
        document.design.name = target.stem().string();
        document.path = target;
        install_opened_project(app, std::move(document));
        const auto t0 = Clock::now();
        std::vector<commands::Command> frame;
        frame.push_back(import_command(args[2], files));
        commands::drain_commands(app, std::move(frame));
        finish(app);
        std::printf("import_s %.3f\n", seconds_since(t0));
        print_contents(app);
        const auto t1 = Clock::now();
        const bool saved = save(app);
        std::printf("save_s %.3f%s\n", seconds_since(t1), saved ? "" : " (not saved)");
        std::printf("saved_bytes %llu\n", saved ? static_cast<unsigned long long>(fs::file_size(target)) : 0ull);
        print_memory();
        print_console();
        return saved ? 0 : 1;
    }
    if ((args.size() == 2 || args.size() == 3) && args[0] == "open") {
        App app;
        const auto t0 = Clock::now();
        projects::start_project_open_job(app, fs::absolute(args[1]), projects::opening_project_label);
        finish(app);
        std::printf("open_s %.3f\n", seconds_since(t0));
        print_contents(app);
        bool saved = true;
        if (args.size() == 3 && active_document(app)) {
            model::ProjectDocument& project = *active_document(app);
            project.path = fs::absolute(args[2]);
            model::mark_project_changed(app.session.projects, app.session.active_project);
            const auto t1 = Clock::now();
            saved = save(app);
            std::printf("save_s %.3f%s\n", seconds_since(t1), saved ? "" : " (not saved)");
            std::printf("saved_bytes %llu\n", saved ? static_cast<unsigned long long>(fs::file_size(args[2])) : 0ull);
        }
        print_memory();
        print_console();
        return active_document(app) && saved ? 0 : 1;
    }
    if (args.size() == 3 && args[0] == "zeros") {
        namespace parquet = platform::parquet;
        const std::uint64_t rows = std::stoull(args[2]);
        struct FileOut final : parquet::OutputSink {
            std::FILE* file;
            Status write(std::span<const std::uint8_t> bytes) override {
                if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return Error("write failed");
                return {};
            }
        } out;
        out.file = std::fopen(args[1].c_str(), "wb");
        if (!out.file) return fail("cannot write " + args[1]);
        parquet::WriterOptions options;
        options.compression = parquet::Compression::Zstd;
        options.page_bytes = 4u << 20;
        auto file = parquet::FileWriter::open(out, platform::omf::vertex_schema(platform::omf::FloatType::F64), options);
        if (!file) return fail(file.error().chain());
        const std::vector<double> zeros(1u << 20, 0.0);
        for (std::uint64_t done = 0; done < rows; done += zeros.size()) {
            const std::span<const double> batch(zeros.data(), std::min<std::uint64_t>(zeros.size(), rows - done));
            for (std::size_t c = 0; c < 3; ++c)
                if (auto written = file->column(c).write_double(batch); !written) return fail(written.error().chain());
        }
        if (auto closed = file->close(); !closed) return fail(closed.error().chain());
        std::fclose(out.file);
        return 0;
    }
    return fail("usage: vantric_file_work_timing import <project.omf> dxf|points|blocks|holes <files>... | "
                "open <project.omf> [<saved.omf>] | zeros <file.parquet> <count>");
}
