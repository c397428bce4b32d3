#!/usr/bin/env node
// Decodes every point record of a LAZ file with the independent laz-perf decoder (pinned under
// tools/node/laz-perf) so that tests and benchmarks can compare our own decompressor with it.
//
//   node tools/laz_perf_decode.js <in.laz> <out.bin>   writes the decompressed point block (N x record length)
//   node tools/laz_perf_decode.js --time [--limit N] <in.laz>
//                                                      decodes (the first N points) without writing and prints
//                                                      "points=<n> record_length=<r> seconds=<s> threads=1" for
//                                                      the decode alone
//   node tools/laz_perf_decode.js --time --threads T --chunks <table> <in.laz>
//                                                      the same on T threads: each decodes its share of the chunks
//                                                      that the table lists (a line per chunk: offset, bytes and
//                                                      points) with laz-perf's chunk decoder in a worker of its own
'use strict';
const fs = require('fs');
const path = require('path');
const { Worker, isMainThread, parentPort, workerData } = require('worker_threads');

const { createLazPerf } = require(path.join(__dirname, 'node', 'laz-perf', 'node_modules', 'laz-perf', 'lib', 'index.js'));

// A worker's part: its chunks copied into its own decoder's memory, then decoded when the main thread says go.
async function decodeChunks({ bytes, chunks, format, recordLength }) {
  const lazPerf = await createLazPerf();
  const pointPtr = lazPerf._malloc(recordLength);
  const placed = chunks.map(([offset, size, points]) => {
    const ptr = lazPerf._malloc(size);
    lazPerf.HEAPU8.set(bytes.subarray(offset, offset + size), ptr);
    return [ptr, points];
  });
  parentPort.once('message', () => {
    let points = 0;
    for (const [ptr, count] of placed) {
      const decoder = new lazPerf.ChunkDecoder();
      decoder.open(format, recordLength, ptr);
      for (let i = 0; i < count; i++) decoder.getPoint(pointPtr);
      decoder.delete();
      points += count;
    }
    parentPort.postMessage(points);
  });
  parentPort.postMessage('ready');
}

async function timeOnThreads(file, threads, table) {
  const bytes = fs.readFileSync(file);
  const format = bytes.readUInt8(104) & 0x3f;
  const recordLength = bytes.readUInt16LE(105);
  const chunks = fs.readFileSync(table, 'utf8').trim().split('\n').map(line => line.split(' ').map(Number));
  const workers = [];
  for (let t = 0; t < threads; t++) {
    // Each worker gets a copy of its own chunks' bytes only.
    const share = chunks.slice(Math.floor(t * chunks.length / threads), Math.floor((t + 1) * chunks.length / threads));
    const low = share.length ? share[0][0] : 0, high = share.length ? share.at(-1)[0] + share.at(-1)[1] : 0;
    const own = new Uint8Array(bytes.subarray(low, high));
    workers.push(new Worker(__filename, {
      workerData: { bytes: own, chunks: share.map(([offset, size, points]) => [offset - low, size, points]), format, recordLength },
    }));
  }
  const next = w => new Promise((resolve, reject) => { w.once('message', resolve); w.once('error', reject); });
  await Promise.all(workers.map(next));
  const start = process.hrtime.bigint();
  const done = workers.map(next);
  for (const w of workers) w.postMessage('go');
  const points = (await Promise.all(done)).reduce((a, b) => a + b, 0);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  await Promise.all(workers.map(w => w.terminate()));
  process.stdout.write(`points=${points} record_length=${recordLength} seconds=${seconds} threads=${threads}\n`);
}

async function main() {
  const args = process.argv.slice(2);
  const threadsAt = args.indexOf('--threads'), chunksAt = args.indexOf('--chunks');
  if (args[0] === '--time' && threadsAt > 0 && chunksAt > 0) {
    const threads = Number(args[threadsAt + 1]), table = args[chunksAt + 1];
    const rest = args.filter((_, i) => i > 0 && i !== threadsAt && i !== threadsAt + 1 && i !== chunksAt && i !== chunksAt + 1);
    if (rest.length !== 1 || !(threads >= 1)) {
      process.stderr.write('usage: laz_perf_decode.js --time --threads T --chunks <table> <in.laz>\n');
      process.exit(2);
    }
    return timeOnThreads(rest[0], threads, table);
  }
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
  process.stdout.write(`points=${count} record_length=${recordLength} seconds=${seconds} threads=1\n`);
}

if (!isMainThread) decodeChunks(workerData).catch((error) => { throw error; });
else main().catch((error) => { process.stderr.write(`${error && error.stack ? error.stack : error}\n`); process.exit(1); });
