// Decodes arbitrary bytes as packed blocks (width and mode from the first bytes): decoding either refuses them or
// stays inside the input, every form agrees, and a plain block re-encodes to the same bytes. The bit unpacker reads
// the same bytes at every index without leaving them.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fendra-bitpacker/src/bitpacker.hpp"
#include "fendra-bitpacker/src/block_codec.hpp"

namespace fendra::bitpacker {
namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace
}  // namespace fendra::bitpacker

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fendra::bitpacker;
    if (size < 2) return 0;
    const std::uint8_t width = data[0] % 40;
    const auto delta = static_cast<Delta>(data[1] % 3);
    const std::span<const std::uint8_t> body(data + 2, size - 2);
    std::array<std::uint32_t, kBlockLen> out{};
    auto read = delta == Delta::None     ? block_decompress(body, width, out)
                : delta == Delta::Sorted ? block_decompress_sorted(body, 7, width, out)
                                         : block_decompress_strictly_sorted(body, std::nullopt, width, out);
    if (read) {
        check(*read == block_bytes(width) && *read <= body.size());
        for (Isa isa : {Isa::Scalar, Isa::Sse2, Isa::Avx2}) {
            if (!isa_supported(isa)) continue;
            std::array<std::uint32_t, kBlockLen> again{};
            const std::uint32_t base = delta == Delta::Sorted ? 7 : 0xFFFFFFFFu;
            detail::block_decode(isa, delta, body.data(), base, width, again.data());
            check(again == out);
        }
        if (delta == Delta::None) {
            std::array<std::uint8_t, kMaxBlockBytes> bytes{};
            block_compress(out, width, bytes);
            check(std::memcmp(bytes.data(), body.data(), block_bytes(width)) == 0);
        }
    }
    if (const auto unpacker = BitUnpacker::try_new(width)) {
        const std::uint32_t n = static_cast<std::uint32_t>(body.size() * 8 / (width == 0 ? 1 : width));
        for (std::uint32_t i = 0; i < n + 2; ++i) (void)unpacker->get(i, body);
        if (width <= 32 && n > 0) {
            std::vector<std::uint32_t> positions;
            unpacker->get_ids_for_value_range(data[1], data[1] + 100u, n / 3, n, body, positions);
            for (std::uint32_t id : positions) check(id >= n / 3 && id < n);
        }
    }
    return 0;
}
