/*
 * Opens a Parquet file held in memory, validates its footer and schema, and decodes column chunks
 * into the caller's buffers. FileReader::open builds the state that the other methods read, and
 * FileReader::column cuts out one chunk for a ColumnReader. That reader pulls pages in order:
 * next_page finds a page, load_data_page sets up its level decoders, start_values picks the value
 * decoder, and read_values draws from them across calls. FileReader::read_column instead walks the
 * page headers first and decodes runs of pages in parallel, sharing one loaded dictionary. Spans
 * point into the file's bytes throughout, so those must outlive the readers.
 */
#include "platform/parquet/file_reader.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include <tbb/parallel_for.h>

#include "common/byte_order.h"
#include "platform/parquet/detail/compression.h"
#include "platform/parquet/detail/encoding.h"
#include "platform/parquet/detail/metadata.h"

namespace vantric::platform::parquet {

using namespace detail;

namespace {

// The header decoder is shown at most 16,777,216 bytes, so a damaged header cannot make it run
// through the rest of a large chunk.
constexpr std::size_t max_page_header_bytes = 16u << 20;
// build_node recurses once per level, so this bounds its use of the call stack.
constexpr int max_schema_depth = 100;

// Supplies a logical type for elements that carry only the older converted type. Values without a
// case of their own give a default LogicalType, and the older time and timestamp types are taken
// as UTC-adjusted.
LogicalType logical_from_converted(ConvertedType converted, const SchemaElement& e) {
    using K = LogicalType::Kind;
    switch (converted) {
        case ConvertedType::Utf8: return LogicalType::string();
        case ConvertedType::Map: case ConvertedType::MapKeyValue: return {.kind = K::Map};
        case ConvertedType::List: return {.kind = K::List};
        case ConvertedType::Enum: return {.kind = K::Enum};
        // Scale and precision sit on the schema element itself for this form, and read as 0 when
        // absent.
        case ConvertedType::Decimal: return {.kind = K::Decimal, .scale = e.scale.value_or(0), .precision = e.precision.value_or(0)};
        case ConvertedType::Date: return LogicalType::date();
        case ConvertedType::TimeMillis: return {.kind = K::Time, .is_adjusted_to_utc = true, .unit = TimeUnit::Millis};
        case ConvertedType::TimeMicros: return {.kind = K::Time, .is_adjusted_to_utc = true, .unit = TimeUnit::Micros};
        case ConvertedType::TimestampMillis: return LogicalType::timestamp(true, TimeUnit::Millis);
        case ConvertedType::TimestampMicros: return LogicalType::timestamp(true, TimeUnit::Micros);
        case ConvertedType::Uint8: return LogicalType::integer(8, false);
        case ConvertedType::Uint16: return LogicalType::integer(16, false);
        case ConvertedType::Uint32: return LogicalType::integer(32, false);
        case ConvertedType::Uint64: return LogicalType::integer(64, false);
        case ConvertedType::Int8: return LogicalType::integer(8, true);
        case ConvertedType::Int16: return LogicalType::integer(16, true);
        case ConvertedType::Int32: return LogicalType::integer(32, true);
        case ConvertedType::Int64: return LogicalType::integer(64, true);
        case ConvertedType::Json: return {.kind = K::Json};
        case ConvertedType::Bson: return {.kind = K::Bson};
        default: return {};
    }
}

// Rebuilds the tree from its depth-first list. `index` is shared by the whole recursion, and each
// call consumes its own element and then those of its descendants. For root(2 children), a(1
// child), x, b, the root takes 0, a takes 1, x takes 2, and b takes 3, which leaves index at 4.
Result<SchemaNode> build_node(const std::vector<SchemaElement>& elements, std::size_t& index, int depth, bool is_root) {
    if (depth > max_schema_depth) return fail("Parquet schema nests deeper than {} levels", max_schema_depth);
    if (index >= elements.size()) return fail("Parquet schema ends early: a group has more children than elements remain");
    // The index moves on before the children are counted, so the elements that remain below
    // exclude this one.
    const SchemaElement& e = elements[index++];
    SchemaNode node;
    node.name = e.name;
    const std::int32_t repetition = e.repetition_type.value_or(0);
    if (repetition < 0 || repetition > 2) return fail("Parquet schema element '{}' has repetition {}", e.name, repetition);
    // The root's repetition is range-checked like the others but then replaced by Required, so it
    // adds nothing to the levels of the columns.
    node.repetition = is_root ? Repetition::Required : static_cast<Repetition>(repetition);
    // A number outside 0 to 21 leaves the default in place instead of failing; the column can
    // still be read by its physical type.
    if (e.converted_type && *e.converted_type >= 0 && *e.converted_type <= 21)
        node.converted = static_cast<ConvertedType>(*e.converted_type);
    node.scale = e.scale.value_or(0);
    node.precision = e.precision.value_or(0);
    // The newer logical type wins when it states a kind; the converted type is only the fallback.
    if (e.logical_type && e.logical_type->kind != LogicalType::Kind::None) node.logical = *e.logical_type;
    else node.logical = logical_from_converted(node.converted, e);

    const std::int32_t children = e.num_children.value_or(0);
    // An element with a type and zero children is a column. One without a type is a group even
    // when it is empty, and the root is a group whatever it declares.
    if (is_root || children > 0 || !e.type) {
        node.is_group = true;
        // Each child needs at least one element, so a group that declares 5 children with 3
        // elements left fails here before the loop starts. The sign is tested first because a
        // negative count would turn huge in the cast.
        if (children < 0 || static_cast<std::size_t>(children) > elements.size() - index)
            return fail("Parquet schema group '{}' declares {} children but {} elements remain", e.name, children,
                        elements.size() - index);
        for (std::int32_t i = 0; i < children; ++i)
            node.children.push_back(VANTRIC_TRY(build_node(elements, index, depth + 1, false)));
        return node;
    }
    // Checked before the cast, so that later switches on the physical type see a listed value.
    if (*e.type < 0 || *e.type > 7) return fail("Parquet column '{}' has unknown physical type {}", e.name, *e.type);
    node.type = static_cast<PhysicalType>(*e.type);
    if (node.type == PhysicalType::FixedLenByteArray) {
        node.type_length = e.type_length.value_or(0);
        // Zero has to be refused because the width serves as a divisor later, and a width of 0
        // marks byte arrays. The upper limit is 1,048,576 bytes.
        if (node.type_length <= 0 || node.type_length > (1 << 20))
            return fail("Parquet column '{}' has fixed length {}", e.name, node.type_length);
    }
    return node;
}

// The page and its value decoder for the column reader.
enum class ValueMode { None, Plain, PlainBoolean, RleBoolean, Dictionary, DeltaBinary, DeltaLength, DeltaByteArray, StreamSplit };

}  // namespace

// Filled by open and then only read by the const methods. `columns` holds the leaves in schema
// order, and entry c describes chunk c of each row group.
struct FileReader::State {
    std::span<const std::uint8_t> bytes;
    FileMetaData metadata;
    SchemaNode root;
    std::vector<ColumnDescriptor> columns;
    std::vector<parquet::KeyValue> key_values;
};

// Bytes of a decompressed page. It grows without being cleared, for the decompressor writes every byte
// before any is read; a page as large as the last one takes no allocation.
class PageBuffer {
public:
    // Hands out n writable bytes. Growing replaces the storage without copying, which invalidates
    // earlier spans; a smaller request reuses the storage, so its old contents are overwritten.
    // Asking for 0 bytes of a new buffer gives an empty span with a null pointer.
    std::span<std::uint8_t> take(std::size_t n) {
        if (n > capacity_) {
            data_.reset(new std::uint8_t[n]);
            capacity_ = n;
        }
        size_ = n;
        return {data_.get(), n};
    }
    bool empty() const { return size_ == 0; }
    // Forgets the contents but keeps the allocation for the next take.
    void clear() { size_ = 0; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_ = 0, size_ = 0;
};

// The dictionary of a column chunk, read-only once loaded.
struct Dictionary {
    PageBuffer buffer;                      // the decompressed page; byte arrays point into it or the file
    std::vector<std::uint8_t> fixed;        // `width` bytes per entry
    // Filled for byte-array columns, one view per entry; columns of other types use `fixed`
    // instead.
    std::vector<ByteArrayView> views;
    // Number of entries. Indices from the file are compared with it before either vector is
    // touched.
    std::size_t size = 0;
};

struct ColumnReader::State {
    ColumnDescriptor descriptor;
    Compression codec = Compression::Uncompressed;
    std::span<const std::uint8_t> chunk;
    std::size_t chunk_pos = 0;
    // Levels count entries, nulls included, so they can exceed the number of values decoded.
    std::int64_t total_levels = 0;
    std::int64_t levels_read = 0;
    std::int32_t width = 0;  // value width in bytes; 0 for byte arrays

