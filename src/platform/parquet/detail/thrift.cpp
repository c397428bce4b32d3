/*
 * Reads and writes the Thrift compact encoding one value at a time over a byte buffer. The reader
 * moves a single position forward and checks the bytes left before it consumes any, while the
 * writer appends to its own vector. Both keep the last field id of the current struct plus a stack
 * of the enclosing ones, because field ids are stored as differences. Each begin_struct therefore
 * needs its end_struct, and fields must be handled in stream order. A caller reads a field header,
 * then either reads the value of that type or calls skip, so that the position lands on the next
 * header.
 */
#include "platform/parquet/detail/thrift.h"

#include "common/byte_order.h"

namespace vantric::platform::parquet::detail {
namespace {
// Limits both the stack of open structs and the recursion of skip_value, so nested input cannot
// exhaust the call stack.
constexpr int max_depth = 64;
constexpr std::uint32_t max_container = 10'000'000;
// Maps small magnitudes of either sign to small unsigned numbers, which keeps varints short: 0,
// -1, 1, -2 become 0, 1, 2, 3. The right shift of a negative value gives all ones, which flips the
// other bits.
std::uint64_t zigzag(std::int64_t v) { return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63); }
// Undoes zigzag: for 3, the half is 1 and the low bit gives a mask of all ones, so the result is
// -2.
std::int64_t unzigzag(std::uint64_t u) { return static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1); }
}  // namespace

Status CompactReader::begin_struct() {
    if (last_ids_.size() >= max_depth) return fail("Thrift structures nest deeper than {}", max_depth);
    // The outer struct's last id is saved and the count restarts at 0, since the first delta of a
    // nested struct is relative to 0.
    last_ids_.push_back(last_id_);
    last_id_ = 0;
    return {};
}

void CompactReader::end_struct() {
    last_id_ = last_ids_.empty() ? 0 : last_ids_.back();
    if (!last_ids_.empty()) last_ids_.pop_back();
}

