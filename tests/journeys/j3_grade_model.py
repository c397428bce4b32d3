#!/usr/bin/python3
"""Journey: a grade model from drilling. A new project; a CSV block model and a drill-hole bundle (collars,
surveys and assays, written by Python's csv module) imported, the bundle's files given their purposes in the
import dialog; a block model estimated from the holes by Ordinary Kriging; an ore triangulation of its blocks
at 1.5 g/t; saved; the program closed and started again; the project opened and saved under a new name.

Checks, with Python's csv and zip readers, DuckDB and numpy: the imported model holds the CSV's values block
by block, the ore triangulation encloses exactly the kriged blocks at or above the cut-off (its vertices on
their corners, its box theirs), and after the restart every block value, surface and style is the same.
"""
import csv
import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
from journey import Session, open_menu_entry, import_files  # noqa: E402

EAST, NORTH = 500000.0, 7000000.0
CUT_OFF = 1.5
# The drill-hole bundle's purpose choosers with three files of 15 holes each (three preview rows apiece),
# and where their lists put "Collar", "Survey" and "Interval"; set from the bottom up, as a file given its
# purpose grows and moves the files below it.
ASSAY_PURPOSE, ASSAY_INTERVAL = (727, 653), (665, 733)
SURVEY_PURPOSE, SURVEY_SURVEY = (733, 511), (670, 573)
COLLAR_PURPOSE, COLLAR_COLLAR = (726, 370), (670, 413)
# The Create Ore Triangulation dialog: the block-model chooser and its second entry, the threshold, the
# output name and "Create".
ORE_MODEL, ORE_SECOND_MODEL = (836, 439), (780, 482)
ORE_THRESHOLD, ORE_NAME, ORE_CREATE = (836, 529), (836, 559), (925, 601)


