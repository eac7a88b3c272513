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
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// One occurrence of a term already in the index, recorded into its stored record (the term index's value bytes,
// unaligned): the record is copied out, updated and copied back whole. What every recorder does unless it has a
// faster way.
template <typename Recorder>
void record_whole(std::uint8_t* value, std::uint32_t doc, std::uint32_t position, stacker::MemoryArena& arena) {
    Recorder recorder;
    std::memcpy(&recorder, value, sizeof recorder);
    if (recorder.current_doc != doc) {
        recorder.close_doc(arena);
        recorder.new_doc(doc, arena);
    }
    recorder.record_position(position, arena);
    std::memcpy(value, &recorder, sizeof recorder);
}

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
    static void record_at(std::uint8_t* value, std::uint32_t doc, std::uint32_t position,
                          stacker::MemoryArena& arena) {
        record_whole<DocIdRecorder>(value, doc, position, arena);
    }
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
    static void record_at(std::uint8_t* value, std::uint32_t doc, std::uint32_t position,
                          stacker::MemoryArena& arena) {
        record_whole<TermFrequencyRecorder>(value, doc, position, arena);
    }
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
    // The same as record_whole, the hot path of all indexing. When the VInts fit the list's current block they
    // are written in one go and only the fields that change are stored back, each with its own width: copying the
    // whole record out and back made the next read of it wait for those narrow stores (and, behind them, for the
    // list's tail to come from memory).
    static void record_at(std::uint8_t* value, std::uint32_t doc, std::uint32_t position,
                          stacker::MemoryArena& arena);
    [[nodiscard]] IoResult<void> serialize(const stacker::MemoryArena& arena, const indexer::DocIdMapping* mapping,
                                           FieldSerializer& serializer, BufferLender& buffers) const;
};

static_assert(sizeof(TfAndPositionRecorder) == 20);

inline void TfAndPositionRecorder::record_at(std::uint8_t* value, std::uint32_t doc, std::uint32_t position,
                                             stacker::MemoryArena& arena) {
    using List = stacker::ExpUnrolledLinkedList;
    constexpr std::size_t kTail = offsetof(TfAndPositionRecorder, stack) + offsetof(List, tail);
    constexpr std::size_t kCap = offsetof(TfAndPositionRecorder, stack) + offsetof(List, remaining_cap);
    constexpr std::size_t kDoc = offsetof(TfAndPositionRecorder, current_doc);
    constexpr std::size_t kDocFreq = offsetof(TfAndPositionRecorder, doc_freq);
    std::uint32_t current_doc;
    std::uint16_t cap;
    std::memcpy(&current_doc, value + kDoc, sizeof current_doc);
    std::memcpy(&cap, value + kCap, sizeof cap);
    const std::uint32_t stored_position = position + 1u;  // wrapping, as record_position
    const std::size_t position_len = List::vint_len(stored_position);
    if (current_doc == doc) {
        if (position_len <= cap) [[likely]] {
            stacker::Addr tail;
            std::memcpy(&tail, value + kTail, sizeof tail);
            List::put_vint(arena.data(tail), stored_position, position_len);
            tail += static_cast<stacker::Addr>(position_len);
            cap = static_cast<std::uint16_t>(cap - position_len);
            std::memcpy(value + kTail, &tail, sizeof tail);
            std::memcpy(value + kCap, &cap, sizeof cap);
            return;
        }
    } else {
        // close_doc's end mark, new_doc's delta, record_position's position.
        const std::uint32_t delta = doc - current_doc;
        const std::size_t delta_len = List::vint_len(delta);
        const std::size_t total = 1 + delta_len + position_len;
        if (total <= cap) [[likely]] {
            stacker::Addr tail;
            std::uint32_t doc_freq;
            std::memcpy(&tail, value + kTail, sizeof tail);
            std::memcpy(&doc_freq, value + kDocFreq, sizeof doc_freq);
            std::uint8_t* p = arena.data(tail);
            List::put_vint(p, kPositionEnd, 1);
            List::put_vint(p + 1, delta, delta_len);
            List::put_vint(p + 1 + delta_len, stored_position, position_len);
            tail += static_cast<stacker::Addr>(total);
            cap = static_cast<std::uint16_t>(cap - total);
            doc_freq += 1;
            std::memcpy(value + kTail, &tail, sizeof tail);
            std::memcpy(value + kCap, &cap, sizeof cap);
            std::memcpy(value + kDoc, &doc, sizeof doc);
            std::memcpy(value + kDocFreq, &doc_freq, sizeof doc_freq);
            return;
        }
    }
    record_whole<TfAndPositionRecorder>(value, doc, position, arena);
}

}  // namespace fendra