    // Shared and const, so several readers of the same chunk can use one loaded dictionary at the
    // same time.
    std::shared_ptr<const Dictionary> dictionary;
    // Set by the first data page, after which a dictionary page is refused.
    bool seen_data_page = false;

    // Where the values of the next page go in the caller's buffer and how many bytes it holds from there: a
    // page of PLAIN values that fits is decompressed straight into it.
    std::uint8_t* direct_out = nullptr;
    // `direct_levels` is how many entries the current call can still take. A page with more must
    // not go to the caller's buffer, because its leftover values would be needed by a later call.
    std::size_t direct_room = 0, direct_levels = 0;

    // Current page. Byte-array views point into the page, so a page of a byte-array column is kept until the
    // end of the call that loaded the next one; its buffer then serves again.
    PageBuffer page_buffer;
    // Buffers are retired when the next page loads, while views handed out in this call may still
    // point at them. They move to the spare list at the start of the following call.
    std::vector<PageBuffer> retired_buffers, spare_buffers;
    std::span<const std::uint8_t> values;
    // An offset in bytes, except for PLAIN booleans, where it counts bits.
    std::size_t value_pos = 0;
    // Entries of the current page not yet returned; 0 makes read_values load another page.
    std::int64_t page_left = 0;
    bool def_bit_packed = false, rep_bit_packed = false;
    RleDecoder def_rle, rep_rle;
    BitPackedLevelDecoder def_packed, rep_packed;
    ValueMode mode = ValueMode::None;
    // Serves dictionary indices and RLE booleans alike; a page uses one or the other.
    RleDecoder index_decoder;
    bool index_ready = false;
    DeltaBinaryPackedDecoder delta, delta_lengths, delta_prefix;
    std::size_t split_count = 0, split_index = 0;
    std::string previous;              // DELTA_BYTE_ARRAY
    // A deque leaves its existing strings where they are when one is appended, so earlier views
    // stay valid. In a vector, growth would move short strings along with their inline characters.
    std::deque<std::string> owned;     // reconstructed byte arrays of this call
    std::vector<std::int16_t> level_scratch;
    std::vector<std::uint32_t> index_scratch;
    std::vector<std::int64_t> int_scratch;

    Status load_dictionary(const PageHeader& header, std::span<const std::uint8_t> stored);
    Status load_data_page(const PageHeader& header, std::span<const std::uint8_t> stored);
    Status start_values(std::int32_t encoding);
    Result<bool> next_page();
    Status decode_levels(bool is_def, std::int16_t* out, std::size_t count);
    Status decode_values(std::size_t count, std::uint8_t* out);
    Status decode_byte_arrays(std::size_t count, ByteArrayView* out);
    Status decode_dictionary_indices(std::size_t count);
    Result<std::span<const std::uint8_t>> body(std::span<const std::uint8_t> stored, std::size_t uncompressed, PageBuffer& buffer);
    Result<std::span<const std::uint8_t>> values_body(std::span<const std::uint8_t> stored, std::size_t uncompressed,
                                                      std::int32_t encoding, std::size_t levels, std::size_t value_count);
};

ColumnReader::ColumnReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
ColumnReader::ColumnReader(ColumnReader&&) noexcept = default;
ColumnReader& ColumnReader::operator=(ColumnReader&&) noexcept = default;
ColumnReader::~ColumnReader() = default;
const ColumnDescriptor& ColumnReader::descriptor() const { return state_->descriptor; }
std::int64_t ColumnReader::remaining() const { return state_->total_levels - state_->levels_read; }

// Returns the page bytes ready to read. For an uncompressed chunk that is the stored span itself,
// with no copy and `buffer` untouched, so the result may point into the file.
Result<std::span<const std::uint8_t>> ColumnReader::State::body(std::span<const std::uint8_t> stored, std::size_t uncompressed,
                                                                PageBuffer& buffer) {
    if (codec == Compression::Uncompressed) {
        if (stored.size() != uncompressed)
            return fail("uncompressed page declares {} bytes but stores {}", uncompressed, stored.size());
        return stored;
    }
    // The declared size comes from the file, so it is tested against the stored size before memory
    // of that size is allocated.
    VANTRIC_TRY(plausible_decompressed_size(codec, stored.size(), uncompressed));
    const auto out = buffer.take(uncompressed);
    VANTRIC_TRY(decompress(codec, stored, out));
    return std::span<const std::uint8_t>(out);
}

// The decompressed values of a data page of `levels` entries that holds `value_count` values: straight in the
// caller's buffer when they are PLAIN fixed-width values that the call takes whole, else in the page buffer.
Result<std::span<const std::uint8_t>> ColumnReader::State::values_body(std::span<const std::uint8_t> stored, std::size_t uncompressed,
                                                                       std::int32_t encoding, std::size_t levels,
                                                                       std::size_t value_count) {
    // PLAIN booleans are packed as bits and have to be expanded, and byte arrays have width 0, so
    // neither can be decompressed straight into place.
    const bool plain = encoding == static_cast<std::int32_t>(Encoding::Plain) && descriptor.type != PhysicalType::Boolean && width > 0;
    // The size must match exactly, the bytes must fit, and the call must take the whole page. A
    // page of 1000 INT32 values is 4000 bytes and goes direct when the call has room for 1000
    // entries; with room for 500 it goes through the page buffer.
    if (codec == Compression::Uncompressed || !plain || !direct_out || uncompressed != value_count * static_cast<std::size_t>(width) ||
        uncompressed > direct_room || levels > direct_levels)
        return body(stored, uncompressed, page_buffer);
    VANTRIC_TRY(plausible_decompressed_size(codec, stored.size(), uncompressed));
    const std::span<std::uint8_t> out(direct_out, uncompressed);
    VANTRIC_TRY(decompress(codec, stored, out));
    return std::span<const std::uint8_t>(out);
}

Status ColumnReader::State::load_dictionary(const PageHeader& header, std::span<const std::uint8_t> stored) {
    if (!header.dictionary_page) return fail("dictionary page without its header");
    // One dictionary at most, and it must precede the data pages, since the pages already decoded
    // could not have used it.
    if (dictionary || seen_data_page) return fail("column chunk has a dictionary page after its first page");
    const std::int32_t count = header.dictionary_page->num_values;
    if (count < 0) return fail("dictionary page declares {} entries", count);
    const std::int32_t encoding = header.dictionary_page->encoding;
    // Both numbers stand for the same plain layout here, so the parsing below does not tell them
    // apart.
    if (encoding != static_cast<std::int32_t>(Encoding::Plain) && encoding != static_cast<std::int32_t>(Encoding::PlainDictionary))
        return fail("dictionary page uses encoding {}", encoding);
    auto d = std::make_shared<Dictionary>();
    const auto data = VANTRIC_TRY(body(stored, static_cast<std::size_t>(header.uncompressed_page_size), d->buffer));
    const auto n = static_cast<std::size_t>(count);
    if (descriptor.type == PhysicalType::ByteArray) {
        // Each entry has a 4-byte length prefix, so 100 bytes hold at most 25 entries. This bounds
        // the reserve that follows.
        if (n > data.size() / 4) return fail("dictionary of {} entries cannot fit in {} bytes", n, data.size());
        d->views.reserve(n);
        std::size_t pos = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // `pos` does not pass data.size(), so the subtraction cannot wrap; adding to pos
            // instead could overflow on a large length.
            if (data.size() - pos < 4) return fail("dictionary entry {} is truncated", i);
            const std::uint32_t length = load_le32(data.data() + pos);
            pos += 4;
            if (length > data.size() - pos) return fail("dictionary entry {} of {} bytes is truncated", i, length);
            // The view points into d->buffer or the file. Moving the shared pointer later does not
            // move those bytes, so the view stays good while the dictionary is held.
            d->views.push_back({data.data() + pos, length});
            pos += length;
        }
    } else if (descriptor.type == PhysicalType::Boolean) {
        if (n > data.size() * 8) return fail("boolean dictionary of {} entries cannot fit in {} bytes", n, data.size());
        d->fixed.resize(n);
        // Booleans are stored as bits, lowest first, and widened to one byte each: entry 10 is bit
        // 2 of byte 1.
        for (std::size_t i = 0; i < n; ++i) d->fixed[i] = (data[i / 8] >> (i % 8)) & 1;
    } else {
        const std::size_t w = static_cast<std::size_t>(width);
        // Dividing the size by the width avoids a product that might overflow, and makes the n * w
        // bytes copied next certain to exist.
        if (n > data.size() / w) return fail("dictionary of {} entries cannot fit in {} bytes", n, data.size());
        d->fixed.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n * w));
    }
    d->size = n;
    // Stored only once parsing has succeeded, so a failed load leaves the reader without a
    // dictionary rather than with half of one.
    dictionary = std::move(d);
    return {};
}

