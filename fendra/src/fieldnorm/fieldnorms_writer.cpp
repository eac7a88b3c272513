/*
 * Field lengths arrive as token counts through record, are turned into one-byte ids and kept in
 * one buffer per eligible field, indexed by document id. for_schema decides which fields get a
 * buffer; a field without one stays an empty optional that the other methods skip. Call
 * fill_up_to_max_doc after the last record and before serialize, because serialize writes a buffer
 * at the length it has and does not pad it. The serializer is consumed by close at the end.
 */
#include "fendra/src/fieldnorm/fieldnorms_writer.hpp"

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/fieldnorm/fieldnorm_code.hpp"

namespace fendra {

IoResult<void> FieldNormsSerializer::serialize_field(Field field, std::span<const std::uint8_t> fieldnorm_ids) {
    auto& out = m_composite.for_field(field.id);
    TRY(out.write_all(fieldnorm_ids));
    return out.flush();
}

IoResult<void> FieldNormsSerializer::close() && { return std::move(m_composite).close(); }

FieldNormsWriter FieldNormsWriter::for_schema(const Schema& schema) {
    FieldNormsWriter writer;
    writer.m_buffers.resize(schema.num_fields());
    const auto fields = schema.fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].is_indexed() && fields[i].has_fieldnorms()) {
            // The buffer index is the field id, so fields without norms still occupy an empty
            // slot.
            writer.m_buffers[i].emplace();
            writer.m_buffers[i]->reserve(kInitialBufferCapacity);
        }
    }
    return writer;
}

std::vector<Field> FieldNormsWriter::fields_with_fieldnorm() const {
    std::vector<Field> out;
    for (std::size_t i = 0; i < m_buffers.size(); ++i)
        if (m_buffers[i]) out.push_back(Field{static_cast<std::uint32_t>(i)});
    return out;
}

void FieldNormsWriter::record(std::uint32_t doc, Field field, std::uint32_t count) {
    if (field.id >= m_buffers.size() || !m_buffers[field.id]) return;
    std::vector<std::uint8_t>& buffer = *m_buffers[field.id];
    FENDRA_CHECK(buffer.size() <= doc, "Cannot register a given fieldnorm twice");
    // With 3 bytes stored and doc 5, this adds zeros for documents 3 and 4, then the push puts doc
    // 5 at index 5. The size is now 6, so a second record for doc 5 fails the check above.
    buffer.resize(doc, 0);
    buffer.push_back(fieldnorm_to_id(count));
}

void FieldNormsWriter::fill_up_to_max_doc(std::uint32_t max_doc) {
    for (auto& buffer : m_buffers)
        if (buffer) buffer->resize(max_doc, 0);
}

IoResult<void> FieldNormsWriter::serialize(FieldNormsSerializer serializer,
                                           const indexer::DocIdMapping* mapping) const {
    std::vector<std::uint8_t> remapped;
    for (std::size_t i = 0; i < m_buffers.size(); ++i) {
        if (!m_buffers[i]) continue;
        const Field field{static_cast<std::uint32_t>(i)};
        if (mapping == nullptr) {
            TRY(serializer.serialize_field(field, *m_buffers[i]));
            continue;
        }
        // One scratch vector serves all fields; clearing keeps its capacity.
        remapped.clear();
        for (std::uint32_t old_doc : mapping->new_to_old()) {
            FENDRA_CHECK(old_doc < m_buffers[i]->size(), "assertion failed: old_doc < fieldnorms.len()");
            remapped.push_back((*m_buffers[i])[old_doc]);
        }
        TRY(serializer.serialize_field(field, remapped));
    }
    return std::move(serializer).close();
}

// Counts reserved capacity of the norm bytes, not bytes in use.
std::size_t FieldNormsWriter::mem_usage() const noexcept {
    std::size_t total = 0;
    for (const auto& buffer : m_buffers)
        if (buffer) total += buffer->capacity();
    return total;
}

}  // namespace fendra
