#!/usr/bin/python3
"""Journey: a refused file and a failed import leave the project as it was. A project of pit strings (ezdxf)
saved; then File > Open project... answered with an archive that holds no project (Python's zip writer), and
File > Import... with a DXF drawing that breaks off in its first entity; then the project exported to DXF.

Checks: each failure ends its activity with a message naming the file, and shows in the console's newest row
with a warning or error icon (not the green tick of success); the progress strip shows each failed item as
failed where it stopped, never as finished at 100 %, and the export after them ends with the strip full like any
finished item; the project stays open and untouched: its file is byte for byte the saved one, ezdxf reads the
drawing's five strings back from the export and nothing of the broken drawing, and the window closes without
asking about unsaved changes.
"""
import sys
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
import j1_pit_design as pit  # noqa: E402
from journey import Session, open_menu_entry, import_files  # noqa: E402

EXPORT_DXF = (457, 396)  # the Export dialog's "Drawing Exchange Format (.dxf)"


def body(j):
    journey.require_modules("ezdxf")
    import ezdxf

    data = j.dir / "data"
    data.mkdir()
    drawing = data / "pit strings.dxf"
    pit.write_drawing(drawing)
    not_a_project = data / "site survey.omf"
    with zipfile.ZipFile(not_a_project, "w") as archive:
        archive.writestr("readme.txt", "survey notes, not a project")
    broken = data / "broken.dxf"
    broken.write_text("0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\nRamp\n90\nfour\n")
    project = data / "pit.omf"
    exported = data / "pit export.dxf"

    s = Session(j)
    s.fill_screen()
    s.mark()
    s.answer_dialog(project)
    s.click(*journey.START_NEW_PROJECT, until=lambda: s.logged("Created new project"))
    import_files(s, "dxf", drawing)
    j.require(s.wait_activity("Import DXF")["outcome"] == "success", "the pit strings were not imported")
    s.mark()
    s.move(900, 400)
    s.key("ctrl+s")
    s.wait_log("Saved project: ")
    saved = project.read_bytes()
    title = s.title()

    s.mark()
    s.answer_dialog(not_a_project)
    open_menu_entry(s, "File", "Open project...")
    done = s.wait_activity("Open Project")
    j.check(done["outcome"] != "success" and done["summary"].startswith(f"Could not open {not_a_project}"),
            f"the refused open is reported as such: {done['outcome']}: {done['summary']}")
    shot = s.shot("1-refused-open", "the pit still open; the console's newest row, with a warning icon, saying "
                  "Could not open the archive; the strip saying Opening project: Failed, its bar stopped where the open stopped")
    j.check(journey.newest_console_icon(shot) in ("yellow", "red"),
            f"the console's newest row carries a warning or error icon: {journey.newest_console_icon(shot)}")
    j.check(journey.progress_fill(shot) < 0.95, f"the strip shows the refused open where it stopped, not at 100 %: "
            f"{journey.progress_fill(shot):.0%} filled")
    j.check(s.title() == title, f"the project stays the open one: {s.title()!r}")

    s.mark()
    import_files(s, "dxf", broken)
    done = s.wait_activity("Import DXF")
    j.check(done["outcome"] != "success" and done["summary"].startswith("DXF import failed") and str(broken) in done["summary"],
            f"the failed import is reported as such: {done['outcome']}: {done['summary']}")
    shot = s.shot("2-failed-import", "the pit unchanged; the console's newest row, with a warning icon, saying DXF "
                  "import failed at the broken line; the strip saying Parsing DXF import: Failed, its bar not full")
    j.check(journey.newest_console_icon(shot) in ("yellow", "red"),
            f"the console's newest row carries a warning or error icon: {journey.newest_console_icon(shot)}")
    j.check(journey.progress_fill(shot) < 0.95, f"the strip shows the failed import where it stopped, not at 100 %: "
            f"{journey.progress_fill(shot):.0%} filled")

    open_menu_entry(s, "File", "Export...")
    s.settle()
    s.click(*EXPORT_DXF)
    s.settle()
    s.mark()
    s.answer_dialog(exported)
    s.key("Return")
    done = s.wait_activity("Export Project to DXF")
    j.require(done["outcome"] == "success", f"the export after the failures failed: {done}")
    shot = s.shot("3-export-after", "the strip full at 100 % for the export, the console's newest row green")
    j.check(journey.progress_fill(shot) > 0.95, f"the strip ends the export like any finished item: {journey.progress_fill(shot):.0%} filled")
    j.check(journey.newest_console_icon(shot) == "green", f"the export's console row is a success: {journey.newest_console_icon(shot)}")

    s.mark()
    j.check(s.close() == 0, "the program ends on a close request")
    j.check(s.logged("Exit requested with no unsaved changes") and not s.logged("User requested exit ("),
            "the window closed without asking about unsaved changes: " + " | ".join(s.messages()[-3:]))
    j.check(project.read_bytes() == saved, "the project's file is the one saved before the failures")
    strings = sorted((e.dxf.layer, len(e) if e.dxftype() == "LWPOLYLINE" else len(list(e.vertices)))
                     for e in ezdxf.readfile(exported).modelspace().query("LWPOLYLINE POLYLINE"))
    want = sorted((layer, len(pit.ring(hw, hh, r, z))) for layer, hw, hh, r, z in pit.RINGS)
    j.check(strings == want, f"the export holds the drawing's five strings and nothing else: {strings}")
    j.check(not any(e.dxf.layer == "Ramp" for e in ezdxf.readfile(exported).modelspace()),
            "nothing of the broken drawing reached the project")


if __name__ == "__main__":
    journey.run("j6_refused_files", body)
