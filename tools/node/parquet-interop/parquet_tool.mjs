// Reads and writes Parquet files with outside libraries, for the platform tests to compare with.
//
//   node parquet_tool.mjs duckdb-read FILE          columns of FILE as read by DuckDB, as canonical JSON
//   node parquet_tool.mjs hyparquet-read FILE       the same, as read by hyparquet
//   node parquet_tool.mjs duckdb-read-each FILE...  a JSON array holding the columns of each FILE (one process for many files)
//   node parquet_tool.mjs hyparquet-read-each FILE...
//   node parquet_tool.mjs duckdb-write FILE CODEC PARQUET_VERSION ROW_GROUP_SIZE
//   node parquet_tool.mjs hyparquet-write FILE CODEC
//   node parquet_tool.mjs duckdb-metadata FILE      per column chunk: path, codec, min, max and null count as DuckDB sees them
//   node parquet_tool.mjs duckdb-copy-time THREADS CODEC OUT_DIR FILE...
//                                                   per file, milliseconds to load it into a table and to write
//                                                   that table to OUT_DIR as Parquet with CODEC
//   node parquet_tool.mjs duckdb-csv-seconds THREADS FILE
//                                                   the rows of FILE and the threads, then the seconds of
//                                                   `CREATE TABLE t AS SELECT * FROM read_csv(FILE)` (after one
//                                                   untimed run of it)
//   node parquet_tool.mjs duckdb-load-seconds THREADS FILE...
//                                                   the threads, then the seconds of loading every FILE into a
//                                                   table of its own (CREATE TABLE AS SELECT * FROM read_parquet)
//   node parquet_tool.mjs duckdb-save-seconds THREADS CODEC OUT_DIR FILE...
//                                                   every FILE loaded into a table of its own (untimed), then the
//                                                   threads and the seconds of writing every table to OUT_DIR with
//                                                   COPY ... (FORMAT parquet, COMPRESSION CODEC)
//   node parquet_tool.mjs duckdb-sum-seconds THREADS FILE
//                                                   the sums of the three columns x, y, z of FILE and the threads,
//                                                   then the seconds of `SELECT sum(x), sum(y), sum(z) FROM
//                                                   read_parquet(FILE)` (after one untimed run of it)
//
// Canonical JSON: {"columns":[{"name","type","values"}]}, one entry per leaf ("group.leaf" inside structs);
// integers, dates (days) and timestamps ("ts:" + microseconds) are strings, floats are numbers or
// "NaN"/"Infinity"/"-Infinity", text is a string, other bytes are "hex:" + hex digits, null is null.
import { DuckDBInstance } from '@duckdb/node-api'
import { parquetMetadata, parquetReadObjects } from 'hyparquet'
import { compressors } from 'hyparquet-compressors'
import { parquetWriteBuffer } from 'hyparquet-writer'
import { gzipSync } from 'node:zlib'
import { readFileSync, writeFileSync } from 'node:fs'

const hex = bytes => 'hex:' + Buffer.from(bytes).toString('hex')
const float = v => Number.isNaN(v) ? 'NaN' : v === Infinity ? 'Infinity' : v === -Infinity ? '-Infinity' : v
const integerTypes = new Set(['TINYINT', 'SMALLINT', 'INTEGER', 'BIGINT', 'HUGEINT', 'UTINYINT', 'USMALLINT',
  'UINTEGER', 'UBIGINT', 'UHUGEINT'])
const sql = text => `'${text.replaceAll("'", "''")}'`

function duckdbValue(v, typeName) {
  if (v === null || v === undefined) return null
  if (typeof v === 'boolean' || typeof v === 'string') return v
  if (typeof v === 'bigint') return String(v)
  if (typeof v === 'number') return integerTypes.has(typeName) ? String(v) : float(v)
  if ('micros' in v) return 'ts:' + String(v.micros)
  if ('nanos' in v) return 'ts:' + String(BigInt(v.nanos) / 1000n)
  if ('millis' in v) return 'ts:' + String(BigInt(v.millis) * 1000n)
  if ('days' in v) return String(v.days)
  if ('scale' in v && 'value' in v) return String(v.value)
  if ('bytes' in v) return hex(v.bytes)
  return String(v)
}

