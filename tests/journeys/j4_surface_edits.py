#!/usr/bin/python3
"""Journey: the surface edits on a pit. A new project; the pit's strings imported from DXF (ezdxf) and a pit
shell built from them; the shell sliced to the band from 970 to 990 m RL; a clip boundary (another DXF) and a
sloping topography (an OBJ written by meshio) imported; the topography cut with the pit shell; the cut
topography clipped to the boundary (the boundary picked in the view); the pit shell trimmed below the
topography; saved.

Checks: every output's plan, as the union of its faces (shapely), is the region shapely finds for it from the
sources as ezdxf and meshio read them, and its faces cover that region once: the slice where the shell lies
between 970 and 990 m; the cut topography where the ground does not lie above the shell; the clip that inside
the boundary; the trimmed shell where it lies below the ground. Each output's heights stay on its source.
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
import j1_pit_design as pit  # noqa: E402
from journey import Session, open_menu_entry, import_files  # noqa: E402

EAST, NORTH = pit.EAST, pit.NORTH
EMPTY_VIEW = (1500, 700)
# Slice Triangulation by Z Range: its "Min" and "Max" fields.
SLICE_MIN, SLICE_MAX = (802, 490), (941, 490)
# The second surface chooser of Cut Topology with Pit Shell ("Pit shell") and of Trim to Topology ("Surface to
# Trim"), with the first entry of their lists, and the clip dialog's "Pick" of its boundary row.
SECOND_CHOOSER, FIRST_ENTRY = (836, 457), (765, 481)
CLIP_PICK_BOUNDARY = (980, 456)
# The boundary's west edge in the plan view that frames the drawings, south of the pit.
BOUNDARY_EDGE = (988, 668)
# The explorer's row of the triangulation "topography", the third of the project's triangulations.
TOPOGRAPHY_ROW = (111, 314)


def ground(x):
    """The topography: a plane rising eastwards."""
    return 995.0 + 0.02 * (x - EAST)


def write_sources(data):
    import ezdxf
    import meshio
    import numpy
    pit.write_drawing(data / "pit strings.dxf")
    doc = ezdxf.new("R2010")
    doc.layers.add("Clip boundary", color=6)
    doc.modelspace().add_polyline3d([(EAST + 20, NORTH - 100, 1000), (EAST + 140, NORTH - 100, 1000),
                                     (EAST + 140, NORTH + 100, 1000), (EAST + 20, NORTH + 100, 1000)],
                                    close=True, dxfattribs={"layer": "Clip boundary"})
    doc.saveas(data / "boundary.dxf")
    xs, ys = numpy.linspace(EAST - 150, EAST + 150, 31), numpy.linspace(NORTH - 110, NORTH + 110, 23)
    points = numpy.array([(x, y, ground(x)) for y in ys for x in xs])
    faces = [f for r in range(22) for c in range(30) for a in [r * 31 + c]
             for f in ([a, a + 1, a + 32], [a, a + 32, a + 31])]
    meshio.write_points_cells(str(data / "topography.obj"), points, [("triangle", numpy.array(faces))])


def clipped(triangle, values, keep):
    """The part of a triangle (plan corners) where a quantity linear over it, given at the corners, satisfies
    keep(value) for a half-line `keep`; Sutherland-Hodgman against the zero of the quantity."""
    out_points, out_values = [], []
    for k in range(3):
        a, b, va, vb = triangle[k], triangle[(k + 1) % 3], values[k], values[(k + 1) % 3]
        if keep(va):
            out_points.append(a)
            out_values.append(va)
        if keep(va) != keep(vb) and va != vb:
            t = va / (va - vb)
            out_points.append((a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])))
            out_values.append(0.0)
    return out_points


def region(surface, *conditions):
    """The plan region where the surface satisfies every (function of x, y, z, strict keep) condition,
    each function linear on every face."""
    from shapely.geometry import Polygon
    from shapely.ops import unary_union
    pieces = []
    for face in surface["triangles"]:
        corners = [surface["vertices"][i] for i in face]
        polygon = Polygon([c[:2] for c in corners])
        for function, keep in conditions:
            values = [function(*c) for c in corners]
            # The quantity is linear on the face: clip the face's plan triangle where it holds.
            part = clipped([c[:2] for c in corners], values, keep)
            polygon = polygon.intersection(Polygon(part)) if len(part) >= 3 else Polygon()
        if polygon.area > 0:
            pieces.append(polygon)
    return unary_union(pieces)


def body(j):
    journey.require_modules("ezdxf", "meshio", "shapely")
    import meshio
    import numpy
    from shapely.geometry import Polygon
    from shapely.ops import unary_union

    data = j.dir / "data"
    data.mkdir()
    write_sources(data)

    s = Session(j)
    s.fill_screen()
    s.mark()
    s.answer_dialog(data / "pit.omf")
    s.click(*journey.START_NEW_PROJECT, until=lambda: s.logged("Created new project"))
    import_files(s, "dxf", data / "pit strings.dxf")
    j.require(s.wait_activity("Import DXF")["outcome"] == "success", "the pit strings were not imported")
    open_menu_entry(s, "Triangulation", "Create Triangulation...")
    s.settle()
    s.drag(*pit.VIEW_BOX[0], *pit.VIEW_BOX[1])
    s.settle()
    s.click(*pit.OUTPUT_NAME_FIELD)
    s.select_all_and_type("Pit shell")
    s.mark()
    s.key("Return")
    j.require(s.wait_activity("Create Triangulation")["outcome"] == "success", "the pit shell was not built")
    s.click(*EMPTY_VIEW)

    # The slice of the new (active) shell between two RLs typed into its fields.
    open_menu_entry(s, "Triangulation", "Slice Triangulation by Z Range...")
    s.settle()
    for field, value in (SLICE_MIN, "970"), (SLICE_MAX, "990"):
        s.click(*field, count=2)
        s.select_all_and_type(value)
        s.key("Tab")
    s.mark()
    s.key("Return")
    done = s.wait_activity("Cut Triangulation by Z")
    j.require(done["outcome"] == "success", f"the slice failed: {done}")

    import_files(s, "dxf", data / "boundary.dxf")
    j.require(s.wait_activity("Import DXF")["outcome"] == "success", "the boundary was not imported")
    import_files(s, "obj", data / "topography.obj")
    j.require(s.wait_activity("Import Triangulation")["outcome"] == "success", "the topography was not imported")

    # The topography made the active surface in the explorer, then cut with the pit shell.
    s.mark()
    s.click(*TOPOGRAPHY_ROW, until=lambda: s.logged("Activated triangulation 'topography'"))
    open_menu_entry(s, "Triangulation", "Cut Topology with Pit Shell...")
    s.settle()
    s.click(*SECOND_CHOOSER)
    s.settle()
    s.click(*FIRST_ENTRY)
    s.mark()
    s.key("Return")
    done = s.wait_activity("Cut Topology to Pit Shell")
    j.require(done["outcome"] == "success", f"the pit-shell cut failed: {done}")
    s.shot("1-cut", "in plan, the cut topography selected (its thin triangles' blue edges) around the grey pit shell "
           "in its hole, the magenta clip boundary over the east part")

    # The cut (now active) clipped to the boundary picked in the view.
    open_menu_entry(s, "Triangulation", "Clip Surface by Polyline...")
    s.settle()
    s.click(*CLIP_PICK_BOUNDARY)
    s.settle()
    s.click(*BOUNDARY_EDGE)
    s.settle()
    s.mark()
    s.key("Return")
    done = s.wait_activity("Cut Triangulation by Polyline")
    j.require(done["outcome"] == "success", f"the clip failed: {done}")

    # The pit shell trimmed below the topography.
    s.mark()
    s.click(*TOPOGRAPHY_ROW, until=lambda: s.logged("Activated triangulation 'topography'"))
    open_menu_entry(s, "Triangulation", "Trim to Topology...")
    s.settle()
    s.click(*SECOND_CHOOSER)
    s.settle()
    s.click(*FIRST_ENTRY)
    s.mark()
    s.key("Return")
    done = s.wait_activity("Trim Triangulation to Surface")
    j.require(done["outcome"] == "success", f"the trim failed: {done}")
    s.shot("2-edited", "in plan, the trimmed pit shell selected, its blue outline where the shell meets the ground inside "
           "the crest; the explorer lists the six surfaces")
    s.mark()
    s.move(900, 400)
    s.key("ctrl+s")
    s.wait_log("Saved project: ")
    j.check(s.close() == 0, "the program ends on a close request once the project is saved")

    # --- where each output lies, against shapely's regions from the sources ---
    surfaces = journey.Project(data / "pit.omf", j.dir).surfaces()
    names = {"slice": "Pit shell Sliced", "cut": "topography Cut", "clip": "topography Cut Clipped",
             "trim": "Pit shell Trimmed"}
    missing = [n for n in ["Pit shell", "topography", *names.values()] if n not in surfaces]
    j.require(not missing, f"every output is saved: missing {missing} among {sorted(surfaces)}")
    shell = surfaces["Pit shell"]
    topography = meshio.read(data / "topography.obj")
    footprint = unary_union([Polygon(topography.points[f, :2]) for f in topography.cells[0].data])
    boundary = Polygon([v[:2] for _, _, points in [pit.drawing_strings(data / "boundary.dxf")[0]] for v in points])
    below_ground = region(shell, (lambda x, y, z: z - ground(x), lambda v: v < 0))
    expected = {
        "slice": region(shell, (lambda x, y, z: z - 970.0, lambda v: v >= 0), (lambda x, y, z: z - 990.0, lambda v: v <= 0)),
        "cut": footprint.difference(below_ground),
        "clip": footprint.difference(below_ground).intersection(boundary),
        "trim": below_ground,
    }
    for key, name in names.items():
        surface = surfaces[name]
        faces = [Polygon([surface["vertices"][i][:2] for i in f]) for f in surface["triangles"]]
        area = sum(f.area for f in faces)
        got = unary_union([f for f in faces if f.area > 0])
        want = expected[key]
        j.check(want.area > 1000, f"the {key} region is not empty: {want.area:.1f} m2")
        j.check(got.symmetric_difference(want).area < 1e-5 * want.area,
                f"the {key} ({name}) lies where shapely says: {got.area:.3f} m2 against {want.area:.3f}, "
                f"{got.symmetric_difference(want).area:.4f} m2 apart")
        j.check(abs(area - got.area) < 1e-5 * got.area, f"the {key}'s faces cover its plan once: {area:.3f} against {got.area:.3f} m2")
        z = numpy.array(surface["vertices"])
        if key == "slice":
            j.check(z[:, 2].min() >= 970 - 1e-6 and z[:, 2].max() <= 990 + 1e-6,
                    f"the slice's heights lie in its band: {z[:, 2].min()}..{z[:, 2].max()}")
        elif key in ("cut", "clip"):
            off = numpy.abs(z[:, 2] - ground(z[:, 0])).max()
            j.check(off < 1e-6, f"the {key} keeps the topography's heights: {off:.2e} m off")
        else:
            above = (z[:, 2] - ground(z[:, 0])).max()
            j.check(above < 1e-6, f"the trimmed shell stays at or below the ground: {above:.2e} m above")


if __name__ == "__main__":
    journey.run("j4_surface_edits", body)