// Chooses the value mode for the page in `values` and places its decoders at the first value. The
// modes that read from shared decoders depend on this being run for each page before any values
// are decoded.
Status ColumnReader::State::start_values(std::int32_t encoding) {
    value_pos = 0;
    index_ready = false;
    const PhysicalType type = descriptor.type;
    switch (static_cast<Encoding>(encoding)) {
        case Encoding::Plain:
            mode = type == PhysicalType::Boolean ? ValueMode::PlainBoolean : ValueMode::Plain;
            return {};
        case Encoding::PlainDictionary: case Encoding::RleDictionary:
            // Checked here once per page, so the decoding methods can dereference the dictionary
            // freely.
            if (!dictionary) return fail("dictionary-encoded page without a dictionary page");
            mode = ValueMode::Dictionary;
            return {};
        case Encoding::Rle: {
            if (type != PhysicalType::Boolean) return fail("RLE value encoding on a {} column", physical_type_name(type));
            mode = ValueMode::RleBoolean;
            if (values.empty()) return {};
            // The runs follow a 4-byte little-endian length, which is validated before the subspan
            // is taken. The decoder then reads them with a bit width of 1.
            if (values.size() < 4) return fail("RLE boolean values lack their length prefix");
            const std::uint32_t length = load_le32(values.data());
            if (length > values.size() - 4) return fail("RLE boolean values of {} bytes are truncated", length);
            index_decoder = RleDecoder(values.subspan(4, length), 1);
            return {};
        }
        case Encoding::DeltaBinaryPacked:
            if (type != PhysicalType::Int32 && type != PhysicalType::Int64)
                return fail("DELTA_BINARY_PACKED on a {} column", physical_type_name(type));
            mode = ValueMode::DeltaBinary;
            delta = DeltaBinaryPackedDecoder(values, type == PhysicalType::Int32);
            // A page of nulls has no value bytes at all, so there is no header to read. Decoding a
            // value from such a page fails later.
            if (!values.empty()) VANTRIC_TRY(delta.init());
            return {};
        case Encoding::DeltaLengthByteArray: {
            if (type != PhysicalType::ByteArray) return fail("DELTA_LENGTH_BYTE_ARRAY on a {} column", physical_type_name(type));
            mode = ValueMode::DeltaLength;
            if (values.empty()) return {};
            // The lengths are packed in front of the bytes, and where they end is known only after
            // running through them. One decoder walks to the end to find that offset, and a second
            // starts again from the front to deliver the lengths.
            DeltaBinaryPackedDecoder walker(values, true);
            VANTRIC_TRY(walker.init());
            value_pos = VANTRIC_TRY(walker.skip_to_end());
            delta_lengths = DeltaBinaryPackedDecoder(values, true);
            return delta_lengths.init();
        }
        case Encoding::DeltaByteArray: {
            if (type != PhysicalType::ByteArray && type != PhysicalType::FixedLenByteArray)
                return fail("DELTA_BYTE_ARRAY on a {} column", physical_type_name(type));
            mode = ValueMode::DeltaByteArray;
            // Prefixes refer to the value before, and the first value of a page has none, so
            // nothing may carry over from the last page.
            previous.clear();
            if (values.empty()) return {};
            DeltaBinaryPackedDecoder walker(values, true);
            VANTRIC_TRY(walker.init());
            // The page holds three parts in a row: prefix lengths, suffix lengths, suffix bytes.
            // Each of the first two is walked to find where the next begins.
            const std::size_t suffix_start = VANTRIC_TRY(walker.skip_to_end());
            delta_prefix = DeltaBinaryPackedDecoder(values, true);
            VANTRIC_TRY(delta_prefix.init());
            const auto suffixes = values.subspan(suffix_start);
            DeltaBinaryPackedDecoder length_walker(suffixes, true);
            VANTRIC_TRY(length_walker.init());
            // The second walk counts from the start of `suffixes`, so the first part's size is
            // added back: with 12 bytes of prefixes and 9 of suffix lengths, the bytes begin at
            // 21.
            value_pos = suffix_start + VANTRIC_TRY(length_walker.skip_to_end());
            delta_lengths = DeltaBinaryPackedDecoder(suffixes, true);
            return delta_lengths.init();
        }
        case Encoding::ByteStreamSplit:
            if (width == 0 || type == PhysicalType::Boolean || type == PhysicalType::Int96)
                return fail("BYTE_STREAM_SPLIT on a {} column", physical_type_name(type));
            if (values.size() % static_cast<std::size_t>(width) != 0)
                return fail("BYTE_STREAM_SPLIT data of {} bytes is not a multiple of {}", values.size(), width);
            mode = ValueMode::StreamSplit;
            // Byte b of every value is stored together, so the value count is the distance between
            // the bytes of one value. With width 4 and 400 bytes there are 100 values in four
            // streams.
            split_count = values.size() / static_cast<std::size_t>(width);
            split_index = 0;
            return {};
        default: return fail("unsupported value encoding {}", encoding);
    }
}