function addDuckdbColumn(out, name, type, values) {
  if (type.typeId === 25 /* STRUCT */) {
    type.entryNames.forEach((entry, i) => addDuckdbColumn(out, `${name}.${entry}`, type.entryTypes[i],
      values.map(v => v === null ? null : v.entries[entry])))
    return
  }
  const typeName = type.toString()
  out.push({ name, type: typeName, values: values.map(v => duckdbValue(v, typeName)) })
}

const duckdbConnection = async () => (await DuckDBInstance.create()).connect()

async function duckdbRead(file, connection) {
  const reader = await connection.runAndReadAll(`SELECT * FROM read_parquet(${sql(file)})`)
  const names = reader.columnNames(), types = reader.columnTypes(), columns = reader.getColumns()
  const out = []
  // A file without rows yields no column vectors at all.
  names.forEach((name, i) => addDuckdbColumn(out, name, types[i], columns[i] ?? []))
  return { columns: out }
}

function hyparquetValue(v) {
  if (v === null || v === undefined) return null
  if (typeof v === 'boolean' || typeof v === 'string') return v
  if (typeof v === 'bigint') return String(v)
  if (typeof v === 'number') return Number.isInteger(v) && !Object.is(v, -0) ? v : float(v)
  if (v instanceof Uint8Array) return hex(v)
  return String(v)
}

async function hyparquetRead(file) {
  const bytes = readFileSync(file)
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength)
  const metadata = parquetMetadata(buffer)
  const parsers = {
    timestampFromMilliseconds: v => 'ts:' + String(BigInt(v) * 1000n),
    timestampFromMicroseconds: v => 'ts:' + String(BigInt(v)),
    timestampFromNanoseconds: v => 'ts:' + String(BigInt(v) / 1000n),
    dateFromDays: v => String(v),
  }
  const rows = await parquetReadObjects({ file: buffer, compressors, parsers, utf8: false })
  // Leaves with their logical kind, to print integers as strings and text as text.
  const leaves = []
  const walk = (elements, index, path) => {
    const e = elements[index]
    let next = index + 1
    if (e.num_children) {
      for (let c = 0; c < e.num_children; c++) next = walk(elements, next, index === 0 ? [] : [...path, e.name])
    } else {
      leaves.push({ path: [...path, e.name], element: e })
    }
    return next
  }
  walk(metadata.schema, 0, [])
  const columns = leaves.map(({ path, element }) => {
    const isInt = (element.type === 'INT32' || element.type === 'INT64') && !element.logical_type?.type?.match(/DATE|TIMESTAMP/) &&
      !['DATE', 'TIMESTAMP_MILLIS', 'TIMESTAMP_MICROS'].includes(element.converted_type)
    const isText = element.converted_type === 'UTF8' || element.logical_type?.type === 'STRING'
    const values = rows.map(row => {
      let v = row
      for (const p of path) v = v === null || v === undefined ? null : v[p]
      if (v === null || v === undefined) return null
      if (isInt) return String(v)
      if (isText && v instanceof Uint8Array) return new TextDecoder().decode(v)
      return hyparquetValue(v)
    })
    return { name: path.join('.'), type: element.type, values }
  })
  return { columns }
}

async function duckdbWrite(file, codec, version, rowGroupSize) {
  const connection = await (await DuckDBInstance.create()).connect()
  await connection.run(`COPY (SELECT
      (i % 3 = 0) AS b,
      CASE WHEN i % 7 = 0 THEN NULL ELSE (i * 3 - 1000)::INTEGER END AS i32,
      (i * 1234567891 - 99)::BIGINT AS i64,
      (i / 7.0)::FLOAT AS f32,
      CASE WHEN i % 11 = 0 THEN NULL ELSE i * 0.5 - 3 END::DOUBLE AS f64,
      'name' || (i % 20) AS dict_text,
      CASE WHEN i % 5 = 0 THEN NULL ELSE md5(i::VARCHAR) END AS text,
      (i % 256)::UTINYINT AS u8,
      (4294967295 - i * 1000)::UINTEGER AS u32,
      DATE '2020-01-01' + i::INTEGER AS d,
      TIMESTAMPTZ '2024-01-01 00:00:00+00' + to_microseconds(i * 1000003) AS ts,
      ('blob' || i)::BLOB AS bin,
      (i * 1.25)::DECIMAL(20, 2) AS dec,
      CASE WHEN i % 4 = 0 THEN NULL ELSE {'x': (i * 1.5)::DOUBLE, 'y': (-i * 2.0)::DOUBLE} END AS vec
    FROM range(0, 3000) t(i))
    TO ${sql(file)} (FORMAT parquet, COMPRESSION ${codec}, PARQUET_VERSION ${version}, ROW_GROUP_SIZE ${rowGroupSize})`)
}

