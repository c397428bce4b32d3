// The CSV drill-hole reader over a bundle of up to three files, cut from the input at form feeds: collar,
// survey and interval tables, or (odd first byte) an explicit-segment table and an interval table. Each
// file's columns take its purpose's roles in their usual order, further columns attributes or ignored.
// The reader takes paths, so the files are written to a folder of the process's own.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/drill_hole_csv/drill_hole_csv_reader.h"
#include "fuzz_input.h"
#include "project_round_trip.h"

namespace {

namespace dh = vantric::model::drill_hole;
using Kind = dh::CsvColumnRole::Kind;

// Made on first use and removed with everything in it when the process ends.
class WorkFolder {
public:
    WorkFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "vantric-fuzz-XXXXXX").string();
        if (!mkdtemp(name.data())) std::abort();
        path_ = name;
    }
    ~WorkFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

const std::filesystem::path& work_folder() {
    static const WorkFolder folder;
    return folder.path();
}

std::vector<Kind> leading_roles(dh::CsvFilePurpose purpose) {
    switch (purpose) {
        case dh::CsvFilePurpose::Collar: return {Kind::Dhid, Kind::East, Kind::North, Kind::Elevation};
        case dh::CsvFilePurpose::Survey: return {Kind::Dhid, Kind::Depth, Kind::Azimuth, Kind::Dip};
        case dh::CsvFilePurpose::Interval: return {Kind::Dhid, Kind::From, Kind::To};
        case dh::CsvFilePurpose::ExplicitSegments:
            return {Kind::Dhid, Kind::StartX, Kind::StartY, Kind::StartZ, Kind::EndX, Kind::EndY, Kind::EndZ, Kind::Diameter};
        default: return {};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    const auto text = vantric::fuzz::as_text(data + 1, size - 1);
    const std::vector<dh::CsvFilePurpose> purposes =
        choice & 1 ? std::vector{dh::CsvFilePurpose::ExplicitSegments, dh::CsvFilePurpose::Interval}
                   : std::vector{dh::CsvFilePurpose::Collar, dh::CsvFilePurpose::Survey, dh::CsvFilePurpose::Interval};
    dh::CsvSource source;
    source.label = "fuzz";
    std::size_t start = 0;
    for (std::size_t f = 0; f < purposes.size() && start <= text.size(); ++f) {
        const std::size_t end = f + 1 == purposes.size() ? text.size() : std::min(text.find('\f', start), text.size());
        const auto part = text.substr(start, end - start);
        start = end + 1;
        const auto path = work_folder() / ("table" + std::to_string(f) + ".csv");
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(part.data(), static_cast<std::streamsize>(part.size()));
        const auto header = part.substr(0, std::min(part.find('\n'), std::size_t{4096}));
        const std::size_t fields = std::min<std::size_t>(std::count(header.begin(), header.end(), ',') + 1, 4096);
        dh::DrillHoleCsvFile file{path.string(), {}, purposes[f]};
        const auto leading = leading_roles(purposes[f]);
        for (std::size_t i = 0; i < fields; ++i) {
            if (i < leading.size()) file.roles.push_back(dh::CsvColumnRole::of(leading[i]));
            else if ((choice >> (1 + i % 7)) & 1) file.roles.push_back(dh::CsvColumnRole::of(Kind::Ignore));
            else file.roles.push_back(dh::CsvColumnRole::named(i % 2 ? "" : "grade"));
        }
        source.files.push_back(std::move(file));
    }
    auto read = vantric::formats::drill_hole_csv::read_drill_hole_csv_bundle("fuzz", std::move(source), nullptr);
    if (!read) return 0;
    // A bundle that reads is saved in a project and opened again: the same holes must come back.
    const dh::DrillHoleCollection holes = dh::make_drill_hole_collection(std::move(*read), vantric::model::DrillHoleId{1}, "holes");
    // A bundle without holes is saved as nothing; larger bundles take the same paths, only slower.
    if (holes.hole_count() == 0 || holes.hole_count() > 2'000) return 0;
    auto snapshot = vantric::fuzz::fuzz_snapshot();
    snapshot.drill_holes.push_back(holes);
    if (auto project = vantric::fuzz::write_and_reopen(snapshot)) {
        if (project->drill_holes.size() != 1) vantric::fuzz::project_round_trip_fault("the saved drill holes did not come back");
        const dh::DrillHoleCollection& back = project->drill_holes.front().record;
        if (back.hole_count() != holes.hole_count()) vantric::fuzz::project_round_trip_fault("the saved hole count changed");
        if (back.field_count() != holes.field_count()) vantric::fuzz::project_round_trip_fault("the saved fields changed");
        for (std::size_t i = 0; i < holes.hole_count(); ++i) {
            const dh::DrillHole& a = holes.dataset->holes[i];
            const dh::DrillHole& b = back.dataset->holes[i];
            if (a.dhid != b.dhid || !(a.collar == b.collar) || a.intervals.size() != b.intervals.size())
                vantric::fuzz::project_round_trip_fault("a saved hole changed:", a.dhid);
        }
    }
    return 0;
}
