#!/usr/bin/python3
"""Journey: a terrain from a LiDAR survey. A new project; a LAZ survey of ground returns at mine coordinates
imported; Generate Terrain TIN over it keeping a tenth of the points; the TIN exported as Wavefront OBJ;
saved with Ctrl+S and the program closed.

Checks: the survey as the independent laz-perf decoder reads it; meshio reads the exported TIN, with the
vertex and face counts the program reported; every vertex stands on the ground (within 0.25 m of the
nearest surveyed point's elevation, numpy); and the faces cover the survey's plan once (shapely).
"""
import json
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
from journey import Session, open_menu_entry, import_files  # noqa: E402

# The Generate Terrain TIN dialog: its "Percentage" field, "Output name" field and "Generate" button.
TIN_PERCENTAGE = (881, 235)
TIN_OUTPUT_NAME = (882, 417)
TIN_GENERATE = (955, 459)


def decoded_survey(laz, work):
    """The survey's points (x, y, z), decoded by laz-perf and scaled by the file's header."""
    import numpy
    node = shutil.which("node")
    tool = journey.SOURCE_DIR / "tools" / "laz_perf_decode.js"
    if node is None or not (journey.SOURCE_DIR / "tools" / "node" / "laz-perf" / "node_modules").exists():
        raise journey.Skip("node or the pinned laz-perf under tools/node is missing (scripts/setup installs them)")
    raw = Path(work) / "survey.bin"
    done = subprocess.run([node, str(tool), str(laz), str(raw)], capture_output=True, text=True)
    if done.returncode != 0:
        raise journey.CheckFailed(f"laz-perf could not decode the survey: {done.stderr}")
    header = Path(laz).read_bytes()[:375]
    scale = numpy.frombuffer(header[131:155], "<f8")
    offset = numpy.frombuffer(header[155:179], "<f8")
    length = int.from_bytes(header[105:107], "little")
    records = numpy.frombuffer(raw.read_bytes(), numpy.uint8).reshape(-1, length)
    xyz = records[:, :12].copy().view("<i4").reshape(-1, 3)
    return xyz * scale + offset


def body(j):
    journey.require_modules("meshio", "shapely")
    import meshio
    import numpy
    from shapely.geometry import MultiPoint, Polygon
    from shapely.ops import unary_union

    data = j.dir / "data"
    data.mkdir()
    laz = data / "ground survey.laz"
    writer = journey.BUILD_DIR / "tests" / "journeys" / "vantric_journey_terrain_laz"
    if not writer.exists():
        raise journey.Skip(f"{writer} is not built")
    subprocess.run([str(writer), str(laz), "120", "2"], check=True)
    survey = decoded_survey(laz, j.dir)
    j.require(len(survey) == 14400, f"laz-perf reads the survey's 14400 points: {len(survey)}")
    project = data / "terrain.omf"
    exported = data / "ground tin.obj"

    s = Session(j)
    s.fill_screen()
    s.mark()
    s.answer_dialog(project)
    s.click(*journey.START_NEW_PROJECT, until=lambda: s.logged("Created new project"))
    import_files(s, "las", laz)
    done = s.wait_activity("Import Point Cloud")
    j.require(done["outcome"] == "success", f"the survey was not imported: {done}")
    j.check("(14400 points)" in done["summary"], f"the import reports the survey's points: {done['summary']}")

    open_menu_entry(s, "Point Cloud", "Generate Terrain TIN...")
    s.settle()
    s.click(*TIN_PERCENTAGE, count=2)
    s.select_all_and_type("10")
    s.key("Tab")
    s.click(*TIN_OUTPUT_NAME)
    s.select_all_and_type("Ground TIN")
    s.mark()
    s.click(*TIN_GENERATE, until=lambda: s.logged("Activity started"))
    done = s.wait_activity("Create Point Cloud TIN")
    j.require(done["outcome"] == "success", f"no terrain TIN: {done}")
    counts = done["summary"]
    s.shot("1-terrain-tin", "the TIN over the survey's white points in plan, its triangle edges blue, explorer listing Ground TIN")

    open_menu_entry(s, "File", "Export...")
    s.settle()
    s.click(*journey.EXPORT_FORMATS["obj"])
    s.settle()
    s.mark()
    s.answer_dialog(exported)
    s.key("Return")
    done = s.wait_activity("Export Triangulation")
    j.require(done["outcome"] == "success", f"the OBJ export failed: {done}")
    s.mark()
    s.move(900, 400)
    s.key("ctrl+s")
    s.wait_log("Saved project: ")
    j.check(s.close() == 0, "the program ends on a close request once the project is saved")

    # --- the exported surface, read by meshio ---
    mesh = meshio.read(exported)
    triangles = [c.data for c in mesh.cells if c.type == "triangle"]
    j.require(len(triangles) == 1 and len(mesh.cells) == 1, f"one block of triangles: {[c.type for c in mesh.cells]}")
    faces = triangles[0]
    points = mesh.points
    j.check(f"({len(points)} vertices, {len(faces)} faces)" in counts,
            f"meshio reads the {len(points)} vertices and {len(faces)} faces the program reported: {counts}")
    j.check(1300 <= len(points) <= 1440, f"about a tenth of the survey's points became vertices: {len(points)}")
    j.check(faces.min() >= 0 and faces.max() < len(points), "every face names vertices of the file")

    # Each vertex on the ground: a plane fitted (least squares) to the eight surveyed points nearest to it in
    # plan gives its elevation there.
    order = numpy.empty((len(points), 8), dtype=int)
    for start in range(0, len(points), 256):
        chunk = points[start:start + 256, None, :2] - survey[None, :, :2]
        order[start:start + 256] = numpy.argsort((chunk ** 2).sum(axis=2), axis=1)[:, :8]
    gap, spread = [], []
    for vertex, near in zip(points, order):
        local = survey[near]
        basis = numpy.c_[local[:, :2] - vertex[:2], numpy.ones(len(local))]
        plane = numpy.linalg.lstsq(basis, local[:, 2], rcond=None)[0]
        gap.append(abs(plane[2] - vertex[2]))
        spread.append(numpy.hypot(*(local[0, :2] - vertex[:2])))
    j.check(max(gap) < 0.1, f"every vertex stands on the ground: largest gap {max(gap):.3f} m")
    j.check(max(spread) < 2.0, f"every vertex stands among the survey's points: {max(spread):.3f} m from the nearest")

    polygons = [Polygon(points[f, :2]) for f in faces]
    area = sum(p.area for p in polygons)
    union = unary_union(polygons)
    hull = MultiPoint([tuple(p) for p in survey[:, :2]]).convex_hull
    j.check(min(p.area for p in polygons) > 0, "no face is degenerate in plan")
    j.check(abs(area - union.area) < 1e-6 * area, f"the faces cover the plan once: {area:.2f} against {union.area:.2f} m2")
    j.check(union.area > 0.97 * hull.area and union.difference(hull.buffer(0.01)).area < 1e-6,
            f"the TIN covers the survey's plan: {union.area:.1f} of {hull.area:.1f} m2")


if __name__ == "__main__":
    journey.run("j2_lidar_terrain", body)
