#!/usr/bin/python3
"""Journey: a section across a pit at its crest. A new project; the pit's strings imported from DXF (ezdxf)
and a surface built from them; the cursor set to snap to surfaces; the vertical slice started from the view
toolbar and its line clicked across the pit from one crest corner to the other, just inside the crest, so
that both ends snap onto the surface at about 1,000 m RL.

Checks: the slice is entered at the surface's height there (the log's "Entered slice view @ ..." line: a
click that did not snap would put it at the working elevation, 0 m); and in the section's pixels each
string shows in its layer's colour at the height of its RL, as the slice camera places it (the view centred
on the line's mean height, its width 1.1 times the line's length): the red crest at both ends, the green
benches on both walls, the blue floor across the middle.
"""
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
import j1_pit_design as pit  # noqa: E402
from journey import Session, open_menu_entry, import_files  # noqa: E402

SNAP_TO_SURFACE = (334, 754)  # the cursor toolbar's "Cursor: Snap to surface"
VERTICAL_SLICE = (1578, 374)  # the view toolbar's vertical slice button
EMPTY_VIEW = (1500, 700)      # a point of the view beside the pit
# The scene's rectangle in the window (left, top, right, bottom), and the parts of it the slice view covers
# with its panel (bottom left) and its top-down preview (top right), and the view toolbar along its right edge.
SCENE = (325, 64, 1593, 728)
COVERED = [(325, 540, 545, 728), (1380, 64, 1593, 340), (1565, 64, 1593, 728)]
# The pit's crest corners in plan at the plan view's framing of the drawing, 1.5 m inside the crest along the
# diagonal: from the north-west corner to the south-east one.
LINE = ((540, 130), (1375, 661))


def body(j):
    journey.require_modules("ezdxf")
    import numpy

    data = j.dir / "data"
    data.mkdir()
    drawing = data / "pit strings.dxf"
    pit.write_drawing(drawing)

    s = Session(j)
    s.fill_screen()
    s.mark()
    s.answer_dialog(data / "pit.omf")
    s.click(*journey.START_NEW_PROJECT, until=lambda: s.logged("Created new project"))
    import_files(s, "dxf", drawing)
    j.require(s.wait_activity("Import DXF")["outcome"] == "success", "the DXF import failed")
    open_menu_entry(s, "Triangulation", "Create Triangulation...")
    s.settle()
    s.drag(*pit.VIEW_BOX[0], *pit.VIEW_BOX[1])
    s.settle()
    s.click(*pit.OUTPUT_NAME_FIELD)
    s.select_all_and_type("Pit shell")
    s.mark()
    s.key("Return")
    j.require(s.wait_activity("Create Triangulation")["outcome"] == "success", "the surface was not built")
    # The new surface is selected; a click beside the pit clears the selection, so that the strings and the
    # surface show in their own colours.
    s.click(*EMPTY_VIEW)
    s.click(*SNAP_TO_SURFACE)
    s.shot("1-plan", "the pit surface in plan under its five strings, the snap-to-surface cursor button selected")

    s.mark()
    s.click(*VERTICAL_SLICE)
    s.settle()
    s.click(*LINE[0])
    s.settle()
    s.click(*LINE[1])
    entered = s.wait_log("Entered slice view @ ", seconds=60)
    found = re.search(r"Entered slice view @ ([-\d.]+), ([-\d.]+), ([-\d.]+) along ([-\d.]+), ([-\d.]+) \(([-\d.e+]+)m line\)",
                      entered)
    j.require(found, f"the slice view's log line: {entered}")
    mean_z, length = float(found.group(3)), float(found.group(6))
    j.check(abs(mean_z - 999.5) < 1.0, f"both ends of the line snapped onto the surface near the crest: RL {mean_z}")
    j.check(200 < length < 270, f"the line runs across the pit: {length} m")
    section = s.shot("2-section", "the section across the pit: its grey walls and floor, the strings' vertices as "
                     "white squares, green benches and the blue floor line at their heights")
    s.kill()

    pixels = numpy.asarray(section).astype(int)
    r, g, b = pixels[..., 0], pixels[..., 1], pixels[..., 2]
    left, top, right, bottom = SCENE
    px_per_m = (right - left) / (1.1 * length)
    centre_row = (top + bottom) / 2

    def colour_rows(mask):
        mask = mask.copy()
        mask[:top] = mask[bottom:] = False
        mask[:, :left] = mask[:, right:] = False
        for x0, y0, x1, y1 in COVERED:
            mask[y0:y1, x0:x1] = False
        return mask

    strings = {"crest": (colour_rows((r > 180) & (g < 80) & (b < 80)), [1000.0]),
               "benches": (colour_rows((g > 180) & (r < 100) & (b < 100)), [990.0, 980.0, 970.0]),
               "floor": (colour_rows((b > 150) & (r < 60) & (g < 60)), [960.0])}
    for name, (mask, levels) in strings.items():
        ys, xs = numpy.nonzero(mask)
        j.check(len(ys) >= 10, f"the {name} shows in the section: {len(ys)} pixels")
        if len(ys) < 10:
            continue
        rows = {round(centre_row + (mean_z - z) * px_per_m): z for z in levels}
        off = [min(abs(y - row) for row in rows) for y in ys]
        j.check(max(off) <= 3, f"every {name} pixel stands at the height of its RL: up to {max(off):.1f} px away "
                f"from rows {sorted(rows)}")
        for row, z in rows.items():
            near = xs[numpy.abs(ys - row) <= 3]
            j.check(len(near) >= 4, f"the {name} at RL {z} shows at row {row}")
            middle = (left + right) / 2
            if name != "floor" and len(near):
                j.check(near.min() < middle - 50 and near.max() > middle + 50,
                        f"the {name} at RL {z} shows on both walls: columns {near.min()}..{near.max()}")
            elif len(near):
                j.check(near.min() < middle < near.max(), f"the floor runs across the middle: {near.min()}..{near.max()}")


if __name__ == "__main__":
    journey.run("j5_pit_section", body)
