/*
 * Translates Parquet file metadata and page headers between Thrift compact bytes and plain
 * structs. On the way in, read_struct drives nested lambdas that switch on field id, store what
 * they know and leave the rest to be skipped, so files with added fields still decode; errors
 * travel outward through VANTRIC_TRY. Required fields are checked once a struct is complete. On
 * the way out, the encoders write the same ids by hand into a CompactWriter and append its bytes
 * to the caller's buffer. An id changed on one side must be changed on the other.
 */
#include "platform/parquet/detail/metadata.h"

#include "platform/parquet/detail/thrift.h"

namespace vantric::platform::parquet::detail {
namespace {

using T = ThriftType;

// This helper and those like it check the wire type before reading, because the payload would
// otherwise be taken for something it is not. A known field of the wrong type is thus an error and
// is not skipped like an unknown one.
Result<std::int32_t> i32_of(CompactReader& r, const ThriftField& f) {
    VANTRIC_TRY(CompactReader::expect(f, T::I32));
    return r.read_i32();
}
Result<std::int64_t> i64_of(CompactReader& r, const ThriftField& f) {
    VANTRIC_TRY(CompactReader::expect(f, T::I64));
    return r.read_i64();
}
Result<std::int16_t> i16_of(CompactReader& r, const ThriftField& f) {
    VANTRIC_TRY(CompactReader::expect(f, T::I16));
    return r.read_i16();
}
Result<std::string> string_of(CompactReader& r, const ThriftField& f) {
    VANTRIC_TRY(CompactReader::expect(f, T::Binary));
    return std::string(VANTRIC_TRY(r.read_binary()));
}
// Takes no reader because the compact protocol stores a struct's boolean in the field header's
// type, leaving no payload to consume.
Result<bool> bool_of(const ThriftField& f) {
    VANTRIC_TRY(CompactReader::expect(f, T::BoolTrue));
    return CompactReader::field_bool(f);
}

// Reads a struct: `member` is called for each field and returns false for fields it does not know.
template <typename Member>
Status read_struct(CompactReader& r, Member&& member) {
    // member must consume the whole payload when it returns true and nothing when it returns
    // false, since skip then reads the payload from its start. Breaking either rule leaves the
    // reader in the middle of a value, and later bytes are taken for field headers. The stop
    // marker ends the loop before member is called.
    VANTRIC_TRY(r.begin_struct());
    for (;;) {
        const ThriftField f = VANTRIC_TRY(r.read_field());
        if (f.is_stop()) break;
        const bool known = VANTRIC_TRY(member(f));
        if (!known) VANTRIC_TRY(r.skip(f.type));
    }
    r.end_struct();
    return {};
}

// Calls element once per entry with the list's declared element type, so a callback can check that
// type before consuming exactly one entry. No storage is reserved from list.size; vectors grow
// only as entries really decode.
template <typename Element>
Status read_list(CompactReader& r, const ThriftField& f, Element&& element) {
    VANTRIC_TRY(CompactReader::expect(f, T::List));
    const ThriftList list = VANTRIC_TRY(r.read_list());
    for (std::uint32_t i = 0; i < list.size; ++i) VANTRIC_TRY(element(list.element));
    return {};
}

// An empty struct (the payload of most union members).
Status read_empty(CompactReader& r) {
    return read_struct(r, [](const ThriftField&) -> Result<bool> { return false; });
}

Result<TimeUnit> read_time_unit(CompactReader& r) {
    TimeUnit unit = TimeUnit::Millis;
    VANTRIC_TRY(read_struct(r, [&](const ThriftField& f) -> Result<bool> {
        if (f.type != T::Struct) return false;
        // The field id doubles as the enum value, so TimeUnit's numbering is tied to the format
        // for ids 1 to 3; write_logical_type relies on the same link in reverse.
        if (f.id >= 1 && f.id <= 3) unit = static_cast<TimeUnit>(f.id);
        VANTRIC_TRY(read_empty(r));
        return true;
    }));
    return unit;
}

// The logical type is a Thrift union: a struct whose single field id names the kind and whose
// payload holds the parameters. Should several members appear, the last known one sets kind.
Result<LogicalType> read_logical_type(CompactReader& r) {
    using K = LogicalType::Kind;
    LogicalType logical;
    VANTRIC_TRY(read_struct(r, [&](const ThriftField& f) -> Result<bool> {
        if (f.type != T::Struct) return false;
        switch (f.id) {
            case 1: logical.kind = K::String; break;
            case 2: logical.kind = K::Map; break;
            case 3: logical.kind = K::List; break;
            case 4: logical.kind = K::Enum; break;
            case 6: logical.kind = K::Date; break;
            case 11: logical.kind = K::Unknown; break;
            case 12: logical.kind = K::Json; break;
            case 13: logical.kind = K::Bson; break;
            case 14: logical.kind = K::Uuid; break;
            case 15: logical.kind = K::Float16; break;
            case 5:
                logical.kind = K::Decimal;
                VANTRIC_TRY(read_struct(r, [&](const ThriftField& g) -> Result<bool> {
                    if (g.id == 1) logical.scale = VANTRIC_TRY(i32_of(r, g));
                    else if (g.id == 2) logical.precision = VANTRIC_TRY(i32_of(r, g));
                    else return false;
                    return true;
                }));
                return true;
            case 7: case 8:
                logical.kind = f.id == 7 ? K::Time : K::Timestamp;
                VANTRIC_TRY(read_struct(r, [&](const ThriftField& g) -> Result<bool> {
                    if (g.id == 1) logical.is_adjusted_to_utc = VANTRIC_TRY(bool_of(g));
                    else if (g.id == 2 && g.type == T::Struct) logical.unit = VANTRIC_TRY(read_time_unit(r));
                    else return false;
                    return true;
                }));
                return true;
            case 10:
                logical.kind = K::Integer;
                VANTRIC_TRY(read_struct(r, [&](const ThriftField& g) -> Result<bool> {
                    if (g.id == 1) {
                        // The bit width is a single byte on the wire, not a varint like the other
                        // integers, so it has its own type check and read.
                        VANTRIC_TRY(CompactReader::expect(g, T::I8));
                        logical.bit_width = VANTRIC_TRY(r.read_i8());
                    } else if (g.id == 2) {
                        logical.is_signed = VANTRIC_TRY(bool_of(g));
                    } else {
                        return false;
                    }
                    return true;
                }));
                return true;
            default: return false;  // an annotation we do not know: the column reads as its physical type
        }
        // Kinds that left the switch by break have no parameters, but their empty struct still has
        // a stop byte to read. The kinds with parameters have returned already, as a second read
        // would run into the next field.
        VANTRIC_TRY(read_empty(r));
        return true;
    }));
    return logical;
}

// Min and max exist in two forms, ids 1 and 2 and ids 5 and 6, which are kept in separate members;
// which pair to use is left to the caller. Values stay raw bytes, since the column's physical type
// is not known here.
Result<Statistics> read_statistics(CompactReader& r) {
    Statistics s;
    VANTRIC_TRY(read_struct(r, [&](const ThriftField& f) -> Result<bool> {
        switch (f.id) {
            case 1: s.max = VANTRIC_TRY(string_of(r, f)); return true;
            case 2: s.min = VANTRIC_TRY(string_of(r, f)); return true;
            case 3: s.null_count = VANTRIC_TRY(i64_of(r, f)); return true;
            case 4: s.distinct_count = VANTRIC_TRY(i64_of(r, f)); return true;
            case 5: s.max_value = VANTRIC_TRY(string_of(r, f)); return true;
            case 6: s.min_value = VANTRIC_TRY(string_of(r, f)); return true;
            case 7: s.is_max_value_exact = VANTRIC_TRY(bool_of(f)); return true;
            case 8: s.is_min_value_exact = VANTRIC_TRY(bool_of(f)); return true;
            default: return false;
        }
    }));
    return s;
}

Result<KeyValue> read_key_value(CompactReader& r) {
    KeyValue kv;
    bool has_key = false;
    VANTRIC_TRY(read_struct(r, [&](const ThriftField& f) -> Result<bool> {
        // The comma operator sets has_key only after the string has been read; a failed read
        // returns before it.
        if (f.id == 1) kv.key = VANTRIC_TRY(string_of(r, f)), has_key = true;
        else if (f.id == 2) kv.value = VANTRIC_TRY(string_of(r, f));
        else return false;
        return true;
    }));
    if (!has_key) return fail("key/value metadata entry without its key");
    return kv;
}

Status read_key_values(CompactReader& r, const ThriftField& f, std::vector<KeyValue>& out) {
    return read_list(r, f, [&](T element) -> Status {
        // The type is checked per entry, so an empty list passes whatever element type it
        // declares.
        if (element != T::Struct) return fail("key/value metadata list of the wrong element type");
        out.push_back(VANTRIC_TRY(read_key_value(r)));
        return {};
    });
}

// Numbers are stored as found, without checks against the known enum values, and only the name is
// demanded. type and num_children are optional because a group has children but no physical type,
// while a leaf has a type.
Result<SchemaElement> read_schema_element(CompactReader& r) {
    SchemaElement e;
    bool has_name = false;
    VANTRIC_TRY(read_struct(r, [&](const ThriftField& f) -> Result<bool> {
        switch (f.id) {
            case 1: e.type = VANTRIC_TRY(i32_of(r, f)); return true;
            case 2: e.type_length = VANTRIC_TRY(i32_of(r, f)); return true;
            case 3: e.repetition_type = VANTRIC_TRY(i32_of(r, f)); return true;
            case 4: e.name = VANTRIC_TRY(string_of(r, f)); has_name = true; return true;
            case 5: e.num_children = VANTRIC_TRY(i32_of(r, f)); return true;
            case 6: e.converted_type = VANTRIC_TRY(i32_of(r, f)); return true;
            case 7: e.scale = VANTRIC_TRY(i32_of(r, f)); return true;
            case 8: e.precision = VANTRIC_TRY(i32_of(r, f)); return true;
            case 9: e.field_id = VANTRIC_TRY(i32_of(r, f)); return true;
            case 10:
                if (f.type != T::Struct) return false;
                e.logical_type = VANTRIC_TRY(read_logical_type(r));
                return true;
            default: return false;
        }
    }));
    if (!has_name) return fail("schema element without a name");
    return e;
}

Result<ColumnMetaData> read_column_metadata(CompactReader& r) {
    ColumnMetaData m;
    unsigned seen = 0;
    VANTRIC_TRY(read_struct(r, [&](const ThriftField& f) -> Result<bool> {
        // Bit n records that field n was present, which tells a stored zero from an absent field.
        // The range test also keeps the shift below the width of unsigned, as ids come from the
        // file and can be large.
        if (f.id >= 1 && f.id <= 9) seen |= 1u << f.id;
        switch (f.id) {
            case 1: m.type = VANTRIC_TRY(i32_of(r, f)); return true;
            case 2:
                VANTRIC_TRY(read_list(r, f, [&](T) -> Status {
                    m.encodings.push_back(VANTRIC_TRY(r.read_i32()));
                    return {};
                }));
                return true;
            case 3:
                VANTRIC_TRY(read_list(r, f, [&](T element) -> Status {
                    if (element != T::Binary) return fail("path_in_schema list of the wrong element type");
                    m.path_in_schema.emplace_back(VANTRIC_TRY(r.read_binary()));
                    return {};
                }));
                return true;
            case 4: m.codec = VANTRIC_TRY(i32_of(r, f)); return true;
            case 5: m.num_values = VANTRIC_TRY(i64_of(r, f)); return true;
            case 6: m.total_uncompressed_size = VANTRIC_TRY(i64_of(r, f)); return true;
            case 7: m.total_compressed_size = VANTRIC_TRY(i64_of(r, f)); return true;
            case 8: VANTRIC_TRY(read_key_values(r, f, m.key_value_metadata)); return true;
            case 9: m.data_page_offset = VANTRIC_TRY(i64_of(r, f)); return true;
            case 11: m.dictionary_page_offset = VANTRIC_TRY(i64_of(r, f)); return true;
            case 12:
                if (f.type != T::Struct) return false;
                m.statistics = VANTRIC_TRY(read_statistics(r));
                return true;
            default: return false;
        }
    }));
    // The mask is 754: bits 1, 4, 5, 6, 7 and 9, for type, codec, value count, both sizes and data
    // page offset. A chunk without field 9 leaves bit 9 clear and fails. Encodings and the path
    // may be absent.
    const unsigned required = (1u << 1) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 9);
    if ((seen & required) != required) return fail("column metadata lacks a required field");
    if (m.num_values < 0 || m.total_compressed_size < 0 || m.data_page_offset < 0)
        return fail("column metadata holds a negative count or offset");
    return m;
}

Result<ColumnChunk> read_column_chunk(CompactReader& r) {
    ColumnChunk c;
    VANTRIC_TRY(read_struct(r, [&](const ThriftField& f) -> Result<bool> {
        switch (f.id) {
            case 1: c.file_path = VANTRIC_TRY(string_of(r, f)); return true;
            case 2: c.file_offset = VANTRIC_TRY(i64_of(r, f)); return true;
            case 3:
                if (f.type != T::Struct) return false;
                c.meta_data = VANTRIC_TRY(read_column_metadata(r));
                return true;
            // Either field marks the chunk as encrypted, and returning false lets read_struct skip
            // a payload that is not decoded here.
            case 8: case 9: c.is_encrypted = true; return false;
            default: return false;
        }
    }));
    return c;
}

Result<RowGroup> read_row_group(CompactReader& r) {
    RowGroup g;
    VANTRIC_TRY(read_struct(r, [&](const ThriftField& f) -> Result<bool> {
        switch (f.id) {
            case 1:
                VANTRIC_TRY(read_list(r, f, [&](T element) -> Status {
                    if (element != T::Struct) return fail("column chunk list of the wrong element type");
                    g.columns.push_back(VANTRIC_TRY(read_column_chunk(r)));
                    return {};
                }));
                return true;
            case 2: g.total_byte_size = VANTRIC_TRY(i64_of(r, f)); return true;
            case 3: g.num_rows = VANTRIC_TRY(i64_of(r, f)); return true;
            case 5: g.file_offset = VANTRIC_TRY(i64_of(r, f)); return true;
            case 6: g.total_compressed_size = VANTRIC_TRY(i64_of(r, f)); return true;
            case 7: g.ordinal = VANTRIC_TRY(i16_of(r, f)); return true;
            default: return false;
        }
    }));
    if (g.num_rows < 0) return fail("row group with a negative row count {}", g.num_rows);
    return g;
}

}  // namespace

