/*
 * Keeps a table of opened font faces and picks one for a family query, or for a character that the
 * current face lacks. Faces from plain memory, shared buffers and mapped files all pass through
 * `Impl::add`, which opens the bytes with FreeType and HarfBuzz and stores both objects in a slot.
 * `resolve` and `fallback` look through the slots and, with system fonts on, ask fontconfig for a
 * file and add it by the same route, so a lookup can itself grow the table. Adding a face,
 * removing one or switching system fonts empties the cache of resolved queries, since each can
 * change the answer.
 */
#include "platform/text/font_database.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include <fmt/format.h>

#include "common/mapped_file.h"
#include "common/text.h"
#include "platform/text/detail/face_handles.h"

// Declared as arrays so that each name is itself an address in the font data; declared as
// pointers, the first font bytes would be read as an address.
extern "C" const unsigned char vantric_text_open_sans_regular_begin[];
extern "C" const unsigned char vantric_text_open_sans_regular_end[];
extern "C" const unsigned char vantric_text_open_sans_bold_begin[];
extern "C" const unsigned char vantric_text_open_sans_bold_end[];
extern "C" const unsigned char vantric_text_symbol_font_begin[];
extern "C" const unsigned char vantric_text_symbol_font_end[];

namespace vantric::platform::text {

// The length is the distance between the two symbols, so it follows the embedded data without a
// size constant to maintain. The span points at static data and therefore meets the lifetime rule
// of `add_font_data` for any database.
std::span<const std::uint8_t> embedded_open_sans_regular() {
    return {reinterpret_cast<const std::uint8_t*>(vantric_text_open_sans_regular_begin),
            static_cast<std::size_t>(vantric_text_open_sans_regular_end - vantric_text_open_sans_regular_begin)};
}

std::span<const std::uint8_t> embedded_open_sans_bold() {
    return {reinterpret_cast<const std::uint8_t*>(vantric_text_open_sans_bold_begin),
            static_cast<std::size_t>(vantric_text_open_sans_bold_end - vantric_text_open_sans_bold_begin)};
}

std::span<const std::uint8_t> embedded_symbol_font() {
    return {reinterpret_cast<const std::uint8_t*>(vantric_text_symbol_font_begin),
            static_cast<std::size_t>(vantric_text_symbol_font_end - vantric_text_symbol_font_begin)};
}

// Builds its table by including FreeType's error list a second time with macros that turn each
// entry into a {code, text} row. The include guard has to be undefined first, because the FreeType
// headers above have already pulled the list in and it would expand to nothing.
std::string freetype_error_text(FT_Error error) {
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
// The null text marks the end row; the loop skips it, so it can't be returned as a string.
#define FT_ERROR_END_LIST {0, nullptr}};
    static const struct {
        int code;
        const char* text;
    } table[] =
#include FT_ERRORS_H
    for (const auto& entry : table) {
        if (entry.text != nullptr && entry.code == error) return entry.text;
    }
    // The width of 4 includes the "0x" prefix: code 10 prints as 0x0a.
    return fmt::format("FreeType error {:#04x}", static_cast<int>(error));
}

namespace {

// Separates a failure to open from a failure to map, so the message tells a missing or forbidden
// file from one that could not be mapped. An empty view is also an error, so a returned mapping
// has at least one byte.
Result<MappedFile> map_font_file(const std::filesystem::path& path) {
    auto mapped = MappedFile::open(path);
    if (!mapped) {
        const char* step = mapped.error().step == MapStep::open ? "open" : "map";
        return fail("Could not {} the font file {}: {}", step, path.string(), mapped.error().error.message());
    }
    if (mapped->bytes().empty()) return fail("Could not read the font file {}: it is empty or unreadable", path.string());
    return std::move(*mapped);
}

// `named` has no generic name and leaves the switch for the final return, which also covers a
// value outside the enum.
const char* generic_name(FamilyKind kind) {
    switch (kind) {
        case FamilyKind::serif: return "serif";
        case FamilyKind::sans_serif: return "sans-serif";
        case FamilyKind::cursive: return "cursive";
        case FamilyKind::fantasy: return "fantasy";
        case FamilyKind::monospace: return "monospace";
        case FamilyKind::named: break;
    }
    return "sans-serif";
}

// Shared by all databases in the process, which may live on different threads; the once flag makes
// one of them initialise fontconfig while the others wait. A failed start is not retried: later
// matches return null.
std::once_flag fontconfig_once;
bool fontconfig_ready = false;

}  // namespace

// Owns the FreeType library and the face slots. A slot's position is half of its face's id, so
// slots are emptied and reused but not erased or reordered.
struct FontDatabase::Impl {
    struct Slot {
        std::uint32_t generation = 0;
        bool live = false;
        FaceInfo info;
        FaceHandles handles;
        // At most one of `shared` and `mapping` is set, and it keeps the face's bytes alive. Both
        // are empty for a face added from a plain span, whose bytes the caller owns.
        std::shared_ptr<const std::vector<std::uint8_t>> shared;
        std::optional<MappedFile> mapping;
    };