Result<std::uint64_t> CompactReader::read_varint() {
    std::uint64_t value = 0;
    // Seven payload bits per byte, lowest group first: 0xAC 0x02 gives 44 + (2 << 7) = 300. Shifts
    // run from 0 to 63, which is ten bytes at most.
    for (int shift = 0; shift < 70; shift += 7) {
        if (pos_ >= data_.size()) return fail("Thrift data ends inside a varint at byte {}", pos_);
        const std::uint8_t byte = data_[pos_++];
        // The tenth byte has room for one bit only (63 + 1 = 64). Without this test the shift
        // would drop the higher bits and return a wrong number.
        if (shift == 63 && (byte & 0x7E) != 0) return fail("Thrift varint overflows 64 bits at byte {}", pos_);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
    return fail("Thrift varint longer than 10 bytes at byte {}", pos_);
}

Result<ThriftField> CompactReader::read_field() {
    if (pos_ >= data_.size()) return fail("Thrift data ends inside a struct at byte {}", pos_);
    const std::uint8_t byte = data_[pos_++];
    ThriftField field;
    field.type = static_cast<ThriftType>(byte & 0x0F);
    // A stop byte carries no id, so the last id is left alone; end_struct restores the outer one.
    if (field.type == ThriftType::Stop) return field;
    if (byte & 0x0F && (byte & 0x0F) > 13) return fail("unknown Thrift field type {} at byte {}", byte & 0x0F, pos_ - 1);
    // The high nibble is the distance from the previous field id. After id 1, byte 0x36 means id 4
    // with type 6 (I64). A nibble of 0 means the full id follows as a zigzag varint.
    const int delta = byte >> 4;
    if (delta != 0) {
        field.id = static_cast<std::int16_t>(last_id_ + delta);
    } else {
        field.id = VANTRIC_TRY(read_i16());
    }
    last_id_ = field.id;
    return field;
}

Result<std::int8_t> CompactReader::read_i8() {
    if (pos_ >= data_.size()) return fail("Thrift data ends inside an i8 at byte {}", pos_);
    return static_cast<std::int8_t>(data_[pos_++]);
}

Result<std::int16_t> CompactReader::read_i16() {
    const std::int64_t v = unzigzag(VANTRIC_TRY(read_varint()));
    // The varint can hold 64 bits, so the range is tested before narrowing; a cast alone would
    // wrap silently.
    if (v < INT16_MIN || v > INT16_MAX) return fail("Thrift i16 value {} out of range", v);
    return static_cast<std::int16_t>(v);
}

Result<std::int32_t> CompactReader::read_i32() {
    const std::int64_t v = unzigzag(VANTRIC_TRY(read_varint()));
    if (v < INT32_MIN || v > INT32_MAX) return fail("Thrift i32 value {} out of range", v);
    return static_cast<std::int32_t>(v);
}

Result<std::int64_t> CompactReader::read_i64() { return unzigzag(VANTRIC_TRY(read_varint())); }

Result<double> CompactReader::read_double() {
    if (data_.size() - pos_ < 8) return fail("Thrift data ends inside a double at byte {}", pos_);
    const double v = load_le<double>(data_.data() + pos_);
    pos_ += 8;
    return v;
}

Result<bool> CompactReader::read_bool_element() {
    if (pos_ >= data_.size()) return fail("Thrift data ends inside a bool at byte {}", pos_);
    return data_[pos_++] == 1;
}

Result<std::string_view> CompactReader::read_binary() {
    const std::uint64_t length = VANTRIC_TRY(read_varint());
    // Comparing with the bytes left, rather than adding length to pos_, cannot overflow for a huge
    // length. The returned view points into the input buffer and lives only as long as it does.
    if (length > data_.size() - pos_)
        return fail("Thrift binary of {} bytes runs past the end of its data ({} bytes left)", length, data_.size() - pos_);
    std::string_view view(reinterpret_cast<const char*>(data_.data() + pos_), static_cast<std::size_t>(length));
    pos_ += static_cast<std::size_t>(length);
    return view;
}

Result<ThriftList> CompactReader::read_list() {
    if (pos_ >= data_.size()) return fail("Thrift data ends inside a list header at byte {}", pos_);
    const std::uint8_t byte = data_[pos_++];
    ThriftList list;
    list.element = static_cast<ThriftType>(byte & 0x0F);
    std::uint64_t size = byte >> 4;
    // A nibble of 15 is a marker, not a size: 0x35 is three I32 elements, while 0xF5 0x14 is
    // twenty.
    if (size == 15) size = VANTRIC_TRY(read_varint());
    // Every element takes at least one byte, except bools in a few writers' byte form (still one byte each).
    if (size > max_container || size > data_.size() - pos_)
        return fail("Thrift list of {} elements cannot fit in the {} bytes left", size, data_.size() - pos_);
    list.size = static_cast<std::uint32_t>(size);
    return list;
}

Status CompactReader::expect(const ThriftField& field, ThriftType type) {
    const bool is_bool = field.type == ThriftType::BoolTrue || field.type == ThriftType::BoolFalse;
    // A bool field carries its value in the type nibble, so either bool type satisfies an expected
    // bool.
    if (type == ThriftType::BoolTrue || type == ThriftType::BoolFalse) {
        if (is_bool) return {};
    } else if (field.type == type) {
        return {};
    }
    return fail("Thrift field {} has wire type {}, expected {}", field.id, static_cast<int>(field.type), static_cast<int>(type));
}

Status CompactReader::skip(ThriftType type) { return skip_value(type, 0); }

Status CompactReader::skip_value(ThriftType type, int depth) {
    if (depth > max_depth) return fail("Thrift values nest deeper than {}", max_depth);
    switch (type) {
        case ThriftType::BoolTrue: case ThriftType::BoolFalse: return {};
        case ThriftType::I8: VANTRIC_TRY(read_i8()); return {};
        // The three integer widths share one wire form, so a varint is consumed and the range of
        // the value is not checked.
        case ThriftType::I16: case ThriftType::I32: case ThriftType::I64: VANTRIC_TRY(read_varint()); return {};
        case ThriftType::Double: VANTRIC_TRY(read_double()); return {};
        case ThriftType::Binary: VANTRIC_TRY(read_binary()); return {};
        case ThriftType::Uuid:
            if (data_.size() - pos_ < 16) return fail("Thrift data ends inside a UUID");
            pos_ += 16;
            return {};
        case ThriftType::List: case ThriftType::Set: {
            const ThriftList list = VANTRIC_TRY(read_list());
            for (std::uint32_t i = 0; i < list.size; ++i) {
                if (list.element == ThriftType::BoolTrue || list.element == ThriftType::BoolFalse) {
                    VANTRIC_TRY(read_bool_element());
                } else {
                    VANTRIC_TRY(skip_value(list.element, depth + 1));
                }
            }
            return {};
        }
        case ThriftType::Map: {
            const std::uint64_t size = VANTRIC_TRY(read_varint());
            if (size == 0) return {};
            if (size > data_.size() - pos_) return fail("Thrift map of {} entries cannot fit in its data", size);
            if (pos_ >= data_.size()) return fail("Thrift data ends inside a map header");
            const std::uint8_t kinds = data_[pos_++];
            for (std::uint64_t i = 0; i < size; ++i) {
                VANTRIC_TRY(skip_value(static_cast<ThriftType>(kinds >> 4), depth + 1));
                VANTRIC_TRY(skip_value(static_cast<ThriftType>(kinds & 0x0F), depth + 1));
            }
            return {};
        }
        case ThriftType::Struct: {
            // Skipped structs still need their own id scope; otherwise reading their fields would
            // shift last_id_ and the next field of the outer struct would get a wrong id.
            VANTRIC_TRY(begin_struct());
            for (;;) {
                const ThriftField field = VANTRIC_TRY(read_field());
                if (field.is_stop()) break;
                VANTRIC_TRY(skip_value(field.type, depth + 1));
            }
            end_struct();
            return {};
        }
        case ThriftType::Stop: break;
    }
    return fail("cannot skip Thrift value of type {}", static_cast<int>(type));
}

void CompactWriter::begin_struct() {
    last_ids_.push_back(last_id_);
    last_id_ = 0;
}

void CompactWriter::end_struct() {
    // The zero is the stop marker. Calls must pair with begin_struct, because the stack is read
    // here without an emptiness test.
    out_.push_back(0);
    last_id_ = last_ids_.back();
    last_ids_.pop_back();
}

void CompactWriter::field(std::int16_t id, ThriftType type) {
    const int delta = id - last_id_;
    // The short form takes one byte but fits only forward steps of 1 to 15. Going from id 1 to 20
    // writes the type byte and then zigzag(20) = 40; a lower or repeated id takes this long form
    // too.
    if (delta > 0 && delta <= 15) {
        out_.push_back(static_cast<std::uint8_t>((delta << 4) | static_cast<int>(type)));
    } else {
        out_.push_back(static_cast<std::uint8_t>(type));
        varint(zigzag(id));
    }
    last_id_ = id;
}

void CompactWriter::field_bool(std::int16_t id, bool value) { field(id, value ? ThriftType::BoolTrue : ThriftType::BoolFalse); }
// The comma operator runs left to right, so the header is written before the value; the methods
// below depend on the same order.
void CompactWriter::field_i32(std::int16_t id, std::int32_t value) { field(id, ThriftType::I32), i32(value); }
void CompactWriter::field_i64(std::int16_t id, std::int64_t value) { field(id, ThriftType::I64), i64(value); }
void CompactWriter::field_binary(std::int16_t id, std::string_view value) { field(id, ThriftType::Binary), binary(value); }

void CompactWriter::list_header(ThriftType element, std::uint32_t size) {
    // Size 15 must use the long form, since that nibble announces a varint. Three structs make
    // 0x3C; twenty make 0xFC 0x14.
    if (size < 15) {
        out_.push_back(static_cast<std::uint8_t>((size << 4) | static_cast<int>(element)));
    } else {
        out_.push_back(static_cast<std::uint8_t>(0xF0 | static_cast<int>(element)));
        varint(size);
    }
}

void CompactWriter::varint(std::uint64_t value) {
    while (value >= 0x80) {
        // The cast keeps the low eight bits, and the set top bit tells the reader to go on: 300 is
        // written as 0xAC, then 0x02.
        out_.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out_.push_back(static_cast<std::uint8_t>(value));
}

void CompactWriter::i32(std::int32_t value) { varint(zigzag(value)); }
void CompactWriter::i64(std::int64_t value) { varint(zigzag(value)); }

void CompactWriter::binary(std::string_view value) {
    varint(value.size());
    out_.insert(out_.end(), value.begin(), value.end());
}

}  // namespace vantric::platform::parquet::detail
