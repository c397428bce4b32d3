#!/usr/bin/python3
"""Journey: closing the window while a dialog is open. A new project; pit strings imported from DXF, so that
the project has unsaved changes; Create Triangulation opened; then the window's close button (one close
request, as a window manager sends it); the confirmation's Cancel; the close button again, the dialog still
open.

Checks: the program asks before it loses the unsaved work: the log records the exit request, the
"Exit: Unsaved Changes" confirmation shows at once (its red "Exit Without Saving" button found in the
window's pixels) while the dialog is still open, the program keeps running; after Cancel a second close
request brings the confirmation back; and a click on Exit Without Saving ends the program, leaving the project's file as it was created, without the strings (read back with DuckDB).
"""
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
import j1_pit_design as pit  # noqa: E402
from journey import Session, open_menu_entry, import_files  # noqa: E402

CANCEL_LEFT_OF_DANGER = 97  # the confirmation's "Cancel" stands this far left of "Exit Without Saving"


def body(j):
    journey.require_modules("ezdxf")
    data = j.dir / "data"
    data.mkdir()
    drawing = data / "pit strings.dxf"
    pit.write_drawing(drawing)
    project = data / "pit.omf"

    s = Session(j)
    s.fill_screen()
    s.mark()
    s.answer_dialog(project)
    s.click(*journey.START_NEW_PROJECT, until=lambda: s.logged("Created new project"))
    created = project.read_bytes()
    import_files(s, "dxf", drawing)
    j.require(s.wait_activity("Import DXF")["outcome"] == "success", "the pit strings were not imported")
    open_menu_entry(s, "Triangulation", "Create Triangulation...")
    s.settle()

    requested = "User requested exit (project export or unsaved-work confirmation required)"

    def close_request():
        """One close request; another only when none reached the program (the log holds no exit request since
        the mark): SDL on Xvfb has been seen to drop one now and then. A request that arrived is never
        repeated, so a lost confirmation is not covered up by a second click on the cross."""
        s.mark()
        for _ in range(10):
            s.close_window()
            deadline = time.monotonic() + 3
            while not s.logged(requested) and time.monotonic() < deadline:
                time.sleep(0.1)
            if s.logged(requested):
                return
        j.require(False, "the close request reached the program")

    close_request()
    shot = s.shot("1-close-requested", "the Exit: Unsaved Changes confirmation, with Cancel, Exit Without "
                  "Saving (red) and Save and Exit, over the Create Triangulation dialog and the pit strings")
    button = journey.danger_button(shot)
    j.require(button is not None, "the exit confirmation appears when the window is closed with a dialog open")
    time.sleep(1)
    j.check(s.alive(), "the program waits for the answer")

    # The user thinks better of it: the confirmation's Cancel, left of Exit Without Saving. The dialog stays.
    s.mark()
    s.click(button[0] - CANCEL_LEFT_OF_DANGER, button[1], until=lambda: s.logged("Exit cancelled") or
            journey.danger_button(s.grab()) is None)
    s.settle()
    j.check(s.alive() and journey.danger_button(s.grab()) is None, "Cancel closes the confirmation and keeps the program")

    # Closed again with the dialog still open: the confirmation comes back.
    close_request()
    shot = s.shot("2-closed-again", "the Exit: Unsaved Changes confirmation again, over the Create Triangulation dialog")
    button = journey.danger_button(shot)
    j.require(button is not None, "the exit confirmation appears again when the window is closed a second time")

    s.mark()
    s.click(*button, until=lambda: s.logged("User chose to exit without saving") or not s.alive())
    deadline = time.monotonic() + 30
    while s.alive() and time.monotonic() < deadline:
        time.sleep(0.2)
    j.check(not s.alive() and s.program.poll() == 0, f"Exit Without Saving ends the program: {s.program.poll()}")
    s.kill()
    j.check(project.read_bytes() == created, "the project's file is the one New project wrote")
    layers = journey.Project(project, j.dir).design_layers()
    j.check(not any(layer["objects"] for layer in layers), f"the unsaved strings are not in the file: {layers}")


if __name__ == "__main__":
    journey.run("j7_close_with_dialog", body)