    FT_Library library = nullptr;
    std::vector<Slot> slots;
    bool system_fonts = false;
    // Answers of `resolve`, keyed by family kind, lowercased name, weight and style.
    std::map<std::tuple<int, std::string, std::uint16_t, int>, FaceId> resolved;

    // Faces belong to the library, so they are closed before it is shut down.
    ~Impl() {
        for (auto& slot : slots) release(slot);
        if (library != nullptr) FT_Done_FreeType(library);
    }

    // Tears down in dependency order: the HarfBuzz font and the FreeType face both read the font
    // bytes, so the buffer or mapping goes last. The generation is kept, because the next `add`
    // must count on from it to tell its face from the old one.
    static void release(Slot& slot) {
        if (slot.handles.hb_font != nullptr) hb_font_destroy(slot.handles.hb_font);
        if (slot.handles.ft_face != nullptr) FT_Done_Face(slot.handles.ft_face);
        slot.handles = {};
        slot.shared.reset();
        slot.mapping.reset();
        slot.live = false;
    }

    // Opens the face completely before touching a slot, so a failure leaves the table and the
    // cache as they were, and `shared` or `mapping` is let go with the parameters. `bytes` must
    // point into whichever of the two is given, or into memory that outlives the database.
    Result<FaceId> add(std::span<const std::uint8_t> bytes, std::uint32_t face_index,
                       std::shared_ptr<const std::vector<std::uint8_t>> shared, std::optional<MappedFile> mapping,
                       const std::filesystem::path& path) {
        if (bytes.empty()) return fail("Could not read the font data: it is empty");
        FT_Face ft_face = nullptr;
        FT_Error error = FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()),
                                            static_cast<FT_Long>(face_index), &ft_face);
        if (error != 0) return fail("Could not read the font data: {}", freetype_error_text(error));
        // Bitmap-only faces are refused: they have no units per em, and callers divide by that
        // value.
        if (!FT_IS_SCALABLE(ft_face) || ft_face->units_per_EM == 0) {
            FT_Done_Face(ft_face);
            return fail("Could not read the font data: the face has no scalable outlines");
        }
        // HarfBuzz reads the same bytes through its own OpenType functions; a new font's scale is the units
        // per em, so positions come out in font units and callers scale by size / units per em.
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                         nullptr);
        // Each HarfBuzz object holds its own reference to the one below it, so dropping ours at
        // once leaves `hb_font` as the sole owner of the chain. The blob does not own the bytes,
        // which stay the slot's concern.
        hb_face_t* hb_face = hb_face_create(blob, face_index);
        hb_blob_destroy(blob);
        hb_font_t* hb_font = hb_font_create(hb_face);
        hb_face_destroy(hb_face);

        // The lowest free slot is reused before the table grows.
        std::size_t index = slots.size();
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (!slots[i].live) {
                index = i;
                break;
            }
        }
        if (index == slots.size()) slots.emplace_back();
        Slot& slot = slots[index];
        // Raised before the id is made, so ids handed out for an earlier face here stop matching.
        // If {0, 1} is removed, the next face in slot 0 is {0, 2} and a kept {0, 1} finds nothing.
        // A default FaceId {0, 0} finds nothing either, as the first face of a slot gets
        // generation 1.
        ++slot.generation;
        slot.live = true;
        slot.handles = {ft_face, hb_font};
        slot.shared = std::move(shared);
        slot.mapping = std::move(mapping);

        FaceInfo& info = slot.info;
        info = {};
        info.id = {static_cast<std::uint32_t>(index), slot.generation};
        info.family = ft_face->family_name != nullptr ? ft_face->family_name : "";
        info.units_per_em = ft_face->units_per_EM;
        info.glyph_count = static_cast<std::uint32_t>(ft_face->num_glyphs);
        info.ascender = ft_face->ascender;
        info.descender = ft_face->descender;
        // FreeType's height is the full baseline distance, so the gap is what remains after ascent
        // and descent. With height 2500, ascender 1900 and descender -500 it is 2500 - 2400 = 100.
        info.line_gap = ft_face->height - (ft_face->ascender - ft_face->descender);
        info.style = (ft_face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? FontStyle::italic : FontStyle::normal;
        info.weight = (ft_face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
        // The OS/2 table gives the exact weight, such as 300 or 600, where the style flag knows
        // only bold or not. A missing table or a value outside 1..1000 keeps the estimate from the
        // flag.
        if (auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft_face, FT_SFNT_OS2));
            os2 != nullptr && os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) {
            info.weight = os2->usWeightClass;
        }
        // A file face records its path and leaves `memory` empty; `in_memory` tells the two apart
        // by the path alone.
        if (path.empty()) info.source.memory = bytes;
        info.source.path = path;
        info.source.face_index = face_index;
        resolved.clear();
        return info.id;
    }

    // The returned pointer leads into `slots`, so an `add` that grows the vector invalidates it.
    Slot* find(FaceId id) {
        if (id.slot >= slots.size()) return nullptr;
        Slot& slot = slots[id.slot];
        return slot.live && slot.generation == id.generation ? &slot : nullptr;
    }

    // The added face of that family closest to the query's weight and style.
    std::optional<FaceId> best_added(std::string_view family, const FontQuery& query) const {
        std::optional<FaceId> best;
        int best_score = 0;
        std::string wanted = ascii_lower(family);
        for (const auto& slot : slots) {
            if (!slot.live || ascii_lower(slot.info.family) != wanted) continue;
            // A slant mismatch costs 10000, more than any distance between weights in 1..1000, so
            // slant decides before weight. For a 700 italic query, a 400 italic face scores 300
            // and beats a 700 upright face at 10000. Italic and oblique count as the same slant,
            // and on a tie the earlier slot stays.
            int score = std::abs(int(slot.info.weight) - int(query.weight)) +
                        ((slot.info.style == FontStyle::normal) != (query.style == FontStyle::normal) ? 10000 : 0);
            if (!best || score < best_score) {
                best = slot.info.id;
                best_score = score;
            }
        }
        return best;
    }

    std::optional<FaceId> already_added(const std::filesystem::path& path, std::uint32_t face_index) const {
        for (const auto& slot : slots) {
            if (slot.live && slot.info.source.path == path && slot.info.source.face_index == face_index) {
                return slot.info.id;
            }
        }
        return std::nullopt;
    }

    // fontconfig's best scalable face for the query's family and weight (the caller destroys it), or null.
    // Resolving a family asks for the query's slant too; a fallback asks for the character instead and takes
    // any slant, since a face that has the character beats one of the right style that lacks it.
    static FcPattern* fontconfig_best_match(const FontQuery& query, std::optional<char32_t> character) {
        std::call_once(fontconfig_once, [] { fontconfig_ready = FcInit() == FcTrue; });
        if (!fontconfig_ready) return nullptr;
        FcPattern* pattern = FcPatternCreate();
        std::string family = query.family.kind == FamilyKind::named ? query.family.name : generic_name(query.family.kind);
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        // fontconfig has its own weight scale (regular is 80, bold 200), so the OpenType weight is
        // converted.
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(query.weight));
        if (character) {
            FcCharSet* wanted = FcCharSetCreate();
            FcCharSetAddChar(wanted, *character);
            FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
            // The pattern holds its own reference to the character set, so ours can go.
            FcCharSetDestroy(wanted);
        } else {
            FcPatternAddInteger(pattern, FC_SLANT,
                                query.style == FontStyle::italic    ? FC_SLANT_ITALIC
                                : query.style == FontStyle::oblique ? FC_SLANT_OBLIQUE
                                                                    : FC_SLANT_ROMAN);
        }
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // The user's configuration rules must be applied before the defaults fill the remaining
        // gaps, and both before matching; a match on the bare pattern would miss family aliases
        // such as "monospace".
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        return match;
    }

    // fontconfig's choice for a query: (file, face index, family), or nothing.
    static std::optional<std::tuple<std::filesystem::path, std::uint32_t, std::string>> fontconfig_match(
        const FontQuery& query) {
        FcPattern* match = fontconfig_best_match(query, std::nullopt);
        if (match == nullptr) return std::nullopt;
        std::optional<std::tuple<std::filesystem::path, std::uint32_t, std::string>> out;
        FcChar8* file = nullptr;
        FcChar8* found_family = nullptr;
        int index = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            if (FcPatternGetString(match, FC_FAMILY, 0, &found_family) != FcResultMatch) found_family = nullptr;
            // The strings belong to `match`, so they are copied out before it is destroyed.
            // fontconfig puts a variable font's named instance in the upper 16 bits of the index;
            // the mask keeps the face number, so 0x20001 gives face 1.
            out.emplace(reinterpret_cast<const char*>(file), static_cast<std::uint32_t>(index & 0xFFFF),
                        found_family != nullptr ? reinterpret_cast<const char*>(found_family) : "");
        }
        FcPatternDestroy(match);
        return out;
    }
};

