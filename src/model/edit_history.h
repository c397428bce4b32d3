// The application's one undo history: undoable records and undone records that can be redone, bounded by a
// byte budget counted with `edit_record_size`.
//
// Interface thread only. The lists change only through the functions below, so each list stays in
// ascending push order and the oldest entry is always the first of `undo`.
#pragma once

#include <cstdint>
#include <deque>

#include "model/design_database.h"
#include "model/edit_record.h"

namespace vantric::model {

struct EditHistoryEntry {
    EditRecord record;
    std::uint64_t size = 0;      // edit_record_size when pushed
    std::uint64_t sequence = 0;  // push order
};

inline constexpr std::uint64_t default_edit_history_budget = 1073741824;  // 1 GiB

class EditHistory {
public:
    explicit EditHistory(std::uint64_t budget_bytes = default_edit_history_budget) : budget_bytes_(budget_bytes) {}

    // Undoable entries; the last is undone first.
    const std::deque<EditHistoryEntry>& undo() const { return undo_; }
    // Undone entries; the last is redone first.
    const std::deque<EditHistoryEntry>& redo() const { return redo_; }
    std::uint64_t total_bytes() const { return total_bytes_; }
    std::uint64_t next_sequence() const { return next_sequence_; }
    std::uint64_t budget_bytes() const { return budget_bytes_; }

    friend void push_undo_entry(EditHistory& history, EditRecord record);
    friend void clear_edit_history(EditHistory& history);
    friend bool undo_edit(EditHistory& history, DesignDatabase& store);
    friend bool redo_edit(EditHistory& history, DesignDatabase& store);

private:
    std::deque<EditHistoryEntry> undo_;
    std::deque<EditHistoryEntry> redo_;
    std::uint64_t total_bytes_ = 0;
    std::uint64_t next_sequence_ = 0;
    std::uint64_t budget_bytes_;
};

// Ends the redo chain, appends the record, then evicts the oldest entries while the total exceeds the
// budget (the entry just pushed included: a record larger than the whole budget leaves `undo` empty).
void push_undo_entry(EditHistory& history, EditRecord record);
// Drops every entry; sequence numbers go on from where they were.
void clear_edit_history(EditHistory& history);
// `apply_edit_record`, then `push_undo_entry`.
void apply_and_record_edit(EditHistory& history, DesignDatabase& store, EditRecord record);

// Reverts the last undoable record on the store and moves its entry to `redo`; false when there is none.
// Sizes, sequence numbers and the total stay as they are.
bool undo_edit(EditHistory& history, DesignDatabase& store);
// Applies the last undone record again and moves its entry back to `undo`; false when there is none.
bool redo_edit(EditHistory& history, DesignDatabase& store);

}  // namespace vantric::model
