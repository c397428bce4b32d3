#!/usr/bin/python3
"""Journey: a pit design from a drawing. A new project; the pit's strings, drawn by ezdxf at mine coordinates
on three layers, imported from DXF; a surface built from them (box-selected in the view); contours of it;
saved with Ctrl+S; the program closed and started again; the project opened and saved under a new name.

Checks, with outside readers of the saved archive (Python's zip and JSON, DuckDB for its Parquet members),
ezdxf and shapely: the layers and strings are the drawing's, the surface covers the crest's plan once and
has its vertices on the strings, every contour lies between the strings above and below its level in the
colour of its kind, and after the restart the project holds the same objects, layers, surfaces and styles.
"""
import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
from journey import Session, open_menu_entry, import_files  # noqa: E402

EAST, NORTH = 500000.0, 7000000.0
# Crest, three benches and the floor: rounded rectangles (half width, half height, corner radius, RL).
RINGS = [("Pit crest", 120, 80, 30, 1000.0), ("Benches", 105, 65, 24, 990.0), ("Benches", 90, 50, 18, 980.0),
         ("Benches", 75, 35, 12, 970.0), ("Pit floor", 50, 10, 5, 960.0)]
LAYER_COLOURS = {"Pit crest": 1, "Benches": 3, "Pit floor": 5}
VIEW_BOX = ((340, 75), (1560, 722))  # a box drag across the whole view, corner to corner
OUTPUT_NAME_FIELD = journey.centred(71, 66)  # Create Triangulation's "Output name" once objects are collected


def ring(half_w, half_h, radius, z, steps=8):
    points = []
    for cx, cy, a0 in [(half_w - radius, half_h - radius, 0), (-(half_w - radius), half_h - radius, 90),
                       (-(half_w - radius), -(half_h - radius), 180), (half_w - radius, -(half_h - radius), 270)]:
        for k in range(steps + 1):
            a = math.radians(a0 + 90 * k / steps)
            points.append((EAST + cx + radius * math.cos(a), NORTH + cy + radius * math.sin(a), z))
    return points


def write_drawing(path):
    import ezdxf
    doc = ezdxf.new("R2010")
    for name, colour in LAYER_COLOURS.items():
        doc.layers.add(name, color=colour)
    space = doc.modelspace()
    for layer, hw, hh, r, z in RINGS:
        space.add_polyline3d(ring(hw, hh, r, z), close=True, dxfattribs={"layer": layer})
    doc.saveas(path)


def drawing_strings(path):
    """The drawing's strings as ezdxf reads them back: (layer, closed, [(x, y, z)...])."""
    import ezdxf
    doc = ezdxf.readfile(path)
    return [(e.dxf.layer, e.is_closed, [tuple(v.dxf.location) for v in e.vertices])
            for e in doc.modelspace().query("POLYLINE")]


