// Opens arbitrary bytes as a deletes file: open either refuses them or gives a set whose every query stays inside
// the bytes; what it yields is consistent with its words.
#include <cstdint>
#include <cstdlib>

#include "fendra-common/src/alive_bitset.hpp"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto opened = fendra::AliveBitSet::open(fendra::SharedBytes::copy_of(std::span(data, size)));
    if (!opened) return 0;
    const fendra::AliveBitSet& alive = *opened;
    const std::uint32_t max_value = alive.bitset().max_value();
    std::uint64_t yielded = 0;
    std::uint32_t last = 0;
    auto it = alive.iter_alive();
    while (const auto doc = it.next()) {
        check(*doc < max_value && (yielded == 0 || *doc > last) && alive.is_alive(*doc));
        last = *doc;
        ++yielded;
    }
    check(yielded <= alive.num_alive_docs());
    for (std::uint32_t probe : {0u, max_value / 2, max_value == 0 ? 0u : max_value - 1, max_value, 0xFFFFFFFFu}) {
        (void)alive.is_deleted(probe);
    }
    const auto self = fendra::AliveBitSet::intersect_words(alive, alive);
    check(self.num_alive_docs() == alive.num_alive_docs());
    auto copy = fendra::BitSet::from_read_only(alive.bitset());
    check(copy.len() >= yielded);
    return 0;
}
