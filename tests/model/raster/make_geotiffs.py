"""Writes GeoTIFF fixtures of many layouts with GDAL and what GDAL reads back from them.

Usage: make_geotiffs.py OUTDIR. For every fixture OUTDIR gets the .tif, the RGBA picture that the
reader must produce from it (NAME.rgba, computed here from GDAL's own decoding of the pixels) and an
entry in OUTDIR/manifest.json with GDAL's size, geotransform and coordinate system.
"""
import json
import os
import subprocess
import sys

import numpy as np
from osgeo import gdal, osr

gdal.UseExceptions()
out = sys.argv[1]
W, H = 64, 48
GEO = (500000.0, 10.0, 0.0, 4000480.0, 0.0, -10.0)
manifest = []


def srs_utm():
    s = osr.SpatialReference()
    s.ImportFromEPSG(32633)
    return s


def make_source(name, bands, dtype, fill):
    """An in-memory dataset with gradient pixels, georeferenced to UTM 33N."""
    ds = gdal.GetDriverByName("MEM").Create(name, W, H, len(bands), dtype)
    ds.SetGeoTransform(GEO)
    ds.SetProjection(srs_utm().ExportToWkt())
    for i, data in enumerate(bands):
        ds.GetRasterBand(i + 1).WriteArray(data)
    fill(ds)
    return ds


def gradient(seed, high=256, dtype=np.uint8):
    yy, xx = np.mgrid[0:H, 0:W]
    return ((xx * 7 + yy * 13 + seed * 31) % high).astype(dtype)


def rgba_from_gdal(ds, kind):
    """The picture the reader must produce, from GDAL's reading of the stored samples."""
    a = ds.ReadAsArray()
    if a.ndim == 2:
        a = a[np.newaxis]
    h, w = a.shape[1:]
    rgba = np.zeros((h, w, 4), np.uint8)
    if kind == "gray16":
        v = (a[0].astype(np.uint32) >> 8).astype(np.uint8)
        rgba[..., 0] = rgba[..., 1] = rgba[..., 2] = v
        rgba[..., 3] = 255
    elif kind == "grayalpha":
        rgba[..., 0] = rgba[..., 1] = rgba[..., 2] = a[0]
        rgba[..., 3] = a[1]
        rgba[a[1] == 0] = 0
    elif kind == "rgb":
        rgba[..., :3] = np.moveaxis(a[:3], 0, -1)
        rgba[..., 3] = 255
    elif kind == "rgba":
        rgba[...] = np.moveaxis(a[:4], 0, -1)
        rgba[a[3] == 0] = 0
    else:
        raise ValueError(kind)
    return rgba


def float_expected(ds, order, nodata):
    """Three bands in `order` stretched over the range of their valid pixels (one pixel per preview pixel)."""
    a = ds.ReadAsArray().astype(np.float32)
    sel = np.stack([a[i] for i in order]).astype(np.float64)
    valid = np.all(np.isfinite(sel), axis=0)
    if nodata is not None:
        valid &= np.all(sel != np.float32(nodata), axis=0)
    rgba = np.zeros(sel.shape[1:] + (4,), np.uint8)
    for b in range(3):
        vals = sel[b][valid]
        lo, hi = vals.min(), vals.max()
        q = np.zeros_like(sel[b]) if not hi > lo else (sel[b] - lo) / (hi - lo)
        q = np.nan_to_num(np.clip(q, 0.0, 1.0))
        rgba[..., b] = np.floor(q * 255.0 + 0.5).astype(np.uint8)
    rgba[..., 3] = 255
    rgba[~valid] = 0
    return rgba


