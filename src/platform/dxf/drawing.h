// The in-memory form of a parsed DXF drawing: tags (group code + typed value) grouped into records.
//
// A record keeps every tag it had in file order, repeats included, so a caller reads what it needs by group
// code (`Entity::real(40)`, or a walk over `tags` for repeated vertex codes). Strings are UTF-8 with the
// file's code page, `\U+XXXX`, `\M+nXXXX` and caret escapes already decoded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantric::platform::dxf {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator==(const Vec3&) const = default;
};

// How the value of a group code is stored; the code alone decides it.
enum class TagType : std::uint8_t {
    String,   // text, handles, names; also codes the format leaves undefined
    Real,     // 64-bit float
    Integer,  // 16/32/64-bit integers and booleans
    Binary,   // binary chunk, kept as upper-case hexadecimal text in `text`
};

TagType tag_type(int code);

struct Tag {
    int code = 0;
    TagType type = TagType::String;
    // Real tags carry their value in `real` and its rounded, saturated form in `integer`; Integer tags carry
    // theirs in `integer` and the same value as a double in `real`. String and Binary tags use `text`.
    double real = 0.0;
    std::int64_t integer = 0;
    std::string text;
};

// One record: an entity, a table record, a BLOCK header or an object. `kind` is the text of its group 0.
struct Entity {
    std::string kind;
    std::vector<Tag> tags;
    // Tags after an R2018 "Embedded Object" marker (group 101), which reuse ordinary codes with other meanings.
    std::vector<Tag> embedded;
    // POLYLINE: its VERTEX records; INSERT: its ATTRIB records. The closing SEQEND is not kept.
    std::vector<Entity> children;

    // First tag with that code, or null.
    const Tag* find(int code) const;
    bool has(int code) const { return find(code) != nullptr; }
    // Value of the first tag with that code, or the fallback when it is absent.
    double real(int code, double fallback = 0.0) const;
    std::int64_t integer(int code, std::int64_t fallback = 0) const;
    std::string_view text(int code, std::string_view fallback = {}) const;
    // The point whose x is the first tag `x_code`, y the first `x_code + 10`, z the first `x_code + 20`;
    // each missing coordinate takes the fallback's.
    Vec3 point(int x_code, Vec3 fallback = {}) const;
};

struct HeaderVariable {
    std::string name;  // with its leading "$"
    std::vector<Tag> tags;
};

struct Table {
    std::string name;  // LAYER, LTYPE, ...
    std::vector<Entity> records;
};

// A LAYER table record in the form most callers want.
struct Layer {
    std::string name;
    int color = 7;               // ACI number as stored, sign removed
    bool on = true;              // a negative colour number marks a layer that is off
    bool frozen = false;         // flag bit 1
    bool has_true_color = false; // group 420 present
    std::uint32_t true_color = 0;  // 0x00RRGGBB
    std::string linetype;
};

struct Block {
    std::string name;
    Vec3 base_point;
    int flags = 0;
    std::vector<Entity> entities;
};

enum class Format : std::uint8_t { Text, Binary, Dxb };

struct Drawing {
    Format format = Format::Text;
    std::string version = "AC1009";  // $ACADVER; AC1009 when the file names none
    std::string code_page;           // $DWGCODEPAGE as written, empty when absent
    std::vector<HeaderVariable> header;
    std::vector<Table> tables;  // every table, file order
    std::vector<Layer> layers;  // the LAYER table's records, file order (duplicates kept)
    std::vector<Block> blocks;  // file order
    std::vector<Entity> entities;

    const HeaderVariable* find_header(std::string_view name) const;
    const Table* find_table(std::string_view name) const;
    // Exact, case-sensitive name match; when a name is defined twice the later definition wins.
    const Block* find_block(std::string_view name) const;
};

}  // namespace vantric::platform::dxf
