/*
 * Turns the bytes of a drawing file into a validated design store. load_dxf_file takes each path
 * through read_drawing_bytes and load_dxf_bytes; the latter parses, adds the layers, converts the
 * entities through a shared conversion context, tidies and validates. The order matters: layers
 * and blocks must be registered in the context before the entities that are converted with it, and
 * the parsed drawing must outlive the conversion because the context points into its blocks.
 * Failures travel up as results, with the file's name added where they arise.
 */
#include "formats/dxf/dxf_loading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "common/srgb.h"
#include "formats/dxf/dxf_palette.h"
#include "platform/dxf/drawing_reader.h"

namespace vantric::formats::dxf {

using model::DesignPolyline;

using model::DesignObject;

using model::DesignDatabase;
using model::Layer;
using model::LayerId;
using model::id_successor;
using model::validate_design_database;
namespace {

// Paths shown in messages; bytes that are not UTF-8 are shown lossily.
std::string display(const std::filesystem::path& path) {
    // Copies well-formed sequences whole and puts U+FFFD in place of a byte that starts none, then
    // resumes one byte later. For the bytes E4 62, the lead byte asks for three bytes that are not
    // there, so the output is U+FFFD followed by "b": the readable character after a bad byte is
    // not lost.
    std::string out;
    const std::string& raw = path.native();
    for (std::size_t i = 0; i < raw.size();) {
        auto c = static_cast<unsigned char>(raw[i]);
        // The sequence length comes from the lead byte's high bits; a stray continuation byte such
        // as 0x80 matches none of the patterns and gives 0.
        std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        bool ok = n > 0 && i + n <= raw.size();
        for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(raw[i + k]) & 0xC0) == 0x80;
        if (ok) {
            out.append(raw, i, n);
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

// Appends what the descriptor holds from its position to its end.
Status read_to_end(int fd, std::string& bytes) {
    std::vector<char> buffer(std::size_t{1} << 16);
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            // A signal interrupted the call before anything was transferred, so the read is simply
            // repeated.
            if (errno == EINTR) continue;
            return fail("{}", std::strerror(errno));
        }
        if (n == 0) return {};
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

// Reads the whole file. A large regular file is read with several reads at once into a buffer that is not
// cleared first: copying out of the page cache and faulting in the buffer's pages is most of the time of
// reading a large drawing. Anything else (pipes, small files), and a file that shrinks or grows while it is
// read, is read in steps from the one descriptor, which is never opened twice: a pipe's writer opens once.
Result<std::string> read_drawing_bytes(const std::filesystem::path& path) {
    constexpr std::size_t piece = std::size_t{2} << 20;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail("{}", std::strerror(errno));
    std::string bytes;
    struct stat info {};
    // Sizes from 4 MiB up take the parallel path. The size is only a snapshot, which is why the
    // result is checked again below before it is accepted.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= static_cast<off_t>(2 * piece)) {
        const auto size = static_cast<std::size_t>(info.st_size);
        std::atomic<bool> short_read{false};
        bytes.resize_and_overwrite(size, [&](char* data, std::size_t n) {
            // Rounds up so that the tail gets a piece of its own: 5 MiB gives three pieces of 2, 2
            // and 1 MiB. The pieces do not overlap, so the threads write without a lock.
            tbb::parallel_for(std::size_t{0}, (n + piece - 1) / piece, [&](std::size_t i) {
                std::size_t at = i * piece;
                std::size_t left = std::min(piece, n - at);
                while (left > 0) {
                    // pread takes its own offset and leaves the descriptor's position alone, which
                    // lets all pieces share one descriptor. It may return less than asked, hence
                    // the loop over what is left.
                    ssize_t got = ::pread(fd, data + at, left, static_cast<off_t>(at));
                    if (got < 0 && errno == EINTR) continue;
                    // Zero means the file now ends earlier than fstat said, a negative value a
                    // read error. Neither is reported here: the flag sends the whole file to the
                    // sequential read, which reports an error if it meets one.
                    if (got <= 0) {
                        short_read = true;
                        return;
                    }
                    at += static_cast<std::size_t>(got);
                    left -= static_cast<std::size_t>(got);
                }
            });
            return n;
        });
        // Asks for one byte just past the recorded size. Only an answer of zero bytes shows that
        // the file has not grown since fstat.
        char probe;
        ssize_t beyond;
        do {
            beyond = ::pread(fd, &probe, 1, info.st_size);
        } while (beyond < 0 && errno == EINTR);
        if (!short_read && beyond == 0) {
            ::close(fd);
            return bytes;
        }
        // read_to_end appends, so what the parallel pass left must go first or the content would
        // follow it.
        bytes.clear();
        if (::lseek(fd, 0, SEEK_SET) != 0) {
            // Saved before close, which may overwrite errno.
            int error = errno;
            ::close(fd);
            return fail("{}", std::strerror(error));
        }
    }
    Status read = read_to_end(fd, bytes);
    ::close(fd);
    if (!read) return fail(std::move(read.error()));
    return bytes;
}

// Runs after the conversion, when it is known which layers the objects use. With two layers or
// more, dropping one still leaves the store a layer.
void tidy(DesignDatabase& database) {
    if (database.layers.size() >= 2) {
        for (std::size_t i = 0; i < database.layers.size(); ++i) {
            if (database.layers[i].name != "0") continue;
            LayerId zero = database.layers[i].id;
            bool used = false;
            for (const DesignObject& object : database.objects) used = used || object.layer() == zero;
            // Erasing shifts the layers behind it, but objects refer to layers by id and not by
            // position, so their references hold. The loop ends here in either case: only the
            // first layer named "0" is considered.
            if (!used) database.layers.erase(database.layers.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    for (DesignObject& object : database.objects) {
        auto* polyline = object.get_if<DesignPolyline>();
        if (!polyline || !polyline->closed || polyline->verts.size() != 2) continue;
        // Two straight segments between the same two points lie on top of each other, so the
        // closing one adds nothing. With a bulge on either vertex the two segments differ, as in a
        // circle made of two half-circle arcs, and the line stays closed.
        if (std::abs(polyline->verts[0].bulge) <= dxf_epsilon && std::abs(polyline->verts[1].bulge) <= dxf_epsilon)
            polyline->closed = false;
    }
}

}  // namespace

Layer layer_from_dxf(const pdxf::Layer& dxf_layer, LayerId id) {
    Layer layer;
    layer.name = dxf_layer.name;
    layer.id = id;
    // Values outside 1..255, such as 0 or 256, are not colours of their own, so the palette is not
    // consulted and the index keeps its default.
    if (dxf_layer.color >= 1 && dxf_layer.color <= 255) {
        layer.color_index = static_cast<std::uint8_t>(dxf_layer.color);
        const auto& rgb = aci_palette()[static_cast<std::size_t>(dxf_layer.color)];
        layer.color = {srgb8_to_linear(rgb[0]), srgb8_to_linear(rgb[1]), srgb8_to_linear(rgb[2]), 1.0f};
    } else {
        layer.color = {1.0f, 1.0f, 1.0f, 1.0f};
    }
    layer.visible = dxf_layer.on;
    layer.elevation = 0.0f;
    return layer;
}

// Calling it again adds nothing, since the store then has a layer.
LayerId first_or_default_design_layer(DesignDatabase& database) {
    if (database.layers.empty()) {
        Layer layer;
        layer.name = "0";
        layer.id = database.next_layer_id;
        database.next_layer_id = id_successor(database.next_layer_id);
        layer.color = {1.0f, 1.0f, 1.0f, 1.0f};
        layer.color_index = 7;
        layer.visible = true;
        database.layers.push_back(layer);
        database.change_counter += 1;
    }
    return database.layers.front().id;
}

Result<DxfDrawingImport> load_dxf_bytes(std::string_view bytes, std::string_view name,
                                        std::size_t parallel_run_length) {
    pdxf::ReadOptions options;
    options.default_code_page = "ANSI_1252";
    auto drawing = pdxf::read_drawing(bytes, options);
    if (!drawing) return fail(std::move(drawing.error()).context("parse {}", name));

    DesignDatabase database;
    DxfConversionContext context;
    context.database = &database;
    context.parallel_run_length = parallel_run_length;
    for (const pdxf::Layer& dxf_layer : drawing->layers) {
        Layer layer = layer_from_dxf(dxf_layer, database.next_layer_id);
        database.next_layer_id = id_successor(database.next_layer_id);
        database.layers.push_back(layer);
        database.change_counter += 1;
        context.defined_layers[layer.name] = layer.id;  // a repeated name: the later layer wins
    }
    // A drawing without a layer table still needs a layer for its objects, so one is ensured
    // before the conversion starts.
    first_or_default_design_layer(database);
    // Pointers into the parsed drawing, not copies: the block list must not be changed or released
    // while the context is in use.
    for (const pdxf::Block& block : drawing->blocks) context.blocks[block.name] = &block;  // later wins

    TransformStack stack{Mat4::identity()};
    convert_dxf_entities(drawing->entities, context, stack, DxfInheritedStyle{});
    if (auto ignored = ignored_kinds_warning(context)) context.warning(std::move(*ignored));
    // The parsed entities are released in parallel while the store is tidied and validated: a large
    // drawing holds millions of tags.
    tbb::task_group release;
    // Starts only once the conversion has returned. Each entity is moved into a local that is
    // destroyed at once, so its memory is freed on the worker. The task touches nothing but the
    // parsed entities, the main thread meanwhile nothing but the store.
    release.run([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, drawing->entities.size(), 256),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t i = r.begin(); i != r.end(); ++i) pdxf::Entity gone = std::move(drawing->entities[i]);
                          });
    });
    // The conversion keeps the object index exact and tidying moves no object: nothing to rebuild.
    tidy(database);
    auto valid = validate_design_database(database);
    // Must come before either return below: the task refers to the local drawing, and a task group
    // may not be destroyed while its work is unfinished.
    release.wait();
    if (!valid) return fail(std::move(valid.error()).context("validate imported DXF {}", name));
    return DxfDrawingImport{std::move(database), std::move(context.warnings)};
}

Result<std::vector<LoadedDxfFile>> load_dxf_file(const std::vector<std::filesystem::path>& paths,
                                                 const std::atomic<bool>& cancel) {
    std::vector<LoadedDxfFile> loaded;
    for (const std::filesystem::path& path : paths) {
        if (cancel.load()) return fail("Cancelled");
        std::string shown = display(path);
        auto bytes = read_drawing_bytes(path);
        if (!bytes) return fail(std::move(bytes.error()).context("read {}", shown));
        auto drawing = load_dxf_bytes(*bytes, shown);
        // The error already carries the file's name from load_dxf_bytes, so no context is added.
        if (!drawing) return fail(std::move(drawing.error()));
        loaded.push_back({path, std::move(drawing->database), std::move(drawing->warnings)});
    }
    return loaded;
}

}  // namespace vantric::formats::dxf
