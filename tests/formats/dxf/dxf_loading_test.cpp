// File loading: layers from the LAYER table, tidying, validation, several files, cancellation.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "dxf_test_support.h"
#include "formats/dxf/dxf_palette.h"
#include "support/test_support.h"

namespace vantric::formats::dxf {
namespace {

using test::convert;
using test::layer_names;
using test::operator+;
using test::Pairs;
using test::TestDrawing;

// Follows drawings from text or file to the finished database. The layer tests go through convert
// on drawings held in memory; the others write files to a temporary folder and pass a list of
// paths and a cancel flag to load_dxf_file. That call gives one result per path, in the order
// asked for, or a single error for the whole list. Cancellation is tested last in its test,
// because the flag stays set from then on.
TEST(DxfLoading, BuildsLayersAndDropsAnUnusedLayerZero) {
    struct Case {
        const char* name;
        TestDrawing drawing;
        std::vector<std::string> layers;
    };
    // Layer 0 goes only when nothing uses it and another layer remains; a drawing without layers
    // still gets one named 0. The names are compared in order, so the table's order has to survive
    // as well.
    const Case cases[] = {
        {"no layers at all", {{}, {}, {}}, {"0"}},
        {"unused 0 dropped", {test::layer("0") + test::layer("Pit"), {}, test::line("Pit", 0, 0, 1, 1)}, {"Pit"}},
        {"used 0 kept", {test::layer("0") + test::layer("Pit"), {}, test::line("Pit", 0, 0, 1, 1) + test::line("0", 0, 0, 1, 1)},
         {"0", "Pit"}},
        {"only 0 kept empty", {test::layer("0"), {}, {}}, {"0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = convert(c.drawing);
        EXPECT_EQ(layer_names(result.database), c.layers);
    }
    auto defaults = convert({{}, {}, {}});
    EXPECT_EQ(defaults.database.layers[0].color_index, 7);
    EXPECT_EQ(defaults.database.layers[0].color, (std::array<float, 4>{1, 1, 1, 1}));
}

TEST(DxfLoading, LayerColorsAndState) {
    // The second argument is the colour number, and its sign carries the on state: -3 is colour 3
    // on a layer that is switched off. The two Twice records share one name with different
    // colours.
    auto result = convert({test::layer("White", 7) + test::layer("Grey", 8) + test::layer("Off", -3) + test::layer("Zero", 0) +
                               Pairs{{0, "LAYER"}, {2, "Twice"}, {62, "1"}} + Pairs{{0, "LAYER"}, {2, "Twice"}, {62, "2"}},
                           {},
                           test::line("Twice", 0, 0, 1, 1)});
    const auto& layers = result.database.layers;
    // Both records named Twice are kept, at positions 4 and 5.
    ASSERT_EQ(layers.size(), 6u);
    EXPECT_EQ(layers[0].color_index, 7);
    EXPECT_EQ(layers[0].color, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(layers[1].color_index, 8);
    EXPECT_NEAR(layers[1].color[0], 0.0529f, 1e-4);
    EXPECT_FALSE(layers[2].visible);
    EXPECT_EQ(layers[2].color_index, 3);
    // Colour 0 leaves the layer without a colour index of its own.
    EXPECT_FALSE(layers[3].color_index);
    // A repeated layer name: the later layer receives the entities.
    EXPECT_EQ(result.database.objects[0].layer(), layers[5].id);
}

// A file large enough to be read in several pieces at once arrives whole and in order.
TEST(DxfLoading, ReadsALargeFileWhole) {
    testing::TempDir dir;
    std::string text = "0\nSECTION\n2\nENTITIES\n";
    std::size_t lines = 0;
    while (text.size() < (std::size_t{17} << 20)) {
        // The running number is written as the x of the line, so object i must have x equal to i.
        // A piece that is lost, doubled or out of place shows up as a wrong coordinate or count.
        const std::string x = std::to_string(lines++);
        text += "0\nLINE\n8\nPit\n10\n" + x + "\n20\n0\n30\n0\n11\n" + x + "\n21\n1\n31\n0\n";
    }
    text += "0\nENDSEC\n0\nEOF\n";
    testing::write_file(dir / "large.dxf", text);
    std::atomic<bool> cancel{false};
    auto loaded = load_dxf_file({dir / "large.dxf"}, cancel);
    ASSERT_TRUE(loaded) << loaded.error().chain();
    const auto& objects = loaded->at(0).database.objects;
    ASSERT_EQ(objects.size(), lines);
    // Start, a third of the way and the very end are sampled; together with the count this covers
    // the file without comparing every line.
    for (std::size_t i : {std::size_t{0}, lines / 3, lines - 1})
        EXPECT_EQ(objects[i].get_if<model::DesignPolyline>()->verts[1].pos, (model::Vec3{static_cast<double>(i), 1, 0}));
}

TEST(DxfLoading, ReadsFilesInOrderAndFailsWhole) {
    testing::TempDir dir;
    TestDrawing good{test::layer("Pit"), {}, test::line("Pit", 0, 0, 1, 1)};
    testing::write_file(dir / "a.dxf", good.text());
    // The bad value stands on the sixth line of the text, the number which the parse error below
    // has to report.
    testing::write_file(dir / "b.dxf", "0\nSECTION\n2\nENTITIES\n10\nnot a number\n");
    // A UTF-8 byte order mark before the first group code must not change what is read.
    testing::write_file(dir / "bom.dxf", "\xEF\xBB\xBF" + good.text());
    // The infinite coordinate gets through reading and conversion and is refused only by the
    // validation, as the prefix of its message shows.
    testing::write_file(dir / "inf.dxf", TestDrawing{test::layer("Pit"), {}, test::line("Pit", 0, 0, INFINITY, 1)}.text());
    std::atomic<bool> cancel{false};

    auto both = load_dxf_file({dir / "a.dxf", dir / "bom.dxf"}, cancel);
    ASSERT_TRUE(both) << both.error().chain();
    ASSERT_EQ(both->size(), 2u);
    EXPECT_EQ((*both)[0].path, dir / "a.dxf");
    EXPECT_EQ((*both)[1].path, dir / "bom.dxf");
    EXPECT_EQ((*both)[1].database.objects.size(), (*both)[0].database.objects.size());

    // Each file carries the warnings of its own conversion, in order.
    testing::write_file(dir / "undefined.dxf",
                        TestDrawing{test::layer("Pit"), {}, test::line("Roads", 0, 0, 1, 1) + test::line("Pipes", 0, 0, 1, 1)}.text());
    auto warned = load_dxf_file({dir / "a.dxf", dir / "undefined.dxf"}, cancel);
    ASSERT_TRUE(warned) << warned.error().chain();
    // The first file is clean and the second is not, so warnings leaking from one result to
    // another would be noticed.
    EXPECT_TRUE((*warned)[0].warnings.empty());
    EXPECT_EQ((*warned)[1].warnings, (std::vector<std::string>{
                                         "DXF entity referenced undefined layer 'Roads', imported as 'Roads'",
                                         "DXF entity referenced undefined layer 'Pipes', imported as 'Pipes'"}));

    struct Case {
        const char* name;
        std::vector<std::filesystem::path> paths;
        std::string message;
    };
    // In the first case the broken file stands between two good ones: the call must return the
    // error and no partial list. Each message is only the expected beginning, which leaves the
    // wording after it free.
    const Case cases[] = {
        {"parse failure", {dir / "a.dxf", dir / "b.dxf", dir / "a.dxf"}, "parse " + (dir / "b.dxf").string() + ": line 6: group code 10 expects a number"},
        {"missing file", {dir / "missing.dxf"}, "read " + (dir / "missing.dxf").string() + ": No such file or directory"},
        {"a folder", {dir.path()}, "read " + dir.path().string() + ": Is a directory"},
        {"non-finite coordinate", {dir / "inf.dxf"}, "validate imported DXF " + (dir / "inf.dxf").string() + ": object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = load_dxf_file(c.paths, cancel);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().chain().starts_with(c.message)) << result.error().chain();
    }
    // Cancelling while a file is read lets that file finish, then stops before the next one. The first file is
    // a pipe whose writer sets the flag before it closes, so the reader is still inside the file when it is set.
    const auto pipe_path = dir / "pipe.dxf";
    // A pipe lets the test decide when the file ends, since the reader sees the end only once the
    // writer closes it.
    ASSERT_EQ(::mkfifo(pipe_path.c_str(), 0600), 0);
    const std::string drawing = TestDrawing{test::layer("Pit"), {}, test::line("Roads", 0, 0, 1, 1)}.text();
    // A plain bool is enough, because it is read only after join, which orders the two threads.
    bool written = false;
    // Opening a pipe for writing waits for a reader, so the writer needs a thread of its own while
    // load_dxf_file opens the other end here.
    std::thread writer([&] {
        const int fd = ::open(pipe_path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        std::size_t done = 0;
        while (done < drawing.size()) {
            // A write may take only part of the data, so the loop goes on from where the last one
            // stopped.
            const ssize_t n = ::write(fd, drawing.data() + done, drawing.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        written = done == drawing.size();
        // This has to come before the close. The other way round, the reader could finish the pipe
        // and start on a.dxf before the flag is set.
        cancel = true;
        ::close(fd);
    });
    auto cancelled = load_dxf_file({pipe_path, dir / "a.dxf"}, cancel);
    writer.join();
    EXPECT_TRUE(written);  // the whole first file was taken in before the call stopped
    ASSERT_FALSE(cancelled);
    // The chain is the bare word, without the path or step that the other errors put in front.
    EXPECT_EQ(cancelled.error().chain(), "Cancelled");
    // Set before the first file, the flag stops the call at once.
    auto before = load_dxf_file({dir / "a.dxf"}, cancel);
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error().chain(), "Cancelled");
}

}  // namespace
}  // namespace vantric::formats::dxf
