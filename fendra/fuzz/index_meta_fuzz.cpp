// Feeds arbitrary bytes to the meta.json loader. A file it accepts must save, load back and save to the same text.
#include <cstdint>
#include <cstdlib>

#include "fendra/src/index/index_meta_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fendra;
    const auto inventory = segment::SegmentMetaInventory::create();
    const auto meta = index_meta_from_file_bytes({data, size}, *inventory);
    if (!meta) return 0;
    const std::string saved = index_meta_to_file_text(*meta);
    const auto again = index_meta_load(saved, *inventory);
    if (!again || index_meta_to_file_text(*again) != saved) std::abort();
    return 0;
}
