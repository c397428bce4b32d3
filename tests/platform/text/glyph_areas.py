# Outside check of glyph meshes: reads "contours" and "triangles" records and prints, per glyph, the
# even-odd filled area of its contours, the summed triangle area and the area of the union of the triangles
# (equal to the sum only when no two triangles overlap).
import json
import sys

from shapely.geometry import Polygon
from shapely.ops import unary_union

for line in open(sys.argv[1]):
    record = json.loads(line)
    filled = None
    for contour in record["contours"]:
        ring = Polygon(contour)
        filled = ring if filled is None else filled.symmetric_difference(ring)
    triangles = [Polygon(t) for t in record["triangles"]]
    union = unary_union(triangles) if triangles else None
    print(record["name"], filled.area if filled is not None else 0.0,
          sum(t.area for t in triangles), union.area if union is not None else 0.0)
