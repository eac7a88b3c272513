#include "fendra/src/indexer/merger/sort_accessor.hpp"

#include <string>

#include "fendra-common/src/try.hpp"

namespace fendra::indexer {

FendraResult<SortAccessor> SortAccessor::open(const SegmentReader& reader, std::string_view field_name) {
    if (!reader.schema().field_by_name(field_name)) {
        return std::unexpected(FendraError::field_not_found(std::string(field_name)));
    }
    const fastfield::FastFieldReaders* fast = reader.fast_fields();
    if (fast == nullptr) return std::unexpected(FendraError::schema_error(std::string(field_name)));
    auto column = TRY(fast->open_lenient_u64_column(field_name));
    if (!column) return std::unexpected(FendraError::schema_error(std::string(field_name)));
    const std::uint64_t min = column->first.values()->min_val();
    const std::uint64_t max = column->first.values()->max_val();
    return SortAccessor(std::move(column->first), min, max);
}

}  // namespace fendra::indexer
