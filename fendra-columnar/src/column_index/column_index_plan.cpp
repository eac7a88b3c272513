/*
 * Writes a column index as its cardinality byte followed by the payload drawn from the plan's
 * passes, so a Full index costs one byte.
 */
#include "fendra-columnar/src/column_index/column_index_plan.hpp"

#include "fendra-columnar/src/column_values/u64_based/serialize.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra::columnar {

IoResult<std::uint32_t> serialize_column_index(const ColumnIndexPlan& plan, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.push_back(static_cast<std::uint8_t>(plan.cardinality()));
    if (const auto* optional = std::get_if<ColumnIndexPlan::Optional>(&plan.plan)) {
        serialize_optional_index(optional->non_null_rows, optional->num_rows, out);
    } else if (const auto* multi = std::get_if<ColumnIndexPlan::Multivalued>(&plan.plan)) {
        const U32Pass& offsets = multi->start_offsets;
        // Widens the u32 offsets on the fly instead of copying them; a rerun of this pass reruns
        // the plan's own.
        const U64Pass widened = [&offsets](const std::function<void(std::uint64_t)>& sink) {
            offsets([&sink](std::uint32_t v) { sink(v); });
        };
        TRY(serialize_u64_column_values(widened, kRowIdCodecs, out));
    }
    // out may hold earlier bytes, so only the growth counts.
    return static_cast<std::uint32_t>(out.size() - start);
}

}  // namespace fendra::columnar
