// The project commands in the real program: under a private X server, with the zenity fallback answering the
// file dialogs, the start screen's New project tile creates a project file, closing the window ends the
// program with the project tracked in the session file, and after a restart a double click on the project in
// the explorer's tracked list opens the same file again with the content it was closed with. A second test
// imports one file of each kind written by outside tools through the Import dialog, saves the project under
// a new name, and after a restart opens it again and writes it out once more with the same content.
// A third answers New project, Save As and Open through a stand-in desktop portal on a private session bus.
// Screenshots of every step are kept under the build folder (test-artifacts/project_window).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "app/app_state.h"
#include "platform/dialogs/desktop_fakes.h"
#include "project_files.h"
#include "support/test_support.h"
#include "window_session.h"

namespace vantric::app {
namespace {

namespace fs = std::filesystem;

// Offsets from the centre of the program's first window (900 × 500): the start screen's New project and Close
// tiles, and the first row of the explorer's Projects section.
constexpr int new_project_dx = -160, new_project_dy = -12;
constexpr int close_tile_dx = 72, close_tile_dy = 14;
constexpr int first_project_dx = -350, first_project_dy = -158;

// Offsets from the centre of the window once it fills the 1600 × 1000 screen: the File menu and its entries,
// and in the Import dialog the format list (with the entries below the fold once the list is scrolled down),
// the Choose and Import buttons and the drill-hole bundle's purpose choosers with their entries for three
// files listed as collars, surveys and assays.
struct Offset {
    int dx, dy;
};
constexpr Offset file_menu{-772, -488}, save_as_entry{-749, -453}, open_entry{-753, -419}, import_entry{-766, -387};
constexpr Offset dxf_format{-347, -104}, stl_format{-347, -12}, lidar_format{-347, 80}, block_csv_format{-347, 202};
constexpr Offset format_list{-347, 100}, bundle_format{-347, 169}, geotiff_format{-347, 230};
constexpr Offset choose_button{420, -172}, import_button{426, 235};
constexpr Offset collar_purpose{-74, -130}, collar_entry{-140, -87};
constexpr Offset survey_purpose{-68, -4}, survey_entry{-140, 57};
constexpr Offset assay_purpose{-73, 138}, interval_entry{-140, 217};

// The fallback dialog program: each run logs its arguments, prints the next answer (a failure once there is
// none) and leaves WORK/dialog_N behind for its N-th run.
void write_dialog_program(const fs::path& work, const std::vector<std::string>& answers) {
    fs::create_directories(work / "bin");
    {
        std::ofstream out(work / "answers");
        for (const auto& answer : answers) out << answer << "\n";
    }
    std::ofstream zenity(work / "bin" / "zenity");
    zenity << "#!/bin/sh\nanswers='" << (work / "answers").string() << "'\n"
           << "echo \"$@\" >> '" << (work / "dialog_calls").string() << "'\n"
           << "line=$(head -n 1 \"$answers\")\ntail -n +2 \"$answers\" > \"$answers.rest\"; mv \"$answers.rest\" \"$answers\"\n"
           << "runs=$(wc -l < '" << (work / "dialog_calls").string() << "')\n"
           << "touch '" << (work / "dialog_").string() << "'$runs\n[ -z \"$line\" ] && exit 1\nprintf '%s\\n' \"$line\"\n";
    zenity.close();
    fs::permissions(work / "bin" / "zenity", fs::perms::owner_all);
}

std::string click(int count, int dx, int dy, const std::string& until = "") {
    return "click:" + std::to_string(count) + ":" + std::to_string(dx) + ":" + std::to_string(dy) +
           (until.empty() ? "" : ":" + until);
}
std::string click(Offset at, const std::string& until = "") { return click(1, at.dx, at.dy, until); }

void keep_screenshots(const fs::path& work, const std::vector<std::string>& shots) {
    const fs::path artifacts = vantric::testing::build_dir() / "test-artifacts" / "project_window";
    fs::create_directories(artifacts);
    for (const auto& shot : shots) {
        const fs::path png = work / (shot + ".png");
        EXPECT_TRUE(fs::exists(png)) << shot;
        if (fs::exists(png)) fs::copy_file(png, artifacts / png.filename(), fs::copy_options::overwrite_existing);
    }
}

// `environment` adds NAME=VALUE words to the program's environment.
std::map<std::string, std::string> run_steps(const fs::path& work, const std::vector<std::string>& steps,
                                             const std::string& environment = "") {
    const fs::path program = test::started_program();
    const fs::path script = vantric::testing::source_dir() / "tests" / "app" / "project_window_session.sh";
    const fs::path close_tool = vantric::testing::source_dir() / "tools" / "close_window.py";
    std::string command = "VANTRIC_SESSION_ENV='" + environment + "' xvfb-run -a -s '-screen 0 1600x1000x24' '" +
                          script.string() + "' '" + program.string() + "' '" + work.string() + "' '" +
                          close_tool.string() + "'";
    for (const auto& step : steps) command += " '" + step + "'";
    const auto output = vantric::testing::run_command(command);
    std::map<std::string, std::string> values;
    std::istringstream lines(output.out);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] += line.substr(equals + 1);
    }
    return values;
}