// Makes `stored` the current page: splits off its levels, decompresses what needs it, and leaves
// `values` and the decoders ready. Version 1 pages compress levels and values together; version 2
// pages keep the levels uncompressed in front.
Status ColumnReader::State::load_data_page(const PageHeader& header, std::span<const std::uint8_t> stored) {
    seen_data_page = true;
    // Fixed-width values are copied out to the caller, so their page buffer can be overwritten at
    // once. Only byte-array pages have views that must outlast the page.
    if (descriptor.type == PhysicalType::ByteArray && !page_buffer.empty()) {
        retired_buffers.push_back(std::move(page_buffer));
        // The move takes the storage but merely copies capacity_ and size_. Without a fresh
        // object, take() would believe it had room and return a null pointer.
        page_buffer = PageBuffer();
        if (!spare_buffers.empty()) {
            page_buffer = std::move(spare_buffers.back());
            spare_buffers.pop_back();
        }
    }
    // A spare buffer still has the size of its old page. Clearing it means that a page read
    // straight from the file does not look like one held in the buffer, and is not retired for
    // nothing.
    page_buffer.clear();
    const std::int16_t max_def = descriptor.max_definition_level;
    const std::int16_t max_rep = descriptor.max_repetition_level;
    const int def_width = bit_width_for(static_cast<std::uint64_t>(max_def));
    const int rep_width = bit_width_for(static_cast<std::uint64_t>(max_rep));
    std::int32_t num_values = 0;
    std::int32_t encoding = 0;

    if (header.type == static_cast<std::int32_t>(PageType::DataPage)) {
        if (!header.data_page) return fail("data page without its header");
        const DataPageHeader& h = *header.data_page;
        num_values = h.num_values;
        encoding = h.encoding;
        if (num_values < 0) return fail("data page declares {} values", num_values);
        // Without levels the page holds nothing but its values.
        const auto uncompressed = static_cast<std::size_t>(header.uncompressed_page_size);
        // The count is known to be non-negative from here on, so this cast and the later ones keep
        // its value.
        const auto levels = static_cast<std::size_t>(num_values);
        const auto data = VANTRIC_TRY(max_def == 0 && max_rep == 0 ? values_body(stored, uncompressed, encoding, levels, levels)
                                                                   : body(stored, uncompressed, page_buffer));
        std::size_t pos = 0;
        // Cuts one kind of level from the front of the page and advances `pos` past it, so the
        // order of the calls is the order of the data.
        auto take_levels = [&](bool bit_packed, int level_width, RleDecoder& rle, BitPackedLevelDecoder& packed) -> Status {
            if (bit_packed) {
                // Bit-packed levels have no length prefix; their size follows from the count,
                // rounded up to whole bytes. Ten levels of 3 bits are 30 bits, and (30 + 7) / 8 =
                // 4 bytes. The 64-bit product cannot overflow for a 32-bit count.
                const std::uint64_t length = (static_cast<std::uint64_t>(num_values) * level_width + 7) / 8;
                if (length > data.size() - pos) return fail("bit-packed levels are truncated");
                packed = BitPackedLevelDecoder(data.subspan(pos, length), level_width);
                pos += length;
                return {};
            }
            if (data.size() - pos < 4) return fail("levels lack their length prefix");
            // RLE levels are preceded by a 4-byte length, which must fit in what is left before
            // the decoder gets its span.
            const std::uint32_t length = load_le32(data.data() + pos);
            pos += 4;
            if (length > data.size() - pos) return fail("levels of {} bytes are truncated", length);
            rle = RleDecoder(data.subspan(pos, length), level_width);
            pos += length;
            return {};
        };
        rep_bit_packed = h.repetition_level_encoding == static_cast<std::int32_t>(Encoding::BitPacked);
        def_bit_packed = h.definition_level_encoding == static_cast<std::int32_t>(Encoding::BitPacked);
        // Repetition levels come first in the page. Swapping these two lines would hand each
        // decoder the other's bytes. A maximum of 0 means that the levels are not stored at all.
        if (max_rep > 0) VANTRIC_TRY(take_levels(rep_bit_packed, rep_width, rep_rle, rep_packed));
        if (max_def > 0) VANTRIC_TRY(take_levels(def_bit_packed, def_width, def_rle, def_packed));
        values = data.subspan(pos);
    } else {
        if (!header.data_page_v2) return fail("data page v2 without its header");
        const DataPageHeaderV2& h = *header.data_page_v2;
        num_values = h.num_values;
        encoding = h.encoding;
        // With the null count between 0 and the entry count, the number of present values computed
        // below cannot be negative.
        if (num_values < 0 || h.num_nulls < 0 || h.num_nulls > num_values)
            return fail("data page v2 declares {} values with {} nulls", num_values, h.num_nulls);
        // A maximum definition level of 0 leaves no way to mark a null, so such a page contradicts
        // the schema.
        if (max_def == 0 && h.num_nulls > 0) return fail("data page v2 holds {} nulls in a required column", h.num_nulls);
        // Widened to 64 bits so that the sum of two large 32-bit lengths cannot overflow in the
        // check that follows.
        const std::int64_t rep_length = h.repetition_levels_byte_length, def_length = h.definition_levels_byte_length;
        if (rep_length < 0 || def_length < 0 || rep_length + def_length > static_cast<std::int64_t>(stored.size()))
            return fail("data page v2 level lengths {} and {} exceed its {} bytes", rep_length, def_length, stored.size());
        // Version 2 levels are RLE. The flags must be reset because an earlier version 1 page of
        // the chunk may have set them.
        rep_bit_packed = def_bit_packed = false;
        if (max_rep > 0) rep_rle = RleDecoder(stored.subspan(0, static_cast<std::size_t>(rep_length)), rep_width);
        if (max_def > 0)
            def_rle = RleDecoder(stored.subspan(static_cast<std::size_t>(rep_length), static_cast<std::size_t>(def_length)), def_width);
        const auto stored_values = stored.subspan(static_cast<std::size_t>(rep_length + def_length));
        // The declared size covers the levels as well: 1100 bytes with level lengths 60 and 40
        // leave 1000 bytes of values.
        const std::int64_t uncompressed_values = static_cast<std::int64_t>(header.uncompressed_page_size) - rep_length - def_length;
        if (uncompressed_values < 0) return fail("data page v2 declares fewer bytes than its levels take");
        if (!h.is_compressed || codec == Compression::Uncompressed || stored_values.empty()) {
            // Nothing to decompress; an empty value section is never handed to a codec.
            values = stored_values;
        } else {
            // Levels and values are separate here, so even a nullable column can be decompressed
            // straight into place. Its packed values are then spread over the rows by the caller
            // if it wants them there.
            values = VANTRIC_TRY(values_body(stored_values, static_cast<std::size_t>(uncompressed_values), encoding,
                                             static_cast<std::size_t>(num_values), static_cast<std::size_t>(num_values - h.num_nulls)));
        }
    }
    // Keeps levels_read from passing total_levels, on which the loop in read_values and the
    // caller's buffer sizes depend.
    if (num_values > total_levels - levels_read)
        return fail("data page holds {} values but the column chunk has only {} left", num_values, total_levels - levels_read);
    page_left = num_values;
    return start_values(encoding);
}

// Moves through the chunk until a data page with entries is current. True means page_left is above
// zero; false means that the chunk ran out, which read_values turns into an error because it asks
// only while entries are due.
Result<bool> ColumnReader::State::next_page() {
    while (chunk_pos < chunk.size()) {
        std::size_t header_size = 0;
        const auto window = chunk.subspan(chunk_pos, std::min(chunk.size() - chunk_pos, max_page_header_bytes));
        const PageHeader header = VANTRIC_TRY(decode_page_header(window, header_size));
        chunk_pos += header_size;
        // A negative size turns into a huge number in the cast and fails here too, before the
        // subspan is taken.
        if (static_cast<std::size_t>(header.compressed_page_size) > chunk.size() - chunk_pos)
            return fail("page of {} bytes runs past the end of its column chunk", header.compressed_page_size);
        const auto stored = chunk.subspan(chunk_pos, static_cast<std::size_t>(header.compressed_page_size));
        // The position moves past the page before it is looked at, so a page of an unknown kind is
        // stepped over by its size.
        chunk_pos += stored.size();
        switch (static_cast<PageType>(header.type)) {
            case PageType::DictionaryPage: VANTRIC_TRY(load_dictionary(header, stored)); break;
            case PageType::DataPage: case PageType::DataPageV2:
                VANTRIC_TRY(load_data_page(header, stored));
                // A page may hold no entries; the search goes on so that the caller gets something
                // to read.
                if (page_left > 0) return true;
                break;
            default: break;  // index pages and unknown kinds are skipped by size
        }
        if (levels_read >= total_levels && dictionary && seen_data_page) break;
    }
    return false;
}

// Draws the next `count` levels from the decoder the page chose for that kind. The decoders keep
// their place, so a page can be consumed over several calls.
Status ColumnReader::State::decode_levels(bool is_def, std::int16_t* out, std::size_t count) {
    if (is_def ? def_bit_packed : rep_bit_packed) return (is_def ? def_packed : rep_packed).decode(out, count);
    return (is_def ? def_rle : rep_rle).decode(out, count);
}

