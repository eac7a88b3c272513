#pragma once
// A line through a run of values: slope in 32.32 fixed point (applied as a signed number), intercept at row 0.
// Serialized as VInt slope, VInt intercept (a falling slope, >= 2^63 unsigned, takes 10 bytes).
#include <cstdint>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/vint.hpp"

namespace fendra::columnar {

struct Line {
    std::uint64_t slope = 0;
    std::uint64_t intercept = 0;

    // The linear part: (slope * row, wrapping, as signed) >> 32 arithmetically.
    [[nodiscard]] constexpr std::uint64_t linear_part(std::uint32_t row) const noexcept {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(slope * row) >> 32);
    }
    [[nodiscard]] constexpr std::uint64_t eval(std::uint32_t row) const noexcept { return intercept + linear_part(row); }
    [[nodiscard]] std::uint64_t num_bytes() const noexcept { return vint_len(slope) + vint_len(intercept); }
    void serialize(std::vector<std::uint8_t>& out) const;
    [[nodiscard]] static IoResult<Line> deserialize(ByteCursor& cursor);
    friend bool operator==(const Line&, const Line&) = default;
};

// Fits a line to a non-empty run so that every residual v(i) - eval(i) is small and non-negative.
[[nodiscard]] Line line_train(std::span<const std::uint64_t> run) noexcept;

}  // namespace fendra::columnar
