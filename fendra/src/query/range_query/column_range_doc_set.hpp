#pragma once
// ColumnRangeDocSet: the documents of a fast-field column holding a value in an inclusive range, fetched from the
// column batch by batch. A scan doubles its batch from 128 documents up to 100,000, so full scans make few calls;
// a seek that jumps 128 documents or more drops back to 128, so sparse seeks (an intersection led by a rarer
// clause) never pay for a large batch they do not read. Moves forward only.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "fendra-columnar/src/column.hpp"
#include "fendra/src/query/doc_set.hpp"

namespace fendra {

inline constexpr std::uint32_t kColumnRangeFirstBatch = 128;
inline constexpr std::uint32_t kColumnRangeMaxBatch = 100'000;
// A seek this far past the previous one restarts the batch size.
inline constexpr std::uint32_t kColumnRangeSeekReset = 127;

template <typename T>
class ColumnRangeDocSet final : public DocSet {
public:
    // Positioned on the first matching document.
    ColumnRangeDocSet(T low, T high, columnar::Column<T> column)
        : m_low(low), m_high(high), m_column(std::move(column)), m_num_docs(m_column.num_docs()) {
        m_batch.reserve(32);
        load_batch();
    }

    DocId advance() override {
        ++m_cursor;
        if (m_cursor < m_batch.size()) return m_batch[m_cursor];
        if (m_next_batch_start >= m_num_docs) return kTerminated;
        load_batch();
        return doc();
    }

    DocId seek(DocId target) override {
        if (!m_last_seek_target || target - *m_last_seek_target > kColumnRangeSeekReset)
            m_batch_size = kColumnRangeFirstBatch;
        if (target > m_next_batch_start) m_next_batch_start = target;
        while (doc() < target) advance();
        m_last_seek_target = target;
        return doc();
    }

    [[nodiscard]] DocId doc() const override { return m_cursor < m_batch.size() ? m_batch[m_cursor] : kTerminated; }
    // Unknown without a scan: 0, so an intersection always leads with another clause.
    [[nodiscard]] std::uint32_t size_hint() const override { return 0; }

private:
    void load_batch() {
        while (m_cursor >= m_batch.size()) {
            const std::uint64_t wanted = std::uint64_t{m_next_batch_start} + m_batch_size;
            const bool finished = wanted >= m_num_docs;
            const auto end = finished ? m_num_docs : static_cast<std::uint32_t>(wanted);
            const std::optional<DocId> previous_last =
                m_batch.empty() ? std::nullopt : std::optional<DocId>(m_batch.back());
            m_batch.clear();
            m_cursor = 0;
            if (m_next_batch_start < end)
                m_column.docids_in_value_range(m_low, m_high, {m_next_batch_start, end}, m_batch);
            // A document with several values can reach across two batches: it comes out once.
            if (previous_last)
                while (m_cursor < m_batch.size() && m_batch[m_cursor] == *previous_last) ++m_cursor;
            m_next_batch_start = std::max(m_next_batch_start, end);
            if (finished) return;
            m_batch_size = std::min(m_batch_size * 2, kColumnRangeMaxBatch);
        }
    }

    T m_low;
    T m_high;
    columnar::Column<T> m_column;
    std::uint32_t m_num_docs;
    std::vector<DocId> m_batch;
    std::size_t m_cursor = 0;
    std::uint32_t m_next_batch_start = 0;
    std::uint32_t m_batch_size = kColumnRangeFirstBatch;
    std::optional<DocId> m_last_seek_target;
};

}  // namespace fendra
