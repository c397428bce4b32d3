// The least of the exit flow that the event loop needs while the file commands are not built: asking to exit,
// deferring the exit while saves run, finishing a deferred exit, and what persistent render failures leave.
//
// Interface thread only.
#pragma once

namespace vantric::app {

struct App;

// Exits at the next idle point when nothing is unsaved and no save or export runs (the session file is
// written first); defers the exit while saves or exports run; asks for confirmation when work is unsaved.
void request_exit(App& app);

// Applies the results of finished saves and exports. None can run yet, so there is nothing to apply.
void poll_save_worker(App& app);

// Ends a deferred exit once no file dialog, save or export is outstanding: session file, then exit.
void finish_exit_after_save(App& app);

// After repeated render failures: the session file is written and the program shuts down once no save runs.
// Recovery copies of unsaved projects belong to the file commands and are reported as not available yet.
void write_recovery_copies(App& app);

}  // namespace vantric::app