FontDatabase::FontDatabase() : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0) throw InvariantFailure("FreeType could not be initialised");
}

// Defined here because `unique_ptr` needs the complete `Impl` to delete it, and the header only
// declares it.
FontDatabase::~FontDatabase() = default;

Result<FaceId> FontDatabase::add_font_data(std::span<const std::uint8_t> bytes, std::uint32_t face_index) {
    return impl_->add(bytes, face_index, nullptr, std::nullopt, {});
}

Result<FaceId> FontDatabase::add_font_data(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                           std::uint32_t face_index) {
    if (!bytes) return fail("Could not read the font data: it is empty");
    // The view is taken before the pointer is moved; moving a `shared_ptr` leaves the vector where
    // it is, so the view stays valid.
    std::span<const std::uint8_t> view(*bytes);
    return impl_->add(view, face_index, std::move(bytes), std::nullopt, {});
}

Result<FaceId> FontDatabase::add_font_file(const std::filesystem::path& path, std::uint32_t face_index) {
    MappedFile mapping = VANTRIC_TRY(map_font_file(path));
    // The view is taken before the mapping moves into the slot, so this relies on a moved
    // MappedFile keeping its bytes at the same address.
    const std::span<const std::uint8_t> view = mapping.bytes();
    return Result<FaceId>(impl_->add(view, face_index, nullptr, std::move(mapping), path))
        .context("Could not load the font {}", path.string());
}

