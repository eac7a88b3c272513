/*
 * Opens a stored column by its leading codec byte, handing the remaining bytes to the matching
 * reader and wrapping that reader in a column that maps stored u64 numbers to T.
 */
#include "fendra-columnar/src/column_values/typed_column.hpp"

#include "fendra-common/src/try.hpp"

namespace fendra::columnar {

template <typename T>
IoResult<ColumnValuesPtr<T>> open_column_values(SharedBytes bytes) {
    // The emptiness test must come first, since bytes[0] needs at least one byte. Codes past this
    // line are 0 to 2, so the default branch means 2.
    if (bytes.is_empty() || bytes[0] >= 3) return std::unexpected(IoError::invalid_data("Failed to read codec type"));
    const std::uint8_t code = bytes[0];
    SharedBytes payload = bytes.slice_from(1);
    switch (code) {
        case 0: return std::make_shared<CodecColumn<BitpackedReader, T>>(TRY(BitpackedReader::open(payload)));
        case 1: return std::make_shared<CodecColumn<LinearReader, T>>(TRY(LinearReader::open(payload)));
        default:
            return std::make_shared<CodecColumn<BlockwiseLinearReader, T>>(TRY(BlockwiseLinearReader::open(payload)));
    }
}

// The template is defined in this source file, so other files can link only against the types
// instantiated here.
template IoResult<ColumnValuesPtr<std::uint64_t>> open_column_values<std::uint64_t>(SharedBytes);
template IoResult<ColumnValuesPtr<std::int64_t>> open_column_values<std::int64_t>(SharedBytes);
template IoResult<ColumnValuesPtr<double>> open_column_values<double>(SharedBytes);
template IoResult<ColumnValuesPtr<bool>> open_column_values<bool>(SharedBytes);
template IoResult<ColumnValuesPtr<DateTime>> open_column_values<DateTime>(SharedBytes);
template IoResult<ColumnValuesPtr<std::uint32_t>> open_column_values<std::uint32_t>(SharedBytes);

}  // namespace fendra::columnar
