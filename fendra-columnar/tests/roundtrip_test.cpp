// Seven value distributions x sizes, written through both candidate lists, every read operation checked against a
// plain vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fendra-columnar/src/column_values/typed_column.hpp"
#include "fendra-columnar/tests/test_util.hpp"

namespace fendra::columnar {
namespace {

// The enumerator's number goes into the random seed in make_values, so reordering the list changes
// the test data. A new distribution needs an entry in kDists and a case in both dist_name and
// make_values.
enum class Dist { Constant, Increasing, GcdStep, Random, FullRange, Falling, Clustered };
const Dist kDists[] = {Dist::Constant, Dist::Increasing, Dist::GcdStep, Dist::Random,
                       Dist::FullRange, Dist::Falling,   Dist::Clustered};
const char* dist_name(Dist d) {
    switch (d) {
        case Dist::Constant: return "constant";
        case Dist::Increasing: return "increasing";
        case Dist::GcdStep: return "gcd-step";
        case Dist::Random: return "random";
        case Dist::FullRange: return "full-range";
        case Dist::Falling: return "falling";
        case Dist::Clustered: return "clustered";
    }
    return "?";
}

// The seed depends only on n and d, so a failing case comes back with the same values on the next
// run. Falling at n = 512 seeds with 512 * 31 + 5 = 15877.
std::vector<std::uint64_t> make_values(Dist d, std::size_t n) {
    std::mt19937_64 rng(n * 31 + static_cast<int>(d));
    std::vector<std::uint64_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        switch (d) {
            case Dist::Constant: v[i] = 12345; break;
            // The jitter of 0 to 2 stays below the step of 3, so the values rise strictly: row 0
            // gives at most 1002 and row 1 at least 1003.
            case Dist::Increasing: v[i] = 1000 + i * 3 + (rng() % 3); break;
            // Base and offsets are both multiples of 1'000'000'000, so any two values differ by a
            // multiple of it, while the row order stays random.
            case Dist::GcdStep: v[i] = 1'700'000'000'000'000'000ull + 1'000'000'000ull * (rng() % 100000); break;
            case Dist::Random: v[i] = rng() % 1000; break;
            // Every seventh row, row 0 included, lies within 3 of the largest u64, so even a
            // one-row column reaches the top of the range.
            case Dist::FullRange: v[i] = (i % 7 == 0) ? ~0ull - (rng() % 4) : rng(); break;
            // At a million rows the drop is about 17 million, far less than 2^40, so the
            // subtraction cannot wrap.
            case Dist::Falling: v[i] = (1ull << 40) - i * 17; break;
            // Rows 0 to 255 sit near 5 million, rows 256 to 511 near 9 billion, and so on, so a
            // single line through the whole column fits badly.
            case Dist::Clustered: v[i] = (i % 512 < 256 ? 5'000'000 : 9'000'000'000ull) + (rng() % 64); break;
        }
    }
    return v;
}

// The reference answer for row_ids_in_value_range: lo and hi are both inclusive, end is exclusive
// and clamped to the row count, and lo > hi gives no rows.
std::vector<std::uint32_t> model_range(const std::vector<std::uint64_t>& v, std::uint64_t lo, std::uint64_t hi,
                                       std::uint32_t start, std::uint32_t end) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t r = start; r < std::min<std::uint64_t>(end, v.size()); ++r) {
        if (v[r] >= lo && v[r] <= hi) out.push_back(r);
    }
    return out;
}

