/*
 * Turns an OutputDrawing into an ASCII DXF file in AC1018 (R2004) form and hands it to a ByteSink
 * in pieces. write_drawing first rejects non-finite numbers, then DrawingWriter makes three silent
 * passes over the drawing (layers, handles, extents), because the header and tables state values
 * that depend on the whole drawing. It then emits the sections in file order through TextWriter,
 * which formats group code and value pairs, buffers them and remembers the first sink failure.
 * Fixed handles tie the skeleton records together, and entity handles are counted in one pass and
 * handed out again in another, so the two passes must agree.
 */
#include "platform/dxf/drawing_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/text.h"
#include "platform/dxf/detail/string_encoding.h"

namespace vantric::platform::dxf {
namespace {

// Serves both as the fill level that triggers a flush and as the largest piece given to the sink.
constexpr std::size_t chunk_size = 8192;

// Handles of the fixed skeleton (the classic template numbering); user records start at first_free_handle.
namespace handle {
// These values are cross-references as well as identities: the same constant is written as a
// record's own handle, as the owner of its children and as a pointer from dictionaries or layouts.
// Each must be unique, or a reference would match two records.
constexpr std::uint64_t block_record_table = 0x1, layer_table = 0x2, style_table = 0x3, ltype_table = 0x5,
                        view_table = 0x6, ucs_table = 0x7, vport_table = 0x8, appid_table = 0x9,
                        dimstyle_table = 0xA, root_dictionary = 0xC, group_dictionary = 0xD,
                        plot_style_dictionary = 0xE, plot_style_placeholder = 0xF, layer_zero = 0x10,
                        style_standard = 0x11, appid_acad = 0x12, ltype_byblock = 0x14, ltype_bylayer = 0x15,
                        ltype_continuous = 0x16, mline_style_dictionary = 0x17, mline_style_standard = 0x18,
                        plot_settings_dictionary = 0x19, layout_dictionary = 0x1A, paper_space_record = 0x1B,
                        paper_space_block = 0x1C, paper_space_end = 0x1D, paper_layout = 0x1E,
                        model_space_record = 0x1F, model_space_block = 0x20, model_space_end = 0x21,
                        model_layout = 0x22, dimstyle_standard = 0x27, vport_active = 0x29;
// Has to stay above every fixed handle, the highest of which is 0x29. A new skeleton record needs
// an unused value below this one, otherwise it collides with the first user layer or entity.
constexpr std::uint64_t first_free = 0x30;
}  // namespace handle

// Bounding box that starts inverted, so the first point added replaces both corners: adding (5, 2,
// 0) gives min = max = (5, 2, 0). With nothing added, the inverted 1e20 corners go into $EXTMIN
// and $EXTMAX as they are.
struct Extents {
    Vec3 min{1e20, 1e20, 1e20};
    Vec3 max{-1e20, -1e20, -1e20};
    // Lets tables() tell a drawing without points from a real box, without comparing against the
    // 1e20 start values.
    bool empty = true;
    void add(double x, double y, double z) {
        empty = false;
        min = {std::min(min.x, x), std::min(min.y, y), std::min(min.z, z)};
        max = {std::max(max.x, x), std::max(max.y, y), std::max(max.z, z)};
    }
};

// Formats DXF pairs, a group code line followed by a value line, both ending in CR LF. Errors
// don't interrupt the caller: the first failed flush is kept in status_, and from then on the sink
// is no longer called. The sink is held by reference and has to outlive the writer.
class TextWriter {
public:
    // The extra 512 bytes leave room for the line that crosses the flush threshold, so ordinary
    // lines don't make the buffer grow.
    explicit TextWriter(const ByteSink& sink) : sink_(sink) { buffer_.reserve(chunk_size + 512); }

