#include "platform/dxf/drawing_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "platform/dxf/detail/dxb_reader.h"
#include "platform/dxf/detail/string_encoding.h"
#include "platform/dxf/detail/tag_reader.h"

namespace vantric::platform::dxf {
namespace {

using detail::RawTag;
using detail::TagSource;

constexpr std::string_view binary_sentinel = "AutoCAD Binary DXF\r\n\x1a";  // + NUL: 22 bytes
constexpr std::size_t binary_sentinel_size = 22;
constexpr std::string_view dxb_sentinel = "AutoCAD DXB 1.0\r\n\x1a";  // + NUL: 19 bytes
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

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

// How the ENTITIES section of the input may be cut into pieces parsed in parallel.
enum class Pieces : std::uint8_t { None, Text, Binary };

bool is_kind_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// A record name that starts a top-level entity: never a child record, a section or block marker. Names
// shorter than every entity kind are left out too: in binary DXF a zero value followed by a group code below
// 256 looks like a one-letter name.
bool starts_top_level_entity(std::string_view kind) {
    if (kind.size() < 3 || kind.size() > 64 || !std::all_of(kind.begin(), kind.end(), is_kind_char)) return false;
    // A number is the group code after a value "0", not a name.
    if (std::all_of(kind.begin(), kind.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    for (std::string_view other : {"VERTEX", "ATTRIB", "SEQEND", "ENDSEC", "SECTION", "EOF", "ENDBLK", "BLOCK"})
        if (kind == other) return false;
    return true;
}

// Text lines: the end of the line starting at `begin`, and the start of the next.
std::size_t line_end(std::string_view text, std::size_t begin) {
    std::size_t end = begin;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    return end;
}
std::size_t next_line(std::string_view text, std::size_t end) {
    if (end < text.size() && text[end] == '\r') ++end;
    if (end < text.size() && text[end] == '\n') ++end;
    return end;
}
bool is_code_zero(std::string_view line) {
    std::size_t b = line.find_first_not_of(" \t");
    return b != std::string_view::npos && line[b] == '0' && line.find_first_not_of(" \t", b + 1) == std::string_view::npos;
}

// Where a piece may start and where the section ends, found in one stretch of the input. A code-0 line with
// a name that is not a number after it starts a record in any well-formed file: were the "0" a value, the
// name would have to be a group code. Whatever a damaged file does to this, the pieces then fail to meet
// and the input is parsed again in order.
struct Marks {
    std::size_t first_cut = std::string_view::npos;
    std::size_t first_endsec = std::string_view::npos;
};

Marks text_marks(std::string_view text, std::size_t from, std::size_t to) {
    Marks marks;
    for (std::size_t p = from; p < to;) {
        const void* nl = std::memchr(text.data() + p, '\n', to - p);
        if (!nl) break;
        std::size_t start = static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1;
        p = start;
        if (start >= to || start >= text.size()) break;
        std::size_t end = line_end(text, start);
        if (!is_code_zero(text.substr(start, end - start))) continue;
        std::size_t name = next_line(text, end);
        std::string_view kind = text.substr(name, line_end(text, name) - name);
        if (kind == "ENDSEC") {
            marks.first_endsec = start;
            break;
        }
        if (marks.first_cut == std::string_view::npos && starts_top_level_entity(kind)) marks.first_cut = start;
    }
    return marks;
}

// Binary DXF with 2-byte group codes: a record starts with code 0 (two zero bytes) and its NUL-ended name.
Marks binary_marks(std::string_view data, std::size_t from, std::size_t to) {
    Marks marks;
    // A record that starts in the stretch counts, wherever it ends.
    for (std::size_t p = from; p < to;) {
        const void* zero = std::memchr(data.data() + p, '\0', to - p);
        if (!zero) break;
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(zero) - data.data());
        p = at + 1;
        if (at + 2 >= data.size() || data[at + 1] != '\0' || !is_kind_char(data[at + 2])) continue;
        const void* nul = std::memchr(data.data() + at + 2, '\0', std::min<std::size_t>(66, data.size() - at - 2));
        if (!nul) continue;
        std::string_view kind(data.data() + at + 2, static_cast<std::size_t>(static_cast<const char*>(nul) - data.data()) - at - 2);
        if (kind == "ENDSEC") {
            marks.first_endsec = at;
            break;
        }
        if (marks.first_cut == std::string_view::npos && starts_top_level_entity(kind)) marks.first_cut = at;
    }
    return marks;
}

// Builds the drawing from the tag stream with one tag of look-ahead.
class Builder {
public:
    Builder(TagSource& source, const ReadOptions& options, Format format, std::string_view input = {},
            Pieces pieces = Pieces::None)
        : source_(source), options_(options), input_(input), pieces_(pieces) {
        drawing_.format = format;
    }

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
        if (!saw_eof_ && !saw_entities_)
            return fail("the file ends before its ENTITIES section and has no EOF marker (the file is truncated)");
        ensure_decoder();
        return std::move(drawing_);
    }

private:
    static bool is_record(const RawTag& tag, std::string_view kind) { return tag.code == 0 && tag.raw == kind; }

    Result<bool> peek() {
        if (have_) return true;
        bool more = VANTRIC_TRY(source_.next(current_));
        have_ = more;
        return more;
    }
    void consume() { have_ = false; }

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
            tag.text = raw.raw_is_bytes ? to_hex(raw.raw) : std::string(raw.raw);
        }
        return tag;
    }

