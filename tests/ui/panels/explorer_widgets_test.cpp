// The explorer's App-free parts: a section's automatic open state, the rows a scrolled view draws, and the
// cache of the project tooltips' modification times with the line it formats (checked against Python's own
// local-time formatting).
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"
#include "support/ui_harness.h"
#include "ui/panels/explorer_row.h"
#include "ui/panels/modification_times.h"
#include "ui/panels/scroll_view.h"

namespace vantric::ui::panels {
namespace {

namespace tk = toolkit;

TEST(SectionOpenState, OpensForNewItemsKeepsTheUsersChoiceAndFollowsTheContentToken) {
    // Each step: the item count and content token of the frame, whether the user clicked the header before it,
    // and the state the section is in.
    struct Step {
        std::size_t count;
        std::uint64_t token;
        bool user_toggles;
        bool open;
    };
    const Step steps[] = {
        {0, 1, false, false},  // no record, no items: closed
        {1, 1, false, true},   // an item appeared: open
        {1, 1, true, false},   // the user closed it: it stays closed
        {1, 1, false, false},
        {2, 1, false, true},   // another item: open again
        {2, 1, true, false},
        {1, 1, false, false},  // shrinking above zero keeps the choice
        {1, 2, false, true},   // another project: open when it has items
        {0, 2, false, false},  // the last item went: closed
        {0, 2, true, true},    // the user may open an empty section
        {0, 2, false, true},
    };
    tk::Context context;
    const tk::Id id = tk::make_id("test_section");
    int n = 0;
    for (const Step& s : steps) {
        if (s.user_toggles) toggle_section_open(context, id);
        EXPECT_EQ(section_open_state(context, id, s.count, s.token), s.open) << "step " << n;
        ++n;
    }
    // A first record with items opens the section.
    EXPECT_TRUE(section_open_state(context, tk::make_id("other_section"), 3, 9));
}

TEST(VisibleRows, TheRangeCoversTheViewAndKeepsItsLengthAtTheEnd) {
    struct Case {
        float top, bottom, pitch;
        std::size_t count, first, end;
    };
    const Case cases[] = {
        {0, 100, 25, 1000, 0, 5},      // floor(0) to ceil(4) + 1
        {30, 130, 25, 1000, 1, 7},     // partly visible rows at both ends
        {0, 100, 25, 3, 0, 3},         // fewer rows than the view
        {950, 1050, 25, 42, 37, 42},   // past the end: held to the count, the first moved back
        {0, 100, 25, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const RowRange r = visible_rows(c.top, c.bottom, c.pitch, c.count);
        EXPECT_EQ(r.first, c.first) << c.top;
        EXPECT_EQ(r.end, c.end) << c.top;
    }
}

TEST(ModificationTimes, APathIsFetchedOnceInTheBackgroundAndAgainWhenItsLineIsThirtySecondsOld) {
    ModificationTimes cache;
    std::vector<std::function<void()>> queued;
    bool refuse = false;
    const ModificationTimes::Submit submit = [&](std::function<void()> job) {
        if (refuse) return false;
        queued.push_back(std::move(job));
        return true;
    };
    const auto t0 = ModificationTimes::Clock::now();
    const std::filesystem::path path = "/nowhere/project.omf";
    bool pending = false;
    EXPECT_FALSE(cache.line(path, submit, pending, t0));
    EXPECT_TRUE(pending);
    EXPECT_EQ(queued.size(), 1u);
    EXPECT_FALSE(cache.line(path, submit, pending, t0));  // still pending: nothing submitted again
    EXPECT_EQ(queued.size(), 1u);

    cache.store(path, "\tModified x", t0);
    EXPECT_EQ(cache.line(path, submit, pending, t0 + std::chrono::seconds(29)), "\tModified x");
    EXPECT_FALSE(pending);
    EXPECT_FALSE(cache.line(path, submit, pending, t0 + std::chrono::seconds(30)));
    EXPECT_EQ(queued.size(), 2u);

    // The job itself reads the file; a missing file has no line.
    queued.back()();
    EXPECT_FALSE(cache.line(path, submit, pending, ModificationTimes::Clock::now()));
    EXPECT_FALSE(pending);

    // A refused fetch leaves no pending marker behind, so the next frame tries again.
    refuse = true;
    const std::filesystem::path other = "/nowhere/other.omf";
    EXPECT_FALSE(cache.line(other, submit, pending, t0));
    EXPECT_FALSE(pending);
    refuse = false;
    EXPECT_FALSE(cache.line(other, submit, pending, t0));
    EXPECT_TRUE(pending);
}

TEST(ModificationTimes, TheLineShowsTheFilesLocalTimeAsPythonFormatsIt) {
    if (!testing::have_program(testing::kDebianPython)) GTEST_SKIP() << "no python3";
    testing::TempDir dir;
    const auto file = dir / "pit.omf";
    testing::write_file(file, "x");
    const auto expected = testing::run_python_script("import os,sys,time; print(time.strftime('%d-%b-%Y %H:%M', "
                                                     "time.localtime(os.path.getmtime(sys.argv[1]))))\n",
                                                     {.arguments = {file.string()}, .errors = testing::PythonErrors::Left});
    ASSERT_EQ(expected.status, 0);
    EXPECT_EQ(modification_line(file), "\tModified " + expected.out.substr(0, expected.out.find('\n')));
    EXPECT_FALSE(modification_line(dir / "missing.omf"));
}

}  // namespace
}  // namespace vantric::ui::panels