bool FontDatabase::remove(FaceId id) {
    Impl::Slot* slot = impl_->find(id);
    if (slot == nullptr) return false;
    Impl::release(*slot);
    impl_->resolved.clear();
    return true;
}

void FontDatabase::use_system_fonts(bool on) {
    impl_->system_fonts = on;
    impl_->resolved.clear();
}

// Tries the sources in order and stores the first answer. Failures are not stored, so a later call
// searches again.
Result<FaceId> FontDatabase::resolve(const FontQuery& query) {
    auto key = std::make_tuple(static_cast<int>(query.family.kind), ascii_lower(query.family.name), query.weight,
                               static_cast<int>(query.style));
    if (auto it = impl_->resolved.find(key); it != impl_->resolved.end() && impl_->find(it->second) != nullptr) {
        return it->second;
    }
    std::optional<FaceId> chosen;
    if (query.family.kind == FamilyKind::named) chosen = impl_->best_added(query.family.name, query);
    if (!chosen && impl_->system_fonts) {
        if (auto match = Impl::fontconfig_match(query)) {
            const auto& [path, index, family] = *match;
            // fontconfig returns its nearest font even when the family is not installed, so for a
            // named family the result counts only if the name matches.
            bool acceptable =
                query.family.kind != FamilyKind::named || equals_ignoring_ascii_case(family, query.family.name);
            if (acceptable) {
                chosen = impl_->already_added(path, index);
                if (!chosen) {
                    // A file that can't be loaded is no error here; the search goes on with the
                    // faces already present.
                    if (auto added = add_font_file(path, index)) chosen = *added;
                }
            }
        }
    }
    // Faces from memory come before file faces, so a system font loaded by an earlier lookup does
    // not displace the program's own font as the default.
    if (!chosen) {
        for (const auto& slot : impl_->slots) {
            if (slot.live && slot.info.source.in_memory()) {
                chosen = slot.info.id;
                break;
            }
        }
    }
    if (!chosen) {
        for (const auto& slot : impl_->slots) {
            if (slot.live) {
                chosen = slot.info.id;
                break;
            }
        }
    }
    if (!chosen) return fail("No font is available for the family {}", query.family.kind == FamilyKind::named
                                                                            ? query.family.name
                                                                            : std::string(generic_name(query.family.kind)));
    // Stored last, because `add_font_file` above empties the cache.
    impl_->resolved[key] = *chosen;
    return *chosen;
}