// Writes `count` present values, packed without gaps and `width` bytes each, and advances the
// state of the page. Nulls are not counted here; `count` comes from the definition levels, so each
// mode checks that the page really holds that many.
Status ColumnReader::State::decode_values(std::size_t count, std::uint8_t* out) {
    // A page or batch of nulls asks for nothing, and its value section may be empty. Returning
    // early keeps the modes below from failing on it.
    if (count == 0) return {};
    const std::size_t w = static_cast<std::size_t>(width);
    switch (mode) {
        case ValueMode::Plain: {
            // Dividing the bytes left by the width avoids overflow in count * w, which is used as
            // a copy size next.
            if (count > (values.size() - value_pos) / w) return fail("page holds fewer values than its levels announce");
            // Values decompressed straight into the caller's buffer are already in place.
            if (out != values.data() + value_pos) std::memcpy(out, values.data() + value_pos, count * w);
            value_pos += count * w;
            return {};
        }
        case ValueMode::PlainBoolean: {
            // Here value_pos counts bits: position 10 reads bit 2 of byte 1. A batch can therefore
            // end in the middle of a byte and the next one goes on from there.
            if (count > values.size() * 8 - value_pos) return fail("page holds fewer booleans than its levels announce");
            for (std::size_t i = 0; i < count; ++i, ++value_pos) out[i] = (values[value_pos / 8] >> (value_pos % 8)) & 1;
            return {};
        }
        case ValueMode::RleBoolean: {
            // The run decoder produces 32-bit numbers, so they pass through a scratch vector
            // before being narrowed to 0 or 1.
            index_scratch.resize(count);
            VANTRIC_TRY(index_decoder.decode(index_scratch.data(), count));
            for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(index_scratch[i] != 0);
            return {};
        }
        case ValueMode::Dictionary: {
            VANTRIC_TRY(decode_dictionary_indices(count));
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t index = index_scratch[i];
                // Indices come from the file, and a bit width can express numbers beyond the last
                // entry, so each one is tested before it becomes an offset.
                if (index >= dictionary->size) return fail("dictionary index {} is not below the dictionary size {}", index, dictionary->size);
                std::memcpy(out + i * w, dictionary->fixed.data() + static_cast<std::size_t>(index) * w, w);
            }
            return {};
        }
        case ValueMode::DeltaBinary: {
            int_scratch.resize(count);
            if (values.empty()) return fail("DELTA_BINARY_PACKED page has no data");
            VANTRIC_TRY(delta.decode(int_scratch.data(), count));
            for (std::size_t i = 0; i < count; ++i) {
                // start_values admits this mode only for Int32 and Int64, so a width other than 4
                // is 8. The decoder delivers 64-bit numbers for both.
                if (w == 4) store_le<std::int32_t>(out + 4 * i, static_cast<std::int32_t>(int_scratch[i]));
                else store_le<std::int64_t>(out + 8 * i, int_scratch[i]);
            }
            return {};
        }
        case ValueMode::StreamSplit: {
            if (count > split_count - split_index) return fail("page holds fewer values than its levels announce");
            for (std::size_t i = 0; i < count; ++i, ++split_index)
                for (std::size_t b = 0; b < w; ++b) out[i * w + b] = values[b * split_count + split_index];
            return {};
        }
        case ValueMode::DeltaByteArray: {
            // Fixed-length byte arrays through the byte-array path, then checked for their width.
            std::vector<ByteArrayView> views(count);
            VANTRIC_TRY(decode_byte_arrays(count, views.data()));
            for (std::size_t i = 0; i < count; ++i) {
                // The lengths are read from the page, so a value may be shorter or longer than the
                // column's width; copying w bytes unchecked could read past it.
                if (views[i].size != w) return fail("DELTA_BYTE_ARRAY value of {} bytes in a column of width {}", views[i].size, w);
                std::memcpy(out + i * w, views[i].data, w);
            }
            return {};
        }
        default: return fail("page values cannot be decoded for this column");
    }
}

// Decodes `count` dictionary indices into `index_scratch`; the page's values start with the index bit width.
Status ColumnReader::State::decode_dictionary_indices(std::size_t count) {
    // The width byte stands once at the front of the page. Later batches of the same page must
    // continue with the decoder as it is, and start_values clears the flag for each new page.
    if (!index_ready) {
        if (values.empty()) return fail("dictionary page indices are missing");
        // The byte is unsigned, so the width lies in 0 to 255 and only the upper end needs a test:
        // an index has to fit in 32 bits.
        const int bit_width = values[0];
        if (bit_width > 32) return fail("dictionary index bit width {} is out of range", bit_width);
        index_decoder = RleDecoder(values.subspan(1), bit_width);
        index_ready = true;
    }
    index_scratch.resize(count);
    return index_decoder.decode(index_scratch.data(), count);
}

// Fills views instead of copying bytes. They point into the page or file, into the dictionary, or
// into `owned` for prefix-coded values, and so last no longer than what they point at.
Status ColumnReader::State::decode_byte_arrays(std::size_t count, ByteArrayView* out) {
    if (count == 0) return {};
    switch (mode) {
        case ValueMode::Plain:
            for (std::size_t i = 0; i < count; ++i) {
                // Lengths and bytes alternate in this layout, so a value can be found only by
                // going through those before it. Both the prefix and the bytes are checked against
                // what is left.
                if (values.size() - value_pos < 4) return fail("page holds fewer byte arrays than its levels announce");
                const std::uint32_t length = load_le32(values.data() + value_pos);
                value_pos += 4;
                if (length > values.size() - value_pos) return fail("byte array of {} bytes is truncated", length);
                out[i] = {values.data() + value_pos, length};
                value_pos += length;
            }
            return {};
        case ValueMode::Dictionary: {
            VANTRIC_TRY(decode_dictionary_indices(count));
            for (std::size_t i = 0; i < count; ++i) {
                if (index_scratch[i] >= dictionary->size)
                    return fail("dictionary index {} is not below the dictionary size {}", index_scratch[i], dictionary->size);
                // Copies the view, not the bytes, so repeated values share the same dictionary
                // storage.
                out[i] = dictionary->views[index_scratch[i]];
            }
            return {};
        }
        case ValueMode::DeltaLength: {
            if (values.empty()) return fail("DELTA_LENGTH_BYTE_ARRAY page has no data");
            int_scratch.resize(count);
            VANTRIC_TRY(delta_lengths.decode(int_scratch.data(), count));
            for (std::size_t i = 0; i < count; ++i) {
                const std::int64_t length = int_scratch[i];
                // The sign is tested before the cast, since a negative length would become a huge
                // unsigned one. Comparing with the bytes left keeps value_pos inside the page.
                if (length < 0 || static_cast<std::uint64_t>(length) > values.size() - value_pos)
                    return fail("byte array of {} bytes is truncated", length);
                out[i] = {values.data() + value_pos, static_cast<std::uint32_t>(length)};
                value_pos += static_cast<std::size_t>(length);
            }
            return {};
        }
        case ValueMode::DeltaByteArray: {
            if (values.empty()) return fail("DELTA_BYTE_ARRAY page has no data");
            for (std::size_t i = 0; i < count; ++i) {
                std::int64_t prefix = 0, length = 0;
                VANTRIC_TRY(delta_prefix.decode(&prefix, 1));
                VANTRIC_TRY(delta_lengths.decode(&length, 1));
                // Also keeps the resize below to shrinking; a longer prefix would pad the value
                // with zero bytes.
                if (prefix < 0 || static_cast<std::uint64_t>(prefix) > previous.size())
                    return fail("DELTA_BYTE_ARRAY prefix {} is longer than the previous value", prefix);
                if (length < 0 || static_cast<std::uint64_t>(length) > values.size() - value_pos)
                    return fail("byte array of {} bytes is truncated", length);
                // Keeps the shared front of the last value and adds the stored suffix. After
                // "apple", prefix 3 with suffix "ly" gives "apply".
                previous.resize(static_cast<std::size_t>(prefix));
                previous.append(reinterpret_cast<const char*>(values.data() + value_pos), static_cast<std::size_t>(length));
                value_pos += static_cast<std::size_t>(length);
                // A copy is needed because `previous` changes with the next value, while the view
                // must keep showing this one until the next read_values call.
                owned.push_back(previous);
                out[i] = {reinterpret_cast<const std::uint8_t*>(owned.back().data()), static_cast<std::uint32_t>(owned.back().size())};
            }
            return {};
        }
        default: return fail("page values cannot be decoded as byte arrays");
    }
}

