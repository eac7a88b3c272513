/*
 * Checks the folding of characters to ASCII one character at a time, on whole strings and as the
 * last filter of an analyzer chain. The table tests look up chosen code points and then walk the
 * full code point range to check the form and number of the replacements. The chain tests send
 * text through a tokenizer, in some cases lower-casing, and then the folding. A probe filter
 * placed before the folding leaves the address of the token's text in a static member, which shows
 * whether the folding rebuilt the token.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fendra/src/tokenizer/analyzer.hpp"
#include "fendra/src/tokenizer/ascii_fold_filter.hpp"
#include "fendra/src/tokenizer/ascii_fold_table.hpp"
#include "fendra/src/tokenizer/lower_case_filter.hpp"
#include "fendra/src/tokenizer/simple_tokenizer.hpp"
#include "fendra/src/tokenizer/token_filter.hpp"
#include "fendra/src/tokenizer/whitespace_tokenizer.hpp"
#include "fendra/tests/tokenizer/token_matchers.hpp"

namespace fendra {
namespace {

using testing::Tok;

TEST(AsciiFold, TableEntries) {
    struct Case {
        char32_t code_point;
        // An empty optional means that there is no folding, which is also the answer for plain
        // ASCII such as 'a'.
        std::optional<std::string_view> replacement;
    };
    // Many cases sit at the edge of a run or just outside it: U+208E gives ")" and U+208F after it
    // gives nothing. A replacement may be longer than one character, as U+2487 gives "(20)".
    const Case cases[] = {
        // Fullwidth forms, with their two holes.
        {0xFF01, "!"}, {0xFF21, "A"}, {0xFF5A, "z"}, {0xFF5E, "~"}, {0xFF40, std::nullopt}, {0xFF5C, std::nullopt},
        {0xFF00, std::nullopt}, {0xFF5F, std::nullopt},
        // Enclosed alphanumerics.
        {0x24B6, "A"}, {0x24CF, "Z"}, {0x24D0, "a"}, {0x24E9, "z"}, {0x2460, "1"}, {0x2473, "20"},
        {0x2474, "(1)"}, {0x2487, "(20)"}, {0x2488, "1."}, {0x249B, "20."}, {0x249C, "(a)"}, {0x24B5, "(z)"},
        {0x24EA, "0"}, {0x24FF, "0"}, {0x24EB, "11"}, {0x24F4, "20"}, {0x24F5, "1"}, {0x24FE, "10"},
        {0x2776, "1"}, {0x277F, "10"}, {0x2780, "1"}, {0x2789, "10"}, {0x278A, "1"}, {0x2793, "10"},
        // Super- and subscripts.
        {0x2070, "0"}, {0x2071, "i"}, {0x2072, std::nullopt}, {0x2073, std::nullopt}, {0x2074, "4"}, {0x2079, "9"},
        {0x207A, "+"}, {0x207E, ")"}, {0x207F, "n"}, {0x2080, "0"}, {0x2089, "9"}, {0x208A, "+"}, {0x208C, "="},
        {0x208E, ")"}, {0x208F, std::nullopt}, {0x2090, "a"}, {0x2093, "x"}, {0x2094, "a"},
        // Irregular rows: the edges of ranges and of every-second ranges.
        {0x00AA, std::nullopt}, {0x00AB, "\""}, {0x00B2, "2"}, {0x00B9, "1"}, {0x00C0, "A"}, {0x00C5, "A"},
        {0x00C6, "AE"}, {0x00D7, std::nullopt}, {0x00DF, "ss"}, {0x00F7, std::nullopt}, {0x00FF, "y"},
        {0x0100, "A"}, {0x0101, "a"}, {0x0102, "A"}, {0x0103, "a"}, {0x0104, "A"}, {0x0105, "a"},
        {0x0130, "I"}, {0x0131, "i"}, {0x0149, "n"}, {0x017F, "s"}, {0x01C4, "DZ"}, {0x01C5, "Dz"}, {0x01C6, "dz"},
        {0x0195, "hv"}, {0x0280, "R"}, {0x02AF, "h"}, {0x02B0, std::nullopt},
        {0x1D00, "A"}, {0x1E9E, "SS"}, {0x1EB6, "A"}, {0x1EB7, "a"}, {0x1EF9, "y"},
        {0x2010, "-"}, {0x2014, "-"}, {0x2015, std::nullopt}, {0x201C, "\""}, {0x201E, "\""}, {0x2018, "'"},
        {0x2047, "??"}, {0x2E28, "(("}, {0x2E29, "))"}, {0x2E2A, std::nullopt},
        {0xA728, "TZ"}, {0xA7FF, "M"}, {0xA727, std::nullopt},
        {0xFB00, "ff"}, {0xFB03, "ffi"}, {0xFB04, "ffl"}, {0xFB05, std::nullopt}, {0xFB06, "st"},
        // Outside every range.
        {U'a', std::nullopt}, {0x0400, std::nullopt}, {0x4E00, std::nullopt}, {0x1F600, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(c.code_point));
        EXPECT_EQ(fold_char(c.code_point), c.replacement);
    }
}

TEST(AsciiFold, TableShape) {
    struct Range {
        char32_t first;
        char32_t last;
    };
    // Both ends belong to a range. A code point inside one need not fold, as U+00D7 does not; only
    // a folding outside all five is an error.
    constexpr Range kRanges[] = {{0x00AB, 0x02AF}, {0x1D00, 0x2E29}, {0xA728, 0xA7FF}, {0xFB00, 0xFB06},
                                 {0xFF01, 0xFF5E}};
    std::size_t mapped = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const auto replacement = fold_char(c);
        if (!replacement) continue;
        ++mapped;
        bool inside = false;
        for (const Range& range : kRanges) inside |= c >= range.first && c <= range.last;
        EXPECT_TRUE(inside) << std::hex << static_cast<std::uint32_t>(c);
        EXPECT_GE(replacement->size(), 1u);
        EXPECT_LE(replacement->size(), 4u);
        for (const char b : *replacement) {
            // Visible ASCII without the space, so a folding cannot put a blank into a token. A
            // byte of 0x80 or more fails whether char is signed or not.
            EXPECT_TRUE(b >= 0x21 && b <= 0x7E) << std::hex << static_cast<std::uint32_t>(c);
        }
    }
    EXPECT_EQ(mapped, 1242u);
    // The number of code points that fold must agree with the size the table reports, so a change
    // to the entries has to change the 1242 above as well.
    EXPECT_EQ(fold_table_size(), mapped);
}

enum class Chain { Whitespace, SimpleLowerFold };

Analyzer make(Chain chain) {
    if (chain == Chain::Whitespace) {
        return AnalyzerBuilder::with<WhitespaceTokenizer>().filter<AsciiFoldFilter>().build();
    }
    // Lower-casing runs before folding, so capitals that the folding itself produces stay
    // capitals, as the small capitals that become "ARI" show.
    return AnalyzerBuilder::with<SimpleTokenizer>().filter<LowerCaseFilter>().filter<AsciiFoldFilter>().build();
}

TEST(AsciiFold, FilteredTokens) {
    struct Case {
        const char* name;
        Chain chain;
        std::string text;
        // Offsets are bytes of the input, not of the folded text: in the first case six bytes
        // become the four of "acao", and the end is still 6.
        std::vector<Tok> tokens;
    };
    // Literals are split where the next letter is a hex digit, as before the 'e' of "sharp s",
    // since the escape would otherwise take it in. Lower-casing U+0130 gives 'i' and U+0307, and
    // the latter has no folding and stays. In the ill-formed case 0xFF and the lone last 0xC3 are
    // copied and the pair between them becomes 'e', so four bytes give three.
    const Case cases[] = {
        {"after lower-casing", Chain::SimpleLowerFold, "A\xC3\xA7\xC3\xA3o", {{"acao", 0, 6, 0}}},
        {"without lower-casing keeps the capital", Chain::Whitespace, "A\xC3\xA7\xC3\xA3o", {{"Acao", 0, 6, 0}}},
        {"sharp s", Chain::Whitespace, "stra\xC3\x9F" "e", {{"strasse", 0, 7, 0}}},
        {"capital sharp s", Chain::Whitespace, "\xE1\xBA\x9E", {{"SS", 0, 3, 0}}},
        {"dotted capital I alone", Chain::Whitespace, "\xC4\xB0", {{"I", 0, 2, 0}}},
        {"dotted capital I after lower-casing keeps the combining dot", Chain::SimpleLowerFold, "\xC4\xB0",
         {{"i\xCC\x87", 0, 2, 0}}},
        {"small capitals fold to upper case", Chain::SimpleLowerFold, "\xE1\xB4\x80\xCA\x80\xC9\xAA",
         {{"ARI", 0, 7, 0}}},
        {"ligature", Chain::Whitespace, "\xEF\xAC\x81" "m", {{"fim", 0, 4, 0}}},
        {"ligature without a folding stays", Chain::Whitespace, "\xEF\xAC\x85", {{"\xEF\xAC\x85", 0, 3, 0}}},
        {"parenthesised digit and letter give punctuation", Chain::Whitespace, "\xE2\x91\xB4 \xE2\x92\x9C",
         {{"(1)", 0, 3, 0}, {"(a)", 4, 7, 1}}},
        {"guillemets become quotation marks", Chain::Whitespace, "\xC2\xAB" "ol\xC3\xA1\xC2\xBB",
         {{"\"ola\"", 0, 8, 0}}},
        {"parenthesised digit is a number, kept by the word tokenizer", Chain::SimpleLowerFold, "x\xE2\x91\xB4",
         {{"x(1)", 0, 4, 0}}},
        {"Cyrillic unchanged", Chain::SimpleLowerFold, "\xD0\xBC\xD0\xB8\xD1\x80",
         {{"\xD0\xBC\xD0\xB8\xD1\x80", 0, 6, 0}}},
        {"Greek unchanged", Chain::Whitespace, "\xCE\xBF\xCE\xB4\xCF\x8C\xCF\x82",
         {{"\xCE\xBF\xCE\xB4\xCF\x8C\xCF\x82", 0, 8, 0}}},
        {"Han unchanged", Chain::Whitespace, "\xE6\x9D\xB1\xE4\xBA\xAC", {{"\xE6\x9D\xB1\xE4\xBA\xAC", 0, 6, 0}}},
        {"mixed folded and kept", Chain::Whitespace, "\xC3\xA9\xD0\xB1\xC3\xA9", {{"e\xD0\xB1" "e", 0, 6, 0}}},
        {"ill-formed bytes pass through", Chain::Whitespace, "\xFF\xC3\xA9\xC3", {{"\xFF" "e\xC3", 0, 4, 0}}},
        {"fullwidth word", Chain::Whitespace, "\xEF\xBC\xA1\xEF\xBD\x82\xEF\xBC\x91", {{"Ab1", 0, 9, 0}}},
        {"several tokens keep offsets and positions", Chain::SimpleLowerFold,
         "S\xC3\xA3o Jos\xC3\xA9 e Bel\xC3\xA9m",
         {{"sao", 0, 4, 0}, {"jose", 5, 10, 1}, {"e", 11, 12, 2}, {"belem", 13, 19, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analyzer analyzer = make(c.chain);
        EXPECT_EQ(testing::analyze(analyzer, c.text), c.tokens);
    }
}

// Sits between the tokenizer and the folding filter and remembers where the token's text lived before folding.
class StorageProbe final : public TokenFilter {
public:
    explicit StorageProbe(std::unique_ptr<Tokenizer> inner) : TokenFilter(std::move(inner)) {}
    std::unique_ptr<Tokenizer> clone() const override { return std::make_unique<StorageProbe>(inner().clone()); }
    // Static because the chain is built from types alone and the test has no handle on the probe
    // in it. All probes share it, so the value belongs to whichever advanced last.
    static inline const char* s_seen = nullptr;

private:
    bool advance() override {
        // The inner advance has to come first, as the address wanted is that of the new token's
        // text. It is noted at the end of the stream too, so it means something only after a
        // successful advance.
        const bool more = advance_inner();
        s_seen = current().text.data();
        return more;
    }
};

TEST(AsciiFold, OnlyNonAsciiTokensAreRebuilt) {
    // Words longer than the string's inline capacity, so that their storage address tells copies apart.
    const std::string ascii = "internacionalizacao";
    const std::string accented = "internacionaliza\xC3\xA7\xC3\xA3o";
    Analyzer analyzer =
        AnalyzerBuilder::with<WhitespaceTokenizer>().filter<StorageProbe>().filter<AsciiFoldFilter>().build();
    // The plain word comes again after the accented one to show that the filter goes back to the
    // tokenizer's string once it has rebuilt a token.
    const std::string text = ascii + " " + accented + " " + ascii;
    TokenStream& stream = analyzer.token_stream(text);
    ASSERT_TRUE(stream.advance());
    EXPECT_EQ(stream.token().text, ascii);
    EXPECT_EQ(stream.token().text.data(), StorageProbe::s_seen);  // the tokenizer's own string, not a copy
    ASSERT_TRUE(stream.advance());
    // Both words fold to the same letters, so the text alone cannot tell them apart; the address
    // shows which string is handed out.
    EXPECT_EQ(stream.token().text, ascii);
    EXPECT_NE(stream.token().text.data(), StorageProbe::s_seen);  // rebuilt in the filter's buffer
    ASSERT_TRUE(stream.advance());
    EXPECT_EQ(stream.token().text, ascii);
    EXPECT_EQ(stream.token().text.data(), StorageProbe::s_seen);
}

TEST(AsciiFold, FoldToAsciiReplacesWhatTheBufferHeld) {
    std::string buffer = "left over from the last token";
    fold_to_ascii("\xC3\xA0" "b", buffer);
    EXPECT_EQ(buffer, "ab");
    // Empty input has to clear the buffer too, or the "ab" of the call before would pass for its
    // result.
    fold_to_ascii("", buffer);
    EXPECT_EQ(buffer, "");
}

}  // namespace
}  // namespace fendra
