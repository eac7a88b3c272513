#pragma once
// SSTableStreamer: the keys of a table within two bounds that an automaton accepts, in order, with their term
// ordinals and values.
//
// The index narrows the bounds to a run of blocks (OpenedTable::stream_start); the stream reads them one block at a
// time, rebuilds each key from the shared prefix in one reused buffer and keeps one automaton state per key byte,
// so a key that shares k bytes with the previous one costs only its suffix. Every key read counts towards the
// ordinal, also those the bounds or the automaton skip, so the ordinal is the key's position in the whole table.
//
// advance() answers false at the end of the range and also when a block cannot be read; error() then holds why,
// so a damaged table is never taken for a short one. A stream stands before its first key until advanced and stays
// at the end once advance() answered false.
//
//   auto stream = TRY(dict.range().ge(as_bytes("col\0")).lt(as_bytes("col\1")).into_stream());
//   while (stream.advance()) use(stream.key(), stream.term_ordinal(), stream.value());
//   if (stream.error()) return std::unexpected(*stream.error());
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-fst/src/automaton.hpp"
#include "fendra-sstable/src/delta.hpp"
#include "fendra-sstable/src/opened_table.hpp"

namespace fendra::sstable {

template <typename ValueReader, fst::Automaton A>
class SSTableStreamerBuilder;

template <typename ValueReader, fst::Automaton A = fst::MatchAllAutomaton>
class SSTableStreamer {
public:
    [[nodiscard]] bool advance() {
        while (!m_done) {
            auto step = m_delta.advance();
            if (!step) return stop(std::move(step).error());
            if (!*step) return stop();
            m_ordinal = m_ordinal ? *m_ordinal + 1 : 0;
            const std::uint64_t keep = m_delta.keep();
            if (keep > m_key.size())
                return stop(IoError::invalid_data("sstable key shares " + std::to_string(keep) +
                                                  " bytes with a previous key of " + std::to_string(m_key.size())));
            m_key.resize(static_cast<std::size_t>(keep));
            m_states.resize(static_cast<std::size_t>(keep) + 1, m_states.front());
            for (const std::uint8_t b : m_delta.suffix()) {
                m_states.push_back(m_automaton.next_state(m_states.back(), b));
                m_key.push_back(b);
            }
            if (!m_automaton.is_match(m_states.back())) continue;
            if (!m_lower.is_unbounded()) {
                if (!m_lower.admits_from_below(m_key)) continue;
                m_lower = KeyBound::unbounded();
            }
            if (m_upper.exceeded_by(m_key)) return stop();
            return true;
        }
        return false;
    }

    // Valid after advance() answered true, until the next call.
    [[nodiscard]] std::span<const std::uint8_t> key() const noexcept { return m_key; }
    [[nodiscard]] std::uint64_t term_ordinal() const noexcept { return m_ordinal.value_or(0); }
    [[nodiscard]] decltype(auto) value() const noexcept { return m_delta.value(); }
    // Why the stream ended early; none at a plain end.
    [[nodiscard]] const std::optional<IoError>& error() const noexcept { return m_error; }

private:
    friend class SSTableStreamerBuilder<ValueReader, A>;

    SSTableStreamer(StreamStart start, A automaton, KeyBound lower, KeyBound upper)
        : m_automaton(std::move(automaton)),
          m_delta(std::move(start.region)),
          m_ordinal(start.ordinal_before),
          m_lower(std::move(lower)),
          m_upper(std::move(upper)) {
        m_states.push_back(m_automaton.start_state());
    }

    bool stop(std::optional<IoError> error = std::nullopt) {
        m_done = true;
        m_error = std::move(error);
        return false;
    }

    A m_automaton;
    std::vector<typename A::State> m_states;  // the start state, then one per key byte
    DeltaReader<ValueReader> m_delta;
    std::vector<std::uint8_t> m_key;
    std::optional<std::uint64_t> m_ordinal;
    KeyBound m_lower;
    KeyBound m_upper;
    std::optional<IoError> m_error;
    bool m_done = false;
};

template <typename ValueReader, fst::Automaton A = fst::MatchAllAutomaton>
class SSTableStreamerBuilder {
public:
    SSTableStreamerBuilder(std::shared_ptr<const OpenedTable> table, A automaton)
        : m_table(std::move(table)), m_automaton(std::move(automaton)) {}

    SSTableStreamerBuilder& ge(std::span<const std::uint8_t> key) { return lower(KeyBound::included(key)); }
    SSTableStreamerBuilder& gt(std::span<const std::uint8_t> key) { return lower(KeyBound::excluded(key)); }
    SSTableStreamerBuilder& le(std::span<const std::uint8_t> key) { return upper(KeyBound::included(key)); }
    SSTableStreamerBuilder& lt(std::span<const std::uint8_t> key) { return upper(KeyBound::excluded(key)); }
    SSTableStreamerBuilder& lower(KeyBound bound) {
        m_lower = std::move(bound);
        return *this;
    }
    SSTableStreamerBuilder& upper(KeyBound bound) {
        m_upper = std::move(bound);
        return *this;
    }
    // Reads only the blocks that hold the first `n` keys of the range; the stream may still yield more.
    SSTableStreamerBuilder& limit(std::uint64_t n) {
        m_limit = n;
        return *this;
    }

    // Reads the index (not the blocks yet); an I/O error or a damaged index is returned.
    [[nodiscard]] IoResult<SSTableStreamer<ValueReader, A>> into_stream() const {
        StreamStart start = TRY(m_table->stream_start(m_lower, m_upper, m_limit));
        return SSTableStreamer<ValueReader, A>(std::move(start), m_automaton, m_lower, m_upper);
    }

private:
    std::shared_ptr<const OpenedTable> m_table;
    A m_automaton;
    KeyBound m_lower;
    KeyBound m_upper;
    std::optional<std::uint64_t> m_limit;
};

}  // namespace fendra::sstable