    // Right-aligns the code in three columns: 0 becomes "  0", 10 becomes " 10" and 330 stays as
    // it is. Must be followed by exactly one value line, or every later pair in the file is read
    // shifted.
    void code(int group) {
        char digits[8];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, group);
        std::size_t length = static_cast<std::size_t>(end - digits);
        for (std::size_t i = length; i < 3; ++i) buffer_.push_back(' ');
        buffer_.append(digits, length);
        buffer_.append("\r\n");
    }
    // For text that comes from the caller, such as layer names, style names and entity text. The
    // value passes through encode_ascii_dxf, so it must not be encoded already.
    void str(int group, std::string_view value) {
        code(group);
        buffer_.append(detail::encode_ascii_dxf(value));
        end_line();
    }
    // Strings known to be plain ASCII (fixed names, markers).
    void raw(int group, std::string_view value) {
        code(group);
        buffer_.append(value);
        end_line();
    }
    void integer(int group, std::int64_t value) {
        code(group);
        char digits[24];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
        buffer_.append(digits, static_cast<std::size_t>(end - digits));
        end_line();
    }
    // to_chars without a precision gives the shortest digits that read back to the same double,
    // independent of locale. A whole number such as 420 comes out without a point and gets ".0" to
    // stay recognisable as a real; 1e20 comes out as "1e+20" and is left alone. Infinity or NaN
    // would produce an invalid value here, which is why check_finite runs first.
    void real(int group, double value) {
        code(group);
        char digits[32];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
        std::string_view text(digits, static_cast<std::size_t>(end - digits));
        buffer_.append(text);
        if (text.find_first_of(".e") == std::string_view::npos) buffer_.append(".0");
        end_line();
    }
    // DXF spreads a point over codes 10 apart: group 11 puts x in 11, y in 21 and z in 31.
    void point(int group, const Vec3& p) {
        real(group, p.x);
        real(group + 10, p.y);
        real(group + 20, p.z);
    }
    void point2(int group, double x, double y) {
        real(group, x);
        real(group + 10, y);
    }
    // Handles are written as uppercase hexadecimal without prefix or padding, so 0x1F becomes
    // "1F".
    void hex(int group, std::uint64_t value) {
        code(group);
        buffer_.append(fmt::format("{:X}", value));
        end_line();
    }

    // Sends what is left below the threshold. Needed once after the last pair, since end_line
    // flushes only full buffers and a short drawing may never have reached the sink before. The
    // result is returned, not stored in status_.
    Status finish() { return flush(); }
    const Status& status() const { return status_; }

private:
    // Every value passes through here, so this is the one place where a flush is triggered while
    // writing. The buffer is tested after the whole line is in, so it can exceed chunk_size by the
    // length of that line.
    void end_line() {
        buffer_.append("\r\n");
        if (buffer_.size() >= chunk_size && status_) status_ = flush();
    }
    // Cuts the buffer into pieces of at most chunk_size: 8200 bytes go out as 8192 and 8. Pieces
    // can end in the middle of a line, so the sink must simply join them. An empty buffer doesn't
    // call the sink.
    Status flush() {
        if (!status_) return status_;
        std::size_t offset = 0;
        while (offset < buffer_.size()) {
            std::size_t n = std::min(chunk_size, buffer_.size() - offset);
            Status s = sink_(std::string_view(buffer_).substr(offset, n));
            if (!s) {
                // Part of the buffer may already have been accepted, so it is dropped rather than
                // kept for a second attempt that would repeat those bytes.
                buffer_.clear();
                return s;
            }
            offset += n;
        }
        buffer_.clear();
        return {};
    }

    const ByteSink& sink_;
    std::string buffer_;
    Status status_;
};

bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Runs before any output, so a rejected drawing leaves the sink untouched. DXF has no notation for
// infinity or NaN, and TextWriter::real doesn't test for them. A new floating-point field that
// gets written must be added to its branch here.
Status check_finite(const OutputDrawing& drawing) {
    for (std::size_t i = 0; i < drawing.entities.size(); ++i) {
        bool ok = std::visit(
            [](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, PointEntity>) {
                    return finite(e.location) && std::isfinite(e.thickness) && finite(e.extrusion);
                } else if constexpr (std::is_same_v<T, TextEntity>) {
                    return finite(e.insertion) && finite(e.alignment) && finite(e.extrusion) &&
                           std::isfinite(e.height) && std::isfinite(e.rotation_degrees) &&
                           std::isfinite(e.x_scale) && std::isfinite(e.oblique_degrees);
                } else if constexpr (std::is_same_v<T, MTextEntity>) {
                    return finite(e.insertion) && std::isfinite(e.height) && std::isfinite(e.rotation_degrees);
                } else if constexpr (std::is_same_v<T, LwPolylineEntity>) {
                    for (const auto& v : e.vertices) {
                        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.bulge) ||
                            !std::isfinite(v.start_width) || !std::isfinite(v.end_width))
                            return false;
                    }
                    return std::isfinite(e.elevation) && std::isfinite(e.constant_width) && finite(e.extrusion);
                } else {
                    // The remaining alternative is handled by its vertices alone; an entity type
                    // added to the variant would land here too unless it gets its own branch.
                    for (const auto& v : e.vertices) {
                        if (!finite(v)) return false;
                    }
                    return true;
                }
            },
            drawing.entities[i]);
        // Entities are counted from 1 in the message, so the first one in the vector is entity 1.
        if (!ok) return fail("entity {} has a coordinate or size that is not a finite number", i + 1);
    }
    return {};
}

// Writes one drawing, once. It keeps references to the drawing and the text writer and pointers to
// the drawing's layers, so the drawing must stay alive and unchanged until write() returns.
class DrawingWriter {
public:
    DrawingWriter(const OutputDrawing& drawing, TextWriter& out) : drawing_(drawing), out_(out) {}

