/*
 * Chooses the codec with the smallest estimate for a sequence of u64 values and writes the values
 * with it. Every estimator gets the values one by one through collect, then a single finalize, and
 * only then estimate or serialize, both of which take the statistics gathered in the same pass.
 * Serializing walks the sequence again. The linear writer reuses the line fitted during the first
 * pass, while the other two work from the statistics and the values alone.
 */
#include "fendra-columnar/src/column_values/u64_based/serialize.hpp"

#include <cmath>

#include "fendra-bitpacker/src/bitpacker.hpp"
#include "fendra-columnar/src/column_values/u64_based/line.hpp"
#include "fendra-columnar/src/column_values/u64_based/readers.hpp"
#include "fendra-common/src/fatal.hpp"

namespace fendra::columnar {
namespace {

using bitpacker::BitPacker;
using bitpacker::compute_num_bits;
using bitpacker::packed_len;

// Keeps no state: the row count and amplitude in the statistics already fix the packed size, so
// collect and finalize have nothing to do.
class BitpackedEstimator final : public CodecEstimator {
public:
    void collect(std::uint64_t) override {}
    void finalize() override {}
    std::optional<std::uint64_t> estimate(const ColumnStats& s) const override {
        return s.num_bytes() + packed_len(s.num_rows, compute_num_bits(s.amplitude()));
    }
    void serialize(const ColumnStats& s, const U64Pass& values, std::vector<std::uint8_t>& out) const override {
        s.serialize(out);
        const std::uint8_t bits = compute_num_bits(s.amplitude());
        const ExactDivider div(s.gcd);
        BitPacker w;
        // Every value is at least min_value and differs from it by a multiple of the gcd, so the
        // division leaves no remainder and get can rebuild the value exactly.
        values([&](std::uint64_t v) { w.write(div.divide(v - s.min_value), bits, out); });
        w.flush(out);
    }
};

// Fits its line to the first 512 values, then only tracks how far the rest stray from it.
class LinearEstimator final : public CodecEstimator {
public:
    // Bias added to deviations so that negative and positive ones compare correctly as unsigned
    // numbers: a deviation of -3 is held as kMid - 3 and one of 5 as kMid + 5.
    static constexpr std::uint64_t kMid = (std::uint64_t{1} << 63) - 1;

    void collect(std::uint64_t v) override {
        if (!m_line) {
            m_buffer.push_back(v);
            if (m_buffer.size() == kLinearBlockRows) {
                m_line = line_train(m_buffer);
                // The buffered values are replayed through track so that m_row and the deviation
                // bounds cover rows 0 to 511 before later values arrive.
                for (std::uint64_t b : m_buffer) track(b);
                m_buffer = {};
            }
            return;
        }
        track(v);
    }
    void finalize() override {
        // Moves the line down to the lowest deviation, so no residual is negative. With deviations
        // from -3 to 5 the intercept drops by 3 and residuals run from 0 to 8, the same span that
        // sets the bit width. A second call would shift the line again.
        if (m_line) m_line->intercept = m_line->intercept + m_min_dev - kMid;
    }
    std::optional<std::uint64_t> estimate(const ColumnStats& s) const override {
        // With fewer than 512 values no line was ever fitted, so this codec drops out of the
        // choice.
        if (!m_line) return std::nullopt;
        const std::uint8_t bits = compute_num_bits(m_max_dev - m_min_dev);
        return s.num_bytes() + m_line->num_bytes() + 1 + packed_len(s.num_rows, bits);
    }
    void serialize(const ColumnStats& s, const U64Pass& values, std::vector<std::uint8_t>& out) const override {
        FENDRA_CHECK(m_line.has_value(), "assertion failed: line exists");
        s.serialize(out);
        m_line->serialize(out);
        const std::uint8_t bits = compute_num_bits(m_max_dev - m_min_dev);
        out.push_back(bits);
        BitPacker w;
        std::uint32_t row = 0;
        // Rows are counted from 0 in pass order, as in track; another order would pair values with
        // the wrong point of the line.
        values([&](std::uint64_t v) { w.write(v - m_line->eval(row++), bits, out); });
        w.flush(out);
    }

private:
    void track(std::uint64_t v) {
        const std::uint64_t dev = v - m_line->eval(m_row) + kMid;
        if (dev < m_min_dev) m_min_dev = dev;
        if (dev > m_max_dev) m_max_dev = dev;
        ++m_row;
    }

