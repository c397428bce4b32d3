#!/usr/bin/python3
"""Writes the two drawings of the side-by-side DXF timings with ezdxf, as another program would write them.

Usage: make_inputs.py OUTPUT_DIR

  OUTPUT_DIR/polylines.dxf  about 50 MB of LWPOLYLINEs: survey strings and contours of 2 to 400 vertices
                            (log-uniform), a tenth of them with arc bulges, closed ones among them, at mine
                            coordinates on eight layers with elevations
  OUTPUT_DIR/mixed.dxf      about 16 MB of a site plan: blocks nested three deep (placed one by one and as
                            arrays), arcs, circles, ellipses, splines by control points and by fit points,
                            TEXT and MTEXT, hatches with polyline and edge boundaries, lines and points

Both are R2000 text drawings and stay inside the import's budgets (block instances, generated vertices). The generator is seeded: the same bytes
every run. Only Debian's /usr/bin/python3 sees the python3-ezdxf module.
"""
import math
import os
import random
import sys

import ezdxf


def polylines(path, target_bytes=50_000_000):
    rng = random.Random(7)
    doc = ezdxf.new("R2000")
    for i in range(8):
        doc.layers.add(f"Survey_{i}", color=1 + i)
    msp = doc.modelspace()
    # ezdxf writes about 30 bytes per vertex and 200 per polyline; stop at the target estimate.
    written = 0
    n = 0
    while written < target_bytes:
        count = int(round(math.exp(rng.uniform(math.log(2), math.log(400)))))
        x = 512000.0 + rng.uniform(0, 4000)
        y = 7012000.0 + rng.uniform(0, 4000)
        arcs = n % 10 == 0
        points = []
        for v in range(count):
            x += rng.uniform(-2, 2)
            y += rng.uniform(-2, 2)
            bulge = round(rng.uniform(-0.4, 0.4), 4) if arcs and v % 4 == 0 else 0.0
            points.append((round(x, 3), round(y, 3), bulge))
        msp.add_lwpolyline(points, format="xyb", close=count > 2 and n % 7 == 0,
                           dxfattribs={"layer": f"Survey_{n % 8}", "elevation": 1200.0 + (n % 50) * 2.5})
        written += 200 + 30 * count
        n += 1
    doc.saveas(path)