function hyparquetWrite(file, codec) {
  const n = 2500
  const range = f => Array.from({ length: n }, (_, i) => f(i))
  const buffer = parquetWriteBuffer({
    codec,
    compressors: { GZIP: input => new Uint8Array(gzipSync(input)) },
    rowGroupSize: 1000,
    pageSize: 4096,
    columnData: [
      { name: 'b', data: range(i => i % 9 === 0 ? null : i % 2 === 0), type: 'BOOLEAN' },
      { name: 'i32', data: range(i => i % 7 === 0 ? null : i * 3 - 1000), type: 'INT32' },
      { name: 'i32_delta', data: range(i => i * i - 5), type: 'INT32', encoding: 'DELTA_BINARY_PACKED', nullable: false },
      { name: 'i64', data: range(i => BigInt(i) * 1234567891n), type: 'INT64' },
      { name: 'f32', data: range(i => Math.fround(i / 7)), type: 'FLOAT', encoding: 'BYTE_STREAM_SPLIT' },
      { name: 'f64', data: range(i => i % 11 === 0 ? null : i * 0.5 - 3), type: 'DOUBLE' },
      { name: 'text', data: range(i => i % 5 === 0 ? null : `value ${i % 30}`), type: 'STRING' },
    ],
  })
  writeFileSync(file, new Uint8Array(buffer))
}

async function duckdbMetadata(file) {
  const connection = await (await DuckDBInstance.create()).connect()
  const reader = await connection.runAndReadAll(`SELECT row_group_id, path_in_schema, compression, stats_min_value,
      stats_max_value, stats_null_count, num_values FROM parquet_metadata(${sql(file)}) ORDER BY row_group_id, column_id`)
  const types = (await connection.runAndReadAll(`DESCRIBE SELECT * FROM read_parquet(${sql(file)})`)).getRowObjectsJS()
  return {
    chunks: reader.getRowObjectsJS().map(r => Object.fromEntries(Object.entries(r).map(([k, v]) =>
      [k, typeof v === 'bigint' ? String(v) : v]))),
    types: Object.fromEntries(types.map(t => [t.column_name, t.column_type])),
  }
}

async function duckdbCopyTime(threads, codec, outDir, files) {
  const connection = await (await DuckDBInstance.create()).connect()
  await connection.run(`SET threads TO ${Number(threads)}`)
  const out = []
  for (const [i, file] of files.entries()) {
    let start = process.hrtime.bigint()
    await connection.run(`CREATE OR REPLACE TABLE t AS SELECT * FROM read_parquet(${sql(file)})`)
    const read = Number(process.hrtime.bigint() - start) / 1e6
    start = process.hrtime.bigint()
    await connection.run(`COPY t TO ${sql(outDir + '/' + i + '.parquet')} (FORMAT parquet, COMPRESSION ${codec}, ROW_GROUP_SIZE 1048576)`)
    const write = Number(process.hrtime.bigint() - start) / 1e6
    out.push({ file, read_ms: read, write_ms: write })
  }
  return out
}

async function duckdbLoadSeconds(threads, files) {
  const connection = await (await DuckDBInstance.create()).connect()
  await connection.run(`SET threads TO ${Number(threads)}`)
  const start = process.hrtime.bigint()
  for (const [i, file] of files.entries()) await connection.run(`CREATE TABLE t${i} AS SELECT * FROM read_parquet(${sql(file)})`)
  const seconds = Number(process.hrtime.bigint() - start) / 1e9
  const threadsUsed = (await connection.runAndReadAll(`SELECT current_setting('threads')`)).getRows()[0][0]
  process.stdout.write(`threads ${threadsUsed}\n${seconds.toFixed(6)}\n`)
}

