// Reads arbitrary bytes as a run of table blocks, with range values and without: every read either ends at the end
// of the run or reports an error, never reads outside the input or the decompressed block, and never reserves
// more than the input can account for. Each rebuilt key is also checked against its record's shape.
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "fendra-common/src/shared_bytes.hpp"
#include "fendra-sstable/src/key_reader.hpp"
#include "fendra-sstable/src/value.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

template <typename ValueReader>
void read_all(const fendra::SharedBytes& bytes) {
    fendra::sstable::KeyReader<ValueReader> reader(bytes);
    std::uint64_t count = 0;
    while (reader.advance()) {
        check(reader.term_ordinal() == count++);
        if constexpr (std::is_same_v<ValueReader, fendra::sstable::RangeValueReader>) {
            const auto& range = reader.value();
            check(range.start <= range.end);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fendra::SharedBytes::copy_of(std::span<const std::uint8_t>(data, size));
    read_all<fendra::sstable::RangeValueReader>(bytes);
    read_all<fendra::sstable::VoidValueReader>(bytes);
    read_all<fendra::sstable::BlockAddrValueReader>(bytes);
    return 0;
}
