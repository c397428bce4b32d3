/*
 * Detects whether the bytes are binary DXF, DXB or text DXF, and turns the DXF forms into a
 * Drawing. DXB input goes to its own reader. For the other two, a tag source feeds Builder, whose
 * section readers share a single tag of look-ahead: peek fills it, consume releases it, and a tag
 * that is not consumed stays for whichever method peeks next. Sections are read in file order, and
 * strings are decoded with the version and code page known when they are met, so the header
 * normally has to come before the text it governs.
 */
#include "platform/dxf/reader.h"

#include <cstdlib>
#include <optional>

#include "platform/dxf/detail/dxb_reader.h"
#include "platform/dxf/detail/encoding.h"
#include "platform/dxf/detail/tag_reader.h"

namespace vantric::platform::dxf {
namespace {

using detail::RawTag;
using detail::TagSource;

// The view stops before the literal's terminating NUL, so it holds 21 bytes; read_drawing checks
// the 22nd byte itself.
constexpr std::string_view binary_sentinel = "AutoCAD Binary DXF\r\n\x1a";  // + NUL: 22 bytes
constexpr std::size_t binary_sentinel_size = 22;
constexpr std::string_view dxb_sentinel = "AutoCAD DXB 1.0\r\n\x1a";  // + NUL: 19 bytes
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// Writes two uppercase digits per byte, high half first, so byte 0x3F becomes "3F". The loop
// variable is unsigned so that bytes from 0x80 up still give an index of 0 to 15.
std::string to_hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0xF]);
    }
    return out;
}

// Builds the drawing from the tag stream with one tag of look-ahead.
class Builder {
public:
    // Source and options are held by reference and must outlive the builder.
    Builder(TagSource& source, const ReadOptions& options, Format format) : source_(source), options_(options) {
        drawing_.format = format;
    }

    // Walks the sections until EOF or the end of the input, then moves the drawing out, so a
    // builder serves for one run. Tags after the EOF record are not looked at.
    Result<Drawing> run() {
        bool saw_any = false;
        for (;;) {
            bool more = VANTRIC_TRY(peek());
            if (!more) break;
            saw_any = true;
            if (is_record(current_, "EOF")) {
                saw_eof_ = true;
                break;
            }
            if (!is_record(current_, "SECTION")) {
                consume();  // stray tag between sections: ignored
                continue;
            }
            consume();
            more = VANTRIC_TRY(peek());
            if (!more || current_.code != 2)
                return fail("{}: SECTION without a name (expected group code 2)", source_.where());
            std::string name(current_.raw);
            consume();
            VANTRIC_TRY(read_section(name));
        }
        if (!saw_any) return fail("the file holds no DXF data");
        // A missing EOF marker is tolerated once ENTITIES has been read: an unclosed section has
        // already returned its own error, so reaching this point means the entities are complete.
        if (!saw_eof_ && !saw_entities_)
            return fail("the file ends before its ENTITIES section and has no EOF marker (the file is truncated)");
        ensure_decoder();
        return std::move(drawing_);
    }

private:
    static bool is_record(const RawTag& tag, std::string_view kind) { return tag.code == 0 && tag.raw == kind; }

    // Makes current_ the next unread tag and returns false at the end of the input. Repeated calls
    // without consume return the same tag, which lets one loop stop at a tag and another act on
    // it.
    Result<bool> peek() {
        if (have_) return true;
        bool more = VANTRIC_TRY(source_.next(current_));
        have_ = more;
        return more;
    }
    void consume() { have_ = false; }

    // Builds the decoder on first use, from whatever version and code page are known by then.
    // Version names have equal length, so comparing them as text orders them: "AC1018" stays below
    // the limit and uses the code page, while "AC1021" and later are UTF-8. An empty version also
    // compares lower.
    void ensure_decoder() {
        if (decoder_) return;
        bool utf8 = drawing_.version >= "AC1021";
        decoder_.emplace(drawing_.code_page, options_.default_code_page, utf8);
    }

