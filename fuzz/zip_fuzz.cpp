// The zip reader: the directory, then every member's data and checksum.
#include "fuzz_input.h"
#include "platform/zip/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vantric::platform::zip::ZipReader;
    auto zip = ZipReader::open(vantric::fuzz::shared_bytes(data, size));
    if (!zip) return 0;
    (void)zip->find("index.json.gz");
    for (const auto& entry : zip->entries()) {
        (void)zip->read(entry, std::uint64_t{1} << 26);
        (void)zip->crc_matches(entry);
    }
    return 0;
}
