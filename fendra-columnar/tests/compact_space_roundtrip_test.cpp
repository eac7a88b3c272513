// Random address columns written through the compact space and read back through both views, every read operation and
// many value-range scans checked against a plain vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "fendra-columnar/src/column_values/u128_based/compact_space/compact_space_reader.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra::columnar {
namespace {

using Rows = std::vector<std::uint32_t>;
// The last address; LineEnds counts down from it and never passes it.
constexpr u128 kTopU128 = ~u128{0};

// Each shape puts different demands on the choice of ranges: one dense stretch, dense stretches
// with huge gaps, no structure at all, a 32-bit stretch, heavy repeats, and both ends of the line.
enum class Dist { OneSubnet, FarClusters, Scattered, Ipv4Mapped, FewDistinct, LineEnds };
const Dist kDists[] = {Dist::OneSubnet, Dist::FarClusters, Dist::Scattered,
                       Dist::Ipv4Mapped, Dist::FewDistinct, Dist::LineEnds};
const char* dist_name(Dist d) {
    switch (d) {
        case Dist::OneSubnet: return "one subnet";
        case Dist::FarClusters: return "far clusters";
        case Dist::Scattered: return "scattered";
        case Dist::Ipv4Mapped: return "IPv4-mapped";
        case Dist::FewDistinct: return "few distinct";
        case Dist::LineEnds: return "line ends";
    }
    return "?";
}

// The cast has to come before the shift: moving a 64-bit number by 64 places is undefined.
u128 random_u128(std::mt19937_64& rng) { return static_cast<u128>(rng()) << 64 | rng(); }

std::vector<u128> make_values(Dist d, std::size_t n, std::mt19937_64& rng) {
    std::vector<u128> bases;
    // Clearing the low 40 bits leaves room above each base, so the small offsets added below (at
    // most 4999) cannot run past 2^128 - 1.
    for (int i = 0; i < 5; ++i) bases.push_back(random_u128(rng) & ~((u128{1} << 40) - 1));
    std::vector<u128> v(n);
    for (auto& x : v) {
        switch (d) {
            case Dist::OneSubnet: x = bases[0] + rng() % 5000; break;
            // The offset is a multiple of a step from 1 to 7, at most 63 * 7 = 441, so a cluster
            // has small holes inside it as well as the wide gaps between clusters.
            case Dist::FarClusters: x = bases[rng() % 5] + (rng() % 64) * (1 + rng() % 7); break;
            case Dist::Scattered: x = random_u128(rng); break;
            // The ::ffff:0:0/96 block: fixed upper bits and 32 random ones.
            case Dist::Ipv4Mapped: x = (u128{0xFFFF} << 32) | (rng() & 0xFFFFFFFFu); break;
            case Dist::FewDistinct: x = bases[rng() % 3]; break;
            // Gives 0..=3 or the last four addresses, so nearly the whole line lies in one gap.
            case Dist::LineEnds: x = rng() % 2 ? rng() % 4 : kTopU128 - rng() % 4; break;
        }
    }
    return v;
}

struct Fixture {
    std::vector<u128> values;
    ColumnValuesPtr<Ipv6Addr> ips;
    ColumnValuesPtr<std::uint64_t> codes;
    // Borrowed from ips and valid only as long as that view lives.
    const CompactSpaceDecompressor* decompressor = nullptr;

    // v is moved into values first, so the body must read values: v no longer holds the rows.
    explicit Fixture(std::vector<u128> v) : values(std::move(v)) {
        std::vector<Ipv6Addr> addresses;
        for (u128 x : values) addresses.push_back(ip_from_u128(x));
        std::vector<std::uint8_t> out;
        MUST(serialize_u128_column_values(pass_over_ips(addresses), out));
        const auto bytes = SharedBytes::from_vector(std::move(out));
        ips = MUST(open_compact_space_values<Ipv6Addr>(bytes));
        codes = MUST(open_compact_space_values<std::uint64_t>(bytes));
        // The address view is expected to be the decompressor itself. Any other type gives null
        // here, which check_reads tests before it uses the pointer.
        decompressor = dynamic_cast<const CompactSpaceDecompressor*>(ips.get());
    }