std::string fingerprint_of_file(const fs::path& path) {
    vantric::testing::TempHome home;
    App app;
    if (!test::open_project_file(app, path) || !active_document(app)) return "does not open";
    return test::content_fingerprint(app);
}

TEST(ProjectWindow, NewProjectCloseAndReopenInTheRealProgram) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    vantric::testing::TempDir dir;
    const fs::path work = dir.path();
    const fs::path project = work / "projects" / "site.omf";
    fs::create_directories(work / "projects");
    write_dialog_program(work, {project.string(), project.string()});
    // The New project tile is clicked until the dialog program has run.
    auto first = run_steps(work, {"shot:1-start", click(1, new_project_dx, new_project_dy, (work / "dialog_1").string()),
                                  "file:" + project.string(), "log:Created new project", "shot:2-created",
                                  "title:created", "close"});
    ASSERT_FALSE(first["window"].empty()) << vantric::testing::read_file(work / "stderr.txt");
    EXPECT_EQ(first["file_site.omf"], "0");
    EXPECT_EQ(first["exit"], "0");
    EXPECT_NE(first["title_created"].find("site"), std::string::npos) << first["title_created"];
    const fs::path session = work / "home" / ".config" / "vantric" / "last_session.toml";
    ASSERT_TRUE(fs::exists(session));
    EXPECT_NE(vantric::testing::read_file(session).find(project.string()), std::string::npos) << "the project is tracked";
    const std::string created = vantric::testing::read_file(project);
    const std::string before = fingerprint_of_file(project);
    ASSERT_NE(before, "does not open");

    // The log's record is "Opened project 'site' from site.omf"; the steps' text avoids the quotes.
    auto second = run_steps(work, {"shot:3-restarted", click(1, close_tile_dx, close_tile_dy, ""), "shot:4-tracked",
                                   click(2, first_project_dx, first_project_dy, "log=from site.omf"), "shot:5-reopened",
                                   "title:reopened", "close"});
    EXPECT_EQ(second["click"], "00") << "the start screen closed, and the tracked project opened on a double click";
    EXPECT_NE(second["title_reopened"].find("site"), std::string::npos) << second["title_reopened"];
    EXPECT_EQ(second["exit"], "0");
    EXPECT_EQ(fingerprint_of_file(project), before);
    EXPECT_EQ(vantric::testing::read_file(project), created) << "a clean project is not written again";

    keep_screenshots(work, {"1-start", "2-created", "3-restarted", "4-tracked", "5-reopened"});
}

// The saved content a reopened project must show again: the design and datasets as the lifecycle tests count
// them, with the block models' block counts, the drill-hole datasets' hole counts and the rasters' sizes; the
// project's own name (which Save As changes) stands apart on the first line.
std::string saved_content(const fs::path& path) {
    vantric::testing::TempHome home;
    App app;
    if (!test::open_project_file(app, path) || !active_document(app)) return "does not open";
    std::string out = test::content_fingerprint(app);
    out.replace(0, active_document(app)->design.name.size(), "\n");
    for (const auto& m : app.datasets.block_models) out += " B:" + m.name + ":" + std::to_string(m.content.block_count);
    for (const auto& d : app.datasets.drill_holes) out += " D:" + d.name + ":" + std::to_string(d.hole_count());
    for (const auto& r : app.datasets.rasters)
        out += " R:" + r.name + ":" + std::to_string(r.source_size.width) + "x" + std::to_string(r.source_size.height);
    return out;
}

