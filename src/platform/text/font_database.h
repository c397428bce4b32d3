// Font faces for shaping and rasterising: faces added from memory or files, and the system's installed fonts
// found by family through fontconfig.
//
// Every face is reached through a `FaceId` (slot index plus generation): a removed face's id stays invalid
// even when its slot is reused. Face bytes are never copied: memory given as a span must outlive the
// database, shared buffers are held, and font files are memory-mapped while their face is in the database.
//
//     FontDatabase fonts;
//     fonts.add_font_data(embedded_open_sans_regular());   // the fallback available everywhere
//     fonts.use_system_fonts(true);
//     FaceId face = fonts.resolve({FontFamily::monospace()});
//
// A FontDatabase is used from one thread at a time.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace vantric::platform::text {

// The bytes of Open Sans Regular (TrueType) that the program carries in its read-only data.
std::span<const std::uint8_t> embedded_open_sans_regular();
// Open Sans Bold (TrueType), the interface's bold family.
std::span<const std::uint8_t> embedded_open_sans_bold();
// DejaVu Sans (TrueType): the arrows, geometric shapes and symbols that Open Sans has no glyph for.
std::span<const std::uint8_t> embedded_symbol_font();

struct FaceId {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    auto operator<=>(const FaceId&) const = default;
};

enum class FamilyKind : std::uint8_t { named, serif, sans_serif, cursive, fantasy, monospace };

struct FontFamily {
    FamilyKind kind = FamilyKind::sans_serif;
    std::string name;  // only for `named`
    static FontFamily named(std::string family) { return {FamilyKind::named, std::move(family)}; }
    static FontFamily serif() { return {FamilyKind::serif, {}}; }
    static FontFamily sans_serif() { return {FamilyKind::sans_serif, {}}; }
    static FontFamily monospace() { return {FamilyKind::monospace, {}}; }
    bool operator==(const FontFamily&) const = default;
};

enum class FontStyle : std::uint8_t { normal, italic, oblique };

struct FontQuery {
    FontFamily family;
    std::uint16_t weight = 400;  // 100..900 as in OpenType
    FontStyle style = FontStyle::normal;
    bool operator==(const FontQuery&) const = default;
};

// Where a face's bytes come from: memory (the span is valid while the face exists) or a file.
struct FaceSource {
    std::span<const std::uint8_t> memory;  // empty for file faces
    std::filesystem::path path;            // empty for memory faces
    std::uint32_t face_index = 0;
    bool in_memory() const { return path.empty(); }
};

struct FaceInfo {
    FaceId id;
    std::string family;  // the face's own family name
    std::uint16_t weight = 400;
    FontStyle style = FontStyle::normal;
    std::uint16_t units_per_em = 0;
    std::uint32_t glyph_count = 0;
    // Horizontal metrics in font units (descender negative below the baseline).
    std::int32_t ascender = 0;
    std::int32_t descender = 0;
    std::int32_t line_gap = 0;
    FaceSource source;
};

struct FaceHandles;  // the shaping and rasterising objects of one face (implementation detail)

class FontDatabase {
public:
    FontDatabase();
    ~FontDatabase();
    FontDatabase(const FontDatabase&) = delete;
    FontDatabase& operator=(const FontDatabase&) = delete;

    // Adds face `face_index` of font data that lives at least as long as the database (no copy).
    [[nodiscard]] Result<FaceId> add_font_data(std::span<const std::uint8_t> bytes, std::uint32_t face_index = 0);
    // Adds face `face_index` of a shared buffer, which the database keeps alive.
    [[nodiscard]] Result<FaceId> add_font_data(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                               std::uint32_t face_index = 0);
    // Memory-maps a font file and adds one of its faces; the mapping lasts until the face is removed.
    [[nodiscard]] Result<FaceId> add_font_file(const std::filesystem::path& path, std::uint32_t face_index = 0);
    // Removes a face; its id (and every copy of it) stops resolving. False when it was not there.
    bool remove(FaceId id);

    // Whether `resolve` may look in the system's installed fonts (fontconfig). Off by default.
    void use_system_fonts(bool on);

    // The face to use for a query: an added face of that family (closest weight and style) first, then with
    // system fonts on fontconfig's choice (a generic family always takes fontconfig's choice; a named family
    // only when fontconfig finds that family), else the first added face. Fails only with no face at all.
    [[nodiscard]] Result<FaceId> resolve(const FontQuery& query);

    // A face other than `primary` that has a glyph for the character: an added face first, then with system
    // fonts on fontconfig's choice for the query's family and that character. Nothing when none has it.
    [[nodiscard]] std::optional<FaceId> fallback(char32_t character, const FontQuery& query, FaceId primary);

    // The face of that id, or null when it does not exist (any more).
    const FaceInfo* face(FaceId id) const;
    // All faces in the database, in slot order.
    std::vector<FaceId> faces() const;

    // Shaping and rasterising handles of a face (null when it does not exist). For the library's own use.
    FaceHandles* handles(FaceId id);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantric::platform::text
