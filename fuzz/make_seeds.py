#!/usr/bin/env python3
"""Writes the hand-made seed inputs of the fuzz targets into fuzz/corpus/<target>/.

The seeds are small and each shows one feature of its format; the fuzzer finds the rest. Files of other
tools that seed the OMF, Parquet and LAS targets are copied in by hand (see corpus/NOTICE.md)."""
import io
import pathlib
import struct
import zipfile

root = pathlib.Path(__file__).resolve().parent / "corpus"


def put(target, name, data):
    folder = root / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data.encode() if isinstance(data, str) else data)


# zip: stored and deflated members, a comment
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w") as z:
    z.writestr("index.json.gz", b"{}", compress_type=zipfile.ZIP_STORED)
    z.writestr("a/b.parquet", b"PAR1" + bytes(64) + b"PAR1", compress_type=zipfile.ZIP_DEFLATED)
    z.comment = b"seed"
put("zip", "two_members.zip", buffer.getvalue())

# DXF: tables, blocks and the entity kinds the conversion reads
def dxf(*groups):
    return "".join(f"{code}\n{value}\n" for code, value in groups)

header = dxf((0, "SECTION"), (2, "HEADER"), (9, "$INSUNITS"), (70, 6), (0, "ENDSEC"))
tables = dxf((0, "SECTION"), (2, "TABLES"), (0, "TABLE"), (2, "LAYER"), (70, 1),
             (0, "LAYER"), (2, "pit"), (70, 0), (62, 3), (6, "CONTINUOUS"), (0, "ENDTAB"), (0, "ENDSEC"))
blocks = dxf((0, "SECTION"), (2, "BLOCKS"), (0, "BLOCK"), (2, "mark"), (70, 0), (10, 0), (20, 0), (30, 0),
             (0, "CIRCLE"), (8, "0"), (10, 0), (20, 0), (30, 0), (40, 1), (0, "ENDBLK"), (0, "ENDSEC"))
entities = dxf((0, "SECTION"), (2, "ENTITIES"),
               (0, "LINE"), (8, "pit"), (10, 0), (20, 0), (30, 0), (11, 10), (21, 5), (31, 1),
               (0, "LWPOLYLINE"), (8, "pit"), (90, 3), (70, 1), (38, 100), (10, 0), (20, 0), (42, 0.5),
               (10, 5), (20, 0), (10, 5), (20, 5),
               (0, "POLYLINE"), (8, "pit"), (66, 1), (70, 8), (0, "VERTEX"), (10, 0), (20, 0), (30, 1),
               (0, "VERTEX"), (10, 1), (20, 1), (30, 2), (0, "SEQEND"),
               (0, "ARC"), (8, "arcs"), (10, 1), (20, 1), (30, 0), (40, 2), (50, 0), (51, 90),
               (0, "ELLIPSE"), (10, 0), (20, 0), (30, 0), (11, 3), (21, 0), (31, 0), (40, 0.5), (41, 0), (42, 6.28),
               (0, "SPLINE"), (70, 8), (71, 3), (72, 8), (73, 4), (40, 0), (40, 0), (40, 0), (40, 0), (40, 1),
               (40, 1), (40, 1), (40, 1), (10, 0), (20, 0), (30, 0), (10, 1), (20, 2), (30, 0), (10, 2), (20, -1),
               (30, 0), (10, 3), (20, 0), (30, 0),
               (0, "POINT"), (10, 4), (20, 4), (30, 4),
               (0, "TEXT"), (10, 1), (20, 2), (30, 0), (40, 2.5), (1, "Bench 1"), (50, 30),
               (0, "MTEXT"), (10, 1), (20, 2), (30, 0), (40, 2.5), (11, 0), (21, 1), (31, 0), (1, "two\\Plines"),
               (0, "INSERT"), (2, "mark"), (10, 5), (20, 5), (30, 0), (41, 2), (42, 2), (50, 45), (70, 2), (71, 2),
               (44, 3), (45, 3),
               (0, "3DFACE"), (10, 0), (20, 0), (30, 0), (11, 1), (21, 0), (31, 0), (12, 0), (22, 1), (32, 0),
               (13, 0), (23, 1), (33, 0),
               (0, "ENDSEC"), (0, "EOF"))
