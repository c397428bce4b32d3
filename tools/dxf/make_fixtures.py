#!/usr/bin/python3
"""Writes DXF test drawings with ezdxf and what ezdxf itself reads back from them.

Usage: make_fixtures.py OUTPUT_DIR

Writes, for each of R12, R2000 and R2018, a text and a binary drawing with every entity kind the
conversion reads (what the release can hold), blocks nested three deep, MINSERT arrays, OCS extrusions and
non-ASCII layer names and texts. Then OUTPUT_DIR/expected.json holds, per file, what ezdxf reports:
  "layers":   name, colour, on
  "blocks":   name, base point, entity count
  "entities": model-space entities in order with their main values (see describe())
  "geometry": world-coordinate points of what a converter should produce (see geometry())
Only Debian's /usr/bin/python3 sees the python3-ezdxf module.
"""
import json
import math
import os
import re
import sys

import ezdxf
from ezdxf.math import Vec3, BSpline

CHORD = 0.15


def decode(text):
    """ezdxf's plain loader leaves \\U+XXXX escapes in strings; decode them as a DXF reader must."""
    return re.sub(r"\\U\+([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), text)


def build(version):
    doc = ezdxf.new(version)
    doc.header["$INSUNITS"] = 6
    modern = version != "R12"
    pit = doc.layers.add("Pit", color=3)
    roads = doc.layers.add("Roads", color=1)
    roads.off()
    doc.layers.add("Straße", color=5)
    if modern:
        doc.layers.add("Höhe Ελλάδα", color=30)
    msp = doc.modelspace()

    # Blocks nested three deep: OUTER inserts MIDDLE inserts INNER.
    inner = doc.blocks.new("INNER", base_point=(1, 0, 0))
    inner.add_line((0, 0, 0), (2, 0, 0), dxfattribs={"layer": "0", "color": 0})
    inner.add_circle((1, 1, 0), 0.5, dxfattribs={"layer": "0"})
    middle = doc.blocks.new("MIDDLE")
    middle.add_blockref("INNER", (5, 0, 0), dxfattribs={"rotation": 90, "layer": "0"})
    middle.add_arc((0, 0, 0), 2, 0, 90, dxfattribs={"layer": "Pit"})
    outer = doc.blocks.new("OUTER", base_point=(0.5, 0.5, 0))
    outer.add_blockref("MIDDLE", (10, 0, 0), dxfattribs={"xscale": 2, "yscale": 2, "zscale": 2})
    outer.add_point((3, 3, 0), dxfattribs={"layer": "0"})

    msp.add_line((0, 0, 0), (10, 5, 1), dxfattribs={"layer": "Pit", "color": 1})
    msp.add_point((1, 2, 3), dxfattribs={"layer": "Roads"})
    msp.add_circle((5, 5, 0), 2.5, dxfattribs={"layer": "Straße"})
    msp.add_arc((0, 0, 0), 10, 0, 90, dxfattribs={"layer": "Pit"})
    msp.add_arc((3, 4, 2), 5, 350, 10, dxfattribs={"layer": "Pit", "extrusion": (0, 0, -1)})
    msp.add_arc((1, 2, 3), 4, 30, 200, dxfattribs={"layer": "Pit", "extrusion": (0.3, -0.4, 0.8)})
    msp.add_circle((2, 1, 0.5), 3, dxfattribs={"layer": "Pit", "extrusion": (0.6, 0.0, 0.8)})
    msp.add_solid([(0, 0), (1, 0), (0, 1), (1, 1)], dxfattribs={"layer": "Pit"})
    p2 = msp.add_polyline2d([(0, 0), (10, 0), (10, 10)], dxfattribs={"layer": "Pit", "elevation": (0, 0, 4)})
    p2.close(True)
    for i, bulge in enumerate([0.5, 0.0, -1.0]):
        p2.vertices[i].dxf.bulge = bulge
    msp.add_polyline3d([(0, 0, 0), (1, 2, 3), (4, 5, 6)], dxfattribs={"layer": "Pit"})
    msp.add_text("Ramp 10%%d Straße", dxfattribs={"layer": "Straße", "height": 2.5, "rotation": 30,
                                                   "insert": (10, 20, 0)})
    msp.add_blockref("OUTER", (100, 50, 0), dxfattribs={"rotation": 30, "layer": "Roads", "color": 2})
    grid = msp.add_blockref("INNER", (0, 100, 0), dxfattribs={"xscale": 2, "yscale": 2, "rotation": 30})
    grid.grid(size=(2, 3), spacing=(5, 10))
    msp.add_blockref("MISSING_BLOCK", (0, 0, 0))
    # A block with an attribute definition, inserted with its attribute (which the conversion does not take).
    tagged = doc.blocks.new("TAGGED")
    tagged.add_line((0, 0, 0), (1, 1, 0), dxfattribs={"layer": "0"})
    tagged.add_attdef("HOLE", (0, 1, 0), dxfattribs={"height": 0.5})
    tagged_ref = msp.add_blockref("TAGGED", (40, 40, 0), dxfattribs={"layer": "Pit"})
    tagged_ref.add_attrib("HOLE", "DH-001", (40, 41, 0))

    # Object coordinate systems: a mirrored and a tilted block array, a mirrored 2-D polyline with arcs, a
    # tilted one, and a SOLID and TEXT in each.
    for extrusion in ((0, 0, -1), (0.3, -0.4, 0.8)):
        cells = msp.add_blockref("MIDDLE", (10, 20, 3), dxfattribs={"rotation": 30, "xscale": 1.5, "yscale": 1.5,
                                                                     "zscale": 1.5, "extrusion": extrusion})
        cells.grid(size=(2, 3), spacing=(10, 5))
        flat = msp.add_polyline2d([(0, 0), (4, 1), (6, 5), (1, 4)],
                                  dxfattribs={"layer": "Pit", "elevation": (0, 0, 2), "extrusion": extrusion})
        flat.close(True)
        if extrusion == (0, 0, -1):
            flat.vertices[1].dxf.bulge = 0.4
        msp.add_solid([(1, 1), (3, 1), (1, 2), (3, 3)], dxfattribs={"layer": "Pit", "extrusion": extrusion,
                                                                    "elevation": 1.5})
        msp.add_text("Mirrored", dxfattribs={"layer": "Pit", "height": 1.25, "rotation": 20, "insert": (4, 6, 2),
                                             "extrusion": extrusion})

    if modern:
        msp.add_lwpolyline([(0, 0, 0), (10, 0, 1), (10, 10, 0), (0, 10, -0.5)], format="xyb", close=True,
                           dxfattribs={"layer": "Pit", "elevation": 7, "true_color": 0x102030})
        msp.add_lwpolyline([(1, 1, 0.25), (4, 2, 0)], format="xyb",
                           dxfattribs={"layer": "Pit", "extrusion": (0, 0, -1), "elevation": 2})
        msp.add_line((0, 0, 0), (1, 1, 0), dxfattribs={"layer": "Pit", "true_color": 0, "color": 18})
        msp.add_ellipse((0, 0, 0), major_axis=(10, 0, 0), ratio=0.5, start_param=0, end_param=math.tau,
                        dxfattribs={"layer": "Pit"})
        msp.add_ellipse((5, 5, 1), major_axis=(3, 4, 0), ratio=0.25, start_param=4.0, end_param=1.0,
                        dxfattribs={"layer": "Pit"})
        msp.add_ellipse((0, 0, 0), major_axis=(0, 6, 0), ratio=0.5, start_param=0.5, end_param=2.0,
                        dxfattribs={"layer": "Pit", "extrusion": (0, 0, -1)})
        msp.add_open_spline([(0, 0, 0), (2, 3, 0), (5, 3, 1), (7, 0, 0), (9, 1, 0)], degree=3,
                            dxfattribs={"layer": "Pit"})
        msp.add_rational_spline([(0, 0, 0), (5, 5, 0), (10, 0, 0)], weights=[1, 0.5, 1], degree=2,
                                dxfattribs={"layer": "Pit"})
        msp.add_spline([(0, 0, 0), (1, 0, 0), (2, 0, 0)], dxfattribs={"layer": "Pit"})
        msp.add_mtext("{\\fArial|b1;Bench}\\PΔ crest \\U+00B0 50%%d", dxfattribs={
            "layer": "Höhe Ελλάδα", "char_height": 1.5, "insert": (3, 4, 5), "rotation": 45})
        long_text = "Long " * 80
        msp.add_mtext(long_text, dxfattribs={"layer": "Pit", "insert": (0, -5, 0)})
        msp.add_leader([(0, 0, 0), (5, 5, 0), (8, 5, 0)], dxfattribs={"layer": "Pit"})
        msp.add_line((2, 2, 0), (3, 3, 0), dxfattribs={"layer": "Pit", "transparency": 0x0200007F})
        msp.add_line((4, 4, 0), (5, 5, 0), dxfattribs={"layer": "Pit", "invisible": 1})
        msp.add_point((9, 9, 9), dxfattribs={"layer": "Undefined Layer"})
        dim = msp.add_linear_dim(base=(0, 5), p1=(0, 0), p2=(10, 0), dxfattribs={"layer": "Pit"})
        dim.render()
    return doc


def values(entity):
    """The main values of an entity as ezdxf reads them."""
    t = entity.dxftype()
    d = entity.dxf
    if t == "LINE":
        return list(d.start) + list(d.end)
    if t == "POINT":
        return list(d.location)
    if t == "CIRCLE":
        return list(d.center) + [d.radius] + list(d.extrusion)
    if t == "ARC":
        return list(d.center) + [d.radius, d.start_angle, d.end_angle] + list(d.extrusion)
    if t == "SOLID":
        return [c for i in range(4) for c in d.get("vtx%d" % i)]
    if t == "LWPOLYLINE":
        return [d.elevation, float(entity.closed)] + [c for p in entity.get_points("xyb") for c in p]
    if t == "POLYLINE":
        out = [float(d.flags)]
        for v in entity.vertices:
            out += list(v.dxf.location) + [v.dxf.bulge]
        return out
    if t == "TEXT":
        return list(d.insert) + [d.height, d.rotation]
    if t == "MTEXT":
        return list(d.insert) + [d.char_height]
    if t == "INSERT":
        return list(d.insert) + [d.xscale, d.yscale, d.zscale, d.rotation, float(d.row_count),
                                 float(d.column_count), d.row_spacing, d.column_spacing]
    if t == "ELLIPSE":
        return list(d.center) + list(d.major_axis) + [d.ratio, d.start_param, d.end_param]
    if t == "SPLINE":
        return [float(d.degree)] + [c for p in entity.control_points for c in p] + list(entity.knots)
    if t == "LEADER":
        return [c for p in entity.vertices for c in p]
    return []


def text_of(entity):
    t = entity.dxftype()
    if t == "TEXT":
        return decode(entity.dxf.text)
    if t == "MTEXT":
        return decode(entity.text)
    if t == "INSERT":
        return decode(entity.dxf.name)
    return None


def describe(entity):
    d = entity.dxf
    out = {"type": entity.dxftype(), "layer": decode(d.layer), "color": d.get("color", 256),
           "values": values(entity)}
    if d.hasattr("true_color"):
        out["true_color"] = d.true_color
    if entity.dxftype() == "INSERT":
        out["attribs"] = [decode(a.dxf.text) for a in entity.attribs]
    text = text_of(entity)
    if text is not None:
        out["text"] = text
    return out


def clamp_count(n):
    return max(32, min(4096, n))


def spline_points(entity, transform):
    """NURBS samples at the parameters a converter with chord 0.15 uses (clamped 32..4096)."""
    cps = [Vec3(p) for p in entity.control_points]
    if len(cps) < 2:
        return None
    tool = entity.construction_tool()
    knots = list(tool.knots())
    degree = tool.degree
    t0, t1 = knots[degree], knots[len(cps)]
    length = sum((cps[i + 1] - cps[i]).magnitude for i in range(len(cps) - 1))
    m = clamp_count(math.ceil(length / CHORD))
    params = [t0 + (t1 - t0) * i / m for i in range(m + 1)]
    params[-1] = t1
    return [list(transform(p)) for p in tool.points(params)]


def geometry(doc):
    """World-coordinate geometry per converted object, blocks exploded the way ezdxf explodes them."""
    out = []

    def walk(entities, transform_hint=None):
        for e in entities:
            t = e.dxftype()
            layer = decode(e.dxf.layer)
            if e.dxf.get("invisible", 0) == 1:
                continue
            if t == "INSERT":
                if e.dxf.name not in doc.blocks:
                    continue
                for sub in e.multi_insert() if e.mcount > 1 else [e]:
                    walk(list(sub.virtual_entities()))
                continue
            if t == "LINE":
                out.append({"type": t, "layer": layer, "points": [list(e.dxf.start), list(e.dxf.end)]})
            elif t == "POINT":
                out.append({"type": t, "layer": layer, "points": [list(e.dxf.location)]})
            elif t in ("ARC", "CIRCLE"):
                ocs = e.ocs()
                r = e.dxf.radius
                c = Vec3(e.dxf.center)
                if t == "ARC":
                    a0, a1 = math.radians(e.dxf.start_angle), math.radians(e.dxf.end_angle)
                    pts = [c + Vec3(r * math.cos(a0), r * math.sin(a0)), c + Vec3(r * math.cos(a1), r * math.sin(a1))]
                    mid = (e.dxf.start_angle + ((e.dxf.end_angle - e.dxf.start_angle) % 360 or 360) / 2)
                    am = math.radians(mid)
                    pts.append(c + Vec3(r * math.cos(am), r * math.sin(am)))
                else:
                    pts = [c + Vec3(r, 0), c + Vec3(-r, 0), c + Vec3(0, r)]
                out.append({"type": t, "layer": layer, "points": [list(ocs.to_wcs(p)) for p in pts],
                            "center": list(ocs.to_wcs(c)), "radius": r, "normal": list(ocs.uz)})
            elif t == "LWPOLYLINE":
                out.append({"type": t, "layer": layer, "points": [list(p) for p in e.vertices_in_wcs()]})
            elif t == "POLYLINE":
                if e.is_2d_polyline:
                    ocs = e.ocs()
                    pts = [list(ocs.to_wcs(Vec3(v.dxf.location.x, v.dxf.location.y, e.dxf.elevation.z)))
                           for v in e.vertices]
                else:
                    pts = [list(v.dxf.location) for v in e.vertices]
                out.append({"type": t, "layer": layer, "points": pts})
            elif t == "ELLIPSE":
                ct = e.construction_tool()
                n = 7
                span = (ct.end_param - ct.start_param) % math.tau or math.tau
                params = [ct.start_param + span * i / n for i in range(n + 1)]
                out.append({"type": t, "layer": layer, "points": [list(p) for p in ct.vertices(params)],
                            "start_param": ct.start_param, "end_param": ct.end_param})
            elif t == "SPLINE":
                pts = spline_points(e, lambda p: p)
                if pts:
                    out.append({"type": t, "layer": layer, "points": pts})
                else:
                    out.append({"type": "SPLINE_FIT", "layer": layer, "points": [list(p) for p in e.fit_points]})
            elif t == "SOLID":
                pts = [list(e.ocs().to_wcs(Vec3(e.dxf.get("vtx%d" % i)))) for i in (0, 1, 3, 2)]
                out.append({"type": t, "layer": layer, "points": pts})
            elif t == "TEXT":
                # The top-left corner of the first line: the world baseline point moved up by the height,
                # perpendicular to the text direction as it appears in plan.
                ocs = e.ocs()
                a = math.radians(e.dxf.rotation)
                d = ocs.to_wcs(Vec3(math.cos(a), math.sin(a), 0))
                w = math.atan2(d.y, d.x) if abs(d.x) + abs(d.y) > 2.220446049250313e-16 else a
                h = e.dxf.height
                pos = ocs.to_wcs(Vec3(e.dxf.insert)) + Vec3(-h * math.sin(w), h * math.cos(w))
                out.append({"type": t, "layer": layer, "points": [list(pos)]})
            elif t == "MTEXT":
                out.append({"type": t, "layer": layer, "points": [list(e.dxf.insert)]})
            elif t == "LEADER":
                out.append({"type": t, "layer": layer, "points": [list(p) for p in e.vertices]})

    walk(list(doc.modelspace()))
    return out


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    expected = {}
    for version in ("R12", "R2000", "R2018"):
        doc = build(version)
        for fmt in ("asc", "bin"):
            name = "entities_%s_%s.dxf" % (version, fmt)
            path = os.path.join(out_dir, name)
            doc.saveas(path, fmt=fmt)
            back = ezdxf.readfile(path)
            expected[name] = {
                "version": back.dxfversion,
                "layers": [{"name": decode(layer.dxf.name), "color": layer.get_color(), "on": layer.is_on()}
                           for layer in back.layers],
                "blocks": [{"name": decode(b.name), "base": list(b.block.dxf.base_point), "count": len(b)}
                           for b in back.blocks if not b.name.lower().startswith(("*model", "*paper", "$model", "$paper"))],
                "entities": [describe(e) for e in back.modelspace()],
                "geometry": geometry(back),
            }
    with open(os.path.join(out_dir, "expected.json"), "w", encoding="utf-8") as f:
        json.dump(expected, f, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
