// The exit flow: asking to exit, the three answers of the exit confirmation, the deferred exit that waits for
// saves, exports and file dialogs, the two confirmations that hold a file operation back (replacing a project
// with unsaved work, rewriting an OMF file whose content cannot all be kept), and the recovery copies written
// after repeated render failures.
//
// The program never ends while unsaved work or a running write could be lost without the user's consent:
// the event loop ends only after `exit_requested` is set, which happens only when no write runs.
//
// Interface thread only.
#pragma once

#include "common/error.h"

namespace vantric::app {

struct App;

// Exit (the command and the window's close request): asks about unsaved work, exits at once, or waits for
// the running writes.
void request_exit(App& app);
// Save and Exit: the save first (or its Save As dialog), the exit once nothing is left to wait for.
[[nodiscard]] Status save_and_exit(App& app);
// Exit Without Saving: at once, or once the running writes have finished.
void exit_without_saving(App& app);
// Cancel, and every failure on the way: the program goes on running.
void cancel_pending_exit(App& app);

// Applies the results of finished saves and exports, then what waited for them.
void poll_save_worker(App& app);

// Ends a pending exit once no file dialog, save, export or OMF rewrite question is outstanding, saving first
// unless the exit skips it.
void finish_exit_after_save(App& app);

// Whether the active project has unsaved changes, or a text edit is open.
bool exit_blocked_by_unsaved_work(const App& app);

// The answers of the replace confirmation: save first (the held operation runs once the save has succeeded).
[[nodiscard]] Status save_then_replace_project(App& app);

// The answers of the OMF rewrite question.
[[nodiscard]] Status confirm_omf_rewrite(App& app);
void cancel_omf_rewrite(App& app);

// After repeated render failures: a copy of the unsaved active project is written to the recovery folder,
// the session file is written, and the program ends once no save or export runs any more.
void write_recovery_copies(App& app);

}  // namespace vantric::app