    Tag make_tag(const RawTag& raw) {
        Tag tag;
        tag.code = raw.code;
        tag.type = raw.type;
        tag.real = raw.real;
        tag.integer = raw.integer;
        if (raw.type == TagType::String) {
            ensure_decoder();
            decoder_->decode(raw.raw, tag.text);
        } else if (raw.type == TagType::Binary) {
            // Raw bytes become hex text; a chunk that is already text is copied unchanged.
            tag.text = raw.raw_is_bytes ? to_hex(raw.raw) : std::string(raw.raw);
        }
        return tag;
    }

    Status unclosed(std::string_view section) {
        return fail("{}: the {} section is not closed by ENDSEC (the file is truncated)", source_.where(), section);
    }

    // Expects SECTION and its name to be consumed already. On success the section's ENDSEC has
    // been consumed too, so run continues between sections.
    Status read_section(const std::string& name) {
        if (name == "HEADER") return read_header();
        if (name == "TABLES") return read_tables();
        if (name == "BLOCKS") return read_blocks();
        if (name == "ENTITIES") {
            saw_entities_ = true;
            return read_entities(drawing_.entities, "ENTITIES", false);
        }
        // CLASSES, OBJECTS, THUMBNAILIMAGE, ACDSDATA and anything unknown: skipped.
        for (;;) {
            bool more = VANTRIC_TRY(peek());
            if (!more) return unclosed(name);
            if (is_record(current_, "ENDSEC")) {
                consume();
                return {};
            }
            // A new SECTION or EOF here means ENDSEC is missing; stopping reports that instead of
            // skipping over the following sections.
            if (is_record(current_, "SECTION") || is_record(current_, "EOF")) return unclosed(name);
            consume();
        }
    }

    // Header strings stay raw (views into the input) until $ACADVER and $DWGCODEPAGE are known.
    Status read_header() {
        // Collected first and decoded in a second pass, because the code page may be declared
        // after strings that depend on it. A vector keeps file order and repeated names.
        std::vector<std::pair<std::string, std::vector<RawTag>>> variables;
        for (;;) {
            bool more = VANTRIC_TRY(peek());
            if (!more) return unclosed("HEADER");
            if (current_.code == 0) {
                if (is_record(current_, "ENDSEC")) {
                    consume();
                    break;
                }
                if (is_record(current_, "SECTION") || is_record(current_, "EOF")) return unclosed("HEADER");
                consume();
                continue;
            }
            // Group 9 names a variable and the tags after it are its values: 9 "$ACADVER" then 1
            // "AC1018" gives one variable with one tag. Values before the first name are dropped.
            if (current_.code == 9) variables.emplace_back(std::string(current_.raw), std::vector<RawTag>{});
            else if (!variables.empty()) variables.back().second.push_back(current_);
            consume();
        }
        // If a name is repeated, the last string value wins.
        for (const auto& [name, tags] : variables) {
            if (tags.empty() || tags[0].type != TagType::String) continue;
            if (name == "$ACADVER") drawing_.version = std::string(tags[0].raw);
            if (name == "$DWGCODEPAGE") drawing_.code_page = std::string(tags[0].raw);
        }
        // A section placed before the header may already have created a decoder with other
        // settings, and ensure_decoder would keep it. Text decoded before this point is not
        // redone.
        decoder_.reset();
        ensure_decoder();
        for (const auto& [name, tags] : variables) {
            HeaderVariable variable;
            variable.name = name;
            for (const RawTag& tag : tags) variable.tags.push_back(make_tag(tag));
            drawing_.header.push_back(std::move(variable));
        }
        return {};
    }

    // Reads one record: its group-0 tag (current) and every tag up to the next group 0.
    Result<Entity> read_record() {
        Entity entity;
        // The kind is copied before consume, since the next peek overwrites current_.
        entity.kind = std::string(current_.raw);
        consume();
        bool embedded = false;
        for (;;) {
            bool more = VANTRIC_TRY(peek());
            // The next group 0 stays unread for the caller. The end of the input also ends the
            // record without an error; the caller's next peek finds it.
            if (!more || current_.code == 0) break;
            // An embedded object reuses group codes of its host, so everything from the 101 tag to
            // the end of the record is kept apart from the entity's own tags.
            if (current_.code == 101) embedded = true;
            (embedded ? entity.embedded : entity.tags).push_back(make_tag(current_));
            consume();
        }
        return entity;
    }

