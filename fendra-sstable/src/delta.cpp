#include "fendra-sstable/src/delta.hpp"

namespace fendra::sstable {

IoResult<KeyRecord> read_key_record(BlockReader& reader) {
    // Nearly every record has the one-byte header: read it and its suffix straight from the buffer.
    const auto rest = reader.rest();
    if (!rest.empty() && rest[0] != kVIntMode) {
        const std::size_t add = rest[0] / 16;
        if (add < rest.size()) {
            reader.advance(1 + add);
            return KeyRecord{static_cast<std::uint64_t>(rest[0] % 16), rest.subspan(1, add)};
        }
    }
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