// A system face found here is added to the table, so the next request for a character it covers is
// met by the first loop without asking fontconfig.
std::optional<FaceId> FontDatabase::fallback(char32_t character, const FontQuery& query, FaceId primary) {
    auto has = [&](const Impl::Slot& slot) { return FT_Get_Char_Index(slot.handles.ft_face, character) != 0; };
    for (const auto& slot : impl_->slots) {
        if (slot.live && slot.info.id != primary && has(slot)) return slot.info.id;
    }
    if (!impl_->system_fonts) return std::nullopt;
    FcPattern* match = Impl::fontconfig_best_match(query, character);
    if (match == nullptr) return std::nullopt;
    std::optional<FaceId> chosen;
    FcChar8* file = nullptr;
    FcCharSet* coverage = nullptr;
    int index = 0;
    // The match can lack the character, since fontconfig returns the closest font, so its coverage
    // is checked before the file is loaded. `file` and `coverage` belong to `match`, which must
    // live until both have been used.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetCharSet(match, FC_CHARSET, 0, &coverage) == FcResultMatch &&
        FcCharSetHasChar(coverage, character) == FcTrue) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        std::filesystem::path path(reinterpret_cast<const char*>(file));
        auto face_index = static_cast<std::uint32_t>(index & 0xFFFF);
        chosen = impl_->already_added(path, face_index);
        if (!chosen) {
            if (auto added = add_font_file(path, face_index)) chosen = *added;
        }
    }
    FcPatternDestroy(match);
    // The file may turn out to be the primary face itself, which is no alternative to it.
    if (chosen && *chosen == primary) chosen.reset();
    return chosen;
}

// The pointer holds until the face is removed or an add, including one made by `resolve` or
// `fallback`, grows the table.
const FaceInfo* FontDatabase::face(FaceId id) const {
    Impl::Slot* slot = impl_->find(id);
    return slot != nullptr ? &slot->info : nullptr;
}

std::vector<FaceId> FontDatabase::faces() const {
    std::vector<FaceId> out;
    for (const auto& slot : impl_->slots) {
        if (slot.live) out.push_back(slot.info.id);
    }
    return out;
}

FaceHandles* FontDatabase::handles(FaceId id) {
    Impl::Slot* slot = impl_->find(id);
    return slot != nullptr ? &slot->handles : nullptr;
}

}  // namespace vantric::platform::text
