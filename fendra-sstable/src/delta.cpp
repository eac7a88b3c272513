#include "fendra-sstable/src/delta.hpp"

namespace fendra::sstable {

IoResult<KeyRecord> read_key_record(BlockReader& reader) {
    KeyRecord record;
    const std::uint8_t header = TRY(reader.read_u8());
    std::uint64_t add = 0;
    if (header == kVIntMode) {
        record.keep = TRY(reader.read_vint());
        add = TRY(reader.read_vint());
    } else {
        record.keep = header % 16;
        add = header / 16;
    }
    record.suffix = TRY(reader.read_bytes(add));
    return record;
}

}  // namespace fendra::sstable
