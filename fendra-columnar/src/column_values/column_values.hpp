#pragma once
// ColumnValues<T>: the read interface of one column's values, a dense sequence addressed by a u32 value row.
//
// Implementations derive from ColumnValuesBase<Derived, T>, which supplies the batch, run, scan and iteration loops
// with Derived's own get_val called non-virtually, so a batch costs one dispatch through the interface and then decodes
// row after row inline. The run-time type of a handle is the C++ one: typeid(*handle) identifies the concrete
// implementation and dynamic_cast recovers it.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fendra-common/src/fatal.hpp"

namespace fendra::columnar {

template <typename T>
class ValueIterator {
public:
    virtual ~ValueIterator() = default;
    virtual std::optional<T> next() = 0;
    // Skips up to n elements; returns how many of the n could not be skipped.
    virtual std::uint64_t skip(std::uint64_t n) = 0;
    // Elements left (exact for every implementation here).
    [[nodiscard]] virtual std::uint64_t size_hint() const = 0;
    std::optional<T> nth(std::uint64_t n) {
        if (skip(n) != 0) return std::nullopt;
        return next();
    }
};

template <typename T>
class ColumnValues {
public:
    using ValueType = T;
    virtual ~ColumnValues() = default;

    // row < val_count().
    [[nodiscard]] virtual T get_val(std::uint32_t row) const = 0;
    // indexes and output of equal length ("assertion failed: indexes.len() == output.len()" otherwise).
    virtual void get_val_batch(std::span<const std::uint32_t> indexes, std::span<T> output) const = 0;
    virtual void get_val_batch_opt(std::span<const std::uint32_t> indexes, std::span<std::optional<T>> output) const = 0;
    // output[i] = get_val((start + i) mod 2^32).
    virtual void get_val_run(std::uint64_t start, std::span<T> output) const = 0;
    // Rows of [start, end) whose value lies in [low, high]. Scanning implementations append to positions; the
    // bit-packed one replaces its content (the column-level query empties positions first).
    virtual void row_ids_in_value_range(T low, T high, std::uint32_t start, std::uint32_t end,
                                        std::vector<std::uint32_t>& positions) const = 0;
    [[nodiscard]] virtual T min_val() const = 0;
    [[nodiscard]] virtual T max_val() const = 0;
    [[nodiscard]] virtual std::uint32_t val_count() const = 0;
    // Borrows *this: the iterator must not outlive the column.
    [[nodiscard]] virtual std::unique_ptr<ValueIterator<T>> iter_vals() const = 0;
};

template <typename T>
using ColumnValuesPtr = std::shared_ptr<const ColumnValues<T>>;

// Iterates rows [0, count) of a column through its non-virtual get_val.
template <typename Derived, typename T>
class RowValueIterator final : public ValueIterator<T> {
public:
    RowValueIterator(const Derived& column, std::uint32_t count) noexcept : m_column(column), m_end(count) {}
    std::optional<T> next() override {
        if (m_row >= m_end) return std::nullopt;
        return m_column.Derived::get_val(m_row++);
    }
    std::uint64_t skip(std::uint64_t n) override {
        const std::uint64_t left = m_end - m_row;
        const std::uint64_t step = n < left ? n : left;
        m_row += static_cast<std::uint32_t>(step);
        return n - step;
    }
    [[nodiscard]] std::uint64_t size_hint() const override { return m_end - m_row; }

private:
    const Derived& m_column;
    std::uint32_t m_row = 0;
    std::uint32_t m_end;
};

template <typename Derived, typename T>
class ColumnValuesBase : public ColumnValues<T> {
public:
    void get_val_batch(std::span<const std::uint32_t> indexes, std::span<T> output) const override {
        FENDRA_CHECK(indexes.size() == output.size(), "assertion failed: indexes.len() == output.len()");
        const Derived& self = derived();
        const std::size_t n = indexes.size();
        const std::size_t n4 = n & ~std::size_t{3};
        std::size_t i = 0;
        for (; i < n4; i += 4) {
            output[i] = self.Derived::get_val(indexes[i]);
            output[i + 1] = self.Derived::get_val(indexes[i + 1]);
            output[i + 2] = self.Derived::get_val(indexes[i + 2]);
            output[i + 3] = self.Derived::get_val(indexes[i + 3]);
        }
        for (; i < n; ++i) output[i] = self.Derived::get_val(indexes[i]);
    }
    void get_val_batch_opt(std::span<const std::uint32_t> indexes,
                           std::span<std::optional<T>> output) const override {
        FENDRA_CHECK(indexes.size() == output.size(), "assertion failed: indexes.len() == output.len()");
        const Derived& self = derived();
        for (std::size_t i = 0; i < indexes.size(); ++i) output[i] = self.Derived::get_val(indexes[i]);
    }
    void get_val_run(std::uint64_t start, std::span<T> output) const override {
        const Derived& self = derived();
        for (std::size_t i = 0; i < output.size(); ++i) {
            output[i] = self.Derived::get_val(static_cast<std::uint32_t>(start + i));
        }
    }
    // The row scan: clamps end to val_count, appends matches.
    void row_ids_in_value_range(T low, T high, std::uint32_t start, std::uint32_t end,
                                std::vector<std::uint32_t>& positions) const override {
        const Derived& self = derived();
        const std::uint32_t count = self.Derived::val_count();
        if (end > count) end = count;
        for (std::uint32_t row = start; row < end; ++row) {
            const T v = self.Derived::get_val(row);
            if (low <= v && v <= high) positions.push_back(row);
        }
    }
    [[nodiscard]] std::unique_ptr<ValueIterator<T>> iter_vals() const override {
        return std::make_unique<RowValueIterator<Derived, T>>(derived(), derived().Derived::val_count());
    }

private:
    [[nodiscard]] const Derived& derived() const noexcept { return static_cast<const Derived&>(*this); }
};

// Values held in memory (line training, tests). min and max are the builder's word; they are not checked.
class VecColumn final : public ColumnValuesBase<VecColumn, std::uint64_t> {
public:
    VecColumn(std::vector<std::uint64_t> values, std::uint64_t min, std::uint64_t max)
        : m_values(std::move(values)), m_min(min), m_max(max) {}
    // Computes min and max itself (0 and 0 when empty).
    [[nodiscard]] static VecColumn from_values(std::vector<std::uint64_t> values);

    [[nodiscard]] std::uint64_t get_val(std::uint32_t row) const final {
        FENDRA_CHECK(row < m_values.size(), "index out of bounds");
        return m_values[row];
    }
    void get_val_run(std::uint64_t start, std::span<std::uint64_t> output) const final;
    [[nodiscard]] std::uint64_t min_val() const final { return m_min; }
    [[nodiscard]] std::uint64_t max_val() const final { return m_max; }
    [[nodiscard]] std::uint32_t val_count() const final { return static_cast<std::uint32_t>(m_values.size()); }
    [[nodiscard]] const std::vector<std::uint64_t>& values() const noexcept { return m_values; }

private:
    std::vector<std::uint64_t> m_values;
    std::uint64_t m_min;
    std::uint64_t m_max;
};

}  // namespace fendra::columnar
