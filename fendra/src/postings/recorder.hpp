#pragma once
// The three recorders: what the in-memory index keeps of one term while a segment is built. Each is a plain record,
// stored by value as the term index's value (the arena hash map's entry, next to the term's key) and rewritten in
// place; its postings go to an expandable byte list in the indexing context's postings arena.
//
// List encodings (every number a VInt: 7 bits a byte, low group first, bit 7 set on the LAST byte):
//   DocIdRecorder           per document: doc delta
//   TermFrequencyRecorder   per document: doc delta, term frequency; the last document's frequency is not yet in
//                           the list but in current_tf
//   TfAndPositionRecorder   per document: doc delta, then position + 1 for each occurrence, then 0 (0x80) closing
//                           the document; the last document has no closing 0
// A doc delta is the id minus the term's previous document, the first one minus 0 (document 0 is the byte 0x80).
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-stacker/src/expull.hpp"
#include "fendra-stacker/src/memory_arena.hpp"
#include "fendra/src/indexer/doc_id_mapping.hpp"
#include "fendra/src/postings/postings_serializer.hpp"

namespace fendra {

// Decode buffers lent to every recorder of a field, so replaying a term allocates nothing once they have grown.
struct BufferLender {
    std::vector<std::uint32_t> u32s;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> doc_and_tf;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> doc_and_positions;
};

inline constexpr std::uint32_t kPositionEnd = 0;

struct DocIdRecorder {
    static constexpr bool kHasTermFreq = false;

    stacker::ExpUnrolledLinkedList stack;
    std::uint32_t current_doc = 0;

    void new_doc(std::uint32_t doc, stacker::MemoryArena& arena) {
        const std::uint32_t delta = doc - current_doc;
        current_doc = doc;
        stack.write_u32_vint(arena, delta);
    }
    void record_position(std::uint32_t, stacker::MemoryArena&) {}
    void close_doc(stacker::MemoryArena&) {}
    [[nodiscard]] std::optional<std::uint32_t> term_doc_freq() const noexcept { return std::nullopt; }
    [[nodiscard]] IoResult<void> serialize(const stacker::MemoryArena& arena, const indexer::DocIdMapping* mapping,
                                           FieldSerializer& serializer, BufferLender& buffers) const;
};

struct TermFrequencyRecorder {
    static constexpr bool kHasTermFreq = true;

    stacker::ExpUnrolledLinkedList stack;
    std::uint32_t current_doc = 0;
    std::uint32_t current_tf = 0;
    std::uint32_t doc_freq = 0;

    void new_doc(std::uint32_t doc, stacker::MemoryArena& arena) {
        const std::uint32_t delta = doc - current_doc;
        current_doc = doc;
        doc_freq += 1;
        stack.write_u32_vint(arena, delta);
    }
    void record_position(std::uint32_t, stacker::MemoryArena&) { current_tf += 1; }
    void close_doc(stacker::MemoryArena& arena) {
        stack.write_u32_vint(arena, current_tf);
        current_tf = 0;
    }
    [[nodiscard]] std::optional<std::uint32_t> term_doc_freq() const noexcept { return doc_freq; }
    [[nodiscard]] IoResult<void> serialize(const stacker::MemoryArena& arena, const indexer::DocIdMapping* mapping,
                                           FieldSerializer& serializer, BufferLender& buffers) const;
};

struct TfAndPositionRecorder {
    static constexpr bool kHasTermFreq = true;

    stacker::ExpUnrolledLinkedList stack;
    std::uint32_t current_doc = 0;
    std::uint32_t doc_freq = 0;

    void new_doc(std::uint32_t doc, stacker::MemoryArena& arena) {
        const std::uint32_t delta = doc - current_doc;
        current_doc = doc;
        doc_freq += 1;
        stack.write_u32_vint(arena, delta);
    }
    void record_position(std::uint32_t position, stacker::MemoryArena& arena) {
        stack.write_u32_vint(arena, position + 1u);  // wrapping: 0 is kept for the document's end
    }
    void close_doc(stacker::MemoryArena& arena) { stack.write_u32_vint(arena, kPositionEnd); }
    [[nodiscard]] std::optional<std::uint32_t> term_doc_freq() const noexcept { return doc_freq; }
    [[nodiscard]] IoResult<void> serialize(const stacker::MemoryArena& arena, const indexer::DocIdMapping* mapping,
                                           FieldSerializer& serializer, BufferLender& buffers) const;
};

}  // namespace fendra
