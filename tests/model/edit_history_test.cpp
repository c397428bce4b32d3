/*
 * Checks the undo and redo stacks of EditHistory: byte budget, running total, sequence numbers and
 * the loss of the redo chain. Records are built to exact byte sizes, so totals and evictions can
 * be worked out by hand. Some steps just push entries, while others also apply them to a
 * DesignDatabase.
 */
#include "model/edit_history.h"

#include <gtest/gtest.h>

#include "model_builders.h"

namespace vantric::model {
namespace {

// A record of exactly `size` bytes (at least 312): an added text whose content fills the rest.
EditRecord record_of_size(std::uint64_t size, std::uint64_t id = 1) {
    // A size of 400 leaves 88 characters of text; below 312 the unsigned subtraction would wrap to
    // a huge length.
    return EditRecord::AddObject{test::text(id, 0, std::string(size - 208 - 104, 'x'))};
}

std::vector<std::uint64_t> sequences(const std::deque<EditHistoryEntry>& entries) {
    std::vector<std::uint64_t> out;
    for (const auto& e : entries) out.push_back(e.sequence);
    return out;
}

TEST(EditHistory, EvictsOldestEntriesOverBudgetIncludingThePushedOne) {
    EditHistory history(1000);
    for (int i = 0; i < 3; ++i) push_undo_entry(history, record_of_size(400));
    EXPECT_EQ(sequences(history.undo()), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(history.total_bytes(), 800u);

    EditHistory small(1000);
    push_undo_entry(small, record_of_size(400));
    // The total of 1600 is over budget, and 1200 still is once entry 0 is gone, so the new entry
    // goes too. Both have used up a sequence number.
    push_undo_entry(small, record_of_size(1200));
    EXPECT_TRUE(small.undo().empty());
    EXPECT_EQ(small.total_bytes(), 0u);
    EXPECT_EQ(small.next_sequence(), 2u);
}

TEST(EditHistory, UndoAndRedoKeepTotalsAndANewPushEndsTheRedoChain) {
    DesignDatabase store;
    EditHistory history;
    for (std::uint64_t id = 1; id <= 3; ++id) apply_and_record_edit(history, store, record_of_size(400 + id, id));
    const std::uint64_t total = history.total_bytes();
    EXPECT_EQ(total, 401u + 402u + 403u);

    ASSERT_TRUE(undo_edit(history, store));
    ASSERT_TRUE(undo_edit(history, store));
    EXPECT_EQ(history.total_bytes(), total);
    // The entry undone last sits at the back, the end that redo takes from.
    EXPECT_EQ(sequences(history.redo()), (std::vector<std::uint64_t>{2, 1}));
    EXPECT_EQ(store.objects.size(), 1u);

    ASSERT_TRUE(redo_edit(history, store));
    EXPECT_EQ(sequences(history.undo()), (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(history.undo().back().size, 402u);

    // The push drops the waiting redo entry, taking its 403 bytes off the total.
    push_undo_entry(history, record_of_size(500, 9));
    EXPECT_TRUE(history.redo().empty());
    EXPECT_EQ(history.total_bytes(), 401u + 402u + 500u);
    EXPECT_FALSE(redo_edit(history, store));
}

TEST(EditHistory, ClearingKeepsTheSequenceGoing) {
    EditHistory history;
    push_undo_entry(history, record_of_size(400));
    push_undo_entry(history, record_of_size(400));
    clear_edit_history(history);
    EXPECT_EQ(history.total_bytes(), 0u);
    EXPECT_TRUE(history.undo().empty());
    push_undo_entry(history, record_of_size(400));
    EXPECT_EQ(history.undo().front().sequence, 2u);
    DesignDatabase store;
    clear_edit_history(history);
    EXPECT_FALSE(undo_edit(history, store));
}

}  // namespace
}  // namespace vantric::model