    // Whether a covered value lies in [lo, hi]: a scan that finds none leaves its output untouched.
    [[nodiscard]] bool covers_some(u128 lo, u128 hi) const {
        // Two closed intervals meet when each starts no later than the other ends. Covered does
        // not mean present: 5 and 8 share the range 5..=8, so 6..=7 is covered and a scan for it
        // empties its output although no row matches.
        for (const auto& r : decompressor->params().compact_space.ranges) {
            if (r.start <= hi && r.end >= lo) return true;
        }
        return false;
    }
};

// The reference answer: value bounds included, window end excluded and cut to the number of rows,
// rows ascending.
Rows model_rows(const std::vector<u128>& v, u128 lo, u128 hi, std::uint32_t start, std::uint32_t end) {
    Rows out;
    for (std::uint32_t r = start; r < std::min<std::size_t>(end, v.size()); ++r) {
        if (lo <= v[r] && v[r] <= hi) out.push_back(r);
    }
    return out;
}

// A failed ASSERT leaves this function only, so the caller still goes on to its next size and
// distribution.
void check_reads(const Fixture& fx) {
    const auto& v = fx.values;
    const auto n = static_cast<std::uint32_t>(v.size());
    ASSERT_NE(fx.decompressor, nullptr);
    ASSERT_EQ(fx.ips->val_count(), n);
    ASSERT_EQ(fx.codes->val_count(), n);
    for (std::uint32_t r = 0; r < n; ++r) ASSERT_EQ(fx.ips->get_val(r), ip_from_u128(v[r])) << "row " << r;
    // Everything below needs a row: the minimum of an empty range, order.front() and the draws
    // modulo n have no meaning for n = 0.
    if (n == 0) return;
    EXPECT_EQ(fx.ips->min_val(), ip_from_u128(*std::min_element(v.begin(), v.end())));
    EXPECT_EQ(fx.ips->max_val(), ip_from_u128(*std::max_element(v.begin(), v.end())));

    // Codes follow the values' order exactly, from 1 for the minimum to the amplitude for the maximum.
    Rows order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return v[a] < v[b]; });
    EXPECT_EQ(fx.codes->get_val(order.front()), 1u);
    EXPECT_EQ(fx.codes->min_val(), 1u);
    EXPECT_EQ(fx.codes->max_val(), fx.codes->get_val(order.back()));
    EXPECT_EQ(fx.codes->max_val(), fx.decompressor->amplitude());
    // Neighbours in sorted order are compared: a step up in value must be a step up in code, and
    // equal values must not give a rising code.
    for (std::uint32_t i = 1; i < n; ++i) {
        const std::uint32_t a = order[i - 1], b = order[i];
        ASSERT_EQ(v[a] < v[b], fx.codes->get_val(a) < fx.codes->get_val(b));
    }
    // The top code has to fit the stored width: amplitude 5 with 3 bits passes, as 5 <= 7.
    EXPECT_LE(fx.decompressor->amplitude(), (std::uint64_t{1} << fx.decompressor->params().num_bits) - 1);

    // Batches, runs, iteration.
    std::mt19937 rng(n);
    // Rows are drawn in no order and with repeats. The cap 1003 is odd, so a reader that works in
    // groups of 2, 4 or 8 has a remainder to handle.
    Rows idx(std::min<std::uint32_t>(n, 1003));
    for (auto& i : idx) i = rng() % n;
    std::vector<Ipv6Addr> out(idx.size());
    fx.ips->get_val_batch(idx, out);
    std::vector<std::optional<std::uint64_t>> out_codes(idx.size());
    fx.codes->get_val_batch_opt(idx, out_codes);
    for (std::size_t i = 0; i < idx.size(); ++i) {
        ASSERT_EQ(out[i], ip_from_u128(v[idx[i]]));
        ASSERT_EQ(out_codes[i], fx.codes->get_val(idx[i]));
    }
    // The run starts at a third and reaches the last row: for n = 513 it is 342 rows from row 171.
    std::vector<Ipv6Addr> run(n - n / 3);
    fx.ips->get_val_run(n / 3, run);
    for (std::size_t i = 0; i < run.size(); ++i) ASSERT_EQ(run[i], ip_from_u128(v[n / 3 + i]));
    auto it = fx.ips->iter_vals();
    EXPECT_EQ(it->size_hint(), n);
    for (std::uint32_t r = 0; r < n; ++r) ASSERT_EQ(it->next(), ip_from_u128(v[r]));
    EXPECT_EQ(it->next(), std::nullopt);
    EXPECT_EQ(fx.codes->iter_vals()->nth(n - 1), fx.codes->get_val(n - 1));

    // Address scans: bounds on values, next to them, in gaps and at random, over several windows.
    std::mt19937_64 brng(n * 7 + 1);
    // Unsigned arithmetic wraps, so x + 1 at the top of the line gives 0 and x - 1 at 0 gives the
    // top. Both are legal bounds, and the expected rows are computed from the wrapped number.
    auto bound = [&]() -> u128 {
        const u128 x = v[brng() % n];
        switch (brng() % 5) {
            case 0: return x;
            case 1: return x + 1;
            case 2: return x - 1;
            case 3: return x + (brng() % 100000);
            default: return random_u128(brng);
        }
    };
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> windows = {{0, n}, {n / 5, n - n / 7}, {n / 2, n + 9}};
    for (int q = 0; q < 40; ++q) {
        u128 lo = bound(), hi = bound();
        if (q % 4 != 0 && hi < lo) std::swap(lo, hi);  // a quarter stay as drawn, reversed or not
        for (const auto& [ws, we] : windows) {
            // Larger than any row id here, so it cannot be mistaken for a result.
            const Rows sentinel = {4'000'000'000u};
            Rows got = sentinel;
            fx.ips->row_ids_in_value_range(ip_from_u128(lo), ip_from_u128(hi), ws, we, got);
            // Reversed or uncovered bounds must leave the sentinel in place; all others must
            // replace it, even by an empty list.
            const Rows expected = (hi < lo || !fx.covers_some(lo, hi)) ? sentinel : model_rows(v, lo, hi, ws, we);
            ASSERT_EQ(got, expected) << "query " << q << " window " << ws << ".." << we;
        }
    }
    // Code scans agree with the codes each row reads.
    const std::uint64_t amplitude = fx.decompressor->amplitude();
    for (int q = 0; q < 20; ++q) {
        // Draws from 0 to amplitude + 1, so one code below and one above those in use are tried
        // too. Since got starts empty, an untouched and an emptied output look the same here.
        std::uint64_t lo = brng() % (amplitude + 2), hi = brng() % (amplitude + 2);
        if (hi < lo) std::swap(lo, hi);
        Rows got;
        fx.codes->row_ids_in_value_range(lo, hi, 0, n, got);
        Rows expected;
        for (std::uint32_t r = 0; r < n; ++r) {
            const std::uint64_t c = fx.codes->get_val(r);
            if (lo <= c && c <= hi) expected.push_back(r);
        }
        ASSERT_EQ(got, expected) << "codes " << lo << ".." << hi;
    }
}

TEST(CompactSpaceRoundTrip, EveryDistributionAndSize) {
    const std::size_t sizes[] = {0, 1, 2, 513, 60'000};
    for (Dist d : kDists) {
        for (std::size_t n : sizes) {
            SCOPED_TRACE(std::string(dist_name(d)) + " n=" + std::to_string(n));
            // The seed depends on size and distribution alone, so a failing pair named in the
            // trace gives the same column on the next run.
            std::mt19937_64 rng(n * 13 + static_cast<int>(d));
            const Fixture fx(make_values(d, n, rng));
            check_reads(fx);
        }
    }
}

}  // namespace
}  // namespace fendra::columnar