// Reads up to max_levels entries, across pages if needed, and returns how many entries and present
// values it got. Values are packed at the front of `values`, which must have room for max_levels
// of them; nulls leave no gap. `def` and `rep` may be null, and are left unwritten when the column
// has no such levels. Byte-array views from the previous call end with this one.
Result<ReadCount> ColumnReader::read_values(std::size_t max_levels, std::int16_t* def, std::int16_t* rep, void* values) {
    State& s = *state_;
    // The pages retired during the last call are no longer looked at; a few serve again.
    for (auto& buffer : s.retired_buffers)
        if (s.spare_buffers.size() < 4) s.spare_buffers.push_back(std::move(buffer));
    s.retired_buffers.clear();
    // Ends the life of prefix-coded values returned by the last call.
    s.owned.clear();
    const std::int16_t max_def = s.descriptor.max_definition_level;
    const std::int16_t max_rep = s.descriptor.max_repetition_level;
    const bool is_bytes = s.descriptor.type == PhysicalType::ByteArray;
    const std::size_t value_size = is_bytes ? sizeof(ByteArrayView) : static_cast<std::size_t>(s.width);
    auto* out = static_cast<std::uint8_t*>(values);
    ReadCount count;
    while (count.levels < max_levels && s.levels_read < s.total_levels) {
        if (s.page_left == 0) {
            if (!is_bytes) {
                // Exactly where decode_values will be told to write next, so it can recognise
                // values that are already in place.
                s.direct_out = out + count.values * value_size;
                // Room is counted in values and the entry limit in levels. With max_levels 100, 60
                // entries read, 50 of them present, and width 8, there are 400 bytes of room but
                // only 40 entries left to take.
                s.direct_room = (max_levels - count.values) * value_size;
                s.direct_levels = max_levels - count.levels;
            }
            auto loaded = s.next_page();
            // Cleared before the result is examined, so that the caller's pointer is not kept
            // after a failed load or a finished call.
            s.direct_out = nullptr;
            const bool more = VANTRIC_TRY(std::move(loaded));
            if (!more) {
                return fail("column '{}' ends after {} of its {} values", s.descriptor.dotted_path(), s.levels_read, s.total_levels);
            }
        }
        // The smaller of what the caller still wants and what the page still holds, so one pass of
        // the loop stays within one page.
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(max_levels - count.levels), s.page_left));
        if (max_rep > 0) {
            // Levels are decoded even if the caller does not want them, because the decoder must
            // advance and the values are checked. The scratch vector is used again for definition
            // levels, which is fine as the repetition levels are finished with by then.
            std::int16_t* target = rep ? rep + count.levels : (s.level_scratch.resize(n), s.level_scratch.data());
            VANTRIC_TRY(s.decode_levels(false, target, n));
            for (std::size_t i = 0; i < n; ++i)
                if (target[i] > max_rep) return fail("repetition level {} exceeds the maximum {}", target[i], max_rep);
            // Level 0 starts a new record, and the first entry of a chunk has no earlier record to
            // continue.
            if (s.levels_read == 0 && n > 0 && target[0] != 0) return fail("column '{}' starts with repetition level {}", s.descriptor.dotted_path(), target[0]);
        }
        // Without definition levels nothing can be null, so every entry has a value.
        std::size_t present = n;
        if (max_def > 0) {
            std::int16_t* target = def ? def + count.levels : (s.level_scratch.resize(n), s.level_scratch.data());
            VANTRIC_TRY(s.decode_levels(true, target, n));
            present = 0;
            for (std::size_t i = 0; i < n; ++i) {
                if (target[i] > max_def) return fail("definition level {} exceeds the maximum {}", target[i], max_def);
                // Only an entry at the maximum level has a value; a lower one is null at some
                // depth. With a maximum of 2, levels 2, 0, 2, 1 announce two values.
                present += target[i] == max_def;
            }
        }
        std::uint8_t* value_out = out + count.values * value_size;
        if (is_bytes) VANTRIC_TRY(s.decode_byte_arrays(present, reinterpret_cast<ByteArrayView*>(value_out)));
        else VANTRIC_TRY(s.decode_values(present, value_out));
        // The counters move only after levels and values have been decoded, and both the output
        // offsets and the page state depend on them in the next pass.
        count.levels += n;
        count.values += present;
        s.page_left -= static_cast<std::int64_t>(n);
        s.levels_read += static_cast<std::int64_t>(n);
    }
    return count;
}

FileReader::FileReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileReader::FileReader(FileReader&&) noexcept = default;
FileReader& FileReader::operator=(FileReader&&) noexcept = default;
FileReader::~FileReader() = default;

// Reads the footer from the end of the file and checks what the other methods take for granted. In
// a file of 1000 bytes with a footer of 200, the length stands at 992 and the footer fills 792 to
// 991. The bytes are not copied, so they must outlive the reader and its column readers.
Result<FileReader> FileReader::open(std::span<const std::uint8_t> bytes) {
    // Four bytes of marker at each end and four of footer length. The reads below need no further
    // size checks because of this.
    if (bytes.size() < 12) return fail("not a Parquet file: {} bytes is too short", bytes.size());
    auto magic = [&](std::size_t at) { return std::string_view(reinterpret_cast<const char*>(bytes.data() + at), 4); };
    // Tested before the ordinary marker, so that an encrypted file gets its own message instead of
    // being called no Parquet file.
    if (magic(bytes.size() - 4) == "PARE" || magic(0) == "PARE") return fail("encrypted Parquet files are not supported");
    if (magic(0) != "PAR1" || magic(bytes.size() - 4) != "PAR1") return fail("not a Parquet file: the PAR1 marker is missing");
    const std::uint32_t footer_length = load_le32(bytes.data() + bytes.size() - 8);
    // The footer must fit between the opening marker and the 8 closing bytes, which also keeps the
    // subtraction for footer_start from wrapping.
    if (footer_length > bytes.size() - 12)
        return fail("Parquet footer of {} bytes does not fit in a file of {} bytes", footer_length, bytes.size());
    const std::size_t footer_start = bytes.size() - 8 - footer_length;
    auto state = std::make_unique<State>();
    state->bytes = bytes;
    state->metadata = VANTRIC_TRY_CONTEXT(decode_file_metadata(bytes.subspan(footer_start, footer_length)),
                                          "damaged Parquet footer");
    FileMetaData& m = state->metadata;
    if (m.is_encrypted) return fail("encrypted Parquet files are not supported");
    if (m.schema.empty()) return fail("Parquet file has an empty schema");
    if (m.num_rows < 0) return fail("Parquet file declares {} rows", m.num_rows);
    std::size_t index = 0;
    state->root = VANTRIC_TRY(build_node(m.schema, index, 0, true));
    // The root's declared children must use up the list; elements left over would be columns that
    // no part of the tree knows.
    if (index != m.schema.size()) return fail("Parquet schema holds {} elements outside its tree", m.schema.size() - index);
    state->columns = flatten_schema(state->root);
    // Copied into the public type, so that callers can be given a span without seeing the footer
    // structures.
    for (const auto& kv : m.key_value_metadata) state->key_values.push_back({kv.key, kv.value});

    std::int64_t rows = 0;
    for (std::size_t g = 0; g < m.row_groups.size(); ++g) {
        const RowGroup& group = m.row_groups[g];
        // Chunks are matched to columns by position alone, so the counts have to agree in each row
        // group, and the types are compared below.
        if (group.columns.size() != state->columns.size())
            return fail("row group {} has {} column chunks for {} columns", g, group.columns.size(), state->columns.size());
        rows += group.num_rows;
        for (std::size_t c = 0; c < group.columns.size(); ++c) {
            const ColumnChunk& chunk = group.columns[c];
            if (chunk.is_encrypted) return fail("encrypted Parquet columns are not supported");
            if (chunk.file_path) return fail("Parquet column data in another file ('{}') is not supported", *chunk.file_path);
            // Required here because column and column_chunk_info dereference it without a test.
            if (!chunk.meta_data) return fail("column chunk {} of row group {} has no metadata", c, g);
            const ColumnMetaData& md = *chunk.meta_data;
            if (md.type != static_cast<std::int32_t>(state->columns[c].type))
                return fail("column '{}' is {} in its chunk metadata but {} in the schema", state->columns[c].dotted_path(),
                            md.type, physical_type_name(state->columns[c].type));
        }
    }
    // read_column places each row group by adding up these counts, so their sum must agree with
    // the total on which callers size their buffers.
    if (rows != m.num_rows)
        return fail("Parquet file declares {} rows but its row groups hold {}", m.num_rows, rows);
    return FileReader(std::move(state));
}

