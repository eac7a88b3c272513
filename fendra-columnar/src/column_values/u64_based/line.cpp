/*
 * Fits a straight line to a run of u64 values and stores it as two VInts, slope first. The fit
 * takes the slope from the first and last values alone, then sets the intercept to the smallest
 * remainder left once the slope's part is subtracted, so the residuals against the finished line
 * start at zero.
 */
#include "fendra-columnar/src/column_values/u64_based/line.hpp"

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra::columnar {

void Line::serialize(std::vector<std::uint8_t>& out) const {
    vint_serialize_into_vec(slope, out);
    vint_serialize_into_vec(intercept, out);
}

IoResult<Line> Line::deserialize(ByteCursor& cursor) {
    Line line;
    line.slope = TRY(vint_deserialize(cursor));
    line.intercept = TRY(vint_deserialize(cursor));
    return line;
}

Line line_train(std::span<const std::uint64_t> run) noexcept {
    FENDRA_CHECK(!run.empty(), "assertion failed: !run.is_empty()");
    const std::uint64_t n = run.size();
    const std::uint64_t first = run.front();
    const std::uint64_t last = run.back();
    if (n == 1) return {};
    constexpr std::uint64_t kTwo32 = std::uint64_t{1} << 32;
    Line line;
    const std::uint64_t d = last - first;
    if (d <= (std::uint64_t{1} << 63)) {
        line.slope = d < kTwo32 ? (d << 32) / (n - 1) : 0;
    } else {
        const std::uint64_t e = first - last;
        // Complementing x gives -x - 1, a falling slope just steeper than the exact one. For the
        // run 10, 8 the linear part at row 1 is -3, so the remainders are 10 and 11, the intercept
        // is 10 and the residuals are 0 and 1.
        line.slope = e < kTwo32 ? ~((e << 32) / (n - 1)) : 0;
    }
    // Keys are measured from 2^32 - 1 below the first value, so values that dip a little under the line's start
    // still get small residuals.
    const std::uint64_t offset = first - (kTwo32 - 1);
    std::uint64_t best_key = ~std::uint64_t{0};
    std::uint64_t best = 0;
    bool have = false;
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t r = run[i] - line.linear_part(static_cast<std::uint32_t>(i));
        const std::uint64_t key = r - offset;
        if (!have || key < best_key) {
            best_key = key;
            best = r;
            have = true;
        }
    }
    line.intercept = best;
    return line;
}

}  // namespace fendra::columnar
