// The warnings that readers return reach the console under the reader's target, filed in the activity of the
// job that ran the reader.
#include "app/format_warnings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>

#include "formats/dxf/dxf_loading.h"
#include "formats/omf_project/omf_project_reader.h"
#include "logging/activity.h"
#include "logging/log_capture.h"
#include "support/test_support.h"

namespace vantric::app {
namespace {

// The message events of the log that contain the text (not the activity's start and completion events).
std::vector<nlohmann::json> messages_containing(const vantric::testing::LogCapture& capture, std::string_view text) {
    // Each captured line is one JSON event. Only message events carry source_target, so that field
    // separates them from start and completion events that hold the same text.
    std::vector<nlohmann::json> found;
    for (const std::string& line : capture.lines_containing(text)) {
        auto event = nlohmann::json::parse(line);
        if (event["fields"].contains("source_target")) found.push_back(std::move(event));
    }
    return found;
}

// The lines of the activity with that id, or nothing when it is not in the console.
std::optional<std::vector<std::string>> activity_lines(std::uint64_t id) {
    // The lines are returned as a copy, so the caller does not depend on the snapshot.
    auto snapshot = logging::activity_snapshot();
    for (const auto& entry : *snapshot.entries)
        if (entry.id == id) return entry.lines;
    return std::nullopt;
}

TEST(FormatWarnings, DxfImportWarningsGoToTheConsoleUnderTheDxfTarget) {
    testing::TempDir dir;
    // One undefined layer name in the second file.
    testing::write_file(dir / "plain.dxf", "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\n0\n62\n7\n0\nENDTAB\n0\nENDSEC\n"
                                           "0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\n0\n10\n1\n20\n2\n0\nENDSEC\n0\nEOF\n");
    // The table defines only the layer Pit, while the line sits on Haul Road 7. In plain.dxf the
    // point lies on the defined layer 0, so that file gives no warning.
    testing::write_file(dir / "haul.dxf",
                        "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nPit\n62\n7\n0\nENDTAB\n0\nENDSEC\n"
                        "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nHaul Road 7\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n");
    std::atomic<bool> cancel{false};
    // The results keep the order of the paths: index 0 is plain.dxf, index 1 is haul.dxf.
    auto files = formats::dxf::load_dxf_file({dir / "plain.dxf", dir / "haul.dxf"}, cancel);
    ASSERT_TRUE(files) << files.error().chain();
    const std::string expected = "DXF entity referenced undefined layer 'Haul Road 7', imported as 'Haul Road 7'";
    EXPECT_TRUE((*files)[0].warnings.empty());
    ASSERT_EQ((*files)[1].warnings, std::vector<std::string>{expected});

    // Capturing begins after the load, so the event counted below comes from
    // log_dxf_import_warnings and not from the reader.
    vantric::testing::LogCapture capture("vantric::activity=warn");
    const std::uint64_t job = logging::start_activity({"Import DXF", ""});
    {
        // The logging call takes no id. It files its lines in whichever activity is current, so
        // the job's has to be made current first.
        logging::CurrentActivityScope scope(job);
        log_dxf_import_warnings(*files);
    }
    logging::finish_activity(job);
    // Compares the whole list, so an activity that is missing from the console fails as well as
    // one with an extra line.
    EXPECT_EQ(activity_lines(job), std::vector<std::string>{expected});
    const auto events = messages_containing(capture, expected);
    ASSERT_EQ(events.size(), 1u);
    const auto& event = events[0];
    EXPECT_EQ(event["fields"]["source_target"], "Vantric::model::formats::dxf");
    EXPECT_EQ(event["fields"]["activity_id"], job);
    EXPECT_EQ(event["level"], "WARN");
}

TEST(FormatWarnings, OmfColorMapWarningsGoToTheConsoleAsTheyStand) {
    // Filled by hand, because only the split between the two lists matters: the function logs
    // color_map_warnings and leaves warnings to the step that applies the project.
    formats::omf_project::OmfProjectImport read;
    read.warnings = {"Project description is not retained"};  // the applying step's, with its prefix
    read.color_map_warnings = {"Ignoring the colour map on OMF attribute 'Au': continuous colormap has no colours",
                               "Ignoring the colour map on OMF attribute 'Cu': discrete colormap has 3 colours for 3 boundaries"};
    vantric::testing::LogCapture capture("vantric::activity=warn");
    const std::uint64_t job = logging::start_activity({"Open Project", ""});
    {
        logging::CurrentActivityScope scope(job);
        log_omf_read_warnings(read);
    }
    logging::finish_activity(job);
    // The description warning must not appear here, otherwise it would be reported twice, once
    // without its prefix.
    EXPECT_EQ(activity_lines(job), read.color_map_warnings);
    const auto events = messages_containing(capture, "Ignoring the colour map");
    ASSERT_EQ(events.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& event = events[i];
        EXPECT_EQ(event["fields"]["source_target"], "Vantric::model::formats::omf");
        EXPECT_EQ(event["level"], "WARN");
        // The text is logged unchanged and in the order of the list.
        EXPECT_EQ(event["fields"]["message"], read.color_map_warnings[i]);
    }
}

}  // namespace
}  // namespace vantric::app
