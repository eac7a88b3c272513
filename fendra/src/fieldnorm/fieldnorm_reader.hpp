#pragma once
// Readers of the `.fieldnorm` file that fieldnorms_writer.hpp writes: the fieldnorm id of a document for one field.
#include <cstdint>
#include <memory>
#include <optional>

#include "fendra-common/src/file_slice.hpp"
#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/shared_bytes.hpp"
#include "fendra/src/directory/composite_file.hpp"
#include "fendra/src/fieldnorm/fieldnorm_code.hpp"
#include "fendra/src/schema/schema.hpp"

namespace fendra {

class FieldNormReader {
public:
    // One byte per document, read once and kept (zero-copy over a memory map).
    [[nodiscard]] static IoResult<FieldNormReader> open(const FileSlice& slice);
    // Every document below num_docs answers `fieldnorm` and its id.
    [[nodiscard]] static FieldNormReader constant(std::uint32_t num_docs, std::uint32_t fieldnorm);
    // Built from bytes the caller already holds (tests, merges).
    [[nodiscard]] static FieldNormReader for_fieldnorm_ids(std::span<const std::uint8_t> ids);

    // Doc ids come from the same segment's postings; one past the bytes (damaged postings) answers id 0 rather
    // than reading outside them.
    [[nodiscard]] std::uint8_t fieldnorm_id(std::uint32_t doc) const noexcept {
        if (m_constant) return m_constant_id;
        return doc < m_bytes.len() ? m_bytes.data()[doc] : 0;
    }
    [[nodiscard]] std::uint32_t fieldnorm(std::uint32_t doc) const noexcept {
        return m_constant ? m_constant_fieldnorm : id_to_fieldnorm(fieldnorm_id(doc));
    }
    [[nodiscard]] std::uint32_t num_docs() const noexcept {
        return m_constant ? m_constant_num_docs : static_cast<std::uint32_t>(m_bytes.len());
    }

private:
    FieldNormReader() = default;

    SharedBytes m_bytes;
    bool m_constant = false;
    std::uint8_t m_constant_id = 0;
    std::uint32_t m_constant_fieldnorm = 0;
    std::uint32_t m_constant_num_docs = 0;
};

class FieldNormReaders {
public:
    [[nodiscard]] static IoResult<FieldNormReaders> open(const FileSlice& file);
    // None when the file has no section for the field (it keeps no norms).
    [[nodiscard]] IoResult<std::optional<FieldNormReader>> get_field(Field field) const;

private:
    explicit FieldNormReaders(std::shared_ptr<const directory::CompositeFile> file) : m_file(std::move(file)) {}
    std::shared_ptr<const directory::CompositeFile> m_file;
};

}  // namespace fendra