    // The three preparing calls must come before header(), which needs the final handle seed and
    // the extents. collect_layers has to precede assign_handles, because the number of layers
    // decides where entity handles start. Nothing is returned: sink failures are found afterwards
    // through TextWriter::status().
    void write() {
        collect_layers();
        assign_handles();
        compute_extents();
        header();
        classes();
        tables();
        blocks();
        entities();
        objects();
        out_.raw(0, "EOF");
    }

private:
    // A row of the LAYER table other than "0", which travels separately in zero_. The code that
    // walks layers_ dereferences the pointer in every record.
    struct LayerRecord {
        const OutputLayer* layer;  // null for the default layer "0"
        std::uint64_t handle;
    };

    // Reduces the caller's list to unique names. Names are compared without ASCII case and the
    // first occurrence wins: "Walls", "WALLS", "0" leaves one record for "Walls" and sets zero_.
    // Each layer is compared with all kept ones, so the time grows with the square of the number
    // of layers. Handles stay 0 until assign_handles.
    void collect_layers() {
        const OutputLayer* zero = nullptr;
        for (const OutputLayer& layer : drawing_.layers) {
            if (layer.name == "0") {
                if (!zero) zero = &layer;
                continue;
            }
            bool repeated = equals_ignoring_ascii_case(layer.name, "0");
            for (const LayerRecord& record : layers_)
                repeated = repeated || equals_ignoring_ascii_case(record.layer->name, layer.name);
            if (!repeated) layers_.push_back({&layer, 0});
        }
        zero_ = zero;
    }

    // Reserves handles without writing anything, so that $HANDSEED can be stated at the top of the
    // file. With two user layers they get 0x30 and 0x31 and entities start at 0x32; a point takes
    // 0x32, a 3D polyline with three vertices takes 0x33 to 0x37, and the seed becomes 0x38.
    void assign_handles() {
        next_handle_ = handle::first_free;
        for (LayerRecord& record : layers_) record.handle = next_handle_++;
        entities_start_ = next_handle_;
        // The count per entity must equal the number of times its write_entity overload advances
        // h. If an overload used more, handles would reach or pass the seed, and a program adding
        // objects could issue them again.
        for (const OutputEntity& entity : drawing_.entities) {
            next_handle_ += 1;
            if (const auto* polyline = std::get_if<Polyline3dEntity>(&entity))
                next_handle_ += polyline->vertices.size() + 1;  // VERTEX records and SEQEND
        }
    }

    // Texts count with their insertion point only, since their drawn size isn't known here. Flat
    // polylines take z from their shared elevation. A polyline without vertices adds nothing, so a
    // drawing made only of those still counts as empty.
    void compute_extents() {
        for (const OutputEntity& entity : drawing_.entities) {
            std::visit(
                [&](const auto& e) {
                    using T = std::decay_t<decltype(e)>;
                    if constexpr (std::is_same_v<T, PointEntity>) {
                        extents_.add(e.location.x, e.location.y, e.location.z);
                    } else if constexpr (std::is_same_v<T, TextEntity> || std::is_same_v<T, MTextEntity>) {
                        extents_.add(e.insertion.x, e.insertion.y, e.insertion.z);
                    } else if constexpr (std::is_same_v<T, LwPolylineEntity>) {
                        for (const auto& v : e.vertices) extents_.add(v.x, v.y, e.elevation);
                    } else {
                        for (const auto& v : e.vertices) extents_.add(v.x, v.y, v.z);
                    }
                },
                entity);
        }
    }

    void header() {
        out_.raw(0, "SECTION");
        out_.raw(2, "HEADER");
        auto var = [&](std::string_view name) { out_.raw(9, name); };
        var("$ACADVER"), out_.raw(1, "AC1018");
        var("$ACADMAINTVER"), out_.integer(70, 0);
        var("$DWGCODEPAGE"), out_.raw(3, "ANSI_1252");
        var("$INSBASE"), out_.point(10, {});
        var("$EXTMIN"), out_.point(10, extents_.min);
        var("$EXTMAX"), out_.point(10, extents_.max);
        var("$LIMMIN"), out_.point2(10, 0.0, 0.0);
        var("$LIMMAX"), out_.point2(10, 420.0, 297.0);
        var("$TEXTSTYLE"), out_.raw(7, "Standard");
        var("$CLAYER"), out_.raw(8, "0");
        var("$CELTYPE"), out_.raw(6, "ByLayer");
        var("$CECOLOR"), out_.integer(62, 256);
        var("$DIMSTYLE"), out_.raw(2, "Standard");
        // The next handle free for use, one past the last one that entities() will write.
        var("$HANDSEED"), out_.hex(5, next_handle_);
        var("$MEASUREMENT"), out_.integer(70, 1);
        var("$INSUNITS"), out_.integer(70, drawing_.insertion_units);
        out_.raw(0, "ENDSEC");
    }