    Status read_tables() {
        for (;;) {
            bool more = VANTRIC_TRY(peek());
            if (!more) return unclosed("TABLES");
            if (is_record(current_, "ENDSEC")) {
                consume();
                return {};
            }
            if (is_record(current_, "SECTION") || is_record(current_, "EOF")) return unclosed("TABLES");
            if (!is_record(current_, "TABLE")) {
                consume();
                continue;
            }
            Entity head = VANTRIC_TRY(read_record());
            Table table;
            table.name = std::string(head.text(2));
            for (;;) {
                more = VANTRIC_TRY(peek());
                if (!more) return unclosed("TABLES");
                if (is_record(current_, "ENDTAB")) {
                    consume();
                    break;
                }
                // The tag is left unread, so the outer loop closes the section or starts the next
                // table with it.
                if (is_record(current_, "ENDSEC") || is_record(current_, "TABLE")) break;  // ENDTAB missing
                if (is_record(current_, "SECTION") || is_record(current_, "EOF")) return unclosed("TABLES");
                if (current_.code != 0) {
                    consume();
                    continue;
                }
                Entity record = VANTRIC_TRY(read_record());
                // Layers are kept both in this digested form and as plain table records; the layer
                // must be taken before the record is moved away.
                if (table.name == "LAYER" && record.kind == "LAYER") drawing_.layers.push_back(layer_from(record));
                table.records.push_back(std::move(record));
            }
            drawing_.tables.push_back(std::move(table));
        }
    }

    // The sign of group 62 carries the on/off state: -3 gives colour 3 with the layer off, and a
    // missing group gives colour 7 with the layer on. Bit 1 of group 70 means frozen.
    static Layer layer_from(const Entity& record) {
        Layer layer;
        layer.name = std::string(record.text(2));
        std::int64_t color = record.integer(62, 7);
        layer.on = color >= 0;
        layer.color = static_cast<int>(color < 0 ? -color : color);
        layer.frozen = (record.integer(70) & 1) != 0;
        if (const Tag* true_color = record.find(420)) {
            layer.has_true_color = true;
            // Keeps the low 24 bits, the 0x00RRGGBB part.
            layer.true_color = static_cast<std::uint32_t>(true_color->integer) & 0xFFFFFFu;
        }
        layer.linetype = std::string(record.text(6));
        return layer;
    }

    Status read_blocks() {
        for (;;) {
            bool more = VANTRIC_TRY(peek());
            if (!more) return unclosed("BLOCKS");
            if (is_record(current_, "ENDSEC")) {
                consume();
                return {};
            }
            if (is_record(current_, "SECTION") || is_record(current_, "EOF")) return unclosed("BLOCKS");
            if (!is_record(current_, "BLOCK")) {
                consume();  // ENDBLK without BLOCK, or stray tags
                continue;
            }
            Entity head = VANTRIC_TRY(read_record());
            Block block;
            // The name is taken from group 3 when group 2 is absent.
            block.name = std::string(head.has(2) ? head.text(2) : head.text(3));
            block.base_point = head.point(10);
            block.flags = static_cast<int>(head.integer(70));
            // Returns with ENDBLK consumed, or with ENDSEC or the next BLOCK still unread for this
            // loop to handle.
            VANTRIC_TRY(read_entities(block.entities, "BLOCKS", true));
            drawing_.blocks.push_back(std::move(block));
        }
    }