// Reads the metadata struct from the start of bytes and builds the whole tree of row groups and
// column chunks by nested calls on one reader. No partial result is returned on failure, even if
// most of it had decoded. The schema stays a flat list in file order, with num_children left for
// the caller to rebuild its tree.
Result<FileMetaData> decode_file_metadata(std::span<const std::uint8_t> bytes) {
    CompactReader r(bytes);
    FileMetaData m;
    bool has_schema = false, has_rows = false;
    VANTRIC_TRY(read_struct(r, [&](const ThriftField& f) -> Result<bool> {
        switch (f.id) {
            case 1: m.version = VANTRIC_TRY(i32_of(r, f)); return true;
            case 2:
                has_schema = true;
                VANTRIC_TRY(read_list(r, f, [&](T element) -> Status {
                    if (element != T::Struct) return fail("schema list of the wrong element type");
                    m.schema.push_back(VANTRIC_TRY(read_schema_element(r)));
                    return {};
                }));
                return true;
            case 3: m.num_rows = VANTRIC_TRY(i64_of(r, f)); has_rows = true; return true;
            case 4:
                VANTRIC_TRY(read_list(r, f, [&](T element) -> Status {
                    if (element != T::Struct) return fail("row group list of the wrong element type");
                    m.row_groups.push_back(VANTRIC_TRY(read_row_group(r)));
                    return {};
                }));
                return true;
            case 5: VANTRIC_TRY(read_key_values(r, f, m.key_value_metadata)); return true;
            case 6: m.created_by = VANTRIC_TRY(string_of(r, f)); return true;
            case 8: case 9: m.is_encrypted = true; return false;
            default: return false;
        }
    }));
    if (!has_schema || !has_rows) return fail("file metadata lacks its schema or row count");
    return m;
}

