#pragma once
// Ordered key streams over a transducer, ascending or descending, between two bounds, driven by an automaton.
//
// A stream is a depth-first walk with an explicit stack of frames, one per node on the path to the current key; the
// key buffer holds one byte per frame above the root. Opening walks the seek bound (the lower bound ascending, the
// upper descending) so that the stack is exactly where the ordered walk continues; nothing before it is visited.
// An ascending stream yields a key when the transition into its node is taken, and stops at the first key past the
// upper bound. A descending stream yields a key when its frame is finished, after every longer key that extends it,
// and checks both bounds at each yield.
//
// A node that does not decode inside the image ends the stream; `error()` then says where.
//
//   FstStreamBuilder<MatchAllAutomaton> b(fst);
//   b.ge("ab").lt("b");
//   auto s = b.open();
//   while (auto item = s.next()) use(item->key, item->output);
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fendra-fst/src/automaton.hpp"
#include "fendra-fst/src/raw/fst.hpp"
#include "fendra-fst/src/raw/key_bound.hpp"

namespace fendra::fst {

struct StreamItem {
    std::span<const std::uint8_t> key;  // valid until the next call on the stream
    Output output;
};

template <Automaton A>
class FstStream;

template <Automaton A = MatchAllAutomaton>
class FstStreamBuilder {
public:
    // The transducer is borrowed and must outlive the stream, so a temporary one is refused; the automaton is
    // copied in (the automata are small handles: a shared DFA or set, a node address), so it may be a temporary.
    explicit FstStreamBuilder(const Fst& fst, A automaton) : m_fst(&fst), m_automaton(std::move(automaton)) {}
    explicit FstStreamBuilder(const Fst& fst)
        requires std::same_as<A, MatchAllAutomaton>
        : m_fst(&fst) {}
    FstStreamBuilder(const Fst&&, A) = delete;
    explicit FstStreamBuilder(const Fst&&) = delete;

    FstStreamBuilder& ge(std::span<const std::uint8_t> key) { return lower(KeyBound::included(key)); }
    FstStreamBuilder& gt(std::span<const std::uint8_t> key) { return lower(KeyBound::excluded(key)); }
    FstStreamBuilder& le(std::span<const std::uint8_t> key) { return upper(KeyBound::included(key)); }
    FstStreamBuilder& lt(std::span<const std::uint8_t> key) { return upper(KeyBound::excluded(key)); }
    FstStreamBuilder& ge(std::string_view key) { return lower(KeyBound::included(key)); }
    FstStreamBuilder& gt(std::string_view key) { return lower(KeyBound::excluded(key)); }
    FstStreamBuilder& le(std::string_view key) { return upper(KeyBound::included(key)); }
    FstStreamBuilder& lt(std::string_view key) { return upper(KeyBound::excluded(key)); }
    FstStreamBuilder& lower(KeyBound b) {
        m_lower = std::move(b);
        return *this;
    }
    FstStreamBuilder& upper(KeyBound b) {
        m_upper = std::move(b);
        return *this;
    }
    FstStreamBuilder& descending(bool d = true) {
        m_descending = d;
        return *this;
    }

    [[nodiscard]] const KeyBound& lower_bound() const noexcept { return m_lower; }
    [[nodiscard]] const KeyBound& upper_bound() const noexcept { return m_upper; }

    [[nodiscard]] FstStream<A> open() && { return FstStream<A>(std::move(*this)); }
    [[nodiscard]] FstStream<A> open() const& { return FstStream<A>(FstStreamBuilder(*this)); }

private:
    friend class FstStream<A>;

    const Fst* m_fst;
    A m_automaton;
    KeyBound m_lower;
    KeyBound m_upper;
    bool m_descending = false;
};

template <Automaton A>
class FstStream {
public:
    using State = typename A::State;

    // The next key and its output, or nullopt once the stream is exhausted (for good).
    [[nodiscard]] std::optional<StreamItem> next();

    // Set when the walk met a node that does not decode inside the image; the stream has then ended.
    [[nodiscard]] const std::optional<FstError>& error() const noexcept { return m_error; }

private:
    friend class FstStreamBuilder<A>;

    struct Frame {
        FstNode node;
        std::uint32_t next;
        Output output;
        State state;
        bool done;
    };

    explicit FstStream(FstStreamBuilder<A> builder);

    void seek(std::span<const std::uint8_t> seek_key, KeyBound::Tag tag);
    [[nodiscard]] Frame frame_at_first(const FstNode& node, Output output, State state) const noexcept;
    void fail(NodeAddress address) {
        m_error = FstError::corrupt_node(address);
        m_stack.clear();
        m_empty_key_output.reset();
    }

