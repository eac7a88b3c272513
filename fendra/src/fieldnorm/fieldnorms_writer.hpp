#pragma once
// FieldNormsWriter collects, while a segment is built, the fieldnorm id of every document for every field that is
// indexed and keeps norms; FieldNormsSerializer writes them as the segment's `.fieldnorm` file.
//
// `.fieldnorm` file: a composite file (directory/composite_file.hpp) with one section per field that keeps norms,
// at (field id, idx 0), in field id order. A section is exactly max_doc bytes: byte d is the fieldnorm id
// (fieldnorm_code.hpp) of document d of the written segment. No header: the length is the document count.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra/src/directory/composite_file.hpp"
#include "fendra/src/indexer/doc_id_mapping.hpp"
#include "fendra/src/schema/schema.hpp"

namespace fendra {

class FieldNormsSerializer {
public:
    explicit FieldNormsSerializer(directory::CompositeWrite composite) : m_composite(std::move(composite)) {}

    // One section per field, each field at most once (a second one is a fault of the composite writer).
    [[nodiscard]] IoResult<void> serialize_field(Field field, std::span<const std::uint8_t> fieldnorm_ids);
    // The same section written by the caller in pieces (a merge's norms, one byte a document of the merged
    // segment), then flushed; each field at most once, as serialize_field.
    [[nodiscard]] directory::ByteCountingWriter& field_output(Field field) { return m_composite.for_field(field.id); }
    [[nodiscard]] IoResult<void> close() &&;

private:
    directory::CompositeWrite m_composite;
};

class FieldNormsWriter {
public:
    static constexpr std::size_t kInitialBufferCapacity = 1000;

    [[nodiscard]] static FieldNormsWriter for_schema(const Schema& schema);

    // The fields that keep norms, in field id order.
    [[nodiscard]] std::vector<Field> fields_with_fieldnorm() const;

    // Records `count` tokens of `field` in `doc`. A field without a buffer (or beyond the schema) is ignored; a
    // document recorded twice, or out of order, is a fault ("Cannot register a given fieldnorm twice"). Documents
    // skipped in between get id 0.
    void record(std::uint32_t doc, Field field, std::uint32_t count);

    // Pads (or cuts) every buffer to max_doc bytes; padding is id 0.
    void fill_up_to_max_doc(std::uint32_t max_doc);

    // Writes every buffer, renumbered through the mapping when one is given (new doc d gets the byte of its old id),
    // then closes the file.
    [[nodiscard]] IoResult<void> serialize(FieldNormsSerializer serializer, const indexer::DocIdMapping* mapping) const;

    [[nodiscard]] std::size_t mem_usage() const noexcept;

private:
    std::vector<std::optional<std::vector<std::uint8_t>>> m_buffers;
};

}  // namespace fendra
