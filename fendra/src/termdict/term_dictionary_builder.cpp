/*
 * Feeds a field's keys to a transducer that writes through the sink while their term infos collect
 * in a separate store writer, because the store has to come after the whole transducer image. The
 * running ordinal ties the two together: it is the value stored under a key and the index of that
 * key's TermInfo. finish closes the transducer, takes the sink back from it and appends the store
 * and the trailer.
 */
#include "fendra/src/termdict/term_dictionary_builder.hpp"

#include <vector>

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra {

namespace {

void put_le(std::uint64_t v, int bytes, std::vector<std::uint8_t>& out) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

IoError term_dictionary_build_error(fst::FstError error) {
    if (error.kind() == fst::FstErrorKind::io && error.io_error()) return *error.io_error();
    return IoError::other(error.message());
}

IoResult<TermDictionaryBuilder> TermDictionaryBuilder::create(std::unique_ptr<fst::ByteSink> sink,
                                                              TermInfoStoreWriter store) {
    auto fst = fst::FstBuilder::create(std::move(sink), 0);
    if (!fst) return std::unexpected(term_dictionary_build_error(std::move(fst).error()));
    return TermDictionaryBuilder(std::move(*fst), std::move(store));
}

IoResult<void> TermDictionaryBuilder::insert_key(std::span<const std::uint8_t> key) {
    if (auto r = m_fst.insert(key, m_next_ordinal); !r) {
        return std::unexpected(term_dictionary_build_error(std::move(r).error()));
    }
    // Advances after the transducer has taken the key, so a refused key uses up no ordinal.
    ++m_next_ordinal;
    return {};
}

IoResult<void> TermDictionaryBuilder::insert(std::span<const std::uint8_t> key, const TermInfo& info) {
    TRY(insert_key(key));
    return insert_value(info);
}

IoResult<std::unique_ptr<fst::ByteSink>> TermDictionaryBuilder::finish() && {
    // Ordinal k must find the k-th TermInfo: a term left without one (or one too many) is the caller's fault.
    FENDRA_CHECK(m_store.num_terms() == m_next_ordinal, "assertion failed: every term has exactly one term info");
    auto sink = std::move(m_fst).into_inner();
    if (!sink) return std::unexpected(term_dictionary_build_error(std::move(sink).error()));
    // Borrowed from the unique_ptr that still owns it; the store is written straight through this
    // reference, so the pointer must stay in place until the flush.
    fst::ByteSink& out = **sink;
    const std::uint64_t store_size =
        TRY(m_store.serialize([&out](std::span<const std::uint8_t> bytes) { return out.write(bytes); }));
    std::vector<std::uint8_t> trailer;
    put_le(store_size, 8, trailer);
    put_le(kTermDictFormatVersion, 4, trailer);
    TRY(out.write(trailer));
    TRY((*sink)->flush());
    return std::move(*sink);
}

IoResult<void> write_term_dictionary_type(fst::ByteSink& sink) {
    std::vector<std::uint8_t> code;
    put_le(kTermDictTypeFst, 4, code);
    return sink.write(code);
}

}  // namespace fendra
