#pragma once
// TermDictionary: one indexed field's terms, each mapped to its term ordinal by a transducer and through the ordinal
// to its TermInfo in the term info store. The slice layout is documented beside its writer,
// term_dictionary_builder.hpp.
//
// An opened dictionary is immutable and read in place over its slice's bytes (a memory map, usually); any number of
// threads may look terms up and stream them at once. Streamers borrow the dictionary: it must outlive them.
//
//   auto dict = TRY(TermDictionary::open_typed(field_slice));
//   auto info = TRY(dict.get("casa"));                        // std::optional<TermInfo>
//   auto s = dict.range().ge("ca").lt("cb").into_stream();
//   while (TRY(s.advance())) use(s.key(), s.term_ord(), s.value());
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fendra-common/src/file_slice.hpp"
#include "fendra-common/src/io_error.hpp"
#include "fendra-fst/src/automaton.hpp"
#include "fendra-fst/src/raw/build.hpp"
#include "fendra-fst/src/raw/fst.hpp"
#include "fendra/src/termdict/term_info_store.hpp"
#include "fendra/src/termdict/term_streamer.hpp"

namespace fendra {

class TermDictionary {
public:
    // A field slice as the term file holds it: checks the dictionary type in the last 4 bytes, then opens the rest.
    [[nodiscard]] static IoResult<TermDictionary> open_typed(const FileSlice& slice);
    // A slice without the type code: checks the format version, then opens the transducer and the store.
    [[nodiscard]] static IoResult<TermDictionary> open(const FileSlice& slice);
    // The dictionary with no terms, for a field without a slice. Its bytes are built once per process.
    [[nodiscard]] static TermDictionary empty();

    [[nodiscard]] std::uint64_t num_terms() const noexcept { return m_store.num_terms(); }

    // The term's ordinal, or nullopt when the field does not hold it.
    [[nodiscard]] IoResult<std::optional<std::uint64_t>> term_ord(std::span<const std::uint8_t> key) const;
    [[nodiscard]] IoResult<std::optional<std::uint64_t>> term_ord(std::string_view key) const {
        return term_ord(fst::as_bytes(key));
    }
    // The term's TermInfo, or nullopt when the field does not hold it.
    [[nodiscard]] IoResult<std::optional<TermInfo>> get(std::span<const std::uint8_t> key) const;
    [[nodiscard]] IoResult<std::optional<TermInfo>> get(std::string_view key) const { return get(fst::as_bytes(key)); }
    // The key looked up in each dictionary, all at once (see fendra-fst/src/raw/lookup_each.hpp): out[i] becomes
    // exactly what dicts[i]->get(key) answers. Requires out.size() == dicts.size().
    static void get_in_each(std::span<const TermDictionary* const> dicts, std::span<const std::uint8_t> key,
                            std::span<IoResult<std::optional<TermInfo>>> out);
    // Requires ordinal < num_terms() (an InvalidInput error otherwise).
    [[nodiscard]] IoResult<TermInfo> term_info_from_ord(std::uint64_t ordinal) const { return m_store.get(ordinal); }
    // Writes the term of `ordinal` into `term` and answers true; false for an ordinal at or past num_terms().
    [[nodiscard]] IoResult<bool> ord_to_term(std::uint64_t ordinal, std::vector<std::uint8_t>& term) const;

    // Every term, in increasing byte order; narrow it with the builder's bounds.
    [[nodiscard]] TermStreamerBuilder<fst::MatchAllAutomaton> range() const { return {m_fst, m_store}; }
    // The terms the automaton accepts (copied into the streamer: the automata are small shared handles).
    template <fst::Automaton A>
    [[nodiscard]] TermStreamerBuilder<A> search(A automaton) const {
        return {m_fst, m_store, std::move(automaton)};
    }

    [[nodiscard]] const fst::Fst& fst() const noexcept { return m_fst; }
    [[nodiscard]] const TermInfoStore& term_info_store() const noexcept { return m_store; }
    // Gives back the resident pages of a memory-mapped dictionary (release_mapped_pages): a walk over every term (a
    // merge) calls it as it goes. Later reads find the same bytes.
    void release_pages() const noexcept;

private:
    TermDictionary(fst::Fst fst, TermInfoStore store) : m_fst(std::move(fst)), m_store(std::move(store)) {}

    fst::Fst m_fst;
    TermInfoStore m_store;
};

}  // namespace fendra
