// Feeds arbitrary bytes to the VInt and LEB128 readers: they must stop inside the input, consume at least one byte
// per value, and every value read must survive a write and a read back.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fendra-common/src/vint.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

template <typename Read, typename Write>
void walk(fendra::ByteCursor cursor, Read read, Write write) {
    while (!cursor.empty()) {
        const std::size_t before = cursor.size();
        auto value = read(cursor);
        check(cursor.size() < before || (!value && before == 0));
        if (!value) break;
        std::vector<std::uint8_t> bytes;
        write(*value, bytes);
        fendra::ByteCursor again(bytes);
        auto back = read(again);
        check(back.has_value() && *back == *value && again.empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fendra::ByteCursor input(data, size);
    walk(input, [](fendra::ByteCursor& c) { return fendra::vint_deserialize(c); },
         [](std::uint64_t v, std::vector<std::uint8_t>& out) { fendra::vint_serialize_into_vec(v, out); });
    walk(input, [](fendra::ByteCursor& c) { return fendra::vint_deserialize_u128(c); },
         [](fendra::u128 v, std::vector<std::uint8_t>& out) { fendra::vint_serialize_u128(v, out); });
    walk(input, [](fendra::ByteCursor& c) { return fendra::leb128_deserialize_u64(c); },
         [](std::uint64_t v, std::vector<std::uint8_t>& out) { fendra::leb128_serialize_into_vec(v, out); });
    fendra::ByteCursor c32 = input;
    while (true) {
        const std::size_t before = c32.size();
        auto v = fendra::vint_read_u32(c32);
        if (!v) {
            check(c32.size() == before);
            break;
        }
        check(c32.size() < before);
    }
    return 0;
}
