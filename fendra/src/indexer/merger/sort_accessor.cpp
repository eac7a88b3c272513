#include "fendra/src/indexer/merger/sort_accessor.hpp"

#include <string>
#include <variant>

#include "fendra-common/src/try.hpp"

namespace fendra::indexer {

FendraResult<SortAccessor> SortAccessor::open(const SegmentReader& reader, std::string_view field_name) {
    if (!reader.schema().field_by_name(field_name)) {
        return std::unexpected(FendraError::field_not_found(std::string(field_name)));
    }
    const fastfield::FastFieldReaders* fast = reader.fast_fields();
    if (fast == nullptr) return std::unexpected(FendraError::schema_error(std::string(field_name)));
    // Columns of the name in the column directory's order, whatever the schema says of the field; those without
    // an ordered u64 form (text, bytes, addresses) are passed over.
    for (const columnar::ColumnHandle& handle : TRY(fast->columnar().read_columns(field_name))) {
        const columnar::ColumnType type = handle.column_type();
        if (type == columnar::ColumnType::Str || type == columnar::ColumnType::Bytes ||
            type == columnar::ColumnType::IpAddr) {
            continue;
        }
        columnar::Column<std::uint64_t> column = TRY(handle.open_as_u64());
        // A column without any value has no statistics to speak of: every document reads 0.
        const bool no_values = column.values()->val_count() == 0;
        const std::uint64_t min = no_values ? 0 : column.values()->min_val();
        const std::uint64_t max = no_values ? 0 : column.values()->max_val();
        bool missing = false;
        if (!std::holds_alternative<columnar::ColumnIndex::Full>(column.index().variant())) {
            reader.for_each_alive([&](std::uint32_t doc) { missing = missing || !column.first(doc).has_value(); });
        }
        return SortAccessor(std::move(column), min, max, missing);
    }
    return std::unexpected(FendraError::schema_error(std::string(field_name)));
}

}  // namespace fendra::indexer