    // Declares the class of the plot style dictionary that objects() writes. It isn't one of the
    // built-in DXF object types, so readers need this entry to recognise it; the 1 in group 91 is
    // the number of such objects in the file.
    void classes() {
        out_.raw(0, "SECTION");
        out_.raw(2, "CLASSES");
        out_.raw(0, "CLASS");
        out_.raw(1, "ACDBDICTIONARYWDFLT");
        out_.raw(2, "AcDbDictionaryWithDefault");
        out_.raw(3, "ObjectDBX Classes");
        out_.integer(90, 0);
        out_.integer(91, 1);
        out_.integer(280, 0);
        out_.integer(281, 0);
        out_.raw(0, "ENDSEC");
    }

    // Opens a table; the caller writes the records and the closing ENDTAB. The count passed should
    // match the records that follow, so adding a record means raising it as well.
    void table_head(std::string_view name, std::uint64_t h, std::int64_t count) {
        out_.raw(0, "TABLE");
        out_.raw(2, name);
        out_.hex(5, h);
        out_.raw(330, "0");
        out_.raw(100, "AcDbSymbolTable");
        out_.integer(70, count);
    }

    // Common start of a table record, with the table's handle as owner. The subclass marker comes
    // last because the groups the caller writes next belong to it.
    void record_head(std::string_view kind, std::uint64_t h, std::uint64_t owner, std::string_view subclass) {
        out_.raw(0, kind);
        out_.hex(5, h);
        out_.hex(330, owner);
        out_.raw(100, "AcDbSymbolTableRecord");
        out_.raw(100, subclass);
    }

    void tables() {
        out_.raw(0, "SECTION");
        out_.raw(2, "TABLES");

        table_head("VPORT", handle::vport_table, 1);
        record_head("VPORT", handle::vport_active, handle::vport_table, "AcDbViewportTableRecord");
        out_.raw(2, "*Active");
        out_.integer(70, 0);
        out_.point2(10, 0.0, 0.0);
        out_.point2(11, 1.0, 1.0);
        double cx = 0.0, cy = 0.0, height = 100.0;
        // Without this test the inverted corners of an empty drawing would give a view only 1.1
        // units high instead of the default 100.
        if (!extents_.empty) {
            cx = (extents_.min.x + extents_.max.x) / 2;
            cy = (extents_.min.y + extents_.max.y) / 2;
            // Picks the view height that shows everything in a window 1.5 times as wide as high,
            // plus 10 percent. A drawing 300 wide and 100 high gives max(100, 200, 1) * 1.1 = 220.
            // The lower limit of 1 keeps a single point from producing a view of zero height.
            height = std::max({extents_.max.y - extents_.min.y, (extents_.max.x - extents_.min.x) / 1.5, 1.0}) * 1.1;
            // Finite coordinates can still overflow when added or subtracted, for example 1e308
            // and 1e308, so the results are tested again and the default view is used.
            if (!std::isfinite(height) || !std::isfinite(cx) || !std::isfinite(cy)) cx = 0.0, cy = 0.0, height = 100.0;
        }
        out_.point2(12, cx, cy);
        out_.point2(13, 0.0, 0.0);
        out_.point2(14, 10.0, 10.0);
        out_.point2(15, 10.0, 10.0);
        out_.point(16, {0, 0, 1});
        out_.point(17, {0, 0, 0});
        out_.real(40, height);
        // The aspect ratio assumed in the height calculation above; the two have to change
        // together.
        out_.real(41, 1.5);
        out_.real(42, 50.0);
        out_.real(43, 0.0);
        out_.real(44, 0.0);
        out_.real(50, 0.0);
        out_.real(51, 0.0);
        out_.integer(71, 0);
        out_.integer(72, 100);
        out_.integer(73, 1);
        out_.integer(74, 3);
        out_.integer(75, 0);
        out_.integer(76, 0);
        out_.integer(77, 0);
        out_.integer(78, 0);
        out_.raw(0, "ENDTAB");

        table_head("LTYPE", handle::ltype_table, 3);
        // Each line type has zero dash elements and zero pattern length, so no dash groups follow.
        auto ltype = [&](std::uint64_t h, std::string_view name, std::string_view description) {
            record_head("LTYPE", h, handle::ltype_table, "AcDbLinetypeTableRecord");
            out_.raw(2, name);
            out_.integer(70, 0);
            out_.raw(3, description);
            out_.integer(72, 65);
            out_.integer(73, 0);
            out_.real(40, 0.0);
        };
        ltype(handle::ltype_byblock, "ByBlock", "");
        ltype(handle::ltype_bylayer, "ByLayer", "");
        ltype(handle::ltype_continuous, "Continuous", "Solid line");
        out_.raw(0, "ENDTAB");

        // The extra one is layer "0", which is written even when the caller doesn't list it; the
        // skeleton's own blocks and $CLAYER refer to it.
        table_head("LAYER", handle::layer_table, static_cast<std::int64_t>(layers_.size() + 1));
        layer_record(zero_, "0", handle::layer_zero);
        for (const LayerRecord& record : layers_) layer_record(record.layer, record.layer->name, record.handle);
        out_.raw(0, "ENDTAB");

        table_head("STYLE", handle::style_table, 1);
        record_head("STYLE", handle::style_standard, handle::style_table, "AcDbTextStyleTableRecord");
        out_.raw(2, "Standard");
        out_.integer(70, 0);
        out_.real(40, 0.0);
        out_.real(41, 1.0);
        out_.real(50, 0.0);
        out_.integer(71, 0);
        out_.real(42, 2.5);
        out_.raw(3, "txt");
        out_.raw(4, "");
        out_.raw(0, "ENDTAB");

        table_head("VIEW", handle::view_table, 0);
        out_.raw(0, "ENDTAB");
        table_head("UCS", handle::ucs_table, 0);
        out_.raw(0, "ENDTAB");

        table_head("APPID", handle::appid_table, 1);
        record_head("APPID", handle::appid_acad, handle::appid_table, "AcDbRegAppTableRecord");
        out_.raw(2, "ACAD");
        out_.integer(70, 0);
        out_.raw(0, "ENDTAB");

        table_head("DIMSTYLE", handle::dimstyle_table, 1);
        out_.raw(100, "AcDbDimStyleTable");
        out_.integer(71, 1);
        out_.hex(340, handle::dimstyle_standard);
        // Written out by hand because a DIMSTYLE record carries its handle in group 105, not in
        // group 5 as record_head does.
        out_.raw(0, "DIMSTYLE");
        out_.hex(105, handle::dimstyle_standard);
        out_.hex(330, handle::dimstyle_table);
        out_.raw(100, "AcDbSymbolTableRecord");
        out_.raw(100, "AcDbDimStyleTableRecord");
        out_.raw(2, "Standard");
        out_.integer(70, 0);
        out_.hex(340, handle::style_standard);
        out_.raw(0, "ENDTAB");

        table_head("BLOCK_RECORD", handle::block_record_table, 2);
        record_head("BLOCK_RECORD", handle::model_space_record, handle::block_record_table, "AcDbBlockTableRecord");
        out_.raw(2, "*Model_Space");
        // Points to the layout, while layout() points back to this record through its last group
        // 330. Both directions must name the same pair.
        out_.hex(340, handle::model_layout);
        record_head("BLOCK_RECORD", handle::paper_space_record, handle::block_record_table, "AcDbBlockTableRecord");
        out_.raw(2, "*Paper_Space");
        out_.hex(340, handle::paper_layout);
        out_.raw(0, "ENDTAB");

        out_.raw(0, "ENDSEC");
    }

