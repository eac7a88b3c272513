#pragma once
// TermDictionaryBuilder: writes one field's term dictionary slice of a segment's term file.
//
// Slice layout, in order (little-endian):
//   transducer image   variable  keys = the terms' value bytes, output of each key = its term ordinal
//                                (fendra-fst/src/raw/build.hpp: header, nodes, key count, root address)
//   term info store    S bytes   the TermInfo of every ordinal (term_info_store.hpp)
//   store size         u64       S = 16 + meta length + entries length
//   format version     u32       kTermDictFormatVersion
//   dictionary type    u32       kTermDictTypeFst, appended by the field serializer after finish
//                                (write_term_dictionary_type), not by the builder
// The trailer sits at the end so that a reader finds both parts from the slice alone: the last 4 bytes give the kind,
// the 12 before them the store size, and whatever precedes the store is the transducer image.
//
// A term is given in two calls, insert_key when it starts and insert_value when its postings are closed, strictly
// alternating, so that ordinal k receives the k-th TermInfo; insert does both at once.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "fendra-common/src/io_error.hpp"
#include "fendra-fst/src/raw/build.hpp"
#include "fendra-fst/src/raw/sink.hpp"
#include "fendra/src/termdict/term_info_store.hpp"

namespace fendra {

inline constexpr std::uint32_t kTermDictFormatVersion = 1;
// The only dictionary kind of this system; the field keeps the code so that a reader can tell a foreign slice.
inline constexpr std::uint32_t kTermDictTypeFst = 1;
// store size u64 + format version u32
inline constexpr std::size_t kTermDictTrailerSize = 8 + 4;
inline constexpr std::size_t kTermDictTypeSize = 4;

class TermDictionaryBuilder {
public:
    // Writes the transducer header to the sink. The sink's error comes back as it is; any other transducer error
    // as an Other error carrying its text.
    // `store` receives the term infos: one with scratch files holds little of them in memory.
    [[nodiscard]] static IoResult<TermDictionaryBuilder> create(std::unique_ptr<fst::ByteSink> sink,
                                                                TermInfoStoreWriter store = {});

    // Adds the next term with the next ordinal. A key equal to or below the previous one is refused (an Other error
    // with the transducer's text) and the builder must not be used further.
    [[nodiscard]] IoResult<void> insert_key(std::span<const std::uint8_t> key);
    [[nodiscard]] IoResult<void> insert_key(std::string_view key) { return insert_key(fst::as_bytes(key)); }
    // The TermInfo of the term added last.
    [[nodiscard]] IoResult<void> insert_value(const TermInfo& info) { return m_store.write(info); }
    [[nodiscard]] IoResult<void> insert(std::span<const std::uint8_t> key, const TermInfo& info);
    [[nodiscard]] IoResult<void> insert(std::string_view key, const TermInfo& info) {
        return insert(fst::as_bytes(key), info);
    }

    // Finishes the transducer, then writes the store, its size and the format version; gives the sink back with
    // everything of the slice but the dictionary type.
    [[nodiscard]] IoResult<std::unique_ptr<fst::ByteSink>> finish() &&;

    [[nodiscard]] std::uint64_t num_terms() const noexcept { return m_next_ordinal; }

private:
    TermDictionaryBuilder(fst::FstBuilder fst, TermInfoStoreWriter store)
        : m_fst(std::move(fst)), m_store(std::move(store)) {}

    fst::FstBuilder m_fst;
    TermInfoStoreWriter m_store;
    std::uint64_t m_next_ordinal = 0;
};

// The dictionary type code that closes a field's slice.
[[nodiscard]] IoResult<void> write_term_dictionary_type(fst::ByteSink& sink);

// A transducer error as the dictionary reports it: a sink's own error unchanged, anything else as Other.
[[nodiscard]] IoError term_dictionary_build_error(fst::FstError error);

}  // namespace fendra