    Status unclosed(std::string_view section) {
        return fail("{}: the {} section is not closed by ENDSEC (the file is truncated)", source_.where(), section);
    }

    Status read_section(const std::string& name) {
        if (name == "HEADER") return read_header();
        if (name == "TABLES") return read_tables();
        if (name == "BLOCKS") return read_blocks();
        if (name == "ENTITIES") {
            saw_entities_ = true;
            if (pieces_ != Pieces::None) return read_entities_in_pieces();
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
            if (is_record(current_, "SECTION") || is_record(current_, "EOF")) return unclosed(name);
            consume();
        }
    }

    // Header strings stay raw (views into the input) until $ACADVER and $DWGCODEPAGE are known.
    Status read_header() {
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
            if (current_.code == 9) variables.emplace_back(std::string(current_.raw), std::vector<RawTag>{});
            else if (!variables.empty()) variables.back().second.push_back(current_);
            consume();
        }
        for (const auto& [name, tags] : variables) {
            if (tags.empty() || tags[0].type != TagType::String) continue;
            if (name == "$ACADVER") drawing_.version = std::string(tags[0].raw);
            if (name == "$DWGCODEPAGE") drawing_.code_page = std::string(tags[0].raw);
        }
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

    // Reads one record: its group-0 tag (current) and every tag up to the next group 0. The tags gather in
    // a buffer kept between records, so that each record allocates its list once, at its size.
    Result<Entity> read_record() {
        Entity entity;
        entity.kind = std::string(current_.raw);
        consume();
        bool embedded = false;
        gathered_.clear();
        for (;;) {
            bool more = VANTRIC_TRY(peek());
            if (!more || current_.code == 0) break;
            if (current_.code == 101) embedded = true;
            if (embedded) entity.embedded.push_back(make_tag(current_));
            else gathered_.push_back(make_tag(current_));
            consume();
        }
        entity.tags.assign(std::make_move_iterator(gathered_.begin()), std::make_move_iterator(gathered_.end()));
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
                if (is_record(current_, "ENDSEC") || is_record(current_, "TABLE")) break;  // ENDTAB missing
                if (is_record(current_, "SECTION") || is_record(current_, "EOF")) return unclosed("TABLES");
                if (current_.code != 0) {
                    consume();
                    continue;
                }
                Entity record = VANTRIC_TRY(read_record());
                if (table.name == "LAYER" && record.kind == "LAYER") drawing_.layers.push_back(layer_from(record));
                table.records.push_back(std::move(record));
            }
            drawing_.tables.push_back(std::move(table));
        }
    }

    static Layer layer_from(const Entity& record) {
        Layer layer;
        layer.name = std::string(record.text(2));
        std::int64_t color = record.integer(62, 7);
        layer.on = color >= 0;
        layer.color = static_cast<int>(color < 0 ? -color : color);
        layer.frozen = (record.integer(70) & 1) != 0;
        if (const Tag* true_color = record.find(420)) {
            layer.has_true_color = true;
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
            block.name = std::string(head.has(2) ? head.text(2) : head.text(3));
            block.base_point = head.point(10);
            block.flags = static_cast<int>(head.integer(70));
            VANTRIC_TRY(read_entities(block.entities, "BLOCKS", true));
            drawing_.blocks.push_back(std::move(block));
        }
    }

    // The ENTITIES section in pieces: each piece but the last is parsed on its own in parallel, the last one
    // by this builder, which jumps there and goes on with the rest of the file. A piece that does not parse,
    // or does not end where the next begins, fails the reading; the caller then parses the input in order.
    Status read_entities_in_pieces() {
        const std::size_t begin = source_.offset();
        const std::size_t piece = std::max<std::size_t>(options_.parallel_piece_bytes, 1);
        if (begin >= input_.size() || input_.size() - begin < 4 * piece)
            return read_entities(drawing_.entities, "ENTITIES", false);
        const std::size_t stretches = (input_.size() - begin + piece - 1) / piece;
        std::vector<Marks> marks(stretches);
        tbb::parallel_for(std::size_t{0}, stretches, [&](std::size_t i) {
            const std::size_t from = begin + i * piece;
            const std::size_t to = std::min(input_.size(), from + piece);
            marks[i] = pieces_ == Pieces::Text ? text_marks(input_, from == begin ? from : from - 1, to)
                                               : binary_marks(input_, from, to);
        });
        std::vector<std::size_t> cuts{begin};
        for (const Marks& m : marks) {
            if (m.first_cut != std::string_view::npos && m.first_cut > cuts.back() &&
                (m.first_endsec == std::string_view::npos || m.first_cut < m.first_endsec))
                cuts.push_back(m.first_cut);
            if (m.first_endsec != std::string_view::npos) break;
        }
        if (cuts.size() < 2) return read_entities(drawing_.entities, "ENTITIES", false);

        ensure_decoder();
        const std::size_t earlier = drawing_.entities.size();  // of an ENTITIES section before this one
        const std::size_t count = cuts.size() - 1;
        struct Piece {
            std::vector<Entity> entities;
            bool ok = false;
        };
        std::vector<Piece> parsed(count);
        Status rest;
        tbb::parallel_for(std::size_t{0}, count + 1, [&](std::size_t i) {
            if (i == count) {
                jumped_ = true;
                source_.seek(cuts.back());
                rest = read_entities(drawing_.entities, "ENTITIES", false);
                return;
            }
            std::optional<detail::TextTagSource> text;
            std::optional<detail::BinaryTagSource> binary;
            TagSource* source = nullptr;
            if (pieces_ == Pieces::Text) source = &text.emplace(input_, cuts[i], cuts[i + 1]);
            else source = &binary.emplace(input_.substr(0, cuts[i + 1]), cuts[i], false);
            Builder builder(*source, options_, drawing_.format);
            builder.drawing_.version = drawing_.version;
            builder.drawing_.code_page = drawing_.code_page;
            parsed[i].ok = builder.read_entities(parsed[i].entities, "ENTITIES", false, true).has_value();
        });
        for (const Piece& p : parsed)
            if (!p.ok) return fail("the pieces of the ENTITIES section do not meet");
        if (!rest) return rest;
        std::size_t total = drawing_.entities.size();
        for (const Piece& p : parsed) total += p.entities.size();
        std::vector<Entity> all;
        all.reserve(total);
        const auto last_piece = drawing_.entities.begin() + static_cast<std::ptrdiff_t>(earlier);
        std::move(drawing_.entities.begin(), last_piece, std::back_inserter(all));
        for (Piece& p : parsed) std::move(p.entities.begin(), p.entities.end(), std::back_inserter(all));
        std::move(last_piece, drawing_.entities.end(), std::back_inserter(all));
        drawing_.entities = std::move(all);
        return {};
    }

