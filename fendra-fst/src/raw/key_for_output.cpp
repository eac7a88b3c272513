#include "fendra-fst/src/raw/key_for_output.hpp"

namespace fendra::fst {

std::expected<bool, FstError> fst_key_for_output(const Fst& fst, Output output, std::vector<std::uint8_t>& key) {
    key.clear();
    FstNode node = fst.root();
    // Invariant: sum <= output, so `output - sum` never wraps.
    Output sum = 0;
    for (;;) {
        if (node.is_final() && node.final_output() == output - sum) return true;
        const Output rest = output - sum;
        // The last transition whose output fits under the rest: outputs are non-decreasing in transition order.
        std::uint32_t lo = 0;
        std::uint32_t hi = node.transition_count();
        while (lo < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (node.transition(mid).output <= rest) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        if (lo == 0) return false;
        const FstTransition t = node.transition(lo - 1);
        sum += t.output;
        key.push_back(t.input);
        const auto child = fst.node(t.target);
        if (!child) return std::unexpected(FstError::corrupt_node(t.target));
        node = *child;
    }
}

}  // namespace fendra::fst
