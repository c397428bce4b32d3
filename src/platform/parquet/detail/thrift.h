// Thrift compact protocol, as Parquet uses it: bare structs (no message envelope) with field-id deltas,
// zigzag varints, length-prefixed binaries and lists. Decoding is bounds-checked against the buffer and limited
// in depth, string length and container size, so a hostile footer cannot make us read or allocate without bound.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace vantric::platform::parquet::detail {

enum class ThriftType : std::uint8_t {
    Stop = 0, BoolTrue = 1, BoolFalse = 2, I8 = 3, I16 = 4, I32 = 5, I64 = 6, Double = 7, Binary = 8, List = 9,
    Set = 10, Map = 11, Struct = 12, Uuid = 13,
};

struct ThriftField {
    ThriftType type = ThriftType::Stop;
    std::int16_t id = 0;
    bool is_stop() const { return type == ThriftType::Stop; }
};

struct ThriftList {
    ThriftType element = ThriftType::Stop;
    std::uint32_t size = 0;
};

class CompactReader {
public:
    explicit CompactReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t position() const { return pos_; }

    [[nodiscard]] Status begin_struct();
    void end_struct();
    [[nodiscard]] Result<ThriftField> read_field();
    // The value of a bool field lives in its header type.
    static bool field_bool(const ThriftField& field) { return field.type == ThriftType::BoolTrue; }

    [[nodiscard]] Result<std::uint64_t> read_varint();
    [[nodiscard]] Result<std::int8_t> read_i8();
    [[nodiscard]] Result<std::int16_t> read_i16();
    [[nodiscard]] Result<std::int32_t> read_i32();
    [[nodiscard]] Result<std::int64_t> read_i64();
    [[nodiscard]] Result<double> read_double();
    [[nodiscard]] Result<bool> read_bool_element();
    [[nodiscard]] Result<std::string_view> read_binary();
    [[nodiscard]] Result<ThriftList> read_list();
    [[nodiscard]] Status skip(ThriftType type);

    // Checks that a field has the expected wire type.
    [[nodiscard]] static Status expect(const ThriftField& field, ThriftType type);

private:
    Status skip_value(ThriftType type, int depth);
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    std::vector<std::int16_t> last_ids_;
    std::int16_t last_id_ = 0;
};

class CompactWriter {
public:
    std::vector<std::uint8_t>& bytes() { return out_; }

    void begin_struct();
    void end_struct();  // writes the stop byte
    void field(std::int16_t id, ThriftType type);
    void field_bool(std::int16_t id, bool value);
    void field_i32(std::int16_t id, std::int32_t value);
    void field_i64(std::int16_t id, std::int64_t value);
    void field_binary(std::int16_t id, std::string_view value);
    void field_struct_begin(std::int16_t id) { field(id, ThriftType::Struct), begin_struct(); }
    void list_header(ThriftType element, std::uint32_t size);
    void varint(std::uint64_t value);
    void i32(std::int32_t value);
    void i64(std::int64_t value);
    void i8(std::int8_t value) { out_.push_back(static_cast<std::uint8_t>(value)); }
    void binary(std::string_view value);

private:
    std::vector<std::uint8_t> out_;
    std::vector<std::int16_t> last_ids_;
    std::int16_t last_id_ = 0;
};

}  // namespace vantric::platform::parquet::detail
