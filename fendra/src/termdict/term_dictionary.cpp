/*
 * Opens a term dictionary from its slice and answers lookups from term to ordinal to TermInfo, and
 * from ordinal back to term. Opening peels fixed-size fields off the end: first the type code,
 * then a trailer whose store size divides the rest into transducer and term info store. A lookup
 * runs the key through the transducer and uses the resulting ordinal as an index into the store.
 * Absent terms are ordinary empty answers, while damaged data comes back as an error.
 */
#include "fendra/src/termdict/term_dictionary.hpp"

#include <algorithm>
#include <string>

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/mapped_file.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-fst/src/raw/key_for_output.hpp"
#include "fendra-fst/src/raw/lookup_each.hpp"
#include "fendra/src/termdict/term_dictionary_builder.hpp"

namespace fendra {

namespace {

// Reads a little-endian integer by folding in the highest byte first: the bytes 01 02 00 00 give
// 0x0201, or 513. The caller must have checked that the range lies inside the buffer.
std::uint64_t load_le(const SharedBytes& b, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

// Runs the real builder over memory, so the empty dictionary has the same layout as a written one
// and opens through the same path. No input is involved, so a failure is treated as fatal.
SharedBytes build_empty_dictionary() {
    auto builder = TermDictionaryBuilder::create(std::make_unique<fst::VectorSink>());
    if (!builder) fatal("building the empty term dictionary failed: " + builder.error().display());
    auto sink = std::move(*builder).finish();
    if (!sink) fatal("building the empty term dictionary failed: " + sink.error().display());
    // The cast relies on finish() handing back the sink that was given to create(), which is a
    // VectorSink.
    return SharedBytes::from_vector(static_cast<fst::VectorSink&>(**sink).take());
}

}  // namespace

IoResult<TermDictionary> TermDictionary::open_typed(const FileSlice& slice) {
    if (slice.len() < kTermDictTypeSize) return std::unexpected(IoError::fill_whole_buffer());
    const auto [body, type_slice] = slice.split_from_end(kTermDictTypeSize);
    const SharedBytes type_bytes = TRY(type_slice.read_bytes());
    if (type_bytes.len() < kTermDictTypeSize) return std::unexpected(IoError::fill_whole_buffer());
    const std::uint64_t type = load_le(type_bytes, 0, 4);
    if (type != kTermDictTypeFst) {
        return std::unexpected(IoError::other("Unsuported dictionary type, expected " + std::to_string(kTermDictTypeFst) +
                                              ", found " + std::to_string(type)));
    }
    return open(body);
}

// The trailer holds the store size in 8 bytes, then the format version in 4. The version is
// checked before the size is used, since another format could lay these bytes out differently.
IoResult<TermDictionary> TermDictionary::open(const FileSlice& slice) {
    if (slice.len() < kTermDictTrailerSize) return std::unexpected(IoError::fill_whole_buffer());
    const auto [main, trailer_slice] = slice.split_from_end(kTermDictTrailerSize);
    const SharedBytes trailer = TRY(trailer_slice.read_bytes());
    if (trailer.len() < kTermDictTrailerSize) return std::unexpected(IoError::fill_whole_buffer());
    const std::uint64_t store_size = load_le(trailer, 0, 8);
    const std::uint64_t version = load_le(trailer, 8, 4);
    if (version != kTermDictFormatVersion) {
        return std::unexpected(IoError::other("Unsuported fst version, expected " +
                                              std::to_string(kTermDictFormatVersion) + ", found " +
                                              std::to_string(version)));
    }
    if (store_size > main.len()) {
        return std::unexpected(IoError::invalid_data("term dictionary: term info store of " +
                                                     std::to_string(store_size) + " bytes in a slice of " +
                                                     std::to_string(main.len())));
    }
    // The store is the tail of what remains: with 988 bytes before the trailer and a store size of
    // 188, the transducer gets the first 800. The check above keeps the split inside the slice.
    const auto [fst_slice, store_slice] = main.split_from_end(static_cast<std::size_t>(store_size));
    SharedBytes image = TRY(fst_slice.read_bytes());
    auto fst = fst::Fst::open(std::move(image));
    if (!fst) return std::unexpected(fst_data_corrupted(fst.error()));
    TermInfoStore store = TRY(TermInfoStore::open(store_slice));
    // Every ordinal the transducer gives must have its TermInfo; a writer always stores one per key.
    if (fst->key_count() != store.num_terms()) {
        return std::unexpected(IoError::invalid_data("term dictionary: " + std::to_string(fst->key_count()) +
                                                     " terms but " + std::to_string(store.num_terms()) +
                                                     " term infos"));
    }
    return TermDictionary(std::move(*fst), std::move(store));
}

TermDictionary TermDictionary::empty() {
    // A function-local static is initialised once even when threads race here. Later calls only
    // open another dictionary over the same bytes.
    static const SharedBytes kBytes = build_empty_dictionary();
    auto dict = open(FileSlice::from_bytes(kBytes));
    if (!dict) fatal("opening the empty term dictionary failed: " + dict.error().display());
    return std::move(*dict);
}

// Keeps two outcomes apart: the outer error means the transducer could not be read, the inner
// nullopt that the key is absent.
IoResult<std::optional<std::uint64_t>> TermDictionary::term_ord(std::span<const std::uint8_t> key) const {
    auto found = m_fst.lookup(key);
    if (!found) return std::unexpected(fst_data_corrupted(found.error()));
    return *found;
}

IoResult<std::optional<TermInfo>> TermDictionary::get(std::span<const std::uint8_t> key) const {
    const auto ordinal = TRY(term_ord(key));
    if (!ordinal) return std::optional<TermInfo>{};
    // Matching counts at open do not bound each single output of a damaged transducer, so the
    // ordinal is checked again before it indexes the store.
    if (*ordinal >= num_terms()) {
        return std::unexpected(term_ordinal_past_end(*ordinal, num_terms()));
    }
    return std::optional<TermInfo>{TRY(m_store.get(*ordinal))};
}

// Works in passes over all dictionaries instead of finishing one at a time, so that their waits
// for memory overlap: transducer lookups, two rounds of prefetching, then the reads that fill out.
void TermDictionary::get_in_each(std::span<const TermDictionary* const> dicts, std::span<const std::uint8_t> key,
                                 std::span<IoResult<std::optional<TermInfo>>> out) {
    FENDRA_CHECK(out.size() == dicts.size(), "assertion failed: out.len() == dicts.len()");
    // Up to 16 dictionaries use the stack arrays and need no heap allocation for these lists; from
    // 17 on, both spans are pointed at vectors instead.
    constexpr std::size_t kInline = 16;
    const fst::Fst* inline_fsts[kInline];
    fst::LookupResult inline_found[kInline];
    std::vector<const fst::Fst*> more_fsts;
    std::vector<fst::LookupResult> more_found;
    std::span<const fst::Fst*> fsts(inline_fsts, std::min(dicts.size(), kInline));
    std::span<fst::LookupResult> found(inline_found, fsts.size());
    if (dicts.size() > kInline) {
        more_fsts.resize(dicts.size());
        more_found.resize(dicts.size());
        fsts = more_fsts;
        found = more_found;
    }
    for (std::size_t i = 0; i < dicts.size(); ++i) fsts[i] = &dicts[i]->m_fst;
    fst::lookup_in_each(fsts, key, found);
    // The term infos of the found ordinals, their memory reads overlapped in the same way.
    auto ordinal_of = [&](std::size_t i) -> std::optional<std::uint64_t> {
        // Gives nullopt for a failed lookup, an absent key or an ordinal out of range, so the
        // prefetch loops skip them. The last loop tells the three cases apart.
        if (!found[i] || !*found[i] || **found[i] >= dicts[i]->num_terms()) return std::nullopt;
        return **found[i];
    };
    for (std::size_t i = 0; i < dicts.size(); ++i)
        if (const auto ordinal = ordinal_of(i)) dicts[i]->m_store.prefetch_meta(*ordinal);
    for (std::size_t i = 0; i < dicts.size(); ++i)
        if (const auto ordinal = ordinal_of(i)) dicts[i]->m_store.prefetch_entry(*ordinal);
    // Tests in the same order as get(), so each slot receives the answer a single lookup would
    // give. One dictionary's error fills only its own slot and the others are still answered.
    for (std::size_t i = 0; i < dicts.size(); ++i) {
        if (!found[i]) {
            out[i] = std::unexpected(fst_data_corrupted(found[i].error()));
        } else if (!*found[i]) {
            out[i] = std::optional<TermInfo>{};
        } else if (const std::uint64_t ordinal = **found[i]; ordinal >= dicts[i]->num_terms()) {
            // The ordinal declared in this condition stays in scope for the branches after it,
            // which is how the store read below can use it.
            out[i] = std::unexpected(term_ordinal_past_end(ordinal, dicts[i]->num_terms()));
        } else if (auto info = dicts[i]->m_store.get(ordinal)) {
            out[i] = std::optional<TermInfo>{*info};
        } else {
            out[i] = std::unexpected(std::move(info).error());
        }
    }
}

// An ordinal past the end returns before term is touched. Otherwise the transducer is searched by
// output, which works because a key's output is its ordinal.
IoResult<bool> TermDictionary::ord_to_term(std::uint64_t ordinal, std::vector<std::uint8_t>& term) const {
    if (ordinal >= num_terms()) return false;
    auto found = fst::fst_key_for_output(m_fst, ordinal, term);
    if (!found) return std::unexpected(fst_data_corrupted(found.error()));
    // Every ordinal below the key count has a key in a sound image.
    if (!*found) {
        return std::unexpected(IoError::invalid_data("term dictionary: no term for ordinal " + std::to_string(ordinal)));
    }
    return true;
}

// Covers both parts, the transducer's bytes here and the store's through its own call.
void TermDictionary::release_pages() const noexcept {
    release_mapped_pages(m_fst.bytes().data(), m_fst.bytes().size());
    m_store.release_pages();
}

}  // namespace fendra