// bytes may run on past the header into the page data, since the struct marks its own end.
// header_size is set only on success and gives the offset where the header stopped; on failure it
// keeps its old value.
Result<PageHeader> decode_page_header(std::span<const std::uint8_t> bytes, std::size_t& header_size) {
    CompactReader r(bytes);
    PageHeader h;
    unsigned seen = 0;
    VANTRIC_TRY(read_struct(r, [&](const ThriftField& f) -> Result<bool> {
        if (f.id >= 1 && f.id <= 3) seen |= 1u << f.id;
        switch (f.id) {
            case 1: h.type = VANTRIC_TRY(i32_of(r, f)); return true;
            case 2: h.uncompressed_page_size = VANTRIC_TRY(i32_of(r, f)); return true;
            case 3: h.compressed_page_size = VANTRIC_TRY(i32_of(r, f)); return true;
            case 4: h.crc = VANTRIC_TRY(i32_of(r, f)); return true;
            case 5: {
                if (f.type != T::Struct) return false;
                // Decoding into a local and assigning at the end means h.data_page is set only
                // when the whole sub-header was read. The other two sub-headers follow the same
                // pattern.
                DataPageHeader d;
                VANTRIC_TRY(read_struct(r, [&](const ThriftField& g) -> Result<bool> {
                    switch (g.id) {
                        case 1: d.num_values = VANTRIC_TRY(i32_of(r, g)); return true;
                        case 2: d.encoding = VANTRIC_TRY(i32_of(r, g)); return true;
                        case 3: d.definition_level_encoding = VANTRIC_TRY(i32_of(r, g)); return true;
                        case 4: d.repetition_level_encoding = VANTRIC_TRY(i32_of(r, g)); return true;
                        default: return false;
                    }
                }));
                h.data_page = d;
                return true;
            }
            case 7: {
                if (f.type != T::Struct) return false;
                DictionaryPageHeader d;
                VANTRIC_TRY(read_struct(r, [&](const ThriftField& g) -> Result<bool> {
                    switch (g.id) {
                        case 1: d.num_values = VANTRIC_TRY(i32_of(r, g)); return true;
                        case 2: d.encoding = VANTRIC_TRY(i32_of(r, g)); return true;
                        default: return false;
                    }
                }));
                h.dictionary_page = d;
                return true;
            }
            case 8: {
                if (f.type != T::Struct) return false;
                DataPageHeaderV2 d;
                VANTRIC_TRY(read_struct(r, [&](const ThriftField& g) -> Result<bool> {
                    switch (g.id) {
                        case 1: d.num_values = VANTRIC_TRY(i32_of(r, g)); return true;
                        case 2: d.num_nulls = VANTRIC_TRY(i32_of(r, g)); return true;
                        case 3: d.num_rows = VANTRIC_TRY(i32_of(r, g)); return true;
                        case 4: d.encoding = VANTRIC_TRY(i32_of(r, g)); return true;
                        case 5: d.definition_levels_byte_length = VANTRIC_TRY(i32_of(r, g)); return true;
                        case 6: d.repetition_levels_byte_length = VANTRIC_TRY(i32_of(r, g)); return true;
                        case 7: d.is_compressed = VANTRIC_TRY(bool_of(g)); return true;
                        default: return false;
                    }
                }));
                h.data_page_v2 = d;
                return true;
            }
            default: return false;
        }
    }));
    // seen collects only ids 1 to 3, so all three present gives exactly 2 + 4 + 8 = 14, or 0b1110;
    // a header without its compressed size gives 6 and fails.
    if (seen != 0b1110u) return fail("page header lacks its type or sizes");
    if (h.uncompressed_page_size < 0 || h.compressed_page_size < 0) return fail("page header with a negative size");
    header_size = r.position();
    return h;
}

