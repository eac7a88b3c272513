/*
 * Writes a column body by appending the index, then the values, then the index length, which is
 * known only once the index is written.
 */
#include "fendra-columnar/src/columnar/column_body.hpp"

#include "fendra-common/src/shared_bytes.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra::columnar {

IoResult<void> serialize_u64_column(const ColumnIndexPlan& plan, const U64Pass& values, std::vector<std::uint8_t>& out) {
    const std::uint32_t index_len = TRY(serialize_column_index(plan, out));
    // If this fails, the index bytes already appended stay in out, so the caller must discard the
    // buffer.
    TRY(serialize_u64_column_values(values, kValueCodecs, out));
    append_u32_le(out, index_len);
    return {};
}

IoResult<void> serialize_ip_column(const ColumnIndexPlan& plan, const IpPass& values, std::vector<std::uint8_t>& out) {
    const std::uint32_t index_len = TRY(serialize_column_index(plan, out));
    TRY(serialize_u128_column_values(values, out));
    append_u32_le(out, index_len);
    return {};
}

}  // namespace fendra::columnar