put("dxf", "entities.dxf", header + tables + blocks + entities)
# the same drawing at a length of a multiple of 32, which the DXF target also exports and saves in a project
body = header + tables + blocks + entities
put("dxf", "in_project.dxf", "999\n" + "p" * ((-len(body) - 5) % 32) + "\n" + body)
put("dxf", "no_tables.dxf", dxf((0, "SECTION"), (2, "ENTITIES"), (0, "LINE"), (8, "roads"), (10, 0), (20, 0),
                                (11, 1), (21, 1), (0, "ENDSEC"), (0, "EOF")))

# Point clouds: PCD ASCII and binary, XYZ and PTS
pcd_head = ("# .PCD v0.7\nVERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\n"
            "WIDTH 3\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS 3\n")
put("pcd", "ascii.pcd", pcd_head + "DATA ascii\n0 0 0 4278190335\n1 2 3 16711935\n-1.5 2.5 1e3 65535\n")
put("pcd", "binary.pcd", (pcd_head + "DATA binary\n").encode() +
    b"".join(struct.pack("<fffI", *p) for p in [(0, 0, 0, 0xFF0000FF), (1, 2, 3, 0xFF00FF00), (4, 5, 6, 0)]))
put("xyz", "plain.xyz", "0 0 0\n1.5 2.5 3.5\n-1e3 2e3 4\n")
put("xyz", "colors.pts", "3\n0 0 0 10 255 0 0\n1 1 1 20 0 255 0\n2,2,2,30,0,0,255\n")
put("xyz", "comma.xyz", "x,y,z\n1,2,3\n4,5,6\n")

# Meshes: OBJ with polygons and negative indices, ASCII and binary STL, ASCII and binary PLY
put("obj", "quad.obj", "# quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n"
    "f 1/1/1 2/1/1 3/1/1 4/1/1\nf -1 -2 -3\ng rest\no other\nusemtl none\n")
put("obj", "concave.obj", "v 0 0 0\nv 4 0 0\nv 4 4 0\nv 2 1 0\nv 0 4 0\nf 1 2 3 4 5\n")
# survey coordinates with more decimals than an export writes: the round trip keeps them to its 12
put("obj", "survey.obj", "v 512345.6789012345 7012345.123456789 1234.567890123456\n"
    "v 512346.1 7012345.000000000001 1234.25\nv 512345.9 7012346.7 -0.0000000000004\nf 1 2 3\n")
put("stl", "ascii.stl", "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
    "endloop\nendfacet\nendsolid t\n")
put("stl", "binary.stl", bytes(80) + struct.pack("<I", 2) +
    struct.pack("<12fH", 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0) +
    struct.pack("<12fH", 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0))
ply_head = ("ply\nformat {}\ncomment seed\nelement vertex 4\nproperty float x\nproperty float y\n"
            "property float z\nproperty uchar red\nelement face 1\nproperty list uchar int vertex_indices\n"
            "element extra 1\nproperty double w\nend_header\n")
put("ply", "ascii.ply", ply_head.format("ascii 1.0") + "0 0 0 1\n1 0 0 2\n1 1 0 3\n0 1 1 4\n4 0 1 2 3\n7\n")
put("ply", "binary.ply", ply_head.format("binary_little_endian 1.0").encode() +
    b"".join(struct.pack("<fffB", *v) for v in [(0, 0, 0, 1), (1, 0, 0, 2), (1, 1, 0, 3), (0, 1, 1, 4)]) +
    struct.pack("<B4i", 4, 0, 1, 2, 3) + struct.pack("<d", 7))
put("ply", "big_endian.ply", ply_head.format("binary_big_endian 1.0").encode() +
    b"".join(struct.pack(">fffB", *v) for v in [(0, 0, 0, 1), (1, 0, 0, 2), (1, 1, 0, 3), (0, 1, 1, 4)]) +
    struct.pack(">B4i", 4, 0, 1, 2, 3) + struct.pack(">d", 7))


