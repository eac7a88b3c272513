#pragma once
// The postings writer of a JSON object field. Text leaves go through the field's recorder (frequencies and
// positions as its text options ask); every other leaf (numbers, booleans, dates, IP addresses, ...) goes through a
// doc-id recorder, so its skip entries are 5 bytes whatever the field records.
//
// Term index key: field id u32 BE, 'j', unordered path id u32 BE, the leaf's type code, the value bytes.
// Dictionary key: the path text with every 0 byte written as '0' (0x30), the end-of-path byte 0x00, the leaf's
// type code, the value bytes; so terms sort by path, then by leaf type and value.
#include <cstdint>
#include <span>
#include <string>

#include "fendra/src/postings/postings_writer.hpp"

namespace fendra {

// The text recorder kind stands for the field's record option.
template <typename TextRecorder>
class JsonPostingsWriter final : public PostingsWriter {
public:
    // Non-text leaves (the segment writer's JSON walk calls it).
    void subscribe(std::uint32_t doc, std::uint32_t position, std::span<const std::uint8_t> term,
                   IndexingContext& ctx) override {
        m_non_str.subscribe(doc, position, term, ctx);
    }
    // Text leaves.
    void index_text(std::uint32_t doc, TokenStream& tokens, Term& term, IndexingContext& ctx,
                    IndexingPosition& position) override {
        m_str.index_text(doc, tokens, term, ctx, position);
    }
    [[nodiscard]] IoResult<void> serialize(std::span<const TermAddr> term_addrs,
                                           std::span<const std::string> ordered_id_to_path,
                                           const indexer::DocIdMapping* mapping, const IndexingContext& ctx,
                                           FieldSerializer& serializer) override;
    [[nodiscard]] std::uint64_t total_num_tokens() const noexcept override {
        return m_str.total_num_tokens() + m_non_str.total_num_tokens();
    }

private:
    SpecializedPostingsWriter<TextRecorder> m_str;
    SpecializedPostingsWriter<DocIdRecorder> m_non_str;
};

extern template class JsonPostingsWriter<DocIdRecorder>;
extern template class JsonPostingsWriter<TermFrequencyRecorder>;
extern template class JsonPostingsWriter<TfAndPositionRecorder>;

}  // namespace fendra