const SchemaNode& FileReader::schema() const { return state_->root; }
std::span<const ColumnDescriptor> FileReader::columns() const { return state_->columns; }
std::int64_t FileReader::num_rows() const { return state_->metadata.num_rows; }
std::size_t FileReader::num_row_groups() const { return state_->metadata.row_groups.size(); }
// A row group out of range throws from at() rather than returning an error.
std::int64_t FileReader::row_group_num_rows(std::size_t g) const { return state_->metadata.row_groups.at(g).num_rows; }
const std::optional<std::string>& FileReader::created_by() const { return state_->metadata.created_by; }
std::span<const parquet::KeyValue> FileReader::key_value_metadata() const { return state_->key_values; }

// Compares the whole path exactly and returns the first match; no match gives nullopt, not an
// error.
std::optional<std::size_t> FileReader::find_column(std::string_view dotted_path) const {
    for (std::size_t i = 0; i < state_->columns.size(); ++i)
        if (state_->columns[i].dotted_path() == dotted_path) return i;
    return std::nullopt;
}

// Either index out of range throws from at(). Nothing is read from the chunk itself; the figures
// are those the footer declares.
ColumnChunkInfo FileReader::column_chunk_info(std::size_t row_group, std::size_t column) const {
    const ColumnMetaData& md = *state_->metadata.row_groups.at(row_group).columns.at(column).meta_data;
    ColumnChunkInfo info;
    info.codec = static_cast<Compression>(md.codec);
    info.num_values = md.num_values;
    info.compressed_size = md.total_compressed_size;
    if (md.statistics) {
        ColumnStatistics stats;
        stats.null_count = md.statistics->null_count;
        // Each bound is chosen on its own: the newer field if present, else the deprecated one,
        // else none. They stay in their encoded form.
        stats.min = md.statistics->min_value ? md.statistics->min_value : md.statistics->min;
        stats.max = md.statistics->max_value ? md.statistics->max_value : md.statistics->max;
        info.statistics = stats;
    }
    return info;
}

// Prepares a reader for one chunk without decoding any page, so damage inside the pages shows up
// only when values are read. Each call makes an independent state.
Result<ColumnReader> FileReader::column(std::size_t row_group, std::size_t column) const {
    if (row_group >= num_row_groups() || column >= state_->columns.size())
        return fail("no column {} in row group {}", column, row_group);
    const RowGroup& group = state_->metadata.row_groups[row_group];
    const ColumnMetaData& md = *group.columns[column].meta_data;
    auto s = std::make_unique<ColumnReader::State>();
    s->descriptor = state_->columns[column];
    s->codec = static_cast<Compression>(md.codec);
    s->width = value_width(s->descriptor.type, s->descriptor.type_length);
    s->total_levels = md.num_values;
    if (group.num_rows == 0) s->total_levels = 0;  // empty row groups carry no data, whatever their chunk says
    // The chunk starts at its dictionary page if that comes first: with data at 500 and a
    // dictionary at 4, it starts at 4. A dictionary offset of 0 or one past the data page is
    // ignored.
    std::int64_t start = md.data_page_offset;
    if (md.dictionary_page_offset && *md.dictionary_page_offset > 0 && *md.dictionary_page_offset < start)
        start = *md.dictionary_page_offset;
    const auto size = static_cast<std::int64_t>(state_->bytes.size());
    if (s->total_levels > 0) {
        // The first four bytes are the file marker, so no page can start there. The start is
        // tested first, so that size - start is positive when the length is compared with it.
        if (start < 4 || start >= size || md.total_compressed_size > size - start)
            return fail("column '{}' of row group {} lies outside the file (offset {}, {} bytes)",
                        s->descriptor.dotted_path(), row_group, start, md.total_compressed_size);
        s->chunk = state_->bytes.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(md.total_compressed_size));
    }
    // Without repetition there is exactly one entry per row. read_column relies on this when it
    // uses entry numbers as row numbers.
    if (s->descriptor.max_repetition_level == 0 && s->total_levels != group.num_rows)
        return fail("column '{}' of row group {} holds {} values for {} rows", s->descriptor.dotted_path(), row_group,
                    s->total_levels, group.num_rows);
    return ColumnReader(std::move(s));
}


namespace {

// Pages of one column chunk that one task decodes: from the page header at `begin` on, `levels` entries from
// entry `first_level` on; with `to_end`, every entry left in the chunk, as a reader in order would go on.
struct PageRun {
    std::size_t begin = 0;
    std::int64_t first_level = 0, levels = 0;
    bool to_end = false;
};

// Entries of a task: enough to outweigh its setting up, few enough that a chunk makes several tasks.
constexpr std::int64_t run_levels = 65536;
// Entries a task decodes at a time.
constexpr std::size_t max_batch_levels = 1u << 20;

// Moves the `values` present values at the front of `rows` entries of `width` bytes to their rows (the
// entries whose level is `max_def`, from the last backwards, so that none is overwritten before it moves)
// and gives the other rows `null_value`.
template <std::size_t W>
void spread_values(std::uint8_t* out, const std::int16_t* def, std::size_t rows, std::size_t values, std::int16_t max_def,
                   const std::uint8_t* null_value, std::size_t width) {
    // A non-zero W lets the copies below have a size fixed at compile time; W = 0 falls back on
    // the width passed in.
    const std::size_t w = W ? W : width;
    std::size_t v = values;
    // With levels 1, 0, 1, 1 and values A, B, C at the front, C moves to row 3, B to row 2, row 1
    // gets the null value, and A is already at row 0. `values` must equal the number of entries at
    // max_def, or v would run out early.
    for (std::size_t i = rows; i-- > 0;) {
        if (def[i] == max_def) {
            if (--v != i) std::memcpy(out + i * w, out + v * w, W ? W : w);
        } else {
            std::memcpy(out + i * w, null_value, W ? W : w);
        }
    }
}

}  // namespace