    std::optional<Line> m_line;
    std::vector<std::uint64_t> m_buffer;
    std::uint64_t m_min_dev = ~std::uint64_t{0};
    std::uint64_t m_max_dev = 0;
    std::uint32_t m_row = 0;
};

// Estimates on the raw values (never divides by the gcd); the gcd only enters as a flat saving.
class BlockwiseLinearEstimator final : public CodecEstimator {
public:
    void collect(std::uint64_t v) override {
        m_block.push_back(v);
        if (m_block.size() == kLinearBlockRows) account();
    }
    void finalize() override {
        if (!m_block.empty()) account();
    }
    std::optional<std::uint64_t> estimate(const ColumnStats& s) const override {
        // The 4 bytes are the block table's length field. The writer fits its lines to normalized
        // values rather than these raw ones, so the written size can differ from this figure.
        const std::uint64_t base = s.num_bytes() + m_table_bytes + m_residual_bytes + 4;
        if (s.gcd < 2) return base;
        // Exact f32 arithmetic, in this order, truncated (saturating) to an integer.
        const float rows = static_cast<float>(s.num_rows);
        const float log2_gcd = std::floor(std::log2(static_cast<float>(s.gcd)));
        // Each row is taken to save floor(log2(gcd)) bits. For 1000 rows and a gcd of 10 that is
        // 1000 * 3 / 8 = 375 bytes.
        const float saving_f = rows * log2_gcd * 0.125f;
        std::uint64_t saving = 0;
        // The constant is 2^64. Converting a float that large to a 64-bit integer is undefined,
        // hence the explicit saturation.
        if (saving_f >= 18446744073709551616.0f) {
            saving = ~std::uint64_t{0};
        } else if (saving_f > 0.0f) {
            saving = static_cast<std::uint64_t>(saving_f);
        }
        return saving > base ? 0 : base - saving;
    }
    void serialize(const ColumnStats& s, const U64Pass& values, std::vector<std::uint8_t>& out) const override {
        s.serialize(out);
        const ExactDivider div(s.gcd);
        const std::uint64_t num_blocks = (std::uint64_t{s.num_rows} + kLinearBlockRows - 1) / kLinearBlockRows;
        std::vector<std::pair<Line, std::uint8_t>> table;
        table.reserve(num_blocks);
        BitPacker w;
        std::vector<std::uint64_t> block;
        block.reserve(kLinearBlockRows);
        // Fits one block and replaces its values with residuals in place. The widest residual must
        // be known before the first is written, so this takes two loops. Nothing is flushed
        // between blocks: 512 values of any whole width end on a byte boundary, so the next block
        // starts on a fresh byte.
        auto write_block = [&] {
            FENDRA_CHECK(!block.empty(), "assertion failed: !buffer.is_empty()");
            const Line line = line_train(block);
            std::uint8_t bits = 0;
            for (std::size_t i = 0; i < block.size(); ++i) {
                block[i] -= line.eval(static_cast<std::uint32_t>(i));
                const std::uint8_t b = compute_num_bits(block[i]);
                if (b > bits) bits = b;
            }
            for (std::uint64_t r : block) w.write(r, bits, out);
            table.emplace_back(line, bits);
            block.clear();
        };
        values([&](std::uint64_t v) {
            if (table.size() >= num_blocks) return;  // more values than announced: the extra ones are not written
            block.push_back(div.divide(v - s.min_value));
            if (block.size() == kLinearBlockRows) write_block();
        });
        // Writes the short last block. If the pass gave too few values, either the empty-block
        // check or the table size check below fails.
        if (table.size() < num_blocks) write_block();
        FENDRA_CHECK(table.size() == num_blocks, "assertion failed: !buffer.is_empty()");
        w.flush(out);
        const std::size_t table_start = out.size();
        for (const auto& [line, bits] : table) {
            line.serialize(out);
            out.push_back(bits);
        }
        // The length covers the table entries but not itself; the reader finds it in the last 4
        // bytes and works backwards.
        append_u32_le(out, static_cast<std::uint32_t>(out.size() - table_start));
    }

private:
    void account() {
        const Line line = line_train(m_block);
        std::uint64_t largest = 0;
        for (std::size_t i = 0; i < m_block.size(); ++i) {
            const std::uint64_t r = m_block[i] - line.eval(static_cast<std::uint32_t>(i));
            if (r > largest) largest = r;
        }
        // Packed lengths of separate blocks can be summed because only the last block can end
        // inside a byte.
        m_residual_bytes += packed_len(m_block.size(), compute_num_bits(largest));
        m_table_bytes += line.num_bytes() + 1;
        m_block.clear();
    }

