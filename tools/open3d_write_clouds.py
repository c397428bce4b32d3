#!/usr/bin/python3
"""Writes one coloured point cloud in the PCD (ascii and binary), XYZ and PTS forms with Open3D, an outside
writer the point-cloud reader tests compare with, and the cloud itself as expected.csv (x, y, z as written
by repr, then red, green and blue as 8-bit integers).

    /usr/bin/python3 tools/open3d_write_clouds.py <output folder>
"""
import os
import sys

import numpy as np
import open3d as o3d


def main():
    out = sys.argv[1]
    rng = np.random.default_rng(20261216)
    count = 2000
    points = rng.normal(size=(count, 3)) * [150.0, 150.0, 12.0] + [412000.0, 7120000.0, 350.0]
    colors8 = rng.integers(0, 256, size=(count, 3))
    cloud = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(points))
    cloud.colors = o3d.utility.Vector3dVector(colors8 / 255.0)
    for name, ascii_form in (("cloud_ascii.pcd", True), ("cloud_binary.pcd", False), ("cloud.xyz", True),
                             ("cloud.pts", True)):
        if not o3d.io.write_point_cloud(os.path.join(out, name), cloud, write_ascii=ascii_form):
            sys.exit(f"open3d could not write {name}")
    with open(os.path.join(out, "expected.csv"), "w") as f:
        for p, c in zip(points, colors8):
            f.write(f"{p[0]!r},{p[1]!r},{p[2]!r},{c[0]},{c[1]},{c[2]}\n")


if __name__ == "__main__":
    main()
