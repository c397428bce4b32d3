/*
 * Maps group codes to value types and finds tags, header variables, tables and blocks by linear
 * search. Entity's getters go through find(), so they see tags alone, not embedded or children.
 */
#include "platform/dxf/drawing.h"

#include "platform/dxf/detail/tag_reader.h"

namespace vantric::platform::dxf {

TagType tag_type(int code) {
    switch (detail::value_kind(code)) {
        case detail::ValueKind::String: return TagType::String;
        case detail::ValueKind::Real: return TagType::Real;
        case detail::ValueKind::Binary: return TagType::Binary;
        default: return TagType::Integer;
    }
}

const Tag* Entity::find(int code) const {
    for (const Tag& tag : tags) {
        // Points into tags, so it is valid only until that vector changes.
        if (tag.code == code) return &tag;
    }
    return nullptr;
}

double Entity::real(int code, double fallback) const {
    const Tag* tag = find(code);
    // The type is not checked: a String tag from the readers gives 0.0 here, not the fallback.
    return tag ? tag->real : fallback;
}

std::int64_t Entity::integer(int code, std::int64_t fallback) const {
    const Tag* tag = find(code);
    return tag ? tag->integer : fallback;
}

std::string_view Entity::text(int code, std::string_view fallback) const {
    const Tag* tag = find(code);
    // The view refers to the tag's own string or the caller's fallback, and must not outlive it.
    return tag ? std::string_view(tag->text) : fallback;
}

Vec3 Entity::point(int x_code, Vec3 fallback) const {
    // For x_code 10 this reads 10, 20 and 30, each looked up separately.
    return Vec3{real(x_code, fallback.x), real(x_code + 10, fallback.y), real(x_code + 20, fallback.z)};
}

const HeaderVariable* Drawing::find_header(std::string_view name) const {
    for (const HeaderVariable& variable : header) {
        if (variable.name == name) return &variable;
    }
    return nullptr;
}

const Table* Drawing::find_table(std::string_view name) const {
    for (const Table& table : tables) {
        if (table.name == name) return &table;
    }
    return nullptr;
}

const Block* Drawing::find_block(std::string_view name) const {
    // Searching backwards makes the first hit the last definition; find_table returns the
    // earliest.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        if (it->name == name) return &*it;
    }
    return nullptr;
}

}  // namespace vantric::platform::dxf