    // A null layer stands for a "0" the caller didn't define and gets color 7, on, Continuous. DXF
    // marks a layer as off by a negative color, which is why the color is clamped to at least 1
    // first: zero has no negative. Color 300 on a layer that is off is written as -255.
    void layer_record(const OutputLayer* layer, std::string_view name, std::uint64_t h) {
        record_head("LAYER", h, handle::layer_table, "AcDbLayerTableRecord");
        out_.str(2, name);
        out_.integer(70, 0);
        int color = layer ? std::clamp(layer->color, 1, 255) : 7;
        bool on = layer ? layer->on : true;
        out_.integer(62, on ? color : -color);
        out_.str(6, layer && !layer->linetype.empty() ? std::string_view(layer->linetype) : "Continuous");
        out_.integer(370, -3);
        out_.hex(390, handle::plot_style_placeholder);
    }

    // Writes a block definition with nothing between BLOCK and ENDBLK. The drawing's entities go
    // into the ENTITIES section instead and are tied to model space by their owner handle.
    void block(std::uint64_t record, std::uint64_t begin, std::uint64_t end, std::string_view name) {
        out_.raw(0, "BLOCK");
        out_.hex(5, begin);
        out_.hex(330, record);
        out_.raw(100, "AcDbEntity");
        out_.raw(8, "0");
        out_.raw(100, "AcDbBlockBegin");
        out_.raw(2, name);
        out_.integer(70, 0);
        out_.point(10, {});
        out_.raw(3, name);
        out_.raw(1, "");
        out_.raw(0, "ENDBLK");
        out_.hex(5, end);
        out_.hex(330, record);
        out_.raw(100, "AcDbEntity");
        out_.raw(8, "0");
        out_.raw(100, "AcDbBlockEnd");
    }