    const Fst* m_fst;
    A m_automaton;
    KeyBound m_lower;
    KeyBound m_upper;
    bool m_descending;
    std::optional<Output> m_empty_key_output;
    std::vector<Frame> m_stack;
    StreamKeyBuffer m_key;
    std::optional<FstError> m_error;
};

template <Automaton A>
typename FstStream<A>::Frame FstStream<A>::frame_at_first(const FstNode& node, Output output,
                                                          State state) const noexcept {
    const std::uint32_t n = node.transition_count();
    const bool done = n == 0;
    const std::uint32_t next = done ? 0 : (m_descending ? n - 1 : 0);
    return Frame{node, next, output, state, done};
}

template <Automaton A>
FstStream<A>::FstStream(FstStreamBuilder<A> b)
    : m_fst(b.m_fst),
      m_automaton(std::move(b.m_automaton)),
      m_lower(std::move(b.m_lower)),
      m_upper(std::move(b.m_upper)),
      m_descending(b.m_descending) {
    const auto tag_of = [](const KeyBound& k) { return k.tag(); };
    const bool lower_admits_empty =
        m_lower.is_unbounded() || (tag_of(m_lower) == KeyBound::Tag::included && m_lower.key().empty());
    const bool upper_admits_empty = m_upper.is_unbounded() || tag_of(m_upper) == KeyBound::Tag::included ||
                                    !m_upper.key().empty();
    const FstNode root = m_fst->root();
    if (lower_admits_empty && upper_admits_empty && m_automaton.is_match(m_automaton.start_state()) &&
        root.is_final()) {
        m_empty_key_output = root.final_output();
    }
    const KeyBound& seek_bound = m_descending ? m_upper : m_lower;
    if (seek_bound.is_unbounded() || seek_bound.key().empty()) {
        m_stack.push_back(frame_at_first(root, 0, m_automaton.start_state()));
        return;
    }
    seek(seek_bound.key(), seek_bound.tag());
}

template <Automaton A>
void FstStream<A>::seek(std::span<const std::uint8_t> seek_key, KeyBound::Tag tag) {
    FstNode node = m_fst->root();
    Output output = 0;
    State state = m_automaton.start_state();
    std::uint32_t taken = 0;
    for (const std::uint8_t b : seek_key) {
        const std::uint32_t n = node.transition_count();
        if (const auto found = node.find_input(b)) {
            const std::uint32_t i = *found;
            const bool done = m_descending ? i == 0 : i + 1 >= n;
            const std::uint32_t next = done ? 0 : (m_descending ? i - 1 : i + 1);
            m_stack.push_back(Frame{node, next, output, state, done});
            const FstTransition t = node.transition(i);
            output += t.output;
            state = m_automaton.next_state(state, b);
            m_key.push(b);
            const auto child = m_fst->node(t.target);
            if (!child) return fail(t.target);
            node = *child;
            taken = i;
            continue;
        }
        // The bound leaves the transducer here: continue at the first transition past b in stream order.
        std::optional<std::uint32_t> resume;
        if (m_descending) {
            for (std::uint32_t i = n; i-- > 0;) {
                if (node.transition_input(i) < b) {
                    resume = i;
                    break;
                }
            }
        } else {
            for (std::uint32_t i = 0; i < n; ++i) {
                if (node.transition_input(i) > b) {
                    resume = i;
                    break;
                }
            }
        }
        m_stack.push_back(Frame{node, resume.value_or(0), output, state, !resume.has_value()});
        return;
    }
    if (tag == KeyBound::Tag::included) {
        Frame& parent = m_stack.back();
        parent.next = taken;
        parent.done = false;
        (void)m_key.pop();
    } else {
        m_stack.push_back(frame_at_first(node, output, state));
    }
}

template <Automaton A>
std::optional<StreamItem> FstStream<A>::next() {
    if (!m_descending && m_empty_key_output) {
        const Output out = *m_empty_key_output;
        m_empty_key_output.reset();
        return StreamItem{{}, out};
    }
    while (!m_stack.empty()) {
        // The top frame is worked on where it lies: it stays for its next transition, or is dropped when done.
        Frame& f = m_stack.back();
        if (f.done || !m_automaton.can_match(f.state)) {
            if (m_stack.size() == 1) {  // the root: no byte of its own
                m_stack.pop_back();
                continue;
            }
            if (m_descending && f.node.is_final() && m_automaton.is_match(f.state) &&
                m_lower.admits_from_below(m_key.as_slice()) && !m_upper.exceeded_by(m_key.as_slice())) {
                const Output out = f.output + f.node.final_output();
                m_stack.pop_back();
                return StreamItem{m_key.pop(), out};
            }
            m_stack.pop_back();
            (void)m_key.pop();
            continue;
        }
        const FstTransition t = f.node.transition(f.next);
        const Output output = f.output + t.output;
        const State state = m_automaton.next_state(f.state, t.input);
        const bool matches = m_automaton.is_match(state);
        const auto child = m_fst->node(t.target);
        if (!child) {
            fail(t.target);
            return std::nullopt;
        }
        m_key.push(t.input);
        if (m_descending) {
            f.done = f.next == 0;
            if (!f.done) --f.next;
        } else {
            ++f.next;
            f.done = f.next >= f.node.transition_count();
            if (f.done) f.next = 0;
        }
        // May move the frames: f is not used past this point.
        m_stack.push_back(frame_at_first(*child, output, state));
        if (m_descending) continue;
        if (m_upper.exceeded_by(m_key.as_slice())) {
            m_stack.clear();
            return std::nullopt;
        }
        if (child->is_final() && matches) return StreamItem{m_key.as_slice(), output + child->final_output()};
    }
    if (m_empty_key_output) {
        const Output out = *m_empty_key_output;
        m_empty_key_output.reset();
        return StreamItem{{}, out};
    }
    return std::nullopt;
}

template <Automaton A>
[[nodiscard]] FstStream<A> fst_stream_open(FstStreamBuilder<A> builder) {
    return std::move(builder).open();
}
template <Automaton A>
[[nodiscard]] std::optional<StreamItem> fst_stream_next(FstStream<A>& stream) {
    return stream.next();
}

}  // namespace fendra::fst