namespace {

// The id is a parameter because the list is field 5 of the file metadata but field 8 of a column.
// An entry without a value writes only its key, so an absent value stays distinct from an empty
// one when read back.
void write_key_values(CompactWriter& w, std::int16_t id, const std::vector<KeyValue>& list) {
    w.field(id, T::List);
    w.list_header(T::Struct, static_cast<std::uint32_t>(list.size()));
    for (const KeyValue& kv : list) {
        w.begin_struct();
        w.field_binary(1, kv.key);
        if (kv.value) w.field_binary(2, *kv.value);
        w.end_struct();
    }
}

// Writes the union that read_logical_type reads, with the same ids. It opens and closes the outer
// struct itself, so the caller writes only the field header.
void write_logical_type(CompactWriter& w, const LogicalType& logical) {
    using K = LogicalType::Kind;
    w.begin_struct();
    auto empty_member = [&](std::int16_t id) {
        w.field_struct_begin(id);
        w.end_struct();
    };
    switch (logical.kind) {
        case K::String: empty_member(1); break;
        case K::Map: empty_member(2); break;
        case K::List: empty_member(3); break;
        case K::Enum: empty_member(4); break;
        case K::Decimal:
            w.field_struct_begin(5);
            w.field_i32(1, logical.scale);
            w.field_i32(2, logical.precision);
            w.end_struct();
            break;
        case K::Date: empty_member(6); break;
        case K::Time: case K::Timestamp:
            w.field_struct_begin(logical.kind == K::Time ? 7 : 8);
            w.field_bool(1, logical.is_adjusted_to_utc);
            w.field_struct_begin(2);
            // The unit's numeric value serves as the field id of a nested union: a unit with value
            // 2 writes an empty struct as field 2. The two end_struct calls below close the unit,
            // then the time or timestamp payload.
            empty_member(static_cast<std::int16_t>(logical.unit));
            w.end_struct();
            w.end_struct();
            break;
        case K::Integer:
            w.field_struct_begin(10);
            w.field(1, T::I8);
            w.i8(static_cast<std::int8_t>(logical.bit_width));
            w.field_bool(2, logical.is_signed);
            w.end_struct();
            break;
        case K::Unknown: empty_member(11); break;
        case K::Json: empty_member(12); break;
        case K::Bson: empty_member(13); break;
        case K::Uuid: empty_member(14); break;
        case K::Float16: empty_member(15); break;
        case K::None: break;
    }
    w.end_struct();
}

// Only values that are present are written, so a reader can tell an unknown null count from a
// count of zero.
void write_statistics(CompactWriter& w, const Statistics& s) {
    w.begin_struct();
    if (s.max) w.field_binary(1, *s.max);
    if (s.min) w.field_binary(2, *s.min);
    if (s.null_count) w.field_i64(3, *s.null_count);
    if (s.distinct_count) w.field_i64(4, *s.distinct_count);
    if (s.max_value) w.field_binary(5, *s.max_value);
    if (s.min_value) w.field_binary(6, *s.min_value);
    if (s.is_max_value_exact) w.field_bool(7, *s.is_max_value_exact);
    if (s.is_min_value_exact) w.field_bool(8, *s.is_min_value_exact);
    w.end_struct();
}

}  // namespace

