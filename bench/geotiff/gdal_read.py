#!/usr/bin/python3
"""The peer of the side-by-side GeoTIFF timings: GDAL opening one file and reading its first band whole with
ReadAsArray, timed inside Python (the interpreter's start and the import of GDAL left out). GDAL decodes the
tiles of a request on GDAL_NUM_THREADS threads (1 unless set). Prints the threads, then the seconds.

Usage: gdal_read.py FILE THREADS
"""
import sys
import time

from osgeo import gdal

gdal.UseExceptions()
threads = int(sys.argv[2])
gdal.SetConfigOption("GDAL_NUM_THREADS", str(threads))
start = time.perf_counter()
dataset = gdal.Open(sys.argv[1])
dataset.GetRasterBand(1).ReadAsArray()
seconds = time.perf_counter() - start
print(f"threads {threads}")
print(f"{seconds:.4f}")
