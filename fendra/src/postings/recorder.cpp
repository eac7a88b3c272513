#include "fendra/src/postings/recorder.hpp"

#include <algorithm>

#include "fendra-common/src/try.hpp"

namespace fendra {

namespace {

// Reads the VInts of a list the recorders wrote themselves; a value cut by the end reads as far as it goes.
class ListReader {
public:
    explicit ListReader(const std::vector<std::uint8_t>& bytes) : m_p(bytes.data()), m_end(bytes.data() + bytes.size()) {}
    [[nodiscard]] bool at_end() const noexcept { return m_p >= m_end; }
    std::uint32_t next() noexcept {
        std::uint32_t value = 0;
        unsigned shift = 0;
        while (m_p < m_end) {
            const std::uint8_t b = *m_p++;
            if (shift < 32) value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            shift += 7;
            if (b & 0x80) break;
        }
        return value;
    }

private:
    const std::uint8_t* m_p;
    const std::uint8_t* m_end;
};

}  // namespace

IoResult<void> DocIdRecorder::serialize(const stacker::MemoryArena& arena, const indexer::DocIdMapping* mapping,
                                        FieldSerializer& serializer, BufferLender& buffers) const {
    buffers.bytes.clear();
    buffers.u32s.clear();
    stack.read_to_end(arena, buffers.bytes);
    ListReader reader(buffers.bytes);
    std::uint32_t doc = 0;
    if (mapping == nullptr) {
        while (!reader.at_end()) {
            doc += reader.next();
            serializer.write_doc(doc, 0, {});
        }
        return {};
    }
    while (!reader.at_end()) {
        doc += reader.next();
        buffers.u32s.push_back(mapping->get_new_doc_id(doc));
    }
    std::sort(buffers.u32s.begin(), buffers.u32s.end());
    for (std::uint32_t new_doc : buffers.u32s) serializer.write_doc(new_doc, 0, {});
    return {};
}

IoResult<void> TermFrequencyRecorder::serialize(const stacker::MemoryArena& arena,
                                                const indexer::DocIdMapping* mapping, FieldSerializer& serializer,
                                                BufferLender& buffers) const {
    buffers.bytes.clear();
    buffers.doc_and_tf.clear();
    stack.read_to_end(arena, buffers.bytes);
    ListReader reader(buffers.bytes);
    std::uint32_t doc = 0;
    while (!reader.at_end()) {
        doc += reader.next();
        const std::uint32_t tf = reader.at_end() ? current_tf : reader.next();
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
    buffers.bytes.clear();
    buffers.u32s.clear();
    std::size_t used = 0;  // doc_and_positions entries in use; their vectors are kept for the next term
    stack.read_to_end(arena, buffers.bytes);
    ListReader reader(buffers.bytes);
    std::uint32_t doc = 0;
    while (!reader.at_end()) {
        doc += reader.next();
        buffers.u32s.clear();
        std::uint32_t previous = 1;
        while (!reader.at_end()) {
            const std::uint32_t value = reader.next();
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
            entry.second.assign(buffers.u32s.begin(), buffers.u32s.end());
        }
    }
    if (mapping != nullptr) {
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