// Appends the metadata struct to out, written in ascending field id, which lets the compact
// protocol store each id as a small delta from the last. Every struct opened needs its end_struct,
// because the end writes the stop byte and returns to the outer struct's ids. Values are written
// as given, so a consistent tree is up to the caller.
void encode_file_metadata(const FileMetaData& m, std::vector<std::uint8_t>& out) {
    CompactWriter w;
    w.begin_struct();
    w.field_i32(1, m.version);
    w.field(2, T::List);
    // The header promises the number of entries, so the loop must write exactly one struct per
    // element, with no way to skip one.
    w.list_header(T::Struct, static_cast<std::uint32_t>(m.schema.size()));
    for (const SchemaElement& e : m.schema) {
        w.begin_struct();
        // Unset optionals are left out rather than written as zero, since zero is a valid type and
        // repetition code.
        if (e.type) w.field_i32(1, *e.type);
        if (e.type_length) w.field_i32(2, *e.type_length);
        if (e.repetition_type) w.field_i32(3, *e.repetition_type);
        w.field_binary(4, e.name);
        if (e.num_children) w.field_i32(5, *e.num_children);
        if (e.converted_type) w.field_i32(6, *e.converted_type);
        if (e.scale) w.field_i32(7, *e.scale);
        if (e.precision) w.field_i32(8, *e.precision);
        if (e.field_id) w.field_i32(9, *e.field_id);
        if (e.logical_type) {
            // Just the field header, because write_logical_type opens the struct itself;
            // field_struct_begin here would open it twice. The statistics below are written the
            // same way.
            w.field(10, T::Struct);
            write_logical_type(w, *e.logical_type);
        }
        w.end_struct();
    }
    w.field_i64(3, m.num_rows);
    w.field(4, T::List);
    w.list_header(T::Struct, static_cast<std::uint32_t>(m.row_groups.size()));
    for (const RowGroup& g : m.row_groups) {
        w.begin_struct();
        w.field(1, T::List);
        w.list_header(T::Struct, static_cast<std::uint32_t>(g.columns.size()));
        for (const ColumnChunk& c : g.columns) {
            w.begin_struct();
            w.field_i64(2, c.file_offset);
            if (c.meta_data) {
                const ColumnMetaData& md = *c.meta_data;
                w.field_struct_begin(3);
                w.field_i32(1, md.type);
                w.field(2, T::List);
                w.list_header(T::I32, static_cast<std::uint32_t>(md.encodings.size()));
                for (std::int32_t e : md.encodings) w.i32(e);
                w.field(3, T::List);
                w.list_header(T::Binary, static_cast<std::uint32_t>(md.path_in_schema.size()));
                for (const std::string& p : md.path_in_schema) w.binary(p);
                w.field_i32(4, md.codec);
                w.field_i64(5, md.num_values);
                w.field_i64(6, md.total_uncompressed_size);
                w.field_i64(7, md.total_compressed_size);
                if (!md.key_value_metadata.empty()) write_key_values(w, 8, md.key_value_metadata);
                w.field_i64(9, md.data_page_offset);
                if (md.dictionary_page_offset) w.field_i64(11, *md.dictionary_page_offset);
                if (md.statistics) {
                    w.field(12, T::Struct);
                    write_statistics(w, *md.statistics);
                }
                w.end_struct();
            }
            w.end_struct();
        }
        w.field_i64(2, g.total_byte_size);
        w.field_i64(3, g.num_rows);
        if (g.file_offset) w.field_i64(5, *g.file_offset);
        if (g.total_compressed_size) w.field_i64(6, *g.total_compressed_size);
        if (g.ordinal) {
            w.field(7, T::I16);
            // The compact protocol encodes 16-bit and 32-bit integers alike, as zigzag varints, so
            // i32 can write the value. The header still says I16, which is what i16_of expects on
            // reading.
            w.i32(*g.ordinal);
        }
        w.end_struct();
    }
    if (!m.key_value_metadata.empty()) write_key_values(w, 5, m.key_value_metadata);
    if (m.created_by) w.field_binary(6, *m.created_by);
    // Writes one entry per counted column, each a union whose member 1 is an empty struct: the
    // first end_struct closes that member, the second the union. decode_file_metadata skips field
    // 7, so the count is not restored by reading.
    if (m.column_order_count > 0) {
        w.field(7, T::List);
        w.list_header(T::Struct, static_cast<std::uint32_t>(m.column_order_count));
        for (std::size_t i = 0; i < m.column_order_count; ++i) {
            w.begin_struct();
            w.field_struct_begin(1);  // TYPE_ORDER
            w.end_struct();
            w.end_struct();
        }
    }
    w.end_struct();
    out.insert(out.end(), w.bytes().begin(), w.bytes().end());
}

