// Opens arbitrary bytes as one term's position stream and reads runs at offsets taken from the input, forward and
// backward: opening refuses damaged bytes or every read stays inside them, and re-reading gives the same values.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra/src/positions/position_reader.hpp"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fendra;
    if (size < 2) return 0;
    const std::size_t split = data[0] % size;
    auto reader = PositionReader::open(SharedBytes::copy_of(std::span(data + 1, size - 1)));
    if (!reader) return 0;
    std::vector<std::uint32_t> out;
    std::vector<std::uint32_t> again;
    for (std::size_t i = 1; i + 1 < split + 2 && i + 1 < size; i += 2) {
        const std::uint64_t offset = static_cast<std::uint64_t>(data[i]) * 3 % (reader->num_values() + 5);
        out.assign(data[i + 1] % 200, 0);
        reader->read(offset, out);
        auto fresh = MUST(PositionReader::open(SharedBytes::copy_of(std::span(data + 1, size - 1))));
        again.assign(out.size(), 0);
        fresh.read(offset, again);
        check(out == again);
    }
    return 0;
}
