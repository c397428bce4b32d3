"""Writes small GeoTIFFs with gdal_translate whose samples or placement need care (PixelIsPoint, signed
samples, WhiteIsZero grey) and what GDAL reads from them into OUTDIR/expected.json: the geotransform
that gdalinfo reports and, per pixel, the grey a reader must show.

Usage: make_sample_kinds.py OUTDIR
"""
import json, subprocess, sys, os
import numpy as np
from osgeo import gdal, osr
gdal.UseExceptions()
out = sys.argv[1]
W, H = 8, 4
GEO = (500000.0, 10.0, 0.0, 4000480.0, 0.0, -10.0)
def source(dtype, data, extra_md=None):
    ds = gdal.GetDriverByName("MEM").Create("", W, H, 1, dtype)
    ds.SetGeoTransform(GEO)
    s = osr.SpatialReference(); s.ImportFromEPSG(32633); ds.SetProjection(s.ExportToWkt())
    ds.GetRasterBand(1).WriteArray(data)
    if extra_md: ds.SetMetadata(extra_md)
    src = os.path.join(out, "src.tif"); gdal.Translate(src, ds); return src
def tool(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
def info(path):
    return json.loads(subprocess.run(["gdalinfo", "-json", path], check=True, capture_output=True, text=True).stdout)
result = {}
yy, xx = np.mgrid[0:H, 0:W]
# PixelIsPoint: GDAL stores the tie point at the centre of the first pixel.
src = source(gdal.GDT_Byte, (xx * 30 + yy).astype(np.uint8))
tool(["gdal_translate", "-q", "-mo", "AREA_OR_POINT=Point", src, os.path.join(out, "point.tif")])
i = info(os.path.join(out, "point.tif"))
assert i["metadata"][""]["AREA_OR_POINT"] == "Point"
result["point.tif"] = {"geotransform": i["geoTransform"], "grey": None}
# Signed 16-bit samples.
v16 = np.array([-32768, -5, 0, 5, 32767, -256, 255, 1000] * H, np.int16).reshape(H, W)
src = source(gdal.GDT_Int16, v16)
tool(["gdal_translate", "-q", src, os.path.join(out, "int16.tif")])
ds = gdal.Open(os.path.join(out, "int16.tif"))
assert ds.GetRasterBand(1).DataType == gdal.GDT_Int16
a = ds.ReadAsArray().astype(np.int32)
result["int16.tif"] = {"geotransform": info(os.path.join(out, "int16.tif"))["geoTransform"],
                       "grey": (((a + 32768) >> 8)).flatten().tolist()}
# Signed bytes.
v8 = np.array([-128, -5, 0, 5, 127, -1, 1, 64] * H, np.int8).reshape(H, W)
src = source(gdal.GDT_Byte, v8.view(np.uint8))
tool(["gdal_translate", "-q", "-co", "PIXELTYPE=SIGNEDBYTE", src, os.path.join(out, "int8.tif")])
ds = gdal.Open(os.path.join(out, "int8.tif"))
assert ds.GetRasterBand(1).GetMetadataItem("PIXELTYPE", "IMAGE_STRUCTURE") == "SIGNEDBYTE"
a = ds.ReadAsArray().astype(np.uint8).view(np.int8).astype(np.int32)
result["int8.tif"] = {"geotransform": info(os.path.join(out, "int8.tif"))["geoTransform"],
                      "grey": (a + 128).flatten().tolist()}
# WhiteIsZero: the stored 0 is white.
g = (xx * 30 + yy * 7).astype(np.uint8)
src = source(gdal.GDT_Byte, g)
tool(["gdal_translate", "-q", "-co", "PHOTOMETRIC=MINISWHITE", src, os.path.join(out, "white.tif")])
ds = gdal.Open(os.path.join(out, "white.tif"))
assert ds.GetMetadataItem("PHOTOMETRIC", "IMAGE_STRUCTURE") in (None, "MINISWHITE")
a = ds.ReadAsArray().astype(np.int32)
result["white.tif"] = {"geotransform": info(os.path.join(out, "white.tif"))["geoTransform"],
                       "grey": (255 - a).flatten().tolist()}
json.dump(result, open(os.path.join(out, "expected.json"), "w"))
