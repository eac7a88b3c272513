#pragma once
// Ordered streams over a term dictionary: TermStreamerBuilder (bounds, direction, automaton) and TermStreamer, which
// gives each term with its ordinal and TermInfo. TermKeyStream is the part without TermInfos, which the term merger
// also uses.
//
// The transducer stream trusts the image; a damaged one can end the walk at a node that does not decode, hand out
// an ordinal the store does not hold, or, with a transition list out of order, give keys out of order. Each of these
// ends the stream with an InvalidData error rather than a silent early end, and the error stays: later advances give
// it again.
//
// The builder and the streams borrow the dictionary's transducer and store, which must outlive them; the automaton is
// copied in.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-fst/src/automaton.hpp"
#include "fendra-fst/src/error.hpp"
#include "fendra-fst/src/raw/fst.hpp"
#include "fendra-fst/src/raw/stream.hpp"
#include "fendra/src/termdict/term_info_store.hpp"

namespace fendra {

// Streamers reuse one key buffer for every term; most terms fit in this much.
inline constexpr std::size_t kTermStreamerKeyCapacity = 100;

[[nodiscard]] IoError fst_data_corrupted(const fst::FstError& error);
[[nodiscard]] IoError term_stream_out_of_order();
[[nodiscard]] IoError term_ordinal_past_end(std::uint64_t ordinal, std::uint64_t num_terms);

template <fst::Automaton A>
class TermKeyStream {
public:
    TermKeyStream(fst::FstStream<A> stream, bool descending, std::uint64_t num_terms)
        : m_stream(std::move(stream)), m_num_terms(num_terms), m_descending(descending) {
        m_key.reserve(kTermStreamerKeyCapacity);
    }

    // Moves to the next term: true, or false once the stream is over (for good).
    [[nodiscard]] IoResult<bool> advance() {
        if (m_error) return std::unexpected(*m_error);
        if (m_done) return false;
        const auto item = m_stream.next();
        if (!item) {
            if (m_stream.error()) return fail(fst_data_corrupted(*m_stream.error()));
            m_done = true;
            return false;
        }
        if (m_started && !follows(item->key)) return fail(term_stream_out_of_order());
        if (item->output >= m_num_terms) return fail(term_ordinal_past_end(item->output, m_num_terms));
        m_key.assign(item->key.begin(), item->key.end());
        m_ord = item->output;
        m_started = true;
        return true;
    }

    // The current term's bytes and ordinal, after an advance that gave true.
    [[nodiscard]] std::span<const std::uint8_t> key() const noexcept { return m_key; }
    [[nodiscard]] std::uint64_t term_ord() const noexcept { return m_ord; }

private:
    [[nodiscard]] bool follows(std::span<const std::uint8_t> key) const noexcept {
        return m_descending ? std::ranges::lexicographical_compare(key, m_key)
                            : std::ranges::lexicographical_compare(m_key, key);
    }
    [[nodiscard]] std::unexpected<IoError> fail(IoError error) {
        m_error = error;
        return std::unexpected(std::move(error));
    }

    fst::FstStream<A> m_stream;
    std::vector<std::uint8_t> m_key;
    std::uint64_t m_ord = 0;
    std::uint64_t m_num_terms;
    bool m_descending;
    bool m_started = false;
    bool m_done = false;
    std::optional<IoError> m_error;
};

template <fst::Automaton A>
class TermStreamer {
public:
    TermStreamer(TermKeyStream<A> keys, const TermInfoStore& store) : m_keys(std::move(keys)), m_store(&store) {}

    // Moves to the next term and reads its TermInfo: true, or false once the stream is over.
    [[nodiscard]] IoResult<bool> advance() {
        if (m_error) return std::unexpected(*m_error);
        if (!TRY(m_keys.advance())) return false;
        auto info = m_store->get(m_keys.term_ord());
        if (!info) {
            m_error = info.error();
            return std::unexpected(std::move(info).error());
        }
        m_info = *info;
        return true;
    }

    // The current term, after an advance that gave true.
    [[nodiscard]] std::span<const std::uint8_t> key() const noexcept { return m_keys.key(); }
    [[nodiscard]] std::uint64_t term_ord() const noexcept { return m_keys.term_ord(); }
    [[nodiscard]] const TermInfo& value() const noexcept { return m_info; }

    [[nodiscard]] const TermInfoStore& term_info_store() const noexcept { return *m_store; }
    // The keys alone (the term merger reads no TermInfo).
    [[nodiscard]] TermKeyStream<A> into_key_stream() && { return std::move(m_keys); }

private:
    TermKeyStream<A> m_keys;
    const TermInfoStore* m_store;
    TermInfo m_info;
    std::optional<IoError> m_error;
};

template <fst::Automaton A = fst::MatchAllAutomaton>
class TermStreamerBuilder {
public:
    TermStreamerBuilder(const fst::Fst& fst, const TermInfoStore& store)
        requires std::same_as<A, fst::MatchAllAutomaton>
        : m_store(&store), m_stream(fst) {}
    TermStreamerBuilder(const fst::Fst& fst, const TermInfoStore& store, A automaton)
        : m_store(&store), m_stream(fst, std::move(automaton)) {}

    // Each setter replaces the bound of its side: ge/gt the lower (included/excluded), le/lt the upper.
    TermStreamerBuilder& ge(std::span<const std::uint8_t> key) { return lower(fst::KeyBound::included(key)); }
    TermStreamerBuilder& gt(std::span<const std::uint8_t> key) { return lower(fst::KeyBound::excluded(key)); }
    TermStreamerBuilder& le(std::span<const std::uint8_t> key) { return upper(fst::KeyBound::included(key)); }
    TermStreamerBuilder& lt(std::span<const std::uint8_t> key) { return upper(fst::KeyBound::excluded(key)); }
    TermStreamerBuilder& ge(std::string_view key) { return lower(fst::KeyBound::included(key)); }
    TermStreamerBuilder& gt(std::string_view key) { return lower(fst::KeyBound::excluded(key)); }
    TermStreamerBuilder& le(std::string_view key) { return upper(fst::KeyBound::included(key)); }
    TermStreamerBuilder& lt(std::string_view key) { return upper(fst::KeyBound::excluded(key)); }
    TermStreamerBuilder& lower(fst::KeyBound bound) {
        m_stream.lower(std::move(bound));
        return *this;
    }
    TermStreamerBuilder& upper(fst::KeyBound bound) {
        m_stream.upper(std::move(bound));
        return *this;
    }
    TermStreamerBuilder& descending(bool d = true) {
        m_descending = d;
        m_stream.descending(d);
        return *this;
    }

    [[nodiscard]] TermStreamer<A> into_stream() const {
        return TermStreamer<A>(TermKeyStream<A>(m_stream.open(), m_descending, m_store->num_terms()), *m_store);
    }

private:
    const TermInfoStore* m_store;
    fst::FstStreamBuilder<A> m_stream;
    bool m_descending = false;
};

}  // namespace fendra