// Mirrors decode_page_header. Sizes must be final before the call, since the header precedes the
// page and states them. The reader refuses a header without fields 1 to 3, so these are written
// unconditionally.
void encode_page_header(const PageHeader& h, std::vector<std::uint8_t>& out) {
    CompactWriter w;
    w.begin_struct();
    w.field_i32(1, h.type);
    w.field_i32(2, h.uncompressed_page_size);
    w.field_i32(3, h.compressed_page_size);
    if (h.crc) w.field_i32(4, *h.crc);
    if (h.data_page) {
        w.field_struct_begin(5);
        w.field_i32(1, h.data_page->num_values);
        w.field_i32(2, h.data_page->encoding);
        w.field_i32(3, h.data_page->definition_level_encoding);
        w.field_i32(4, h.data_page->repetition_level_encoding);
        w.end_struct();
    }
    if (h.dictionary_page) {
        w.field_struct_begin(7);
        w.field_i32(1, h.dictionary_page->num_values);
        w.field_i32(2, h.dictionary_page->encoding);
        w.end_struct();
    }
    if (h.data_page_v2) {
        const DataPageHeaderV2& d = *h.data_page_v2;
        w.field_struct_begin(8);
        w.field_i32(1, d.num_values);
        w.field_i32(2, d.num_nulls);
        w.field_i32(3, d.num_rows);
        w.field_i32(4, d.encoding);
        w.field_i32(5, d.definition_levels_byte_length);
        w.field_i32(6, d.repetition_levels_byte_length);
        w.field_bool(7, d.is_compressed);
        w.end_struct();
    }
    // The stop byte written here is what lets decode_page_header find where the page data begins.
    w.end_struct();
    out.insert(out.end(), w.bytes().begin(), w.bytes().end());
}

}  // namespace vantric::platform::parquet::detail