public:
    // Whether the source jumped ahead to a piece: lines counted after it are not the file's.
    bool jumped() const { return jumped_; }

private:
    // Entities up to ENDSEC (left for the caller) or, inside a block, up to ENDBLK (consumed with its tags).
    // A piece of the section (`whole_input`) ends with the input, and meets no end of section.
    Status read_entities(std::vector<Entity>& out, std::string_view section, bool in_block, bool whole_input = false) {
        for (;;) {
            bool more = VANTRIC_TRY(peek());
            if (!more) return whole_input ? Status{} : unclosed(section);
            if (whole_input && current_.code == 0 &&
                (is_record(current_, "ENDSEC") || is_record(current_, "SECTION") || is_record(current_, "EOF")))
                return unclosed(section);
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
    std::string_view input_;  // the whole input, for the pieces
    Pieces pieces_;
    bool jumped_ = false;
    std::vector<Tag> gathered_;
    Drawing drawing_;
    std::optional<detail::TextDecoder> decoder_;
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
        if (bytes[binary_sentinel_size + 1] == 'S') one_byte_codes = true;
        else if (bytes[binary_sentinel_size + 1] == '\0') one_byte_codes = false;
        else return fail("binary DXF: the first record is not a SECTION; cannot tell the group-code width");
        if (!one_byte_codes && options.parallel_piece_bytes > 0) {
            detail::BinaryTagSource source(bytes, binary_sentinel_size, false);
            Builder builder(source, options, Format::Binary, bytes, Pieces::Binary);
            auto drawing = builder.run();
            if (drawing || !builder.jumped()) return std::move(drawing).context("binary DXF");
        }
        detail::BinaryTagSource source(bytes, binary_sentinel_size, one_byte_codes);
        Builder builder(source, options, Format::Binary);
        return builder.run().context("binary DXF");
    }
    if (bytes.starts_with(dxb_sentinel)) return detail::read_dxb(bytes).context("DXB");
    if (bytes.starts_with(utf8_bom)) bytes.remove_prefix(utf8_bom.size());
    if (options.parallel_piece_bytes > 0) {
        detail::TextTagSource source(bytes);
        Builder builder(source, options, Format::Text, bytes, Pieces::Text);
        auto drawing = builder.run();
        // When the pieces did not meet, or a fault showed after the jump to the last piece, only the reading
        // in order knows the line to name.
        if (drawing || !builder.jumped()) return drawing;
    }
    detail::TextTagSource source(bytes);
    Builder builder(source, options, Format::Text);
    return builder.run();
}

Result<Drawing> read_drawing(std::span<const std::byte> bytes, const ReadOptions& options) {
    return read_drawing(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options);
}

}  // namespace vantric::platform::dxf
