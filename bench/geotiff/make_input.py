#!/usr/bin/python3
"""Writes the raster of the side-by-side GeoTIFF timings with GDAL, as another program would write it:
10000 x 10000 signed 16-bit elevations (a smooth surface with a little texture), DEFLATE-compressed in GDAL's
default 256 x 256 tiles, placed in UTM metres. The same bytes every run.

Usage: make_input.py OUTPUT_FILE
"""
import sys

import numpy as np
from osgeo import gdal

gdal.UseExceptions()
size = 10000
rows, cols = np.mgrid[0:size, 0:size]
heights = (np.sin(cols / 300.0) * 800 + np.cos(rows / 170.0) * 600 + (cols * 7 + rows * 13) % 97).astype(np.int16)
dataset = gdal.GetDriverByName("GTiff").Create(sys.argv[1], size, size, 1, gdal.GDT_Int16,
                                               ["COMPRESS=DEFLATE", "TILED=YES"])
dataset.SetGeoTransform([500000.0, 1.0, 0.0, 7000000.0, 0.0, -1.0])
dataset.GetRasterBand(1).WriteArray(heights)
dataset = None