    void blocks() {
        out_.raw(0, "SECTION");
        out_.raw(2, "BLOCKS");
        block(handle::model_space_record, handle::model_space_block, handle::model_space_end, "*Model_Space");
        block(handle::paper_space_record, handle::paper_space_block, handle::paper_space_end, "*Paper_Space");
        out_.raw(0, "ENDSEC");
    }

    // Common start of every entity; the subclass marker and the entity's own groups must follow.
    // Color 256 means by layer, which readers assume when group 62 is absent, so it is left out.
    void entity_head(std::string_view kind, std::uint64_t h, std::uint64_t owner, const EntityStyle& style) {
        out_.raw(0, kind);
        out_.hex(5, h);
        out_.hex(330, owner);
        out_.raw(100, "AcDbEntity");
        out_.str(8, style.layer);
        if (style.color != 256) out_.integer(62, style.color);
        // Tests whether a value is present, not whether it is nonzero, so black (0) is still
        // written. The mask keeps the 24 color bits.
        if (style.true_color) out_.integer(420, *style.true_color & 0xFFFFFFu);
        // Goes out as a signed 32-bit number, so 0x80000000 is written as -2147483648.
        if (style.transparency) out_.integer(440, static_cast<std::int32_t>(*style.transparency));
    }

    // (0, 0, 1) is the value readers assume when group 210 is absent. The comparison is exact, so
    // a direction that is only nearly vertical is written.
    void extrusion(const Vec3& n) {
        if (n != Vec3{0, 0, 1}) out_.point(210, n);
    }

    void entities() {
        out_.raw(0, "SECTION");
        out_.raw(2, "ENTITIES");
        // Passed by reference through all write_entity calls, each of which advances it by the
        // handles it uses. Entities must be visited in the same order as in assign_handles.
        std::uint64_t h = entities_start_;
        for (const OutputEntity& entity : drawing_.entities) {
            std::visit([&](const auto& e) { write_entity(e, h); }, entity);
        }
        out_.raw(0, "ENDSEC");
    }

    void write_entity(const PointEntity& e, std::uint64_t& h) {
        entity_head("POINT", h++, handle::model_space_record, e.style);
        out_.raw(100, "AcDbPoint");
        out_.point(10, e.location);
        if (e.thickness != 0.0) out_.real(39, e.thickness);
        extrusion(e.extrusion);
    }

    void write_entity(const TextEntity& e, std::uint64_t& h) {
        entity_head("TEXT", h++, handle::model_space_record, e.style);
        out_.raw(100, "AcDbText");
        out_.point(10, e.insertion);
        out_.real(40, e.height);
        out_.str(1, e.value);
        out_.real(50, e.rotation_degrees);
        out_.real(41, e.x_scale);
        out_.real(51, e.oblique_degrees);
        out_.str(7, e.text_style);
        out_.integer(72, e.horizontal_justification);
        out_.point(11, e.alignment);
        extrusion(e.extrusion);
        // The second marker with the same name is intended: DXF places the vertical justification
        // in a subclass section of its own, after the extrusion.
        out_.raw(100, "AcDbText");
        out_.integer(73, e.vertical_justification);
    }

    void write_entity(const MTextEntity& e, std::uint64_t& h) {
        entity_head("MTEXT", h++, handle::model_space_record, e.style);
        out_.raw(100, "AcDbMText");
        out_.point(10, e.insertion);
        out_.real(40, e.height);
        out_.real(41, 0.0);  // no wrapping width: lines break only where the text does
        out_.integer(71, 1);  // attachment: top left
        out_.integer(72, 1);  // left to right
        // MTEXT's own escapes first (the backslash, braces, line breaks as paragraph codes), then the
        // encoding of every DXF string; the result goes out in chunks of 250, all but the last as group 3.
        std::string escaped;
        escaped.reserve(e.value.size());
        // Works byte by byte. Carriage returns are dropped, so CR LF and a lone LF both give a
        // single "\P".
        for (char c : e.value) {
            if (c == '\\') escaped += "\\\\";
            else if (c == '{') escaped += "\\{";
            else if (c == '}') escaped += "\\}";
            else if (c == '\n') escaped += "\\P";
            else if (c != '\r') escaped += c;
        }
        const std::string encoded = detail::encode_ascii_dxf(escaped);
        std::string_view rest = encoded;
        // 600 encoded bytes without carets give two group 3 chunks of 250 and a final group 1 of
        // 100. Exactly 250 bytes, or an empty text, give group 1 alone.
        while (rest.size() > 250) {
            // A caret and the character it encodes stay together.
            std::size_t cut = 0;
            while (cut < 250) {
                const std::size_t step = rest[cut] == '^' ? 2 : 1;
                // With a caret at index 249 the pair would end at 251, so the chunk stops at 249
                // bytes and the caret opens the next one. A chunk is therefore 249 or 250 bytes
                // long, and the outer loop always advances.
                if (cut + step > 250) break;
                cut += step;
            }
            // Written with raw because the text is already encoded; str would encode it a second
            // time.
            out_.raw(3, rest.substr(0, cut));
            rest.remove_prefix(cut);
        }
        out_.raw(1, rest);
        out_.str(7, e.text_style);
        out_.real(50, e.rotation_degrees);
    }

