#pragma once
// Writing u64 column values: [code u8][payload]. The code names the codec (0 Bitpacked, 1 Linear, 2 BlockwiseLinear);
// every payload starts with the ColumnStats header. The payload's length is not stored: the enclosing structure
// delimits it.
//
// serialize_u64_column_values makes two passes over the values: the first feeds the statistics and every candidate's
// estimator, the second the winner's writer. The smallest estimate wins; on a tie, the candidate listed first.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fendra-columnar/src/column_values/stats.hpp"

namespace fendra::columnar {

enum class CodecType : std::uint8_t { Bitpacked = 0, Linear = 1, BlockwiseLinear = 2 };

// The candidate lists the format uses: numerical and ordinal values; start offsets of a multivalued index.
inline constexpr CodecType kValueCodecs[] = {CodecType::Bitpacked, CodecType::BlockwiseLinear};
inline constexpr CodecType kRowIdCodecs[] = {CodecType::Bitpacked, CodecType::Linear};

// One pass over a restartable sequence: calls the sink with every value, in order. Every pass yields the same values.
using U64Pass = std::function<void(const std::function<void(std::uint64_t)>&)>;

template <typename Range>
[[nodiscard]] U64Pass pass_over(const Range& values) {
    return [&values](const std::function<void(std::uint64_t)>& sink) {
        for (const auto& v : values) sink(static_cast<std::uint64_t>(v));
    };
}

class CodecEstimator {
public:
    virtual ~CodecEstimator() = default;
    virtual void collect(std::uint64_t value) = 0;
    virtual void finalize() = 0;
    // Bytes serialize would write (statistics included), or none when the codec cannot encode the values.
    [[nodiscard]] virtual std::optional<std::uint64_t> estimate(const ColumnStats& stats) const = 0;
    virtual void serialize(const ColumnStats& stats, const U64Pass& values, std::vector<std::uint8_t>& out) const = 0;
};

[[nodiscard]] std::unique_ptr<CodecEstimator> make_estimator(CodecType code);

// Appends the code byte and the cheapest candidate's payload. "No available applicable codec." (invalid data) when
// no candidate can encode the values; nothing is written then.
[[nodiscard]] IoResult<void> serialize_u64_column_values(const U64Pass& values, std::span<const CodecType> candidates,
                                                         std::vector<std::uint8_t>& out);

// The estimates of each candidate, for the choice above and for tests of it.
[[nodiscard]] std::vector<std::optional<std::uint64_t>> estimate_codecs(const U64Pass& values,
                                                                        std::span<const CodecType> candidates);

}  // namespace fendra::columnar
