/*
 * Replays one term's recorded postings from the arena into a FieldSerializer, one write_doc per
 * document. Each serialize adds up the doc deltas to get the ids back. Without a mapping a
 * document is written as soon as it is decoded; with one, the documents are gathered in the lent
 * buffers under their new ids, sorted, and only then written. Between terms the buffers keep their
 * storage, not their meaning.
 */
#include "fendra/src/postings/recorder.hpp"

#include <algorithm>

#include "fendra-common/src/try.hpp"

namespace fendra {

IoResult<void> DocIdRecorder::serialize(const stacker::MemoryArena& arena, const indexer::DocIdMapping* mapping,
                                        FieldSerializer& serializer, BufferLender& buffers) const {
    buffers.u32s.clear();
    // Read where it lies in the arena: most lists are a few bytes, and copying them out cost more than decoding.
    stacker::ExpUnrolledLinkedListReader reader(stack, arena);
    std::uint32_t doc = 0;
    if (mapping == nullptr) {
        while (!reader.at_end()) {
            doc += reader.next_vint();
            serializer.write_doc(doc, 0, {});
        }
        return {};
    }
    while (!reader.at_end()) {
        doc += reader.next_vint();
        // The mapping need not keep the order of ids, so nothing is written until the whole list
        // has been mapped and sorted.
        buffers.u32s.push_back(mapping->get_new_doc_id(doc));
    }
    std::sort(buffers.u32s.begin(), buffers.u32s.end());
    for (std::uint32_t new_doc : buffers.u32s) serializer.write_doc(new_doc, 0, {});
    return {};
}

IoResult<void> TermFrequencyRecorder::serialize(const stacker::MemoryArena& arena,
                                                const indexer::DocIdMapping* mapping, FieldSerializer& serializer,
                                                BufferLender& buffers) const {
    buffers.doc_and_tf.clear();
    stacker::ExpUnrolledLinkedListReader reader(stack, arena);
    std::uint32_t doc = 0;
    while (!reader.at_end()) {
        doc += reader.next_vint();
        // A frequency is appended only when the next document closes this one, so the last is
        // still in current_tf: documents 5 (twice) and 9 (three times) are stored as 5, 2, 4, with
        // current_tf at 3.
        const std::uint32_t tf = reader.at_end() ? current_tf : reader.next_vint();
        if (mapping == nullptr) {
            serializer.write_doc(doc, tf, {});
        } else {
            buffers.doc_and_tf.emplace_back(mapping->get_new_doc_id(doc), tf);
        }
    }
    if (mapping != nullptr) {
        std::sort(buffers.doc_and_tf.begin(), buffers.doc_and_tf.end());
        for (const auto& [new_doc, tf] : buffers.doc_and_tf) serializer.write_doc(new_doc, tf, {});
    }
    return {};
}

IoResult<void> TfAndPositionRecorder::serialize(const stacker::MemoryArena& arena,
                                                const indexer::DocIdMapping* mapping, FieldSerializer& serializer,
                                                BufferLender& buffers) const {
    buffers.u32s.clear();
    std::size_t used = 0;  // doc_and_positions entries in use; their vectors are kept for the next term
    stacker::ExpUnrolledLinkedListReader reader(stack, arena);
    std::uint32_t doc = 0;
    while (!reader.at_end()) {
        doc += reader.next_vint();
        buffers.u32s.clear();
        // Stored values are position + 1, so starting from 1 makes the first delta the position
        // itself: positions 3 and 7 are stored as 4 and 8 and give 3 and 4.
        std::uint32_t previous = 1;
        while (!reader.at_end()) {
            const std::uint32_t value = reader.next_vint();
            if (value == kPositionEnd) break;
            buffers.u32s.push_back(value - previous);
            previous = value;
        }
        const auto tf = static_cast<std::uint32_t>(buffers.u32s.size());
        if (mapping == nullptr) {
            serializer.write_doc(doc, tf, buffers.u32s);
        } else {
            if (used == buffers.doc_and_positions.size()) buffers.doc_and_positions.emplace_back();
            auto& entry = buffers.doc_and_positions[used++];
            entry.first = mapping->get_new_doc_id(doc);
            // Copied, since u32s is refilled for the next document.
            entry.second.assign(buffers.u32s.begin(), buffers.u32s.end());
        }
    }
    if (mapping != nullptr) {
        // Entries from used on can be left over from an earlier term, so sorting and writing stop
        // there.
        std::sort(buffers.doc_and_positions.begin(), buffers.doc_and_positions.begin() + used,
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < used; ++i) {
            const auto& [new_doc, deltas] = buffers.doc_and_positions[i];
            serializer.write_doc(new_doc, static_cast<std::uint32_t>(deltas.size()), deltas);
        }
    }
    return {};
}

}  // namespace fendra