def record(name, path, rgba, **extra):
    ds = gdal.Open(path)
    srs = ds.GetSpatialRef()
    entry = {
        "name": name,
        "file": os.path.basename(path),
        "size": [ds.RasterXSize, ds.RasterYSize],
        "geotransform": list(ds.GetGeoTransform()),
        "epsg": int(srs.GetAuthorityCode(None)) if srs is not None and srs.GetAuthorityCode(None) else None,
        "srs_name": srs.GetName() if srs is not None else None,
    }
    entry.update(extra)
    if rgba is not None:
        with open(os.path.join(out, name + ".rgba"), "wb") as f:
            f.write(np.ascontiguousarray(rgba).tobytes())
    manifest.append(entry)


def translate(src, name, options, kind=None, **extra):
    path = os.path.join(out, name + ".tif")
    gdal.Translate(path, src, options=options)
    ds = gdal.Open(path)
    record(name, path, rgba_from_gdal(ds, kind) if kind else None, **extra)
    return path


none = lambda ds: None
rgb = make_source("rgb", [gradient(0), gradient(1), gradient(2)], gdal.GDT_Byte, none)
alpha = gradient(3)
alpha[::5, ::3] = 0
rgba = make_source("rgba", [gradient(0), gradient(1), gradient(2), alpha], gdal.GDT_Byte, none)
gray16 = make_source("g16", [gradient(4, 65536, np.uint16) * 7], gdal.GDT_UInt16, none)
ga = make_source("ga", [gradient(5), alpha], gdal.GDT_Byte, none)

translate(rgb, "rgb_strips_lzw", "-co COMPRESS=LZW -co INTERLEAVE=PIXEL -co BLOCKYSIZE=7", "rgb")
translate(rgb, "rgb_tiles_bigtiff_be",
          "-co BIGTIFF=YES -co ENDIANNESS=BIG -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 -co COMPRESS=DEFLATE "
          "-co INTERLEAVE=PIXEL", "rgb")
translate(rgb, "rgb_planar_tiles_zstd",
          "-co TILED=YES -co BLOCKXSIZE=32 -co BLOCKYSIZE=32 -co COMPRESS=ZSTD -co INTERLEAVE=BAND", "rgb")
translate(rgba, "rgba_tiles", "-co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 -co INTERLEAVE=PIXEL", "rgba")
translate(gray16, "gray16_be_predictor", "-co ENDIANNESS=BIG -co COMPRESS=LZW -co PREDICTOR=2", "gray16")
translate(ga, "gray_alpha", "-co ALPHA=YES -co INTERLEAVE=PIXEL", "grayalpha")
translate(rgb, "ycbcr_jpeg_tiles",
          "-co COMPRESS=JPEG -co PHOTOMETRIC=YCBCR -co TILED=YES -co BLOCKXSIZE=32 -co BLOCKYSIZE=32", "rgb")
translate(rgb, "ycbcr_jpeg_strips", "-co COMPRESS=JPEG -co PHOTOMETRIC=YCBCR -co BLOCKYSIZE=16", "rgb")

# Overviews: the preview of a small limit is read from the reduced image at scale 1.
ovr = translate(rgb, "rgb_overviews", "-co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 -co INTERLEAVE=PIXEL", "rgb")
subprocess.run(["gdaladdo", "-q", "-r", "average", ovr, "2", "4"], check=True)
ds = gdal.Open(ovr)
for level in range(ds.GetRasterBand(1).GetOverviewCount()):
    bands = [ds.GetRasterBand(b + 1).GetOverview(level).ReadAsArray() for b in range(3)]
    pic = np.zeros(bands[0].shape + (4,), np.uint8)
    for b in range(3):
        pic[..., b] = bands[b]
    pic[..., 3] = 255
    with open(os.path.join(out, "rgb_overviews.ovr%d.rgba" % level), "wb") as f:
        f.write(pic.tobytes())
manifest[-1]["overviews"] = [[ds.GetRasterBand(1).GetOverview(i).XSize, ds.GetRasterBand(1).GetOverview(i).YSize]
                             for i in range(ds.GetRasterBand(1).GetOverviewCount())]


