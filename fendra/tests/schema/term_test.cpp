/*
 * Pins down the byte form of index terms and the text they print as. A term is a four-byte
 * big-endian field id, one type byte and the value, with numbers stored so that comparing bytes
 * compares values. Golden tables fix those bytes and a pairwise sweep checks the order. The
 * remaining tests edit a term in place, read the type inside a JSON value and render terms,
 * queries and floats as text. Values that cannot be decoded print as blank or give no result,
 * while an invalid type code on the term itself ends the process.
 */
#include "fendra/src/schema/term.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "fendra/src/schema/facet.hpp"

namespace fendra {
namespace {

// Upper-case byte pairs joined by single spaces, none leading or trailing, so the result compares
// directly with the golden strings. An empty span gives an empty string.
std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// Views the characters without copying, so the storage must outlive the span; the callers here
// pass literals. The length comes from the view, which keeps embedded zero bytes.
std::span<const std::uint8_t> term_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(TermEncoding, GoldenBytes) {
    struct Case {
        const char* name;
        Term term;
        const char* bytes;
    };
    // Signed values have their top bit flipped, so -1 (FF FF..) becomes 7F FF.. and sorts below 0
    // at 80 00... Doubles flip the top bit when positive, 1.0 going from 3F F0 to BF F0, and all
    // bits when negative, -1.0 going from BF F0 00.. to 40 0F FF... Dates are nanoseconds cut to
    // whole seconds: 2.999 s is kept as 2,000,000,000, or 77 35 94 00. The JSON literals are split
    // after \x01 because the b would be read as another hex digit, and carry the length 6 because
    // of the zero inside.
    const Case cases[] = {
        {"text casa in field 0", Term::from_field_text(Field{0}, "casa"), "00 00 00 00 73 63 61 73 61"},
        {"empty text in field 7", Term::from_field_text(Field{7}, ""), "00 00 00 07 73"},
        {"u64 5 in field 2", Term::from_field_u64(Field{2}, 5), "00 00 00 02 75 00 00 00 00 00 00 00 05"},
        {"i64 -1", Term::from_field_i64(Field{0}, -1), "00 00 00 00 69 7F FF FF FF FF FF FF FF"},
        {"i64 0", Term::from_field_i64(Field{0}, 0), "00 00 00 00 69 80 00 00 00 00 00 00 00"},
        {"i64 min", Term::from_field_i64(Field{0}, std::numeric_limits<std::int64_t>::min()),
         "00 00 00 00 69 00 00 00 00 00 00 00 00"},
        {"i64 max", Term::from_field_i64(Field{0}, std::numeric_limits<std::int64_t>::max()),
         "00 00 00 00 69 FF FF FF FF FF FF FF FF"},
        {"f64 1.0", Term::from_field_f64(Field{0}, 1.0), "00 00 00 00 66 BF F0 00 00 00 00 00 00"},
        {"f64 -1.0", Term::from_field_f64(Field{0}, -1.0), "00 00 00 00 66 40 0F FF FF FF FF FF FF"},
        {"bool true in field 3", Term::from_field_bool(Field{3}, true), "00 00 00 03 6F 00 00 00 00 00 00 00 01"},
        {"date 2.999 s", Term::from_field_date(Field{0}, DateTime::from_timestamp_nanos(2'999'000'000)),
         "00 00 00 00 64 80 00 00 00 77 35 94 00"},
        {"date -1.5 s truncates toward zero", Term::from_field_date(Field{0}, DateTime::from_timestamp_nanos(-1'500'000'000)),
         "00 00 00 00 64 7F FF FF FF C4 65 36 00"},
        {"json a.b text x in field 1",
         Term::from_field_bytes_typed(TermType::Json, Field{1}, term_bytes(std::string_view("a\x01" "b\x00sx", 6))),
         "00 00 00 01 6A 61 01 62 00 73 78"},
        {"facet /a/b", Term::from_facet(Field{0}, *Facet::from_text("/a/b")), "00 00 00 00 68 61 00 62"},
        {"field id is big-endian", Term::from_field_text(Field{0x01020304}, ""), "01 02 03 04 73"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(c.term.serialized()), c.bytes);
    }
}

TEST(TermEncoding, FixedSizeTermsAreThirteenBytesWithExactCapacity) {
    // Four field bytes, one type byte and eight value bytes make thirteen. The capacity is room
    // for the value and adds nothing to the size: a fresh term is its five header bytes, all zero.
    const Term t = Term::from_field_u64(Field{1}, 1);
    EXPECT_EQ(t.serialized().size(), 13u);
    EXPECT_EQ(Term::with_capacity(8).serialized().size(), 5u);
    EXPECT_EQ(hex(Term::with_capacity(8).serialized()), "00 00 00 00 00");
}

TEST(TermEncoding, SignedFloatAndDateOrderIsByteOrder) {
    // The fixed seed makes a failure repeatable. The extremes and zeros are listed by hand because
    // 500 random draws would hardly ever hit them.
    std::mt19937_64 rng(7);
    std::vector<std::int64_t> ints = {std::numeric_limits<std::int64_t>::min(), -1, 0, 1,
                                      std::numeric_limits<std::int64_t>::max()};
    std::vector<double> floats = {-std::numeric_limits<double>::infinity(), -1e300, -1.0, -0.0, 0.0,
                                  std::numeric_limits<double>::denorm_min(), 1.0, 1e300,
                                  std::numeric_limits<double>::infinity()};
    for (int i = 0; i < 500; ++i) {
        ints.push_back(static_cast<std::int64_t>(rng()));
        // Random bits can form a NaN, which compares false with everything and so has no place in
        // the expected order.
        const double f = std::bit_cast<double>(rng());
        if (!std::isnan(f)) floats.push_back(f);
    }
    for (std::size_t i = 0; i < ints.size(); ++i) {
        // Stepping by 17 pairs all 505 values with 30 of them, about 15,000 comparisons instead of
        // 255,025.
        for (std::size_t j = 0; j < ints.size(); j += 17) {
            EXPECT_EQ(ints[i] < ints[j], Term::from_field_i64(Field{0}, ints[i]) < Term::from_field_i64(Field{0}, ints[j]));
        }
    }
    for (std::size_t i = 0; i < floats.size(); ++i) {
        for (std::size_t j = 0; j < floats.size(); j += 13) {
            // The < operator holds -0.0 and 0.0 equal, but their encodings differ: -0.0 inverts to
            // 7F FF.. and 0.0 becomes 80 00.., so negative zero is expected to sort first.
            const bool less = floats[i] < floats[j] || (floats[i] == 0.0 && floats[j] == 0.0 &&
                                                        std::signbit(floats[i]) && !std::signbit(floats[j]));
            EXPECT_EQ(less, Term::from_field_f64(Field{0}, floats[i]) < Term::from_field_f64(Field{0}, floats[j]))
                << floats[i] << " vs " << floats[j];
            // Bits are compared rather than values, since == would accept -0.0 coming back as 0.0.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(u64_to_f64(f64_to_u64(floats[i]))),
                      std::bit_cast<std::uint64_t>(floats[i]));
        }
    }
    // Dates inside one second are the same term: 2.999 s and 2.001 s both become 2 s, and -1.5 s
    // becomes -1 s, not -2 s.
    EXPECT_EQ(Term::from_field_date(Field{0}, DateTime::from_timestamp_nanos(2'999'000'000)),
              Term::from_field_date(Field{0}, DateTime::from_timestamp_nanos(2'001'000'000)));
    EXPECT_EQ(Term::from_field_date(Field{0}, DateTime::from_timestamp_nanos(-1'500'000'000)),
              Term::from_field_date(Field{0}, DateTime::from_timestamp_secs(-1)));
}

TEST(TermEditing, TruncateAndSetEndReuseTheBuffer) {
    Term t = Term::from_field_text(Field{4}, "abcdef");
    // The end counts from the start of the value, so 3 keeps "abc" and leaves the five header
    // bytes alone.
    t.set_value_end(3);
    EXPECT_EQ(hex(t.value_bytes()), "61 62 63");
    t.set_value_end(10);  // a longer end leaves the term as it is
    EXPECT_EQ(hex(t.value_bytes()), "61 62 63");
    // Drops the value and rewrites the header, so neither field 4 nor the text type survives and a
    // new value can follow.
    t.truncate_to_field_header(TermType::U64, Field{9});
    EXPECT_EQ(hex(t.serialized()), "00 00 00 09 75");
    EXPECT_EQ(t.field(), Field{9});
    EXPECT_EQ(t.type(), TermType::U64);
}

TEST(TermReaders, JsonLeafType) {
    // The leaf type is the byte after the zero that ends the path, here s for Str. A term that is
    // not JSON, or a path without that zero, has none.
    EXPECT_EQ(json_term_value_type(Term::from_field_text(Field{0}, "x")), std::nullopt);
    EXPECT_EQ(json_term_value_type(
                  Term::from_field_bytes_typed(TermType::Json, Field{1}, term_bytes(std::string_view("a\x01" "b\x00sx", 6)))),
              TermType::Str);
    EXPECT_EQ(json_term_value_type(Term::from_field_bytes_typed(TermType::Json, Field{1}, term_bytes("ab"))), std::nullopt);
}

TEST(TermDebug, TextForms) {
    std::array<std::uint8_t, 16> loopback{};
    loopback[15] = 1;
    // Ten zero bytes, FF FF and four address bytes make an IPv4-mapped address; byte 14 stays
    // zero, giving 192.168.0.1.
    std::array<std::uint8_t, 16> mapped{};
    mapped[10] = mapped[11] = 0xFF;
    mapped[12] = 192;
    mapped[13] = 168;
    mapped[15] = 1;
    // The groups 2001:db8:0:0:1:0:0:1 hold two zero runs of equal length, and the first is the one
    // shortened to "::".
    std::array<std::uint8_t, 16> doc = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    // Half of the eight bytes a u64 needs: blank when printed as U64, but listed byte by byte as
    // Bytes.
    const std::uint8_t four[] = {0, 0, 0, 5};
    struct Case {
        const char* name;
        Term term;
        const char* text;
    };
    // A value that fails to decode leaves the frame standing and blanks only its own place, so
    // field and type can still be read. A JSON path that ended properly is kept too: leaf code FF
    // after "a" prints path=a and then nothing.
    const Case cases[] = {
        {"text", Term::from_field_text(Field{0}, "casa"), R"(Term(field=0, type=Str, "casa"))"},
        {"escaped text", Term::from_field_text(Field{0}, "a\"b\\\n"), R"(Term(field=0, type=Str, "a\"b\\\n"))"},
        {"invalid utf-8 text prints nothing", Term::from_field_text(Field{0}, "\xff"), "Term(field=0, type=Str, )"},
        {"u64", Term::from_field_u64(Field{2}, 5), "Term(field=2, type=U64, 5)"},
        {"short u64", Term::from_field_bytes_typed(TermType::U64, Field{2}, four), "Term(field=2, type=U64, )"},
        {"i64", Term::from_field_i64(Field{3}, -42), "Term(field=3, type=I64, -42)"},
        {"f64 1.0", Term::from_field_f64(Field{0}, 1.0), "Term(field=0, type=F64, 1.0)"},
        {"f64 1e16", Term::from_field_f64(Field{0}, 1e16), "Term(field=0, type=F64, 1e16)"},
        {"bool", Term::from_field_bool(Field{0}, false), "Term(field=0, type=Bool, false)"},
        {"date", Term::from_field_date(Field{0}, DateTime::from_timestamp_secs(1)),
         "Term(field=0, type=Date, 1970-01-01T00:00:01Z)"},
        {"root facet", Term::from_facet(Field{0}, Facet()), "Term(field=0, type=Facet, Facet(/))"},
        {"facet", Term::from_facet(Field{0}, *Facet::from_text("/a/b")), "Term(field=0, type=Facet, Facet(/a/b))"},
        {"bytes", Term::from_field_bytes(Field{0}, four), "Term(field=0, type=Bytes, [0, 0, 0, 5])"},
        {"ip loopback", Term::from_field_ip_addr(Field{0}, loopback), "Term(field=0, type=IpAddr, ::1)"},
        {"ip mapped v4", Term::from_field_ip_addr(Field{0}, mapped), "Term(field=0, type=IpAddr, ::ffff:192.168.0.1)"},
        {"ip longest zero run", Term::from_field_ip_addr(Field{0}, doc), "Term(field=0, type=IpAddr, 2001:db8::1:0:0:1)"},
        {"json", Term::from_field_bytes_typed(TermType::Json, Field{1}, term_bytes(std::string_view("a\x01" "b\x00sx", 6))),
         R"(Term(field=1, type=Json, path=a.b, type=Str, "x"))"},
        {"json without end of path", Term::from_field_bytes_typed(TermType::Json, Field{1}, term_bytes("ab")),
         "Term(field=1, type=Json, )"},
        // Regression: a query's path "\0" ends the path at its own byte, and the leaf's code became 0, which
        // stopped the engine while the query's debug text was built.
        {"json leaf code that is no type", Term::from_field_bytes_typed(TermType::Json, Field{1}, term_bytes(std::string_view("\0\0sa", 4))),
         "Term(field=1, type=Json, path=, )"},
        {"json leaf code past the type codes", Term::from_field_bytes_typed(TermType::Json, Field{1}, term_bytes(std::string_view("a\0\xff", 3))),
         "Term(field=1, type=Json, path=a, )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(term_debug(c.term), c.text);
    }
    // Unlike a text value that is not UTF-8, a path that is not UTF-8 gives no debug text at all.
    const std::string_view bad_path("\xff\x00sx", 4);
    EXPECT_EQ(term_debug(Term::from_field_bytes_typed(TermType::Json, Field{1}, term_bytes(bad_path))), std::nullopt);
    EXPECT_EQ(term_query_debug(Term::from_field_u64(Field{2}, 5)), "TermQuery(Term(field=2, type=U64, 5))");
    EXPECT_EQ(boost_query_debug("TermQuery(x)", 2.0f), "Boost(query=TermQuery(x), boost=2)");
}

TEST(TermDebug, FloatForms) {
    struct Case {
        double value;
        const char* text;
    };
    // Exponent form starts between 1e-4 and 1e-5 at the low end and between 9.5e15 and 1e16 at the
    // high end. Zero stays plain and keeps its sign, and whole numbers in plain form end in ".0".
    const Case cases[] = {{0.0, "0.0"},     {-0.0, "-0.0"},       {1.0, "1.0"},         {0.1, "0.1"},
                          {1e-4, "0.0001"}, {1e-5, "1e-5"},       {1.5e-7, "1.5e-7"},   {1e16, "1e16"},
                          {9.5e15, "9500000000000000.0"},        {123.456, "123.456"}, {-2.5e20, "-2.5e20"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(f64_debug(c.value), c.text);
    }
    EXPECT_EQ(f32_display(0.5f), "0.5");
    // No exponent here, unlike f64_debug. The float nearest 1e20 is 100000002004087734272, so the
    // expected text is the shortest digits padded with zeros, not the exact value.
    EXPECT_EQ(f32_display(1e20f), "100000000000000000000");
    EXPECT_EQ(f32_display(1e-7f), "0.0000001");
}

TEST(TermDeath, InvalidTypeCodeStops) {
    // A fresh term's type byte is 0, which is no type code. In the term's own header that is
    // fatal, while a bad leaf code inside a JSON value only blanks the output.
    Term t = Term::with_capacity(0);
    EXPECT_DEATH((void)term_debug(t), "The term has an invalid type code");
    EXPECT_DEATH((void)json_term_value_type(t), "The term has an invalid type code");
}

}  // namespace
}  // namespace fendra
