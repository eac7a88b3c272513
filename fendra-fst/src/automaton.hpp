#pragma once
// Automaton: what drives a transducer stream. It reads a key one byte at a time; `is_match` says whether the key read
// so far is to be yielded and `can_match` whether any extension of it still could be, which lets a stream skip a
// whole subtree at its root. The stream code is a template over the automaton type, so no call is indirect.
//
// Three automata exist: MatchAllAutomaton (plain range streams), LevenshteinAutomaton (levenshtein.hpp) and
// FstSetAutomaton, which walks a second transducer in step and so yields the keys both hold.
#include <concepts>
#include <cstdint>
#include <memory>

#include "fendra-fst/src/raw/fst.hpp"

namespace fendra::fst {

template <class A>
concept Automaton = std::copyable<typename A::State> && requires(const A& a, typename A::State s, std::uint8_t b) {
    { a.start_state() } -> std::same_as<typename A::State>;
    { a.next_state(s, b) } -> std::same_as<typename A::State>;
    { a.is_match(s) } -> std::same_as<bool>;
    { a.can_match(s) } -> std::same_as<bool>;
};

struct MatchAllAutomaton {
    struct State {};
    [[nodiscard]] State start_state() const noexcept { return {}; }
    [[nodiscard]] State next_state(State, std::uint8_t) const noexcept { return {}; }
    [[nodiscard]] bool is_match(State) const noexcept { return true; }
    [[nodiscard]] bool can_match(State) const noexcept { return true; }
};

// Accepts exactly the keys of a transducer (its outputs are ignored). The state is the address of the node reached
// in that transducer, or kNoAddress once the bytes read are no longer a path of it.
class FstSetAutomaton {
public:
    using State = NodeAddress;

    explicit FstSetAutomaton(std::shared_ptr<const Fst> set) : m_set(std::move(set)) {}

    [[nodiscard]] State start_state() const noexcept { return m_set->root_address(); }
    [[nodiscard]] State next_state(State s, std::uint8_t b) const noexcept {
        if (s == kNoAddress) return kNoAddress;
        const auto node = m_set->node(s);
        if (!node) return kNoAddress;
        const auto i = node->find_input(b);
        if (!i) return kNoAddress;
        return node->transition(*i).target;
    }
    [[nodiscard]] bool is_match(State s) const noexcept {
        if (s == kNoAddress) return false;
        const auto node = m_set->node(s);
        return node && node->is_final();
    }
    [[nodiscard]] bool can_match(State s) const noexcept { return s != kNoAddress; }

    [[nodiscard]] const Fst& set() const noexcept { return *m_set; }

private:
    std::shared_ptr<const Fst> m_set;
};

static_assert(Automaton<MatchAllAutomaton>);
static_assert(Automaton<FstSetAutomaton>);

}  // namespace fendra::fst