def write_tables(data):
    def table(name, rows):
        with open(data / name, "w", newline="") as f:
            csv.writer(f).writerows(rows)
    model = [["X", "Y", "Z", "DX", "DY", "DZ", "Au", "Rock"]]
    for i in range(6):
        for j in range(5):
            for k in range(3):
                model.append([EAST + 10 + 20 * i, NORTH + 10 + 20 * j, 950 + 10 * k, 20, 20, 10,
                              round(0.3 + 0.25 * i + 0.1 * j + 0.05 * k, 3), "Oxide" if k == 2 else "Fresh"])
    table("grade.csv", model)
    holes = [("DH%02d" % n, EAST + 15 + 25 * (n % 5), NORTH + 12 + 22 * (n // 5), 1000.0) for n in range(15)]
    table("collars.csv", [["HoleID", "X", "Y", "Z"]] + [[h, x, y, z] for h, x, y, z in holes])
    table("surveys.csv", [["HoleID", "Depth", "Azimuth", "Dip"]] +
          [row for h, *_ in holes for row in ([h, 0, 0, -90], [h, 60, 0, -90])])
    assays = [["HoleID", "From", "To", "Au"]]
    for h, x, y, _ in holes:
        for s in range(6):
            assays.append([h, 10 * s, 10 * s + 10, round(0.2 + 0.02 * (x - EAST) + 0.005 * (y - NORTH) + 0.1 * math.sin(s), 3)])
    table("assays.csv", assays)
    return model[1:]


def body(j):
    import numpy

    data = j.dir / "data"
    data.mkdir()
    rows = write_tables(data)
    project = data / "grade.omf"
    reopened_copy = data / "grade reopened.omf"

    s = Session(j)
    s.fill_screen()
    s.mark()
    s.answer_dialog(project)
    s.click(*journey.START_NEW_PROJECT, until=lambda: s.logged("Created new project"))
    import_files(s, "csv_block_model", data / "grade.csv")
    done = s.wait_activity("Import CSV Block Model")
    j.require(done["outcome"] == "success", f"the CSV block model was not imported: {done}")

    def purposes():
        for chooser, entry in (ASSAY_PURPOSE, ASSAY_INTERVAL), (SURVEY_PURPOSE, SURVEY_SURVEY), (COLLAR_PURPOSE, COLLAR_COLLAR):
            s.click(*chooser)
            s.settle()
            s.click(*entry)
            s.settle()
        s.shot("1-bundle-mapping", "the Import dialog's drill-hole bundle: collars, surveys and assays, each with its purpose and columns mapped")
    import_files(s, "drill_holes", data / "collars.csv", data / "surveys.csv", data / "assays.csv", mapping=purposes)
    done = s.wait_activity("Import Drillholes")
    j.require(done["outcome"] == "success", f"the drill holes were not imported: {done}")
    j.check("15 holes" in done["summary"], f"the bundle's 15 holes loaded: {done['summary']}")

    open_menu_entry(s, "Block Model", "Create Block Model...")
    s.settle()
    s.mark()
    s.key("Return")
    done = s.wait_activity("Create Block Model")
    j.require(done["outcome"] == "success", f"kriging failed: {done}")
    kriged_name = "collars + 2 files Block Model"

    open_menu_entry(s, "Block Model", "Create Ore Triangulation...")
    s.settle()
    s.click(*ORE_MODEL)
    s.settle()
    s.click(*ORE_SECOND_MODEL)
    s.click(*ORE_THRESHOLD, count=2)
    s.select_all_and_type(str(CUT_OFF))
    s.key("Tab")
    s.click(*ORE_NAME)
    s.select_all_and_type("Ore at 1.5")
    s.mark()
    s.click(*ORE_CREATE, until=lambda: s.logged("Activity started"))
    done = s.wait_activity("Create Ore Triangulation")
    j.require(done["outcome"] == "success", f"no ore triangulation: {done}")
    j.check(kriged_name in " ".join(s.messages()), "the ore triangulation was made from the kriged model")
    s.shot("2-ore", "in plan, both block models coloured by Au (green, yellow, red; the kriged one in stepped bands in the lower half) and the ore triangulation, selected, its blue edges over the high grades")
    journey.save_reopen_and_save_as(j, s, project, reopened_copy, "3-reopened",
                                    "the reopened project: the same two block models in the same colours, the explorer listing the ore triangulation, both models and the drill holes")

    saved = journey.Project(project, j.dir)
    models = saved.block_models()
    j.require(set(models) == {"grade", kriged_name}, f"both block models saved: {sorted(models)}")
    imported = models["grade"]
    by_centre = {tuple(round(c, 6) for c in centre): i for i, centre in enumerate(imported["centres"])}
    j.check(len(by_centre) == len(rows), f"one block per CSV row: {len(by_centre)} of {len(rows)}")
    for row in rows:
        i = by_centre.get((round(row[0], 6), round(row[1], 6), round(float(row[2]), 6)))
        j.check(i is not None and numpy.allclose(imported["sizes"][i], (20, 20, 10), atol=1e-9) and imported["values"]["Au"][i] == row[6]
                and imported["values"]["Rock"][i] == row[7], f"the block at {row[:3]} holds the CSV's values {row[6:]}")

    kriged = models[kriged_name]
    centres = numpy.array(kriged["centres"])
    size = numpy.array(kriged["sizes"][0])
    au = numpy.array([numpy.nan if v is None or v == "NaN" else v for v in kriged["values"]["Au"]], dtype=float)
    j.check(numpy.isfinite(au).sum() > 0.5 * len(au), f"most kriged blocks hold an estimate: {numpy.isfinite(au).sum()} of {len(au)}")
    ore = au >= CUT_OFF
    j.require(ore.any() and (~ore).any(), "the cut-off splits the kriged blocks")
    surfaces = saved.surfaces()
    j.require("Ore at 1.5" in surfaces, f"the ore triangulation is saved: {sorted(surfaces)}")
    vertices = numpy.array(surfaces["Ore at 1.5"]["vertices"])
    lo = (centres[ore] - size / 2).min(axis=0)
    hi = (centres[ore] + size / 2).max(axis=0)
    j.check(numpy.allclose(vertices.min(axis=0), lo, atol=1e-6) and numpy.allclose(vertices.max(axis=0), hi, atol=1e-6),
            f"the ore triangulation's box is the ore blocks' box: {vertices.min(axis=0)}..{vertices.max(axis=0)} against {lo}..{hi}")
    corner0 = centres.min(axis=0) - size / 2
    steps = (vertices - corner0) / size
    j.check(numpy.abs(steps - numpy.round(steps)).max() < 1e-6, "every ore vertex stands on a block corner")
    # Every vertex is a corner of an ore block.
    lattice = {tuple(numpy.round((c - corner0) / size - 0.5).astype(int)) for c in centres[ore]}
    corners = {(a + da, b + db, c + dc) for a, b, c in lattice for da in (0, 1) for db in (0, 1) for dc in (0, 1)}
    j.check(all(tuple(p) in corners for p in numpy.round(steps).astype(int)), "every ore vertex is a corner of an ore block")

    again = journey.Project(reopened_copy, j.dir)
    j.check(again.content() == saved.content(), "after reopening, every block value, surface and style equals what was saved: "
            + journey.first_difference(saved.content(), again.content()))


if __name__ == "__main__":
    journey.run("j3_grade_model", body)
