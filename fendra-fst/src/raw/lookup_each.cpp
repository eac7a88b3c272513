/*
 * Looks one key up in several transducers by moving all unfinished walks forward together, one key
 * byte per round. Each walk carries the address to decode next and the sum of outputs so far. A
 * miss or a node that fails to decode writes that walk's result at once and closes it; walks still
 * open after the last byte are settled by a final pass.
 */
#include "fendra-fst/src/raw/lookup_each.hpp"

#include <vector>

#include "fendra-common/src/fatal.hpp"

namespace fendra::fst {

namespace {

// A node's state byte is its highest byte and the fields it reads first lie just below it.
void prefetch_node(const Fst& fst, NodeAddress address) noexcept {
    const std::span<const std::uint8_t> bytes = fst.bytes();
    // An address outside the bytes is skipped, so no pointer is formed past them; the decode that
    // follows deals with it.
    if (address < bytes.size()) __builtin_prefetch(bytes.data() + address);
}

struct Walk {
    NodeAddress target = 0;  // the node to decode next
    Output sum = 0;
    bool open = true;
};

}  // namespace

void lookup_in_each(std::span<const Fst* const> fsts, std::span<const std::uint8_t> key,
                    std::span<LookupResult> out) {
    FENDRA_CHECK(out.size() == fsts.size(), "assertion failed: out.len() == fsts.len()");
    constexpr std::size_t kInline = 16;
    Walk inline_walks[kInline];
    std::vector<Walk> more;
    Walk* walks = inline_walks;
    if (fsts.size() > kInline) {
        more.resize(fsts.size());
        // Taken after the resize, since growing the vector moves its storage.
        walks = more.data();
    }
    std::size_t open = fsts.size();
    for (std::size_t i = 0; i < fsts.size(); ++i) walks[i] = Walk{fsts[i]->root_address(), 0, true};

    // The root decoded at open; every later node is decoded when its round comes, after its prefetch.
    for (std::size_t depth = 0; depth < key.size() && open > 0; ++depth) {
        const std::uint8_t b = key[depth];
        for (std::size_t i = 0; i < fsts.size(); ++i) {
            Walk& w = walks[i];
            if (!w.open) continue;
            const std::optional<FstNode> node = fsts[i]->node(w.target);
            if (!node) {
                out[i] = std::unexpected(FstError::corrupt_node(w.target));
                // Closing keeps later rounds and the final pass from overwriting the result, and
                // the counter ends the rounds once it reaches 0.
                w.open = false;
                --open;
                continue;
            }
            const auto t = node->find_input(b);
            if (!t) {
                out[i] = std::optional<Output>{};
                w.open = false;
                --open;
                continue;
            }
            const FstTransition transition = node->transition(*t);
            w.sum += transition.output;
            w.target = transition.target;
            prefetch_node(*fsts[i], w.target);
        }
    }
    // With an empty key no round has run, so this pass judges the root alone.
    for (std::size_t i = 0; i < fsts.size(); ++i) {
        const Walk& w = walks[i];
        if (!w.open) continue;
        const std::optional<FstNode> node = fsts[i]->node(w.target);
        if (!node) {
            out[i] = std::unexpected(FstError::corrupt_node(w.target));
        } else if (!node->is_final()) {
            out[i] = std::optional<Output>{};
        } else {
            out[i] = std::optional<Output>{w.sum + node->final_output()};
        }
    }
}

}  // namespace fendra::fst