# GeoTIFF: little-endian strips of several sample kinds with the georeferencing tags, a tiled one
def tiff(width, height, bits, sample_format, samples, pixels, tile=None, raster_type=1, photometric=1):
    entries = []
    def tag(code, kind, values):
        entries.append((code, kind, values))
    tag(256, 3, [width]); tag(257, 3, [height]); tag(258, 3, [bits] * samples); tag(259, 3, [1])
    tag(262, 3, [photometric]); tag(277, 3, [samples]); tag(284, 3, [1]); tag(339, 3, [sample_format] * samples)
    if tile:
        tag(322, 3, [tile]); tag(323, 3, [tile]); tag(324, 4, [0]); tag(325, 4, [len(pixels)])
    else:
        tag(273, 4, [0]); tag(278, 3, [height]); tag(279, 4, [len(pixels)])
    tag(33550, 12, [2.0, 2.0, 0.0]); tag(33922, 12, [0, 0, 0, 500000.0, 7000000.0, 0])
    tag(34735, 3, [1, 1, 0, 3, 1024, 0, 1, 1, 1025, 0, 1, raster_type, 3072, 0, 1, 32755])
    entries.sort()
    sizes = {3: 2, 4: 4, 12: 8}
    formats = {3: "H", 4: "I", 12: "d"}
    ifd_size = 2 + 12 * len(entries) + 4
    data_offset = 8 + ifd_size
    extra = b""
    body = struct.pack("<H", len(entries))
    pixel_offset = data_offset
    # Out-of-line values first, the pixels after them.
    for code, kind, values in entries:
        if sizes[kind] * len(values) > 4:
            extra += struct.pack("<" + formats[kind] * len(values), *values)
    pixel_offset = data_offset + len(extra)
    extra_at = data_offset
    for code, kind, values in entries:
        if code in (273, 324):
            values = [pixel_offset]
        raw = struct.pack("<" + formats[kind] * len(values), *values)
        if len(raw) > 4:
            body += struct.pack("<HHII", code, kind, len(values), extra_at)
            extra_at += len(raw)
        else:
            body += struct.pack("<HHI", code, kind, len(values)) + raw.ljust(4, b"\0")
    body += struct.pack("<I", 0)
    return b"II*\0" + struct.pack("<I", 8) + body + extra + pixels

put("geotiff", "gray8.tif", tiff(4, 3, 8, 1, 1, bytes(range(12))))
put("geotiff", "int16_point.tif", tiff(2, 2, 16, 2, 1, struct.pack("<4h", -5, 0, 5, 300), raster_type=2))
put("geotiff", "float32.tif", tiff(2, 2, 32, 3, 1, struct.pack("<4f", 1.5, -2, 1e6, float("nan"))))
put("geotiff", "rgb8.tif", tiff(2, 1, 8, 1, 3, bytes([255, 0, 0, 0, 255, 0]), photometric=2))
put("geotiff", "white_is_zero.tif", tiff(2, 1, 8, 1, 1, bytes([0, 255]), photometric=0))
put("geotiff", "tiled.tif", tiff(3, 3, 8, 1, 1, bytes(range(256)), tile=16))

# CSV block model: the first byte chooses the roles of the columns after the six coordinates
put("csv_block_model", "grades.csv", b"\x00x,y,z,dx,dy,dz,au,rock\n0.5,0.5,0.5,1,1,1,1.2,ox\n"
    b"1.5,0.5,0.5,1,1,1,,fresh\n0.5,1.5,0.5,1,1,1,3e-1,ox\n")
put("csv_block_model", "with_id.csv", b"\x80x,y,z,dx,dy,dz,id,cu\n5,5,5,10,10,10,1,0.3\n15,5,5,10,10,10,2,0.4\n")
put("csv_block_model", "quoted.csv", b"\x01\xef\xbb\xbfx,y,z,dx,dy,dz,\"name, quoted\"\r\n1,1,1,2,2,2,\"a \"\"b\"\"\"\r\n")

# CSV drill holes: collar, survey and interval tables cut at form feeds, or segments and intervals
put("csv_drill_holes", "relational.csv", b"\x00hole,east,north,rl,site\nA,100,200,50,north\nB,110,200,52,south\n"
    b"\fhole,depth,azimuth,dip\nA,0,90,-60\nA,50,95,-58\nB,0,0,-90\n"
    b"\fhole,from,to,au,lith\nA,0,10,1.5,ox\nA,10,20,,fr\nB,0,5,0.2,ox\n")
put("csv_drill_holes", "segments.csv", b"\x01hole,x0,y0,z0,x1,y1,z1,diameter,au\nA,0,0,0,0,0,-10,0.1,1\n"
    b"A,0,0,-10,1,0,-20,0.1,2\n\fhole,from,to,lith\nA,0,5,ox\n")

# Settings and session files
put("settings", "settings.toml", "dark_mode = true\nframe_rate_cap = 60\nfly_field_of_view_degrees = 70.5\n"
    "renderer_background_color = [0.1, 0.2, 0.3, 1.0]\nplan_zoom_sensitivity = nan\n# comment é\n"
    "show_console = 'yes'\nunknown = { a = 1 }\n")
put("session", "session.toml", "project_paths = [\"/data/pit.omf\", 'C:\\\\mine\\\\é.omf']\n"
    "current_project_path = \"/data/pit.omf\"\n")
