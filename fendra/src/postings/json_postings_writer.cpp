/*
 * Writes the terms of one JSON field to its FieldSerializer in the order given. For each it builds
 * the dictionary key, then lets the leaf's type code pick the recorder that reads the stored
 * documents back. That pick must match the one made while indexing, where index_text used the text
 * recorder and subscribe the doc-id recorder.
 */
#include "fendra/src/postings/json_postings_writer.hpp"

#include <optional>

#include "fendra-common/src/fatal.hpp"
#include "fendra/src/schema/field_type.hpp"

namespace fendra {

template <typename TextRecorder>
IoResult<void> JsonPostingsWriter<TextRecorder>::serialize(std::span<const TermAddr> term_addrs,
                                                          std::span<const std::string> ordered_id_to_path,
                                                          const indexer::DocIdMapping* mapping,
                                                          const IndexingContext& ctx, FieldSerializer& serializer) {
    BufferLender buffers;
    std::vector<std::uint8_t> key;
    key.reserve(48);
    std::size_t path_len = 0;
    std::optional<std::uint32_t> previous_path;
    for (const TermAddr& entry : term_addrs) {
        // The path part is rebuilt when the path changes, so terms of one path should stand
        // together. The optional starts empty, so path id 0 is built too.
        if (previous_path != entry.ordered_path_id) {
            key.clear();
            // A 0 byte inside the path would read as the end-of-path byte added below.
            for (char c : ordered_id_to_path[entry.ordered_path_id])
                key.push_back(c == '\0' ? static_cast<std::uint8_t>('0') : static_cast<std::uint8_t>(c));
            key.push_back(0);  // end of path
            path_len = key.size();
            previous_path = entry.ordered_path_id;
        }
        // Cuts off the previous term's type code and value: for the path "a" two bytes stay, the
        // letter and the 0.
        key.resize(path_len);
        key.insert(key.end(), entry.term.begin(), entry.term.end());
        FENDRA_CHECK(!entry.term.empty() && term_type_from_code(entry.term[0]).has_value(),
                     "The term has an invalid type code");
        if (entry.term[0] == term_type_code(TermType::Str)) {
            TRY(SpecializedPostingsWriter<TextRecorder>::serialize_one_term(key, entry.value_addr, mapping, ctx,
                                                                           serializer, buffers));
        } else {
            TRY(SpecializedPostingsWriter<DocIdRecorder>::serialize_one_term(key, entry.value_addr, mapping, ctx,
                                                                            serializer, buffers));
        }
    }
    return {};
}

// The header declares these three extern and the body of serialize is here, so a further recorder
// kind needs its own line.
template class JsonPostingsWriter<DocIdRecorder>;
template class JsonPostingsWriter<TermFrequencyRecorder>;
template class JsonPostingsWriter<TfAndPositionRecorder>;

}  // namespace fendra
