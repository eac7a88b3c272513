#pragma once
// Searcher: an immutable snapshot of one generation of an index: the segment readers committed when it was made,
// one document-store reader each, the schema, the directory and executor, and the generation record. A shared
// handle: copies are cheap, any thread may use them, and the snapshot lives while any copy does, reading the
// files it opened whatever later commits do. It is also the source of BM25's corpus statistics, summed over its
// segments on every call.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra/src/core/doc_address.hpp"
#include "fendra/src/core/executor.hpp"
#include "fendra/src/core/postings_pass.hpp"
#include "fendra/src/core/searcher_generation.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/directory/directory.hpp"
#include "fendra/src/query/corpus_statistics.hpp"
#include "fendra/src/query/query.hpp"
#include "fendra/src/query/scoring_context.hpp"
#include "fendra/src/store/store_reader.hpp"

namespace fendra {

// The interface Searcher::search drives: one result ("fruit") per segment, then one merge in segment order.
template <typename C>
concept Collector = requires(const C& c, const Weight& w, std::uint32_t ord, const SegmentReader& r,
                             std::vector<typename C::Fruit> fruits) {
    { c.collect_from_segment(w, ord, r) } -> std::same_as<FendraResult<typename C::Fruit>>;
    { c.merge_segment_results(std::move(fruits)) } -> std::same_as<FendraResult<typename C::Result>>;
};

class Searcher final : public CorpusStatistics {
public:
    // One store reader per segment, each caching `store_cache_blocks` blocks. The generation must cover exactly
    // the readers' segments (a fault otherwise). The first store error is returned.
    [[nodiscard]] static FendraResult<Searcher> create(Schema schema,
                                                       std::shared_ptr<const directory::Directory> directory,
                                                       std::shared_ptr<const Executor> executor,
                                                       std::vector<std::shared_ptr<SegmentReader>> segment_readers,
                                                       std::shared_ptr<const SearcherGeneration> generation,
                                                       std::size_t store_cache_blocks);

    [[nodiscard]] const Schema& schema() const noexcept { return m_inner->schema; }
    [[nodiscard]] const directory::Directory& directory() const noexcept { return *m_inner->directory; }
    [[nodiscard]] const Executor& executor() const noexcept { return *m_inner->executor; }
    [[nodiscard]] const std::vector<std::shared_ptr<SegmentReader>>& segment_readers() const noexcept {
        return m_inner->segment_readers;
    }
    // The ordinal must be below the number of segments.
    [[nodiscard]] const SegmentReader& segment_reader(std::uint32_t segment_ord) const {
        return *m_inner->segment_readers.at(segment_ord);
    }
    [[nodiscard]] const SearcherGeneration& generation() const noexcept { return *m_inner->generation; }

    // Live documents over every segment.
    [[nodiscard]] std::uint64_t num_docs() const noexcept;
    // Documents holding the term over every segment, deleted ones included.
    [[nodiscard]] FendraResult<std::uint64_t> doc_freq(const Term& term) const;
    // The term's entry in each segment's dictionary, in segment order (none where it is absent).
    [[nodiscard]] FendraResult<std::vector<std::optional<TermInfo>>> term_infos(const Term& term) const;

    [[nodiscard]] FendraResult<std::uint64_t> total_tokens(Field field) const override;
    [[nodiscard]] FendraResult<std::uint64_t> total_docs() const override;
    [[nodiscard]] FendraResult<std::uint64_t> doc_frequency(const Term& term) const override { return doc_freq(term); }

    // The stored document of an address this searcher produced.
    [[nodiscard]] FendraResult<Document> doc(DocAddress address) const;
    // The stored documents of several addresses, in their order, read together so that the memory reads of one
    // overlap the others' (the hits of one search sit in many blocks of many segments). The first error of any
    // document is returned.
    [[nodiscard]] FendraResult<std::vector<Document>> docs(std::span<const DocAddress> addresses) const;
    // Of each address's stored document, the text of its first value of `field` (none when that value is no text
    // or the field has none), read in the same steps as docs but with no document built: each text is a slice of
    // the stored block, kept alive by it. Errors as docs gives them, up to that value (see
    // binary_document_first_text).
    [[nodiscard]] FendraResult<std::vector<std::optional<SharedBytes>>> first_texts(
        std::span<const DocAddress> addresses, Field field) const;

    // Builds the query's weight with scoring enabled on this searcher, collects every segment on the executor and
    // merges the fruits in segment order. The first error of any step is returned, and a segment whose postings
    // turn out damaged while it is collected gives the data-corruption error (postings_pass.hpp).
    template <Collector C>
    [[nodiscard]] FendraResult<typename C::Result> search(const Query& query, const C& collector) const {
        const std::unique_ptr<Weight> weight = TRY(query.weight(ScoringContext::enabled(*this)));
        std::vector<std::uint32_t> ordinals(m_inner->segment_readers.size());
        for (std::uint32_t i = 0; i < ordinals.size(); ++i) ordinals[i] = i;
        auto fruits = TRY((executor().template map<typename C::Fruit>(
            [&](std::uint32_t ord) {
                const SegmentReader& reader = *m_inner->segment_readers[ord];
                return checked_postings_pass(reader,
                                             [&] { return collector.collect_from_segment(*weight, ord, reader); });
            },
            ordinals)));
        return collector.merge_segment_results(std::move(fruits));
    }

private:
    // The serialised stored documents of the addresses, read in steps (see docs).
    [[nodiscard]] FendraResult<std::vector<SharedBytes>> documents_bytes(std::span<const DocAddress> addresses) const;

    struct Inner {
        Schema schema;
        std::shared_ptr<const directory::Directory> directory;
        std::shared_ptr<const Executor> executor;
        std::vector<std::shared_ptr<SegmentReader>> segment_readers;
        std::vector<store::StoreReader> store_readers;
        std::shared_ptr<const SearcherGeneration> generation;
    };
    explicit Searcher(std::shared_ptr<const Inner> inner) : m_inner(std::move(inner)) {}

    std::shared_ptr<const Inner> m_inner;
};

}  // namespace fendra