    std::vector<std::uint64_t> m_block;
    std::uint64_t m_residual_bytes = 0;
    std::uint64_t m_table_bytes = 0;
};

// Estimators stand in the order of the candidate list, so an index into one is valid for the
// other.
struct Trial {
    ColumnStats stats;
    std::vector<std::unique_ptr<CodecEstimator>> estimators;
};

Trial first_pass(const U64Pass& values, std::span<const CodecType> candidates) {
    Trial t;
    for (CodecType c : candidates) t.estimators.push_back(make_estimator(c));
    ColumnStatsCollector collector;
    values([&](std::uint64_t v) {
        collector.collect(v);
        for (auto& e : t.estimators) e->collect(v);
    });
    for (auto& e : t.estimators) e->finalize();
    t.stats = collector.stats();
    return t;
}

}  // namespace

std::unique_ptr<CodecEstimator> make_estimator(CodecType code) {
    switch (code) {
        case CodecType::Bitpacked: return std::make_unique<BitpackedEstimator>();
        case CodecType::Linear: return std::make_unique<LinearEstimator>();
        // Any code other than the two above, not just BlockwiseLinear, ends up here.
        default: return std::make_unique<BlockwiseLinearEstimator>();
    }
}

std::vector<std::optional<std::uint64_t>> estimate_codecs(const U64Pass& values, std::span<const CodecType> candidates) {
    const Trial t = first_pass(values, candidates);
    std::vector<std::optional<std::uint64_t>> out;
    // A codec that cannot encode the values keeps its place as an empty entry, so results line up
    // with candidates.
    for (const auto& e : t.estimators) out.push_back(e->estimate(t.stats));
    return out;
}

IoResult<void> serialize_u64_column_values(const U64Pass& values, std::span<const CodecType> candidates,
                                           std::vector<std::uint8_t>& out) {
    const Trial t = first_pass(values, candidates);
    std::optional<std::size_t> best;
    std::uint64_t best_estimate = 0;
    for (std::size_t i = 0; i < t.estimators.size(); ++i) {
        const auto e = t.estimators[i]->estimate(t.stats);
        // The strict comparison is what lets the earlier candidate win a tie.
        if (e && (!best || *e < best_estimate)) {
            best = i;
            best_estimate = *e;
        }
    }
    if (!best) return std::unexpected(IoError::invalid_data("No available applicable codec."));
    out.push_back(static_cast<std::uint8_t>(candidates[*best]));
    t.estimators[*best]->serialize(t.stats, values, out);
    return {};
}

}  // namespace fendra::columnar