    // Entities up to ENDSEC (left for the caller) or, inside a block, up to ENDBLK (consumed with its tags).
    Status read_entities(std::vector<Entity>& out, std::string_view section, bool in_block) {
        for (;;) {
            bool more = VANTRIC_TRY(peek());
            if (!more) return unclosed(section);
            if (current_.code != 0) {
                consume();
                continue;
            }
            if (is_record(current_, "ENDSEC")) {
                if (!in_block) consume();
                return {};  // in a block: ENDBLK missing; the section end closes it
            }
            if (is_record(current_, "SECTION") || is_record(current_, "EOF")) return unclosed(section);
            if (in_block && is_record(current_, "ENDBLK")) {
                VANTRIC_TRY(read_record());
                return {};
            }
            if (in_block && is_record(current_, "BLOCK")) return {};  // ENDBLK missing
            Entity entity = VANTRIC_TRY(read_record());
            // Vertices and attributes follow their owner as separate records, so they must be
            // gathered now, before the next entity is read.
            if (entity.kind == "POLYLINE") {
                VANTRIC_TRY(read_children(entity, "VERTEX"));
            } else if (entity.kind == "INSERT") {
                VANTRIC_TRY(read_children(entity, "ATTRIB"));
            }
            out.push_back(std::move(entity));
        }
    }

    // Swallows the VERTEX (or ATTRIB) records after a POLYLINE (or INSERT) and the SEQEND that closes them.
    Status read_children(Entity& parent, std::string_view child_kind) {
        for (;;) {
            bool more = VANTRIC_TRY(peek());
            // A missing SEQEND is no error: any other record stays unread and becomes the next
            // entity. POLYLINE, VERTEX, VERTEX, SEQEND, LINE gives a polyline with two children
            // and leaves LINE waiting.
            if (!more || current_.code != 0) return {};
            if (current_.raw == child_kind) {
                Entity child = VANTRIC_TRY(read_record());
                parent.children.push_back(std::move(child));
                continue;
            }
            if (current_.raw == "SEQEND") VANTRIC_TRY(read_record());
            return {};
        }
    }

    TagSource& source_;
    const ReadOptions& options_;
    Drawing drawing_;
    // Empty until the first string is decoded or the header has been read.
    std::optional<detail::TextDecoder> decoder_;
    // Meaningful as the next tag only while have_ is true.
    RawTag current_;
    bool have_ = false;
    bool saw_eof_ = false;
    bool saw_entities_ = false;
};

}  // namespace

Result<Drawing> read_drawing(std::string_view bytes, const ReadOptions& options) {
    if (bytes.starts_with(binary_sentinel)) {
        if (bytes.size() < binary_sentinel_size + 2)
            return fail("binary DXF: the file ends right after its sentinel (the file is truncated)");
        if (bytes[binary_sentinel_size - 1] != '\0') return fail("binary DXF: damaged sentinel");
        bool one_byte_codes;
        // The first record is group code 0 followed by "SECTION". With one-byte codes the bytes
        // after the sentinel are 00 'S', with two-byte codes 00 00 'S', so the second byte tells
        // the width. This is why at least two bytes are required above.
        if (bytes[binary_sentinel_size + 1] == 'S') one_byte_codes = true;
        else if (bytes[binary_sentinel_size + 1] == '\0') one_byte_codes = false;
        else return fail("binary DXF: the first record is not a SECTION; cannot tell the group-code width");
        detail::BinaryTagSource source(bytes, binary_sentinel_size, one_byte_codes);
        Builder builder(source, options, Format::Binary);
        return builder.run().context("binary DXF");
    }
    if (bytes.starts_with(dxb_sentinel)) return detail::read_dxb(bytes).context("DXB");
    // The mark would otherwise stand in front of the first group code. Only the local view is
    // shortened.
    if (bytes.starts_with(utf8_bom)) bytes.remove_prefix(utf8_bom.size());
    detail::TextTagSource source(bytes);
    Builder builder(source, options, Format::Text);
    return builder.run();
}

// Views the same memory as characters, without copying it.
Result<Drawing> read_drawing(std::span<const std::byte> bytes, const ReadOptions& options) {
    return read_drawing(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options);
}

}  // namespace vantric::platform::dxf
