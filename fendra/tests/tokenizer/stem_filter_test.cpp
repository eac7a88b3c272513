/*
 * Exercises the stemming step at the end of an analyzer chain. Numeric codes are first mapped to a
 * language, and a language then selects the stemmer that runs on words already split and
 * lower-cased. The tests compare exact stems for English and Portuguese, and ask the remaining
 * languages just for one non-empty token. The last test steps an analyzer and its clone in turn to
 * show that neither disturbs the other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fendra/src/tokenizer/analyzer.hpp"
#include "fendra/src/tokenizer/lower_case_filter.hpp"
#include "fendra/src/tokenizer/simple_tokenizer.hpp"
#include "fendra/src/tokenizer/stem_filter.hpp"
#include "fendra/tests/tokenizer/token_matchers.hpp"

namespace fendra {
namespace {

using testing::Tok;

TEST(StemFilter, LanguageCodes) {
    EXPECT_EQ(language_from_code(0), Language::Arabic);
    EXPECT_EQ(language_from_code(3), Language::English);
    EXPECT_EQ(language_from_code(11), Language::Portuguese);
    EXPECT_EQ(language_from_code(17), Language::Turkish);
    // Code 17 is the last valid one, so 18 is the first value to come back empty, as does 255, the
    // largest an 8-bit code can hold.
    EXPECT_EQ(language_from_code(18), std::nullopt);
    EXPECT_EQ(language_from_code(255), std::nullopt);
}

Analyzer stemming(Language language) {
    return AnalyzerBuilder::with<SimpleTokenizer>().filter<LowerCaseFilter>().filter<StemFilter>(language).build();
}

TEST(StemFilter, StemsAfterLowerCasingAndKeepsOffsets) {
    struct Case {
        const char* name;
        Language language;
        std::string text;
        std::vector<Tok> tokens;
    };
    // Offsets go on describing the source text after stemming: "Running" shrinks to the three
    // letters of "run" but still covers bytes 0 to 7.
    const Case cases[] = {
        {"English", Language::English, "Running dogs", {{"run", 0, 7, 0}, {"dog", 8, 12, 1}}},
        {"English keeps short words", Language::English, "a IS", {{"a", 0, 1, 0}, {"is", 2, 4, 1}}},
        {"Portuguese", Language::Portuguese, "Meninas bonitas", {{"menin", 0, 7, 0}, {"bonit", 8, 15, 1}}},
        {"empty text", Language::English, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analyzer analyzer = stemming(c.language);
        EXPECT_EQ(testing::analyze(analyzer, c.text), c.tokens);
    }
}

TEST(StemFilter, EveryLanguageOpensAndStems) {
    for (std::uint8_t code = 0; code < 18; ++code) {
        SCOPED_TRACE(static_cast<int>(code));
        const auto language = language_from_code(code);
        // A fatal check is needed here, because the optional is dereferenced two lines below.
        ASSERT_TRUE(language.has_value());
        Analyzer analyzer = stemming(*language);
        // One plain ASCII word serves for all 18 languages. Its stem depends on the language, so
        // the checks ask for a single token with some text left.
        const std::vector<Tok> tokens = testing::analyze(analyzer, "palavra");
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_FALSE(tokens[0].text.empty());
    }
}

TEST(StemFilter, CopiesStemIndependently) {
    // Each copy owns its own stemmer handle: interleaving two copies must not mix up their results.
    Analyzer first = stemming(Language::English);
    Analyzer second = first.clone();
    TokenStream& a = first.token_stream("connections walking");
    TokenStream& b = second.token_stream("flies");
    // Both streams advance before either token is read, so a result kept in shared storage would
    // already be overwritten when the first text is compared.
    ASSERT_TRUE(a.advance());
    ASSERT_TRUE(b.advance());
    EXPECT_EQ(a.token().text, "connect");
    EXPECT_EQ(b.token().text, "fli");
    ASSERT_TRUE(a.advance());
    EXPECT_EQ(a.token().text, "walk");
}

}  // namespace
}  // namespace fendra
