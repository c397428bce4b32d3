#!/usr/bin/env node
// Decodes every point record of a LAZ file with the independent laz-perf decoder (pinned under
// tools/node/laz-perf) so that tests and benchmarks can compare our own decompressor with it.
//
//   node tools/laz_perf_decode.js <in.laz> <out.bin>   writes the decompressed point block (N x record length)
//   node tools/laz_perf_decode.js --time [--limit N] <in.laz>
//                                                      decodes (the first N points) without writing and prints
//                                                      "points=<n> record_length=<r> seconds=<s>" for the decode alone
'use strict';
const fs = require('fs');
const path = require('path');

const { createLazPerf } = require(path.join(__dirname, 'node', 'laz-perf', 'node_modules', 'laz-perf', 'lib', 'index.js'));

async function main() {
  const args = process.argv.slice(2);
  const timeOnly = args[0] === '--time';
  if (timeOnly) args.shift();
  let limit = Infinity;
  if (timeOnly && args[0] === '--limit') {
    args.shift();
    limit = Number(args.shift());
  }
  if (args.length !== (timeOnly ? 1 : 2)) {
    process.stderr.write('usage: laz_perf_decode.js [--time] <in.laz> [<out.bin>]\n');
    process.exit(2);
  }
  const input = fs.readFileSync(args[0]);
  const lazPerf = await createLazPerf();
  const filePtr = lazPerf._malloc(input.length);
  lazPerf.HEAPU8.set(input, filePtr);
  const laszip = new lazPerf.LASZip();
  laszip.open(filePtr, input.length);
  const count = Math.min(laszip.getCount(), limit);
  const recordLength = laszip.getPointLength();
  const pointPtr = lazPerf._malloc(recordLength);
  let out = null;
  let fd = null;
  if (!timeOnly) fd = fs.openSync(args[1], 'w');
  // Write in slabs so that large files never need one buffer of the whole block.
  const slabPoints = Math.max(1, Math.floor((8 << 20) / recordLength));
  out = Buffer.alloc(slabPoints * recordLength);
  let inSlab = 0;
  const start = process.hrtime.bigint();
  for (let i = 0; i < count; i++) {
    laszip.getPoint(pointPtr);
    if (fd !== null) {
      out.set(lazPerf.HEAPU8.subarray(pointPtr, pointPtr + recordLength), inSlab * recordLength);
      if (++inSlab === slabPoints) { fs.writeSync(fd, out, 0, inSlab * recordLength); inSlab = 0; }
    }
  }
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (fd !== null) {
    if (inSlab > 0) fs.writeSync(fd, out, 0, inSlab * recordLength);
    fs.closeSync(fd);
  }
  laszip.delete();
  lazPerf._free(pointPtr);
  lazPerf._free(filePtr);
  process.stdout.write(`points=${count} record_length=${recordLength} seconds=${seconds}\n`);
}

main().catch((error) => { process.stderr.write(`${error && error.stack ? error.stack : error}\n`); process.exit(1); });
