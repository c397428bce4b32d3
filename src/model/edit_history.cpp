/*
 * Keeps undoable and undone edits in two deques that share one byte total. A new edit is applied
 * to the store first and recorded afterwards; undo and redo then carry the same entry between the
 * backs of the deques, so neither touches the total. Only a push adds bytes or evicts entries.
 */
#include "model/edit_history.h"

#include <limits>

namespace vantric::model {

namespace {

std::uint64_t subtract_to_zero(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = a + b;
    return sum < a ? std::numeric_limits<std::uint64_t>::max() : sum;
}

}  // namespace

void push_undo_entry(EditHistory& history, EditRecord record) {
    // The total covers both lists, so the bytes of the redo entries come off before the list is
    // cleared.
    for (const auto& entry : history.redo_) history.total_bytes_ = subtract_to_zero(history.total_bytes_, entry.size);
    history.redo_.clear();

    // Measured before the record is moved into the entry.
    std::uint64_t size = edit_record_size(record);
    history.undo_.push_back({std::move(record), size, history.next_sequence_});
    history.next_sequence_ += 1;
    history.total_bytes_ = add_saturating(history.total_bytes_, size);

    // With a budget of 1000 and three entries of 400, the total of 1200 drops the first entry and
    // stops at 800.
    while (history.total_bytes_ > history.budget_bytes_) {
        if (history.undo_.empty()) {
            history.total_bytes_ = 0;
            break;
        }
        // Undo and redo move entries only at the back of the lists, so `undo` stays in push order and the
        // lowest sequence number is its first entry.
        history.total_bytes_ = subtract_to_zero(history.total_bytes_, history.undo_.front().size);
        history.undo_.pop_front();
    }
}

void clear_edit_history(EditHistory& history) {
    history.undo_.clear();
    history.redo_.clear();
    history.total_bytes_ = 0;
}

void apply_and_record_edit(EditHistory& history, DesignDatabase& store, EditRecord record) {
    // Applying comes first because it writes positions and hidden flags into the record, and undo
    // needs them.
    apply_edit_record(record, store);
    push_undo_entry(history, std::move(record));
}

bool undo_edit(EditHistory& history, DesignDatabase& store) {
    if (history.undo_.empty()) return false;
    EditHistoryEntry entry = std::move(history.undo_.back());
    history.undo_.pop_back();
    revert_edit_record(entry.record, store);
    history.redo_.push_back(std::move(entry));
    return true;
}

bool redo_edit(EditHistory& history, DesignDatabase& store) {
    if (history.redo_.empty()) return false;
    EditHistoryEntry entry = std::move(history.redo_.back());
    history.redo_.pop_back();
    apply_edit_record(entry.record, store);
    history.undo_.push_back(std::move(entry));
    return true;
}

}  // namespace vantric::model
