// Opening compact-space values (errors on every malformed form), the two views' reads and range scans, and the column
// openers for IpAddr columns.
#include "fendra-columnar/src/column_values/u128_based/compact_space/compact_space_reader.hpp"

#include <gtest/gtest.h>

#include "fendra-columnar/src/column.hpp"
#include "fendra-columnar/tests/test_util.hpp"

namespace fendra::columnar {
namespace {

using testing::unhex;
using Rows = std::vector<std::uint32_t>;

// All 128 bits set, 2^128 - 1, the last address of the line. Adding 1 to it wraps to 0.
constexpr u128 kMaxU128 = ~u128{0};

// Runs the real writer, so the read and scan tests work on what it makes. The malformed cases are
// put together by hand with values_bytes instead.
std::vector<std::uint8_t> serialize_values(const std::vector<u128>& values) {
    std::vector<Ipv6Addr> addresses;
    for (u128 v : values) addresses.push_back(ip_from_u128(v));
    std::vector<std::uint8_t> out;
    MUST(serialize_u128_column_values(pass_over_ips(addresses), out));
    return out;
}

// "85 01" + codes + footer + the footer's length.
std::vector<std::uint8_t> values_bytes(const std::string& codes, const std::string& footer) {
    // The header says five values whatever codes holds, so a case can pass too few code bytes and
    // make the count disagree with them.
    auto out = unhex("85 01 " + codes);
    const auto f = unhex(footer);
    out.insert(out.end(), f.begin(), f.end());
    // The length is taken from the footer as given, so a cut footer still gets a true length and
    // the reader gets as far as the broken field. Only long_footer falsifies the length.
    append_u32_le(out, static_cast<std::uint32_t>(f.size()));
    return out;
}

// Seven bits a byte, low bits first, with the top bit set on the last byte only: eighteen 7F carry
// 126 ones and 83 carries the other two.
std::string max_vint() {  // 2^128 - 1
    std::string s;
    for (int i = 0; i < 18; ++i) s += "7F ";
    return s + "83";
}

const std::string kFlags = "00 00 00 00 00 00 00 00 ";
// Codes are packed from the low bit up, across byte borders: 991 is 0x3DF, whose two low bits are
// the top of byte C0 and whose other eight are F7. Five codes of 10 bits take 50 bits, so 7 bytes.
const std::string kCodes = "01 08 30 C0 F7 E0 03";  // 1 2 3 991 992 in 10 bits: values 10 11 12 1000 1001

TEST(CompactSpaceReader, OpenRejectsMalformedBytes) {
    // The well-formed base that most cases bend in one field. After the flags it reads minimum 10
    // (8A), maximum 105 + 7 * 128 = 1001 (69 87), 5 values (85), width 10 (0A), one range (81),
    // its start 10 (8A) and its end minus start, 95 + 7 * 128 = 991 (5F 87).
    auto codec_2 = values_bytes(kCodes, kFlags + "8A 69 87 85 0A 81 8A 5F 87");
    // Byte 0 is the whole count, so the codec sits at index 1.
    codec_2[1] = 2;
    auto long_footer = values_bytes(kCodes, kFlags + "8A 69 87 85 0A 81 8A 5F 87");
    // Lowest byte of the little-endian footer length: 17 becomes 64, more than the 30 bytes there
    // are in all.
    long_footer[long_footer.size() - 4] = 0x40;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        IoErrorKind kind;
        std::string text;  // empty: any text of ours
    };
    const auto eof = IoErrorKind::UnexpectedEof;
    const auto invalid = IoErrorKind::InvalidData;
    const std::string vint_end = "Reach end of buffer while reading VInt";
    // Ranges are stored as distances, a start from the previous end and an end from its own start.
    // So 82 8A 82 80 81 gives 10..=12 and then a start of 12 + 0, which overlaps, and 7F 7F 7F 7F
    // 8F stretches one range over 2^32 values, one more than 32 bits can number from 1.
    const Case cases[] = {
        {"no bytes", {}, invalid, vint_end},
        {"leading VInt not terminated", unhex("05 01"), invalid, vint_end},
        {"no codec byte", unhex("85"), eof, "failed to fill whole buffer"},
        {"codec 2", codec_2, invalid, "Unknown code `2.`"},
        {"fewer than 4 bytes after the codec", unhex("85 01 0F 00"), invalid, ""},
        {"footer length past the bytes", long_footer, invalid, ""},
        {"footer shorter than the flags", values_bytes("", "00 00 00"), eof, "failed to fill whole buffer"},
        {"footer VInt cut", values_bytes("", kFlags + "8A 69"), invalid, vint_end},
        {"footer ends before the width", values_bytes("", kFlags + "8A 69 87 85"), eof, "failed to fill whole buffer"},
        {"no range count", values_bytes(kCodes, kFlags + "8A 69 87 85 0A"), invalid, vint_end},
        {"range cut", values_bytes(kCodes, kFlags + "8A 69 87 85 0A 81 8A"), invalid, vint_end},
        {"more ranges than bytes", values_bytes(kCodes, kFlags + "8A 69 87 85 0A FF 8A 5F 87"), invalid, vint_end},
        {"width 0", values_bytes(kCodes, kFlags + "8A 69 87 85 00 81 8A 5F 87"), invalid, ""},
        {"width 33", values_bytes(kCodes, kFlags + "8A 69 87 85 21 81 8A 5F 87"), invalid, ""},
        {"width 60", values_bytes(kCodes, kFlags + "8A 69 87 85 3C 81 8A 5F 87"), invalid, ""},
        {"no range", values_bytes(kCodes, kFlags + "8A 69 87 85 0A 80"), invalid, ""},
        {"codes shorter than the count needs", values_bytes("01 08 30 C0 F7 E0", kFlags + "8A 69 87 85 0A 81 8A 5F 87"),
         invalid, ""},
        {"minimum outside the ranges", values_bytes(kCodes, kFlags + "89 69 87 85 0A 81 8A 5F 87"), invalid, ""},
        {"maximum outside the ranges", values_bytes(kCodes, kFlags + "8A 6A 87 85 0A 81 8A 5F 87"), invalid, ""},
        {"second range starts at the first one's end",
         values_bytes(kCodes, kFlags + "8A 69 87 85 0A 82 8A 82 80 81"), invalid, ""},
        {"range past 2^128 - 1", values_bytes(kCodes, kFlags + "8A 69 87 85 0A 82 8A 82 " + max_vint() + " 81"), invalid, ""},
        {"2^32 codes", values_bytes(kCodes, kFlags + "8A 69 87 85 0A 81 8A 7F 7F 7F 7F 8F"), invalid, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ip = open_compact_space_values<Ipv6Addr>(SharedBytes::from_vector(c.bytes));
        ASSERT_FALSE(ip.has_value());
        EXPECT_EQ(ip.error().kind(), c.kind);
        if (!c.text.empty()) {
            EXPECT_EQ(ip.error().message(), c.text);
        }
        // The code view must refuse the same bytes with an equal error, so a check on addresses or
        // ranges cannot be left to the address view alone.
        const auto codes = open_compact_space_values<std::uint64_t>(SharedBytes::from_vector(c.bytes));
        ASSERT_FALSE(codes.has_value());
        EXPECT_EQ(codes.error(), ip.error());
    }
    // The unchanged form opens, and bytes behind the last range are ignored.
    EXPECT_TRUE(open_compact_space_values<Ipv6Addr>(
                    SharedBytes::from_vector(values_bytes(kCodes, kFlags + "8A 69 87 85 0A 81 8A 5F 87")))
                    .has_value());
    // values_bytes counts 01 02 in the footer length, 19 instead of 17, so they lie inside the
    // footer behind its last field.
    EXPECT_TRUE(open_compact_space_values<Ipv6Addr>(
                    SharedBytes::from_vector(values_bytes(kCodes, kFlags + "8A 69 87 85 0A 81 8A 5F 87 01 02")))
                    .has_value());
}

// Rows 10, 11, 12, 1000, 1001, 10: ranges 10..=12 (codes 1-3) and 1000..=1001 (codes 4-5).
struct SixRows {
    ColumnValuesPtr<Ipv6Addr> ips;
    ColumnValuesPtr<std::uint64_t> codes;
    SixRows() {
        // The second 10 matters: with five rows the writer keeps one range 10..=1001 and 1000 gets
        // code 991, while the sixth row makes it cut the gap and give 1000 code 4.
        const auto bytes = SharedBytes::from_vector(serialize_values({10, 11, 12, 1000, 1001, 10}));
        ips = MUST(open_compact_space_values<Ipv6Addr>(bytes));
        codes = MUST(open_compact_space_values<std::uint64_t>(bytes));
    }
};

TEST(CompactSpaceReader, ReadsAddressesAndCodes) {
    const SixRows fx;
    const std::vector<u128> values = {10, 11, 12, 1000, 1001, 10};
    ASSERT_EQ(fx.ips->val_count(), 6u);
    ASSERT_EQ(fx.codes->val_count(), 6u);
    for (std::uint32_t r = 0; r < 6; ++r) EXPECT_EQ(fx.ips->get_val(r), ip_from_u128(values[r]));
    const std::vector<std::uint64_t> codes = {1, 2, 3, 4, 5, 1};
    for (std::uint32_t r = 0; r < 6; ++r) EXPECT_EQ(fx.codes->get_val(r), codes[r]);
    EXPECT_EQ(fx.ips->min_val(), ip_from_u128(10));
    EXPECT_EQ(fx.ips->max_val(), ip_from_u128(1001));
    EXPECT_EQ(fx.codes->min_val(), 1u);
    EXPECT_EQ(fx.codes->max_val(), 5u);

    auto it = fx.ips->iter_vals();
    // skip returns the steps it could not take. Three of six rows go by with 0 left over; once row
    // 3 is read two rows remain, so skip(5) falls 3 short.
    EXPECT_EQ(it->skip(3), 0u);
    EXPECT_EQ(it->next(), ip_from_u128(1000));
    EXPECT_EQ(it->skip(5), 3u);
    EXPECT_EQ(it->next(), std::nullopt);
    EXPECT_EQ(fx.codes->iter_vals()->nth(4), 5u);

    // With no rows the writer still stores minimum 0, maximum 0 and one range 0..=0. The address
    // view therefore reports the zero address, and the code view reports 1, the code of 0.
    const auto empty = MUST(open_compact_space_values<Ipv6Addr>(SharedBytes::from_vector(serialize_values({}))));
    EXPECT_EQ(empty->val_count(), 0u);
    EXPECT_EQ(empty->min_val(), Ipv6Addr{});
    EXPECT_EQ(empty->max_val(), Ipv6Addr{});
    EXPECT_EQ(empty->iter_vals()->next(), std::nullopt);
    const auto empty_codes = MUST(open_compact_space_values<std::uint64_t>(SharedBytes::from_vector(serialize_values({}))));
    EXPECT_EQ(empty_codes->min_val(), 1u);
    EXPECT_EQ(empty_codes->max_val(), 1u);

    // Both ends of the line in one column: 0 is a real value here, and one past the last range's
    // end would wrap to 0.
    const auto whole = MUST(open_compact_space_values<Ipv6Addr>(SharedBytes::from_vector(serialize_values({kMaxU128, 0, kMaxU128}))));
    EXPECT_EQ(whole->get_val(0), ip_from_u128(kMaxU128));
    EXPECT_EQ(whole->get_val(1), Ipv6Addr{});
    EXPECT_EQ(whole->max_val(), ip_from_u128(kMaxU128));
}

TEST(CompactSpaceReader, RangeScans) {
    const SixRows fx;
    // Tells two kinds of empty result apart: a scan whose bounds touch no range leaves its output
    // as it was, so 77 survives, while a scan that covers values but matches no row empties it.
    const Rows untouched = {77};
    struct Case {
        const char* name;
        bool codes;  // the code view, bounds are codes; otherwise addresses
        // Both bounds are included. Codes are widened to u128 so that they can share these fields
        // with addresses.
        u128 low, high;
        std::uint32_t start, end;
        Rows expected;
    };
    // In 500..=1000 the low bound lies in the gap, so just code 4 is in reach, row 3. Code 0
    // belongs to no value, so 0..=1 finds the rows of code 1. The bound 2^40 has to be held to the
    // amplitude 5 at full width: its low 32 bits are 0, and cutting it first would turn 3..=2^40
    // into 3..=0.
    const Case cases[] = {
        {"addresses 500..=1000", false, 500, 1000, 0, 6, {3}},
        {"both bounds in the inner gap", false, 13, 999, 0, 6, untouched},
        {"both bounds below the first range", false, 0, 9, 0, 6, untouched},
        {"both bounds above the last range", false, 1002, kMaxU128, 0, 6, untouched},
        {"high below low", false, 1000, 10, 0, 6, untouched},
        {"11..=5000", false, 11, 5000, 0, 6, {1, 2, 3, 4}},
        {"whole line", false, 0, kMaxU128, 0, 6, {0, 1, 2, 3, 4, 5}},
        {"one value, part of the rows", false, 10, 10, 1, 6, {5}},
        {"window end past the rows", false, 0, kMaxU128, 2, 100, {2, 3, 4, 5}},
        {"window past the rows: covered values, no row", false, 0, kMaxU128, 6, 9, {}},
        {"codes 2..=5", true, 2, 5, 0, 6, {1, 2, 3, 4}},
        {"codes from 0", true, 0, 1, 0, 6, {0, 5}},
        {"codes past the amplitude", true, 6, 100, 0, 6, untouched},
        {"codes up past 2^32", true, 3, u128{1} << 40, 0, 6, {2, 3, 4}},
        {"codes high below low", true, 5, 2, 0, 6, untouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows got = untouched;
        if (c.codes) {
            // The largest code bound above is 2^40, so narrowing to 64 bits loses nothing.
            fx.codes->row_ids_in_value_range(static_cast<std::uint64_t>(c.low), static_cast<std::uint64_t>(c.high),
                                             c.start, c.end, got);
        } else {
            fx.ips->row_ids_in_value_range(ip_from_u128(c.low), ip_from_u128(c.high), c.start, c.end, got);
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Column bytes: [index][values][u32 index length].
std::vector<std::uint8_t> ip_column(const std::vector<std::uint8_t>& index, const std::vector<u128>& values) {
    std::vector<std::uint8_t> bytes = index;
    const auto v = serialize_values(values);
    bytes.insert(bytes.end(), v.begin(), v.end());
    // The length closes the column, so the border between index and values is found from the end.
    append_u32_le(bytes, static_cast<std::uint32_t>(index.size()));
    return bytes;
}

TEST(IpColumn, OpensAsAddressesOrCodes) {
    // Docs 0, 2 and 3 of 5 hold a value.
    std::vector<std::uint8_t> index{1};
    // Values pair with the non-null docs in order: doc 0 reads 2^20, doc 2 reads 5 and doc 3 reads
    // 2^20.
    serialize_optional_index(std::vector<std::uint32_t>{0, 2, 3}, 5, index);
    const auto bytes = ip_column(index, {1u << 20, 5, 1u << 20});
    const auto col = MUST(open_column<Ipv6Addr>(SharedBytes::from_vector(bytes)));
    EXPECT_EQ(col.num_docs(), 5u);
    EXPECT_EQ(col.first(2), ip_from_u128(5));
    EXPECT_EQ(col.first(1), std::nullopt);
    // Old content that the scan must replace. Value rows 0 and 2 match, and the answer holds their
    // docs 0 and 3, neither appended to the 9s nor left as row ids.
    std::vector<std::uint32_t> docs = {9, 9};
    col.docids_in_value_range(ip_from_u128(6), ip_from_u128(kMaxU128), {0, 5}, docs);
    EXPECT_EQ(docs, (Rows{0, 3}));
    col.docids_in_value_range(ip_from_u128(6), ip_from_u128(1000), {0, 5}, docs);
    EXPECT_EQ(docs, Rows{});  // emptied although the values leave it untouched

    const auto codes = MUST(open_ip_column_as_codes(SharedBytes::from_vector(bytes)));
    EXPECT_EQ(codes.first(0), 2u);
    EXPECT_EQ(codes.first(2), 1u);
    codes.docids_in_value_range(2, 2, {0, 5}, docs);
    EXPECT_EQ(docs, (Rows{0, 3}));
    // Doc 4 has no value and reads as the given default 0, which cannot be taken for a code
    // because codes start at 1.
    EXPECT_EQ(first_value_view(codes, std::uint64_t{0}).get_val(4), 0u);

    // A u64 codec byte where the compact space's 1 belongs: the values opener's error comes through.
    auto bad = bytes;
    // The values start at index.size() with their count, 3, in one byte, so the codec is the byte
    // after it.
    bad[index.size() + 1] = 0;
    const auto r = open_column<Ipv6Addr>(SharedBytes::from_vector(bad));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Unknown code `0.`");
    EXPECT_FALSE(open_ip_column_as_codes(SharedBytes::from_vector(bad)).has_value());
}

}  // namespace
}  // namespace fendra::columnar