async function duckdbSaveSeconds(threads, codec, outDir, files) {
  const connection = await (await DuckDBInstance.create()).connect()
  await connection.run(`SET threads TO ${Number(threads)}`)
  for (const [i, file] of files.entries()) await connection.run(`CREATE TABLE t${i} AS SELECT * FROM read_parquet(${sql(file)})`)
  const start = process.hrtime.bigint()
  for (const [i] of files.entries())
    await connection.run(`COPY t${i} TO ${sql(outDir + '/' + i + '.parquet')} (FORMAT parquet, COMPRESSION ${codec}, ROW_GROUP_SIZE 1048576)`)
  const seconds = Number(process.hrtime.bigint() - start) / 1e9
  const threadsUsed = (await connection.runAndReadAll(`SELECT current_setting('threads')`)).getRows()[0][0]
  process.stdout.write(`threads ${threadsUsed}\n${seconds.toFixed(6)}\n`)
}

async function duckdbSumSeconds(threads, file) {
  const connection = await (await DuckDBInstance.create()).connect()
  await connection.run(`SET threads TO ${Number(threads)}`)
  const query = `SELECT sum(x), sum(y), sum(z) FROM read_parquet(${sql(file)})`
  await connection.runAndReadAll(query)
  const start = process.hrtime.bigint()
  const reader = await connection.runAndReadAll(query)
  const seconds = Number(process.hrtime.bigint() - start) / 1e9
  const sums = reader.getRows()[0].map(v => Number(v).toExponential(9))
  const used = (await connection.runAndReadAll("SELECT current_setting('threads')")).getRows()[0][0]
  process.stdout.write(`sums ${sums.join(' ')}\nthreads ${used}\n${seconds.toFixed(6)}\n`)
}

async function duckdbCsvSeconds(threads, file) {
  const connection = await duckdbConnection()
  await connection.run(`SET threads TO ${Number(threads)}`)
  const query = `CREATE OR REPLACE TABLE t AS SELECT * FROM read_csv(${sql(file)})`
  await connection.run(query)
  const start = process.hrtime.bigint()
  await connection.run(query)
  const seconds = Number(process.hrtime.bigint() - start) / 1e9
  const rows = (await connection.runAndReadAll('SELECT count(*) FROM t')).getRows()[0][0]
  const used = (await connection.runAndReadAll("SELECT current_setting('threads')")).getRows()[0][0]
  process.stdout.write(`rows ${rows}\nthreads ${used}\n${seconds.toFixed(6)}\n`)
}

const [command, ...args] = process.argv.slice(2)
const print = value => process.stdout.write(JSON.stringify(value) + '\n')
if (command === 'duckdb-read') print(await duckdbRead(args[0], await duckdbConnection()))
else if (command === 'hyparquet-read') print(await hyparquetRead(args[0]))
else if (command === 'duckdb-read-each') {
  const connection = await duckdbConnection(), out = []
  for (const f of args) out.push(await duckdbRead(f, connection))
  print(out)
}
else if (command === 'hyparquet-read-each') { const out = []; for (const f of args) out.push(await hyparquetRead(f)); print(out) }
else if (command === 'duckdb-write') await duckdbWrite(args[0], args[1], args[2], args[3])
else if (command === 'hyparquet-write') hyparquetWrite(args[0], args[1])
else if (command === 'duckdb-metadata') print(await duckdbMetadata(args[0]))
else if (command === 'duckdb-sum-seconds') await duckdbSumSeconds(args[0], args[1])
else if (command === 'duckdb-csv-seconds') await duckdbCsvSeconds(args[0], args[1])
else if (command === 'duckdb-load-seconds') await duckdbLoadSeconds(args[0], args.slice(1))
else if (command === 'duckdb-save-seconds') await duckdbSaveSeconds(args[0], args[1], args[2], args.slice(3))
else if (command === 'duckdb-copy-time') print(await duckdbCopyTime(args[0], args[1], args[2], args.slice(3)))
else {
  process.stderr.write('unknown command\n')
  process.exit(2)
}
