// The CSV block-model reader. The first byte chooses the column roles (the six coordinates first, then
// values, categories, ignored columns and perhaps an ID); the rest is the file.
#include <algorithm>
#include <vector>

#include "formats/block_model_csv/csv_block_model.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace csv = vantric::formats::block_model_csv;
    using Role = csv::BlockModelColumnRole;
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    const auto text = vantric::fuzz::as_text(data + 1, size - 1);
    const auto header = text.substr(0, std::min(text.find('\n'), std::size_t{4096}));
    const std::size_t fields = std::min<std::size_t>(std::count(header.begin(), header.end(), ',') + 1, 4096);
    vantric::model::block_model::CsvBlockModelSource source;
    source.path = "fuzz.csv";
    constexpr Role coordinates[] = {Role::X, Role::Y, Role::Z, Role::DX, Role::DY, Role::DZ};
    constexpr Role others[] = {Role::Value, Role::Category, Role::Ignore};
    for (std::size_t i = 0; i < fields; ++i) {
        Role role = i < 6 ? coordinates[i] : others[(choice + i) % 3];
        if (i == 6 && (choice & 0x80)) role = Role::ID;
        source.column_roles.push_back(static_cast<std::uint8_t>(role));
    }
    (void)csv::load_csv_block_model_bytes(text, source, "fuzz");
    return 0;
}
