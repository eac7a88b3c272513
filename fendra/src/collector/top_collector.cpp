/*
 * Ranks matching documents by a fast field's value instead of a score. Each segment yields its own
 * sorted candidates, and the merge pushes them through a second buffer with the same ordering, so
 * both steps agree on what comes first. The offset is applied only in the merge.
 */
#include "fendra/src/collector/top_collector.hpp"

#include "fendra-common/src/try.hpp"
#include "fendra/src/collector/top_n_buffer.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/query/weight.hpp"

namespace fendra {

namespace {

template <FastFieldValue T>
struct ValueOrder {
    FieldOrder order = FieldOrder::Desc;
    [[nodiscard]] bool before(const std::optional<T>& a, const std::optional<T>& b) const noexcept {
        return field_value_before(a, b, order);
    }
};

}  // namespace

template <FastFieldValue T>
FendraResult<typename TopFieldCollector<T>::Fruit> TopFieldCollector<T>::collect_from_segment(
    const Weight& weight, std::uint32_t segment_ord, const SegmentReader& reader) const {
    std::optional<columnar::Column<T>> column;
    // With no fast fields the column stays empty, and matching documents are still collected, each
    // with a null key.
    if (const fastfield::FastFieldReaders* fast = reader.fast_fields()) column = TRY(fast->column<T>(m_field_name));
    // A segment can't tell which of its hits the offset will skip, so it keeps enough for both:
    // limit 10 and offset 5 keep up to 15.
    TopNBuffer<std::optional<T>, DocId, ValueOrder<T>> buffer(m_limit + m_offset, ValueOrder<T>{m_order});
    TRY(weight.for_each_no_score(reader, [&](std::span<const DocId> docs) {
        for (const DocId doc : docs) {
            if (reader.is_deleted(doc)) continue;
            buffer.push(column ? column->first(doc) : std::nullopt, doc);
        }
    }));
    Fruit fruit;
    for (const auto& entry : std::move(buffer).into_sorted())
        fruit.push_back(FieldDoc<T>{entry.key, DocAddress{segment_ord, entry.doc}});
    return fruit;
}

template <FastFieldValue T>
FendraResult<typename TopFieldCollector<T>::Result> TopFieldCollector<T>::merge_segment_results(
    std::vector<Fruit> fruits) const {
    TopNBuffer<std::optional<T>, DocAddress, ValueOrder<T>> buffer(m_limit + m_offset, ValueOrder<T>{m_order});
    for (const Fruit& fruit : fruits)
        for (const FieldDoc<T>& hit : fruit) buffer.push(hit.value, hit.address);
    const auto sorted = std::move(buffer).into_sorted();
    Result result;
    // Skips the first m_offset merged hits; with no more hits than that, the result is empty.
    for (std::size_t i = m_offset; i < sorted.size(); ++i) result.push_back(FieldDoc<T>{sorted[i].key, sorted[i].doc});
    return result;
}

// The member templates are defined in this source file, so a value type needs its instantiation
// here for other sources to link.
template class TopFieldCollector<std::uint64_t>;
template class TopFieldCollector<std::int64_t>;
template class TopFieldCollector<double>;
template class TopFieldCollector<columnar::DateTime>;
template class TopFieldCollector<bool>;

}  // namespace fendra