def mixed(path, target_bytes=16_000_000):
    rng = random.Random(11)
    doc = ezdxf.new("R2000")
    for i in range(16):
        doc.layers.add(f"Site_{i}", color=1 + (i % 255))
    msp = doc.modelspace()

    # Three levels of blocks: a marker, a pad of markers with a drainage spline, a bench of pads.
    marker = doc.blocks.new("MARKER", base_point=(0.5, 0.5, 0))
    marker.add_circle((0, 0, 0), 0.75, dxfattribs={"layer": "0"})
    marker.add_arc((0, 0, 0), 1.25, 30, 150, dxfattribs={"layer": "0", "color": 0})
    marker.add_line((-1, 0, 0), (1, 0, 0), dxfattribs={"layer": "0"})
    marker.add_line((0, -1, 0), (0, 1, 0), dxfattribs={"layer": "0"})
    marker.add_text("M", dxfattribs={"layer": "0", "height": 0.5, "insert": (0.8, 0.8, 0)})
    pad = doc.blocks.new("PAD")
    for k in range(4):
        pad.add_blockref("MARKER", (k * 5.0, (k % 2) * 3.0, 0), dxfattribs={"rotation": 15 * k, "layer": "0"})
    pad.add_open_spline([(0, 0, 0), (4, 6, 0), (9, 2, 0), (14, 7, 0), (18, 1, 0)], degree=3,
                        dxfattribs={"layer": "Site_3"})
    pad.add_lwpolyline([(0, -2, 0.3), (18, -2, 0), (18, 8, 0), (0, 8, 0)], format="xyb", close=True,
                       dxfattribs={"layer": "Site_4"})
    hatch = pad.add_hatch(color=2, dxfattribs={"layer": "Site_5"})
    hatch.paths.add_polyline_path([(0, -2), (18, -2), (18, 8), (0, 8)], is_closed=True)
    bench = doc.blocks.new("BENCH", base_point=(10, 0, 0))
    for k in range(3):
        bench.add_blockref("PAD", (k * 25.0, 0, 0), dxfattribs={"layer": "Site_6", "color": 3})
    bench.add_ellipse((35, 15, 0), major_axis=(30, 0, 0), ratio=0.3, dxfattribs={"layer": "Site_7"})

    # ezdxf writes about 500 bytes per round below; stop at the target estimate.
    rounds = target_bytes // 500
    for r in range(rounds):
        x = 512000.0 + rng.uniform(0, 5000)
        y = 7012000.0 + rng.uniform(0, 5000)
        z = 1100.0 + rng.uniform(0, 200)
        layer = f"Site_{r % 16}"
        kind = r % 10
        if kind == 0:
            msp.add_arc((x, y, z), rng.uniform(2, 80), rng.uniform(0, 360), rng.uniform(0, 360),
                        dxfattribs={"layer": layer})
            msp.add_circle((x + 5, y, z), rng.uniform(0.5, 20), dxfattribs={"layer": layer, "color": 1 + r % 9})
        elif kind == 1:
            control = [(x + 10 * k, y + rng.uniform(-8, 8), z) for k in range(rng.randint(4, 12))]
            msp.add_open_spline(control, degree=3, dxfattribs={"layer": layer})
        elif kind == 2:
            fit = [(x + 7 * k, y + rng.uniform(-5, 5), z + rng.uniform(-1, 1)) for k in range(rng.randint(3, 8))]
            msp.add_spline(fit, dxfattribs={"layer": layer})
        elif kind == 3:
            msp.add_text(f"Hole RC-{r:06d} {z:.2f} m", dxfattribs={"layer": layer, "height": 1.5,
                                                                    "rotation": rng.uniform(0, 90),
                                                                    "insert": (x, y, z)})
            msp.add_mtext(f"{{\\fArial|b1;Bench {r % 40}}}\\PCrest {z:.1f}%%d", dxfattribs={
                "layer": layer, "char_height": 2.0, "insert": (x, y + 3, z)})
        elif kind == 4:
            hatch = msp.add_hatch(color=1 + r % 7, dxfattribs={"layer": layer})
            ring = [(x + 10 * math.cos(a / 6 * math.tau) + rng.uniform(-1, 1),
                     y + 10 * math.sin(a / 6 * math.tau) + rng.uniform(-1, 1)) for a in range(6)]
            hatch.paths.add_polyline_path(ring, is_closed=True)
            edges = hatch.paths.add_edge_path()
            edges.add_line((x - 3, y - 3), (x + 3, y - 3))
            edges.add_arc((x, y - 3), 3, 0, 180)
            if r % 3 == 0:
                hatch.set_pattern_fill("ANSI31", scale=0.5)
        elif kind == 5:
            # 16 block instances for a bench, 5 for a pad: the drawing holds about 53,000 of the 65,536.
            msp.add_blockref("BENCH" if r % 20 == 5 else "PAD", (x, y, z),
                             dxfattribs={"rotation": rng.uniform(0, 360), "layer": layer})
        elif kind == 6:
            cells = msp.add_blockref("MARKER", (x, y, z), dxfattribs={"layer": layer})
            cells.grid(size=(2, 3), spacing=(4, 4))
        elif kind == 7:
            msp.add_ellipse((x, y, z), major_axis=(rng.uniform(2, 30), rng.uniform(-5, 5), 0), ratio=0.5,
                            start_param=0.0, end_param=rng.uniform(1, math.tau), dxfattribs={"layer": layer})
            msp.add_line((x, y, z), (x + rng.uniform(-50, 50), y + rng.uniform(-50, 50), z),
                         dxfattribs={"layer": layer})
        elif kind == 8:
            msp.add_lwpolyline([(x + rng.uniform(-9, 9), y + rng.uniform(-9, 9), rng.choice((0.0, 0.5)))
                                for _ in range(rng.randint(3, 30))], format="xyb",
                               dxfattribs={"layer": layer, "elevation": z})
        else:
            for k in range(5):
                msp.add_point((x + k, y - k, z), dxfattribs={"layer": layer})
    doc.saveas(path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_inputs.py OUTPUT_DIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    polylines(os.path.join(out, "polylines.dxf"))
    mixed(os.path.join(out, "mixed.dxf"))


if __name__ == "__main__":
    main()
