"""Mesh files written and read by meshio, to compare our readers and our export with an outside tool.

  meshio_meshes.py write OUTDIR   writes one random mesh as OBJ, ASCII and binary STL and PLY, plus
                                  truth.json with its points and triangles
  meshio_meshes.py read FILE      prints the points and triangles meshio reads from FILE as JSON
"""
import json
import os
import sys

import meshio
import numpy as np

if sys.argv[1] == "write":
    out = sys.argv[2]
    rng = np.random.default_rng(11)
    points = rng.uniform(-1000.0, 1000.0, size=(300, 3)) + np.array([500000.0, 7000000.0, 300.0])
    cells = np.array([rng.choice(len(points), 3, replace=False) for _ in range(700)], dtype=np.int32)
    mesh = meshio.Mesh(points, [("triangle", cells)])
    meshio.write(os.path.join(out, "mesh.obj"), mesh)
    meshio.write(os.path.join(out, "mesh_ascii.stl"), mesh, binary=False)
    meshio.write(os.path.join(out, "mesh_binary.stl"), mesh, binary=True)
    meshio.write(os.path.join(out, "mesh_ascii.ply"), mesh, binary=False)
    meshio.write(os.path.join(out, "mesh_binary.ply"), mesh, binary=True)
    with open(os.path.join(out, "truth.json"), "w") as f:
        json.dump({"points": points.tolist(), "triangles": cells.tolist()}, f)
else:
    mesh = meshio.read(sys.argv[2])
    triangles = np.concatenate([c.data for c in mesh.cells if c.type == "triangle"])
    json.dump({"points": mesh.points.tolist(), "triangles": triangles.tolist()}, sys.stdout)
