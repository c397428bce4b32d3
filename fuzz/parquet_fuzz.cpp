// The Parquet reader: the footer, then every column chunk of every row group read to its end.
#include <algorithm>
#include <vector>

#include "fuzz_input.h"
#include "platform/parquet/file_reader.h"

// Decodes each column chunk in batches into scratch buffers that the next batch overwrites; the
// values are never inspected, so only faults raised while opening or decoding show up.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace pq = vantric::platform::parquet;
    auto file = pq::FileReader::open(std::span<const std::uint8_t>(data, size));
    if (!file) return 0;
    constexpr std::size_t batch = 1024;
    std::vector<std::int16_t> def(batch), rep(batch);
    for (std::size_t group = 0; group < file->num_row_groups(); ++group)
        for (std::size_t c = 0; c < file->columns().size(); ++c) {
            (void)file->column_chunk_info(group, c);
            auto column = file->column(group, c);
            if (!column) continue;
            const auto& descriptor = column->descriptor();
            // The floor of 1 keeps a zero or negative width from giving an empty buffer or a huge
            // unsigned size; a width of 16 takes 16 * 1024 = 16384 bytes.
            const std::size_t width = descriptor.type == pq::PhysicalType::ByteArray
                                          ? sizeof(pq::ByteArrayView)
                                          : static_cast<std::size_t>(std::max(1, pq::value_width(descriptor.type, descriptor.type_length)));
            std::vector<std::uint8_t> values(width * batch);
            for (;;) {
                auto read = column->read_values(batch, def.data(), rep.data(), values.data());
                // Ends this column only, on an error or at its end; levels are tested because a
                // batch of nulls has levels without values.
                if (!read || read->levels == 0) break;
            }
        }
    return 0;
}