# Float multiband with band descriptions, no-data and non-finite samples.
def float_source(name, count, descriptions, nodata):
    bands = []
    yy, xx = np.mgrid[0:H, 0:W]
    for b in range(count):
        bands.append((b * 1000 + yy * W + xx + 0.25).astype(np.float32))
    bands[0][3, 4] = -9999.0
    bands[1][10, 10] = np.nan
    bands[count - 1][20, 30] = np.inf
    ds = make_source(name, bands, gdal.GDT_Float32, none)
    for b in range(count):
        if b < len(descriptions):
            ds.GetRasterBand(b + 1).SetDescription(descriptions[b])
        if nodata is not None:
            ds.GetRasterBand(b + 1).SetNoDataValue(nodata)
    return ds


def float_fixture(name, count, descriptions, options, order, nodata=-9999.0):
    src = float_source(name, count, descriptions, nodata)
    path = os.path.join(out, name + ".tif")
    gdal.Translate(path, src, options=options)
    record(name, path, float_expected(gdal.Open(path), order, nodata))


float_fixture("float3_planar_tiles", 3, ["Blue", "Green", "Red"],
              "-co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 -co COMPRESS=DEFLATE -co PREDICTOR=3 "
              "-co INTERLEAVE=BAND", [2, 1, 0])
float_fixture("float4_strips", 4, ["nir", "band_red", "band-green", "BLUE"],
              "-co COMPRESS=LZW -co INTERLEAVE=PIXEL -co BLOCKYSIZE=7", [1, 2, 3])
# Without descriptions or no-data: bands 0, 1, 2, and -9999 is an ordinary value.
float_fixture("float3_no_descriptions", 3, [], "-co INTERLEAVE=PIXEL", [0, 1, 2], None)

# A rotated placement (ModelTransformation) and a file with neither CRS nor georeferencing.
rot = gdal.GetDriverByName("GTiff").Create(os.path.join(out, "rotated.tif"), W, H, 3, gdal.GDT_Byte)
rot.SetGeoTransform((1000.0, 2.0, 0.5, 5000.0, 0.3, -3.0))
for b in range(3):
    rot.GetRasterBand(b + 1).WriteArray(gradient(b))
rot = None
record("rotated", os.path.join(out, "rotated.tif"), rgba_from_gdal(gdal.Open(os.path.join(out, "rotated.tif")), "rgb"))

plain = gdal.GetDriverByName("GTiff").Create(os.path.join(out, "no_georeferencing.tif"), 8, 8, 1, gdal.GDT_Byte)
plain = None
pal = gdal.GetDriverByName("GTiff").Create(os.path.join(out, "palette.tif"), 8, 8, 1, gdal.GDT_Byte)
pal.SetGeoTransform(GEO)
table = gdal.ColorTable()
table.SetColorEntry(0, (10, 20, 30, 255))
pal.GetRasterBand(1).SetRasterColorTable(table)
pal = None

# GDAL's sparse file: tile 6 of the 4 x 3 is never written, so the file holds no bytes for it (GDAL reads it
# as zeros). Kept out of the manifest: the reader refuses it.
sparse = gdal.GetDriverByName("GTiff").Create(os.path.join(out, "sparse_tile.tif"), W, H, 1, gdal.GDT_Byte,
                                              ["TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", "SPARSE_OK=TRUE"])
sparse.SetGeoTransform(GEO)
for ty in range(3):
    for tx in range(4):
        if (tx, ty) != (2, 1):
            sparse.GetRasterBand(1).WriteArray(np.full((16, 16), 10 * (tx + 4 * ty + 1), np.uint8), 16 * tx, 16 * ty)
sparse = None
sparse = gdal.Open(os.path.join(out, "sparse_tile.tif"))  # the dataset must outlive its band
assert sparse.GetRasterBand(1).GetMetadataItem("BLOCK_OFFSET_2_1", "TIFF") is None
sparse = None

with open(os.path.join(out, "manifest.json"), "w") as f:
    json.dump(manifest, f)