TEST(ProjectWindow, ImportsOfEveryKindSurviveSaveAsCloseAndReopenInTheRealProgram) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    const fs::path laz = vantric::testing::source_dir() / ".." / "shared" / "fixtures" / "laz" / "point10.laz";
    if (!fs::exists(laz)) GTEST_SKIP() << "the shared LAZ fixtures are not present";
    vantric::testing::TempDir dir;
    const fs::path work = dir.path();
    const fs::path data = work / "data";
    fs::create_directories(data);
    fs::create_directories(work / "projects");
    // Every source but the LAZ is written here by another program: ezdxf, meshio, GDAL and Python's csv module.
    const auto written = vantric::testing::run_python_script("import csv, ezdxf, meshio, numpy\n"
        "from osgeo import gdal, osr\n"
        "d = ezdxf.new('R2010'); m = d.modelspace()\n"
        "m.add_polyline3d([(0,0,100),(50,0,100),(50,40,95),(0,40,98)], close=True, dxfattribs={'layer':'Pit crest'})\n"
        "m.add_point((10,20,30), dxfattribs={'layer':'Survey'})\n"
        "d.saveas('" + (data / "plan.dxf").string() + "')\n"
        "meshio.write_points_cells('" + (data / "terrain.stl").string() + "', [[0,0,90],[60,0,92],[60,50,97],[0,50,94]],"
        " [('triangle', [[0,1,2],[0,2,3]])], binary=True)\n"
        "def table(name, rows):\n"
        "    with open('" + data.string() + "/' + name, 'w', newline='') as f: csv.writer(f).writerows(rows)\n"
        "table('grade.csv', [['X','Y','Z','DX','DY','DZ','Au','Rock']] +"
        " [[5+10*i, 5+10*j, 85, 10, 10, 10, 0.5+0.3*i, 'Oxide' if i < 2 else 'Fresh'] for i in range(3) for j in range(2)])\n"
        "table('collars.csv', [['HoleID','X','Y','Z'], ['DH1',10,10,100], ['DH2',40,30,98]])\n"
        "table('surveys.csv', [['HoleID','Depth','Azimuth','Dip'], ['DH1',0,0,-90], ['DH1',50,0,-90], ['DH2',0,45,-60], ['DH2',60,45,-60]])\n"
        "table('assays.csv', [['HoleID','From','To','Au'], ['DH1',0,10,1.2], ['DH1',10,25,0.4], ['DH2',0,30,2.5]])\n"
        "t = gdal.GetDriverByName('GTiff').Create('" + (data / "ortho.tif").string() + "', 60, 50, 3, gdal.GDT_Byte)\n"
        "t.SetGeoTransform((0, 1, 0, 50, 0, -1)); s = osr.SpatialReference(); s.ImportFromEPSG(32750); t.SetProjection(s.ExportToWkt())\n"
        "for b in range(3): t.GetRasterBand(b + 1).WriteArray((numpy.indices((50, 60))[b % 2] * 4 + b * 60).astype('uint8'))\n"
        "t = None\n");
    if (written.status != 0) GTEST_SKIP() << "an outside writer is missing: " << written.out;
    fs::copy_file(laz, data / "point10.laz");

    const fs::path project = work / "projects" / "site.omf";
    const fs::path saved = work / "projects" / "site copy.omf";
    const fs::path written_again = work / "projects" / "site again.omf";
    write_dialog_program(work, {project.string(), (data / "plan.dxf").string(), (data / "terrain.stl").string(),
                                (data / "point10.laz").string(), (data / "grade.csv").string(),
                                (data / "collars.csv").string() + "//" + (data / "surveys.csv").string() + "//" +
                                    (data / "assays.csv").string(),
                                (data / "ortho.tif").string(), saved.string(), saved.string(), written_again.string()});
    const auto dialog_run = [&](int n) { return (work / ("dialog_" + std::to_string(n))).string(); };
    // One import through the dialog: the format (below the fold: the list scrolled first), the file chosen,
    // then Import until the program logs the load.
    const auto import_steps = [&](Offset format, bool below, int dialog, const std::string& loaded,
                                  const std::vector<std::string>& mapping = {}) {
        std::vector<std::string> steps{click(file_menu), click(import_entry)};
        if (below) steps.push_back("wheel:5:" + std::to_string(format_list.dx) + ":" + std::to_string(format_list.dy));
        steps.push_back(click(format));
        steps.push_back(click(choose_button, dialog_run(dialog)));
        steps.insert(steps.end(), mapping.begin(), mapping.end());
        steps.push_back(click(import_button, "log=" + loaded));
        return steps;
    };
    std::vector<std::string> steps{click(1, new_project_dx, new_project_dy, dialog_run(1)), "log:Created new project",
                                   "fill"};
    for (auto part : {import_steps(dxf_format, false, 2, "Imported 1 DXF(s) into the project"),
                      import_steps(stl_format, false, 3, "Loaded triangulation"),
                      import_steps(lidar_format, false, 4, "Loaded point cloud point10 (1065 points)"),
                      import_steps(block_csv_format, false, 5, "Loaded block model", {"shot:6-block-mapping"}),
                      // The purposes bottom-up: a file given its purpose grows, and moves the files below it.
                      import_steps(bundle_format, true, 6, "Loaded drillhole dataset",
                                   {click(assay_purpose), click(interval_entry), click(survey_purpose), click(survey_entry),
                                    click(collar_purpose), click(collar_entry), "shot:7-bundle-mapping"}),
                      import_steps(geotiff_format, true, 7, "Loaded raster ortho")})
        steps.insert(steps.end(), part.begin(), part.end());
    for (const char* step : {"shot:8-imported"}) steps.push_back(step);
    steps.push_back(click(file_menu));
    steps.push_back(click(save_as_entry, "log=Saved project as"));
    for (const char* step : {"shot:9-saved", "title:saved", "close"}) steps.push_back(step);
    const auto clicks = static_cast<std::size_t>(
        std::count_if(steps.begin(), steps.end(), [](const std::string& step) { return step.starts_with("click:"); }));
    auto first = run_steps(work, steps);
    ASSERT_FALSE(first["window"].empty()) << vantric::testing::read_file(work / "stderr.txt");
    EXPECT_EQ(first["click"], std::string(clicks, '0')) << "every click that waits for an outcome saw it";
    EXPECT_EQ(first["exit"], "0");
    EXPECT_NE(first["title_saved"].find("site copy"), std::string::npos) << first["title_saved"];
    const std::string content = saved_content(saved);
    std::size_t objects = 0;
    for (auto at = content.find(" O"); at != std::string::npos; at = content.find(" O", at + 1)) ++objects;
    EXPECT_EQ(objects, 2u) << "the DXF's polyline and point: " << content;
    for (const char* part : {":Pit crest", ":Survey", " T:terrain:2", " P:point10:1065", " B:grade:6",
                             " D:collars + 2 files:2", " R:ortho:60x50"})
        EXPECT_NE(content.find(part), std::string::npos) << part << " in " << content;

    // After a restart the saved file opens again and is written out once more with the same content.
    auto second = run_steps(work, {"shot:10-restarted", click(1, close_tile_dx, close_tile_dy), "fill", click(file_menu),
                                   click(open_entry, "log=Opened project"), "shot:11-reopened", "title:reopened",
                                   click(file_menu), click(save_as_entry, written_again.string()), "close"});
    EXPECT_EQ(second["click"], "00000") << "the start screen closed, the project opened and was saved again";
    EXPECT_NE(second["title_reopened"].find("site copy"), std::string::npos) << second["title_reopened"];
    EXPECT_EQ(second["exit"], "0");
    EXPECT_EQ(saved_content(written_again), content);

    keep_screenshots(work, {"6-block-mapping", "7-bundle-mapping", "8-imported", "9-saved", "10-restarted", "11-reopened"});
}