def body(j):
    journey.require_modules("ezdxf", "shapely")
    from shapely.geometry import LineString, Polygon
    from shapely.ops import unary_union

    data = j.dir / "data"
    data.mkdir()
    drawing = data / "pit strings.dxf"
    write_drawing(drawing)
    project = data / "pit.omf"
    reopened_copy = data / "pit reopened.omf"

    s = Session(j)
    s.fill_screen()
    s.mark()
    s.answer_dialog(project)
    s.click(*journey.START_NEW_PROJECT, until=lambda: s.logged("Created new project"))
    import_files(s, "dxf", drawing)
    done = s.wait_activity("Import DXF")
    j.require(done["outcome"] == "success", f"the DXF import failed: {done}")
    s.shot("1-imported", "the five pit strings in plan, crest red, benches green, floor blue")

    open_menu_entry(s, "Triangulation", "Create Triangulation...")
    s.settle()
    s.drag(*VIEW_BOX[0], *VIEW_BOX[1])
    s.settle()
    s.click(*OUTPUT_NAME_FIELD)
    s.select_all_and_type("Pit shell")
    s.mark()
    s.key("Return")
    done = s.wait_activity("Create Triangulation")
    j.require(done["outcome"] == "success", f"the surface was not built: {done}")

    open_menu_entry(s, "Triangulation", "Generate Contour Lines...")
    s.settle()
    s.mark()
    s.key("Return")
    done = s.wait_activity("Generate Contours")
    j.require(done["outcome"] == "success", f"no contours: {done}")
    s.shot("2-surface-and-contours", "the grey pit surface, selected (blue edges), under grey minor and orange major contours")

    journey.save_reopen_and_save_as(j, s, project, reopened_copy, "3-reopened",
                                    "the same pit: surface, contours and strings, the explorer listing the five layers")

    # --- what was saved, read with outside tools ---
    saved = journey.Project(project, j.dir)
    layers = {layer["name"]: layer for layer in saved.design_layers()}
    strings = drawing_strings(drawing)
    for name, aci in LAYER_COLOURS.items():
        import ezdxf.colors
        j.check(name in layers, f"layer {name} saved")
        if name in layers:
            rgb = [c / 255 for c in ezdxf.colors.aci2rgb(aci)]
            j.check(layers[name]["style"]["color_index"] == aci and layers[name]["style"]["color"][:3] == rgb,
                    f"layer {name} keeps the drawing's colour {aci}: {layers[name]['style']}")
    for layer, closed, points in strings:
        found = [o for o in layers.get(layer, {}).get("objects", [])
                 if len(o["verts"]) == len(points) and all(
                     math.dist(v, p) < 1e-6 for v, p in zip(o["verts"], points))]
        j.check(len(found) == 1 and found[0]["closed"] == closed,
                f"the {layer} string at RL {points[0][2]} is saved once, closed, with the drawing's vertices")

    surfaces = saved.surfaces()
    j.require("Pit shell" in surfaces, f"the surface is saved: {sorted(surfaces)}")
    vertices, triangles = surfaces["Pit shell"]["vertices"], surfaces["Pit shell"]["triangles"]
    string_points = [p for _, _, points in strings for p in points]
    j.check(all(min(math.dist(v, p) for p in string_points) < 1e-6 for v in vertices),
            "every surface vertex lies on a drawing string")
    crest = Polygon([p[:2] for p in strings[0][2]])
    faces = [Polygon([vertices[i][:2] for i in t]) for t in triangles]
    covered = unary_union(faces)
    j.check(abs(sum(f.area for f in faces) - crest.area) < 1e-6 * crest.area,
            f"the triangles cover the crest's plan once: {sum(f.area for f in faces):.3f} against {crest.area:.3f} m2")
    j.check(covered.symmetric_difference(crest).area < 1e-6 * crest.area, "the surface's plan is the crest's")

    contours = layers.get("Pit shell Contours", {}).get("objects", [])
    j.require(contours, f"a contour layer with contours: {sorted(layers)}")
    levels = sorted({round(o["verts"][0][2], 6) for o in contours})
    j.check(levels == [960.0 + 2 * k for k in range(20)], f"contours every 2 m from 960 to 998: {levels}")
    rings = sorted(((z, Polygon([p[:2] for p in points])) for _, _, points in strings
                    for z in [points[0][2]]), key=lambda r: r[0])
    for o in contours:
        z = o["verts"][0][2]
        j.check(all(abs(v[2] - z) < 1e-9 for v in o["verts"]), f"the contour at {z} is level")
        line = LineString([v[:2] for v in o["verts"]])
        if line.length == 0:
            # Where a surface vertex lies exactly at a level, the slicing rule gives a segment of no length at
            # that vertex, which may stand as a string of its own.
            j.check(any(math.dist(o["verts"][0], v) < 1e-9 for v in vertices),
                    f"the zero-length contour at {z} stands on a surface vertex")
            continue
        above = next(poly for rz, poly in rings if rz >= z)
        below = [poly for rz, poly in rings if rz < z]
        j.check(above.buffer(1e-6).contains(line), f"the contour at {z} lies inside the string above it")
        if below:
            j.check(not below[-1].buffer(-1e-6).intersects(line), f"the contour at {z} lies outside the string below")
        major = abs(z / 10 - round(z / 10)) < 1e-9
        want = [1.0, 0.5, 0.0, 1.0] if major else [0.8, 0.8, 0.8, 1.0]
        colour = o["color"].get("Fixed") if isinstance(o["color"], dict) else None
        j.check(colour is not None and all(abs(a - b) < 1e-6 for a, b in zip(colour, want)),
                f"the {'major' if major else 'minor'} contour at {z} has its colour: {o['color']}")

    # After the restart the program held what it had saved: its Save As writes the same content.
    again = journey.Project(reopened_copy, j.dir)
    j.check(again.content() == saved.content(),
            "objects, layers, surfaces and styles after reopening equal what was saved: "
            + journey.first_difference(saved.content(), again.content()))


if __name__ == "__main__":
    journey.run("j1_pit_design", body)