    void write_entity(const LwPolylineEntity& e, std::uint64_t& h) {
        entity_head("LWPOLYLINE", h++, handle::model_space_record, e.style);
        out_.raw(100, "AcDbPolyline");
        // Must equal the number of group 10 points written below.
        out_.integer(90, static_cast<std::int64_t>(e.vertices.size()));
        out_.integer(70, e.closed ? 1 : 0);
        out_.real(43, e.constant_width);
        out_.real(38, e.elevation);
        // Vertices have no marker of their own: each group 10 starts a new one, and the widths and
        // bulge after it belong to that vertex. They must not be moved ahead of the point.
        for (const LwPolylineVertex& v : e.vertices) {
            out_.point2(10, v.x, v.y);
            if (v.start_width != 0.0 || v.end_width != 0.0) {
                out_.real(40, v.start_width);
                out_.real(41, v.end_width);
            }
            if (v.bulge != 0.0) out_.real(42, v.bulge);
        }
        extrusion(e.extrusion);
    }

    // Writes a chain of records instead of one: the POLYLINE, a VERTEX per point and a closing
    // SEQEND, with handles in that order. The polyline's handle is kept because it owns all the
    // others. The total is the vertex count plus 2, as assign_handles reserves.
    void write_entity(const Polyline3dEntity& e, std::uint64_t& h) {
        std::uint64_t polyline = h++;
        entity_head("POLYLINE", polyline, handle::model_space_record, e.style);
        out_.raw(100, "AcDb3dPolyline");
        out_.integer(66, 1);
        out_.point(10, {});
        // Bit 8 marks a 3D polyline and bit 1 a closed one, so the value is 8 or 9.
        out_.integer(70, 8 | (e.closed ? 1 : 0));
        // Vertices and SEQEND share the polyline's layer but not its color or transparency
        // overrides.
        EntityStyle vertex_style{e.style.layer, 256, std::nullopt, std::nullopt};
        for (const Vec3& v : e.vertices) {
            entity_head("VERTEX", h++, polyline, vertex_style);
            out_.raw(100, "AcDbVertex");
            out_.raw(100, "AcDb3dPolylineVertex");
            out_.point(10, v);
            out_.integer(70, 32);
        }
        entity_head("SEQEND", h++, polyline, vertex_style);
    }

    // Also used for objects that aren't dictionaries, such as layouts and the placeholder. The
    // owner is written twice, as a reactor inside the ACAD_REACTORS group and as the owner proper.
    void dictionary_head(std::string_view kind, std::uint64_t h, std::uint64_t owner) {
        out_.raw(0, kind);
        out_.hex(5, h);
        out_.raw(102, "{ACAD_REACTORS");
        out_.hex(330, owner);
        out_.raw(102, "}");
        out_.hex(330, owner);
    }

    // Adds a name and handle to the dictionary opened last, so it has to be called before the next
    // object starts. The handle must belong to an object that objects() also writes.
    void entry(std::string_view name, std::uint64_t h) {
        out_.raw(3, name);
        out_.hex(350, h);
    }

    // A layout holds two subclass sections that reuse group codes: 1, 70 and 76, among others,
    // mean something different before and after the AcDbLayout marker. Groups must not be moved
    // across it.
    void layout(std::uint64_t h, std::string_view name, int plot_flags, int tab_order, std::uint64_t record) {
        dictionary_head("LAYOUT", h, handle::layout_dictionary);
        out_.raw(100, "AcDbPlotSettings");
        out_.raw(1, "");
        out_.raw(2, "none_device");
        out_.raw(4, "");
        out_.raw(6, "");
        for (int group : {40, 41, 42, 43}) out_.real(group, 0.0);
        out_.real(44, 420.0);
        out_.real(45, 297.0);
        for (int group : {46, 47, 48, 49, 140, 141}) out_.real(group, 0.0);
        out_.real(142, 1.0);
        out_.real(143, 1.0);
        out_.integer(70, plot_flags);
        out_.integer(72, 1);
        out_.integer(73, 0);
        out_.integer(74, 5);
        out_.raw(7, "");
        out_.integer(75, 16);
        out_.real(147, 1.0);
        out_.integer(76, 0);
        out_.integer(77, 2);
        out_.integer(78, 300);
        out_.real(148, 0.0);
        out_.real(149, 0.0);
        out_.raw(100, "AcDbLayout");
        out_.raw(1, name);
        out_.integer(70, 1);
        out_.integer(71, tab_order);
        out_.point2(10, 0.0, 0.0);
        out_.point2(11, 420.0, 297.0);
        out_.point(12, {});
        // Inverted extents, the same form as an empty Extents, since no extents are computed for
        // layouts.
        out_.point(14, {1e20, 1e20, 1e20});
        out_.point(15, {-1e20, -1e20, -1e20});
        out_.real(146, 0.0);
        out_.point(13, {});
        out_.point(16, {1, 0, 0});
        out_.point(17, {0, 1, 0});
        out_.integer(76, 0);
        out_.hex(330, record);
    }