// Decodes the column over all row groups into `values`, one slot per row. Nulls get `null_value`,
// or zero bytes if that is null, and `present` may be null if the flags are not wanted. `values`
// needs num_rows slots of the column's width. After an error, parts of the output may already have
// been written.
Status FileReader::read_column(std::size_t column, void* values, std::uint8_t* present, const void* null_value) const {
    if (column >= state_->columns.size()) return fail("no column {}", column);
    const ColumnDescriptor& descriptor = state_->columns[column];
    if (descriptor.max_repetition_level > 0)
        return fail("column '{}' is repeated and cannot be read as one value per row", descriptor.dotted_path());
    const auto width = static_cast<std::size_t>(value_width(descriptor.type, descriptor.type_length));
    // Views would point into page buffers owned by readers that end with this call, so byte arrays
    // are left to read_values.
    if (width == 0) return fail("column '{}' holds byte arrays, which are read in batches", descriptor.dotted_path());
    const std::vector<std::uint8_t> zeros(null_value ? 0 : width, 0);
    const auto* null_bytes = null_value ? static_cast<const std::uint8_t*>(null_value) : zeros.data();
    const std::int16_t max_def = descriptor.max_definition_level;
    const std::size_t groups = num_row_groups();
    // Running sum of the rows before each group: groups of 100, 50 and 70 rows start at 0, 100 and
    // 150. Tasks can then write without waiting for one another.
    std::vector<std::size_t> first_row(groups, 0);
    for (std::size_t g = 1; g < groups; ++g) first_row[g] = first_row[g - 1] + static_cast<std::size_t>(row_group_num_rows(g - 1));
    auto* out = static_cast<std::uint8_t*>(values);

    // One row group: its page headers walked in order (dictionary loaded), then its runs of pages decoded
    // at once, each by a reader that starts at its first page.
    auto read_group = [&](std::size_t g) -> Status {
        // Does the checks on the chunk and holds the dictionary that the tasks share. It decodes
        // no data page itself.
        ColumnReader base = VANTRIC_TRY(this->column(g, column));
        ColumnReader::State& b = *base.state_;
        std::vector<PageRun> runs;
        PageRun current;
        std::int64_t levels = 0;
        bool stopped = false, seen_data = false;
        std::size_t pos = 0;
        // Whatever a reader in order would stop at (a damaged header, a dictionary out of place, more entries
        // than the chunk holds, the chunk ending early) ends the walk: the last run then goes on from there as
        // that reader does, and meets the same error.
        while (levels < b.total_levels) {
            if (pos >= b.chunk.size()) {
                stopped = true;
                break;
            }
            std::size_t header_size = 0;
            const auto window = b.chunk.subspan(pos, std::min(b.chunk.size() - pos, max_page_header_bytes));
            auto header = decode_page_header(window, header_size);
            // The header is tested before its fields are used. A negative page size becomes huge
            // in the cast and ends the walk as well.
            if (!header || static_cast<std::size_t>(header->compressed_page_size) > b.chunk.size() - pos - header_size) {
                stopped = true;
                break;
            }
            const auto stored = b.chunk.subspan(pos + header_size, static_cast<std::size_t>(header->compressed_page_size));
            const std::size_t next = pos + header_size + stored.size();
            const auto type = static_cast<PageType>(header->type);
            if (type == PageType::DictionaryPage) {
                // Loading happens in this sequential walk, before any task starts, so the
                // dictionary is complete and unchanging by the time it is shared.
                if (seen_data || b.dictionary || !b.load_dictionary(*header, stored)) {
                    stopped = true;
                    break;
                }
                // The run must begin after the dictionary page. Its reader is handed the loaded
                // dictionary and would refuse to meet the page again.
                if (current.levels == 0) current.begin = next;
            } else if (type == PageType::DataPage || type == PageType::DataPageV2) {
                // A page without its own header counts as -1, which the next test treats as a
                // reason to stop.
                const std::int64_t n = type == PageType::DataPage ? (header->data_page ? header->data_page->num_values : -1)
                                                                  : (header->data_page_v2 ? header->data_page_v2->num_values : -1);
                if (n < 0 || n > b.total_levels - levels) {
                    stopped = true;
                    break;
                }
                seen_data = true;
                current.levels += n;
                levels += n;
                // Runs are cut only at page borders, so a page belongs to one task. Pages of
                // 20,000 entries give runs of four pages, as 60,000 is still below the limit and
                // 80,000 is not.
                if (current.levels >= run_levels) {
                    runs.push_back(current);
                    current = {next, levels, 0, false};
                }
            }
            pos = next;
        }
        if (stopped) current.to_end = true;
        // The remainder forms a last, shorter run. After a stop it is kept even with no entries
        // counted, since its reader is the one that reports the error.
        if (current.levels > 0 || stopped) runs.push_back(current);

        // One slot per run, written by that run's task alone, so no lock is needed.
        std::vector<Status> results(runs.size());
        tbb::parallel_for(std::size_t{0}, runs.size(), [&](std::size_t k) {
            results[k] = [&]() -> Status {
                const PageRun& run = runs[k];
                // Each task has its own positions, decoders and page buffers. Only the chunk's
                // bytes and the dictionary are shared, and those are not written to.
                auto s = std::make_unique<ColumnReader::State>();
                s->descriptor = b.descriptor;
                s->codec = b.codec;
                s->chunk = b.chunk;
                s->width = b.width;
                s->dictionary = b.dictionary;
                s->chunk_pos = run.begin;
                // Starting at the run's first entry keeps the remaining count right and makes the
                // messages count from the start of the chunk.
                s->levels_read = run.first_level;
                // Tells the reader that earlier runs held data pages, so it refuses a dictionary
                // page as a reader that began at the front would.
                s->seen_data_page = run.first_level > 0;
                // A normal run ends at its own last entry, so its reader does not go on into the
                // pages of the next run. A run to the end keeps the chunk's full total and so
                // reaches whatever stopped the walk.
                s->total_levels = run.to_end ? b.total_levels : run.first_level + run.levels;
                const auto rows = static_cast<std::size_t>(s->total_levels - run.first_level);
                // Runs and groups cover separate rows, so the tasks write to disjoint parts of the
                // output.
                const std::size_t row = first_row[g] + static_cast<std::size_t>(run.first_level);
                ColumnReader reader(std::move(s));
                // In batches, so that the levels held stay bounded whatever count a page declares; a batch
                // still takes a large page whole, straight into place.
                thread_local std::vector<std::int16_t> def;
                for (std::size_t done = 0; done < rows;) {
                    // A run of 2,500,000 rows is read as two batches of 1,048,576 and one of
                    // 402,848.
                    const std::size_t n = std::min(rows - done, max_batch_levels);
                    if (max_def > 0) def.resize(n);
                    std::uint8_t* target = out + (row + done) * width;
                    // Present values land packed at the front of this batch's slots and are moved
                    // to their rows below. Passing the final address lets whole pages be
                    // decompressed there.
                    const ReadCount count = VANTRIC_TRY(reader.read_values(n, max_def > 0 ? def.data() : nullptr, nullptr, target));
                    if (count.levels != n)
                        return fail("column '{}' ends after {} of its {} values", descriptor.dotted_path(),
                                    run.first_level + static_cast<std::int64_t>(done + count.levels), b.total_levels);
                    if (max_def > 0) {
                        // Widths 1, 4 and 8 get a copy with a constant size; other fixed widths
                        // share the general form.
                        switch (width) {
                            case 1: spread_values<1>(target, def.data(), n, count.values, max_def, null_bytes, width); break;
                            case 4: spread_values<4>(target, def.data(), n, count.values, max_def, null_bytes, width); break;
                            case 8: spread_values<8>(target, def.data(), n, count.values, max_def, null_bytes, width); break;
                            default: spread_values<0>(target, def.data(), n, count.values, max_def, null_bytes, width);
                        }
                        if (present)
                            for (std::size_t i = 0; i < n; ++i) present[row + done + i] = def[i] == max_def;
                    } else if (present) {
                        // A column without definition levels has no nulls, so each row of the
                        // batch is marked as present.
                        std::memset(present + row + done, 1, n);
                    }
                    done += n;
                }
                return {};
            }();
        });
        // Results are looked at in run order once all tasks are done, so the error returned is
        // that of the earliest failing run, whichever finished first.
        for (auto& result : results)
            if (!result) return result;
        return {};
    };

    std::vector<Status> results(groups);
    // Row groups run in parallel and each starts a parallel loop of its own over its runs; the
    // scheduler spreads both over the same threads. Errors are again returned in group order.
    tbb::parallel_for(std::size_t{0}, groups, [&](std::size_t g) { results[g] = read_group(g); });
    for (auto& result : results)
        if (!result) return result;
    return {};
}

}  // namespace vantric::platform::parquet