// A file: URI of an absolute path, every byte outside the unreserved set and "/" percent-encoded.
std::string file_uri(const fs::path& path) {
    std::string uri = "file://";
    for (const unsigned char c : path.native()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            static constexpr char hex[] = "0123456789ABCDEF";
            uri += {'%', hex[c >> 4], hex[c & 15]};
        }
    }
    return uri;
}

// Pixels of the screenshot whose red and green are strong and whose blue is weak: the pyramid's yellow faces.
std::size_t yellow_pixels(const fs::path& png, const fs::path& work) {
    const test::Screenshot shot = test::decode_screenshot(png, work);
    std::size_t n = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const auto p = shot.at(x, y);
            n += p[0] > 120 && p[1] > 120 && p[2] < 60;
        }
    return n;
}

// The file dialogs answered the way a desktop answers them: a stand-in portal on a private session bus, which
// the program reaches through DBUS_SESSION_BUS_ADDRESS, answers New project's and Save As's save dialogs and,
// after a restart, Open's, with no fallback dialog program on the search path. Save As writes the content of
// the new project under the new name; the project opened, a pyramid surface written by another program, is
// drawn once its load has finished, with no input after the click that asked for it.
TEST(ProjectWindow, NewSaveAsAndOpenAnsweredByTheDesktopPortalInTheRealProgram) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    if (const auto missing = vantric::testing::missing_bus_tools()) GTEST_SKIP() << *missing;
    const fs::path pyramid =
        vantric::testing::source_dir() / ".." / "shared" / "fixtures" / "omf" / "examples_pyramid_pyramid.omf";
    if (!fs::exists(pyramid)) GTEST_SKIP() << "the shared OMF fixtures are not present";
    vantric::testing::TempDir dir;
    const fs::path work = dir.path();
    fs::create_directories(work / "projects");
    fs::create_directories(work / "desktop");
    const fs::path project = work / "projects" / "site.omf";
    // A space in the name, so that the answer's URI is decoded on the way in.
    const fs::path saved = work / "projects" / "site copy.omf";
    const fs::path opened = work / "projects" / "pyramid.omf";
    fs::copy_file(pyramid, opened);
    vantric::testing::PrivateBus bus(work / "desktop");
    ASSERT_TRUE(bus.running());
    const auto answer = [](const fs::path& path) { return nlohmann::json{{"code", 0}, {"uris", {file_uri(path)}}}; };
    vantric::testing::FakePortal portal(bus, work / "desktop",
                                        {{"answers", {answer(project), answer(saved), answer(opened)}}});
    ASSERT_TRUE(portal.running());
    const std::string environment = "DBUS_SESSION_BUS_ADDRESS=" + bus.address();

    auto first = run_steps(work,
                           {click(1, new_project_dx, new_project_dy, "log=Created new project"), "shot:p1-created",
                            "fill", click(file_menu), click(save_as_entry, "log=Saved project as"), "shot:p2-saved",
                            "title:saved", "close"},
                           environment);
    ASSERT_FALSE(first["window"].empty()) << vantric::testing::read_file(work / "stderr.txt");
    EXPECT_EQ(first["click"], "000") << "the project was created and saved under the new name";
    EXPECT_EQ(first["exit"], "0");
    EXPECT_NE(first["title_saved"].find("site copy"), std::string::npos) << first["title_saved"];
    ASSERT_TRUE(fs::exists(project));
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(saved_content(saved), saved_content(project));

    auto second = run_steps(work,
                            {click(1, close_tile_dx, close_tile_dy), "fill", click(file_menu),
                             click(open_entry, "log=Opened project"), "shot:p3-opened", "title:opened", "close"},
                            environment);
    EXPECT_EQ(second["click"], "000") << "the start screen closed and the project opened";
    EXPECT_EQ(second["exit"], "0");
    EXPECT_NE(second["title_opened"].find("yramid"), std::string::npos) << second["title_opened"];
    EXPECT_GT(yellow_pixels(work / "p3-opened.png", work), 50000u) << "the pyramid drawn in the view";

    // Every dialog went to the portal as a request of its own, and each got its answer.
    std::vector<std::string> asked;
    std::size_t responses = 0;
    for (const auto& call : portal.calls()) {
        const std::string kind = call.value("call", "");
        if (kind == "SaveFile" || kind == "OpenFile") asked.push_back(kind + ":" + call.value("title", ""));
        responses += kind == "Response";
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"SaveFile:Save File", "SaveFile:Save File", "OpenFile:Open Files"}));
    EXPECT_EQ(responses, 3u);

    keep_screenshots(work, {"p1-created", "p2-saved", "p3-opened"});
}

}  // namespace
}  // namespace vantric::app
