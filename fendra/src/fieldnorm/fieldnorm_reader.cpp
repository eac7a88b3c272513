/*
 * Opens stored fieldnorm ids, one byte per document: FieldNormReaders finds a field's section in
 * the composite file, and FieldNormReader serves its bytes, or one fixed value that needs no
 * bytes.
 */
#include "fendra/src/fieldnorm/fieldnorm_reader.hpp"

#include "fendra-common/src/try.hpp"

namespace fendra {

IoResult<FieldNormReader> FieldNormReader::open(const FileSlice& slice) {
    FieldNormReader reader;
    reader.m_bytes = TRY(slice.read_bytes());
    return reader;
}

FieldNormReader FieldNormReader::constant(std::uint32_t num_docs, std::uint32_t fieldnorm) {
    FieldNormReader reader;
    reader.m_constant = true;
    reader.m_constant_num_docs = num_docs;
    reader.m_constant_fieldnorm = fieldnorm;
    // The id is rounded down while the count is kept exact: 41 gives id 40, yet fieldnorm() still
    // answers 41.
    reader.m_constant_id = fieldnorm_to_id(fieldnorm);
    return reader;
}

FieldNormReader FieldNormReader::for_fieldnorm_ids(std::span<const std::uint8_t> ids) {
    FieldNormReader reader;
    reader.m_bytes = SharedBytes::copy_of(ids);
    return reader;
}

IoResult<FieldNormReaders> FieldNormReaders::open(const FileSlice& file) {
    auto composite = TRY(directory::CompositeFile::open(file));
    // Copies of the readers share one opened composite file.
    return FieldNormReaders(std::make_shared<const directory::CompositeFile>(std::move(composite)));
}

IoResult<std::optional<FieldNormReader>> FieldNormReaders::get_field(Field field) const {
    const std::optional<FileSlice> slice = m_file->open_read(field.id, 0);
    if (!slice) return std::nullopt;
    return TRY(FieldNormReader::open(*slice));
}

}  // namespace fendra