// Compares each read operation with v, the plain copy of the data. A failed ASSERT returns from
// this function only, so the calling loops go on with their next case.
void check_all_reads(const ColumnValues<std::uint64_t>& col, const std::vector<std::uint64_t>& v) {
    const auto n = static_cast<std::uint32_t>(v.size());
    ASSERT_EQ(col.val_count(), n);
    for (std::uint32_t r = 0; r < n; ++r) ASSERT_EQ(col.get_val(r), v[r]) << "row " << r;
    if (n > 0) {
        EXPECT_EQ(col.min_val(), *std::min_element(v.begin(), v.end()));
        EXPECT_EQ(col.max_val(), *std::max_element(v.begin(), v.end()));
    }
    // Iteration, skip and nth.
    auto it = col.iter_vals();
    EXPECT_EQ(it->size_hint(), n);
    for (std::uint32_t r = 0; r < n; ++r) ASSERT_EQ(it->next(), v[r]);
    EXPECT_FALSE(it->next().has_value());
    auto it2 = col.iter_vals();
    // skip returns the number of steps it could not take: asking for n + 5 on a fresh iterator
    // leaves 5, for an empty column too.
    EXPECT_EQ(it2->skip(n + 5), 5u);
    if (n > 3) {
        EXPECT_EQ(col.iter_vals()->nth(3), v[3]);
    }
    // Batches (random rows, lengths not multiples of 4) and runs.
    std::mt19937 rng(n);
    if (n > 0) {
        // Columns of 1003 rows or more get a batch of 1003, which is 250 groups of four and 3 left
        // over; smaller ones get n row ids. The ids are unsorted and may repeat.
        std::vector<std::uint32_t> idx(std::min<std::uint32_t>(n, 1003));
        for (auto& i : idx) i = rng() % n;
        std::vector<std::uint64_t> out(idx.size());
        col.get_val_batch(idx, out);
        std::vector<std::optional<std::uint64_t>> out_opt(idx.size());
        col.get_val_batch_opt(idx, out_opt);
        for (std::size_t i = 0; i < idx.size(); ++i) {
            ASSERT_EQ(out[i], v[idx[i]]);
            ASSERT_EQ(out_opt[i], v[idx[i]]);
        }
        // Starting a third of the way in makes the run begin off a block start: n = 513 reads 342
        // rows from row 171.
        const std::uint32_t start = n / 3;
        std::vector<std::uint64_t> run(n - start);
        col.get_val_run(start, run);
        for (std::size_t i = 0; i < run.size(); ++i) ASSERT_EQ(run[i], v[start + i]);
    }
    // Value-range scans over windows, including one that passes the end.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = {{0, ~0ull}, {1, 0}};
    if (n > 0) {
        auto sorted = v;
        std::sort(sorted.begin(), sorted.end());
        // Bounds taken from the sorted values are sure to hit rows: first a span from the quarter
        // point to the median, then the median alone.
        ranges.push_back({sorted[n / 4], sorted[n / 2]});
        ranges.push_back({sorted[n / 2], sorted[n / 2]});
        // Touches the minimum from below; the guard keeps 0 - 1 from wrapping to the largest u64.
        ranges.push_back({sorted[0] == 0 ? 0 : sorted[0] - 1, sorted[0]});
        // Lies wholly above the maximum and so matches nothing, unless the maximum is the largest
        // u64. There max + 1 would wrap to 0, so the range becomes that single value instead.
        ranges.push_back({sorted[n - 1] + 1 == 0 ? sorted[n - 1] : sorted[n - 1] + 1, ~0ull});
    }
    // For n = 512 the inner window is rows 102 to 438; the last two windows are empty and must
    // yield nothing whatever the value range.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> windows = {{0, n}, {n / 5, n - n / 7}, {0, 0}, {n, n}};
    for (const auto& [lo, hi] : ranges) {
        for (const auto& [ws, we] : windows) {
            std::vector<std::uint32_t> got;
            col.row_ids_in_value_range(lo, hi, ws, we, got);
            ASSERT_EQ(got, model_range(v, lo, hi, ws, we)) << lo << ".." << hi << " window " << ws << ".." << we;
        }
    }
}

TEST(ColumnValuesRoundTrip, EveryDistributionSizeAndCandidateList) {
    // Covers the empty and one-row columns, then 512 with a neighbour on each side, where an
    // off-by-one at a block edge would show.
    const std::size_t sizes[] = {0, 1, 511, 512, 513, 100'000};
    const std::span<const CodecType> lists[] = {kValueCodecs, kRowIdCodecs};
    for (Dist d : kDists) {
        for (std::size_t n : sizes) {
            const auto values = make_values(d, n);
            for (std::size_t li = 0; li < 2; ++li) {
                SCOPED_TRACE(std::string(dist_name(d)) + " n=" + std::to_string(n) + (li ? " row-id list" : " value list"));
                const auto bytes = testing::write_values(values, lists[li]);
                auto col = open_column_values<std::uint64_t>(SharedBytes::from_vector(bytes));
                ASSERT_TRUE(col.has_value()) << col.error().display();
                check_all_reads(**col, values);
            }
        }
    }
}

// 1M rows, one test per distribution so that they run side by side: the line codecs evaluate their lines at row
// numbers far past the other sizes, and the bit streams grow past a megabyte.
class ColumnValuesMillionRows : public ::testing::TestWithParam<Dist> {};

TEST_P(ColumnValuesMillionRows, BothCandidateLists) {
    const Dist d = GetParam();
    const auto values = make_values(d, 1'000'000);
    const std::span<const CodecType> lists[] = {kValueCodecs, kRowIdCodecs};
    for (std::size_t li = 0; li < 2; ++li) {
        SCOPED_TRACE(std::string(dist_name(d)) + (li ? " row-id list" : " value list"));
        const auto bytes = testing::write_values(values, lists[li]);
        auto col = open_column_values<std::uint64_t>(SharedBytes::from_vector(bytes));
        ASSERT_TRUE(col.has_value()) << col.error().display();
        check_all_reads(**col, values);
    }
}

INSTANTIATE_TEST_SUITE_P(Distributions, ColumnValuesMillionRows, ::testing::ValuesIn(kDists),
                         [](const ::testing::TestParamInfo<Dist>& info) {
                             std::string name = dist_name(info.param);
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so "gcd-step" becomes "gcd_step".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Every codec directly, to exercise each reader regardless of which one the choice prefers.
TEST(ColumnValuesRoundTrip, EachCodecForced) {
    const CodecType codecs[] = {CodecType::Bitpacked, CodecType::Linear, CodecType::BlockwiseLinear};
    for (Dist d : kDists) {
        // 1500 rows are two stretches of 512 and a partial one of 476, while 512 rows fill exactly
        // one.
        for (std::size_t n : {std::size_t{512}, std::size_t{1500}}) {
            const auto values = make_values(d, n);
            for (CodecType c : codecs) {
                SCOPED_TRACE(std::string(dist_name(d)) + " n=" + std::to_string(n) + " codec " +
                             std::to_string(static_cast<int>(c)));
                const CodecType one[] = {c};
                const auto bytes = testing::write_values(values, one);
                // The first byte written is the codec's code; checking it proves that the reads
                // below go through the codec under test.
                ASSERT_EQ(bytes[0], static_cast<std::uint8_t>(c));
                check_all_reads(*MUST(open_column_values<std::uint64_t>(SharedBytes::from_vector(bytes))), values);
            }
        }
    }
}

}  // namespace
}  // namespace fendra::columnar