    void objects() {
        out_.raw(0, "SECTION");
        out_.raw(2, "OBJECTS");
        // The root dictionary must be the first object of the section. It has no owner and no
        // reactors, so dictionary_head isn't used.
        out_.raw(0, "DICTIONARY");
        out_.hex(5, handle::root_dictionary);
        out_.raw(330, "0");
        out_.raw(100, "AcDbDictionary");
        out_.integer(281, 1);
        entry("ACAD_GROUP", handle::group_dictionary);
        entry("ACAD_LAYOUT", handle::layout_dictionary);
        entry("ACAD_MLINESTYLE", handle::mline_style_dictionary);
        entry("ACAD_PLOTSETTINGS", handle::plot_settings_dictionary);
        entry("ACAD_PLOTSTYLENAME", handle::plot_style_dictionary);

        auto dictionary = [&](std::uint64_t h) {
            dictionary_head("DICTIONARY", h, handle::root_dictionary);
            out_.raw(100, "AcDbDictionary");
            out_.integer(281, 1);
        };
        dictionary(handle::group_dictionary);
        dictionary(handle::layout_dictionary);
        entry("Layout1", handle::paper_layout);
        entry("Model", handle::model_layout);
        dictionary(handle::mline_style_dictionary);
        entry("Standard", handle::mline_style_standard);
        dictionary(handle::plot_settings_dictionary);

        dictionary_head("ACDBDICTIONARYWDFLT", handle::plot_style_dictionary, handle::root_dictionary);
        out_.raw(100, "AcDbDictionary");
        out_.integer(281, 1);
        entry("Normal", handle::plot_style_placeholder);
        out_.raw(100, "AcDbDictionaryWithDefault");
        out_.hex(340, handle::plot_style_placeholder);

        dictionary_head("ACDBPLACEHOLDER", handle::plot_style_placeholder, handle::plot_style_dictionary);

        dictionary_head("MLINESTYLE", handle::mline_style_standard, handle::mline_style_dictionary);
        out_.raw(100, "AcDbMlineStyle");
        out_.raw(2, "Standard");
        out_.integer(70, 0);
        out_.raw(3, "");
        out_.integer(62, 256);
        out_.real(51, 90.0);
        out_.real(52, 90.0);
        // The number of line elements; each of the two below consists of an offset, a color and a
        // line type.
        out_.integer(71, 2);
        out_.real(49, 0.5);
        out_.integer(62, 256);
        out_.raw(6, "BYLAYER");
        out_.real(49, -0.5);
        out_.integer(62, 256);
        out_.raw(6, "BYLAYER");

        // The flags of the two layouts differ only in the bit 1024 (1712 - 688), which marks the
        // model layout.
        layout(handle::model_layout, "Model", 1712, 0, handle::model_space_record);
        layout(handle::paper_layout, "Layout1", 688, 1, handle::paper_space_record);
        out_.raw(0, "ENDSEC");
    }

    const OutputDrawing& drawing_;
    TextWriter& out_;
    std::vector<LayerRecord> layers_;
    const OutputLayer* zero_ = nullptr;
    std::uint64_t next_handle_ = handle::first_free;
    std::uint64_t entities_start_ = handle::first_free;
    Extents extents_;
};

}  // namespace

// An error in the numbers is reported before the sink is called; a sink error can come after part
// of the file has been delivered, so the receiver has to discard what it got.
Status write_drawing(const OutputDrawing& drawing, const ByteSink& sink) {
    VANTRIC_TRY(check_finite(drawing));
    TextWriter out(sink);
    DrawingWriter(drawing, out).write();
    // write() returns nothing, so a failure during an earlier flush is picked up here before the
    // remainder is sent.
    if (!out.status()) return out.status();
    return out.finish();
}

// Appending reports no failure of its own, so the error a caller can get here is the one from the
// number check.
Result<std::string> write_drawing_to_string(const OutputDrawing& drawing) {
    std::string text;
    auto sink = [&](std::string_view piece) -> Status {
        text.append(piece);
        return {};
    };
    VANTRIC_TRY(write_drawing(drawing, sink));
    return text;
}

}  // namespace vantric::platform::dxf
