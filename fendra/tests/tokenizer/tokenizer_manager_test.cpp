/*
 * Tests the registry that maps names to analyzers. A manager starts with a standard set, accepts
 * further chains through register_analyzer and hands out an analyzer by name through get. The
 * tests pin down which names exist, what the named chains produce, and who sees a registration:
 * copies of a manager do, while separately made managers and analyzers already handed out do not.
 * The last test runs lookups, analyses and registrations from several threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fendra/src/tokenizer/ascii_fold_filter.hpp"
#include "fendra/src/tokenizer/lower_case_filter.hpp"
#include "fendra/src/tokenizer/simple_tokenizer.hpp"
#include "fendra/src/tokenizer/tokenizer_manager.hpp"
#include "fendra/src/tokenizer/whitespace_tokenizer.hpp"
#include "fendra/tests/tokenizer/token_matchers.hpp"

namespace fendra {
namespace {

using testing::Tok;

// The chain the local web index registers for its text fields: words, lower-cased, folded to ASCII, no length limit.
Analyzer portuguese_chain() {
    return AnalyzerBuilder::with<SimpleTokenizer>().filter<LowerCaseFilter>().filter<AsciiFoldFilter>().build();
}

TEST(TokenizerManager, DefaultHoldsExactlyTheStandardNames) {
    const TokenizerManager manager = tokenizer_manager_default();
    for (const char* name : {"raw", "default", "en_stem", "whitespace"}) {
        EXPECT_TRUE(manager.get(name).has_value()) << name;
    }
    // Lookup is by exact name: case, surrounding spaces and a shortened form such as "en" all
    // miss. The custom name "qel_pt" misses too, since nobody has registered it on this manager.
    for (const char* name : {"Default", " default", "default ", "qel_pt", "", "RAW", "en"}) {
        EXPECT_FALSE(tokenizer_manager_get(manager, name).has_value()) << '"' << name << '"';
    }
    EXPECT_FALSE(TokenizerManager().get("default").has_value());
}

TEST(TokenizerManager, NamedAnalyzers) {
    // The two lengths sit on either side of the limit: 39 bytes pass and 40 are dropped. The
    // shorter word is in capitals, so the row that keeps it also shows lower-casing.
    const std::string word39(39, 'W');
    const std::string word40(40, 'w');
    struct Case {
        const char* name;
        const char* analyzer;
        std::string text;
        std::vector<Tok> tokens;
    };
    // Offsets count bytes of the source and positions count words before filtering. In "a " +
    // word40 + " b" the dropped word covers bytes 2 to 42 and uses up position 1, so "b" is found
    // at 43 with position 2. Folding shortens the accented word to "ola" but its range stays 0 to
    // 4.
    const Case cases[] = {
        {"default lower-cases", "default", "Ol\xC3\xA1, MUNDO", {{"ol\xC3\xA1", 0, 4, 0}, {"mundo", 6, 11, 1}}},
        {"portuguese folds", "qel_pt", "Ol\xC3\xA1, MUNDO", {{"ola", 0, 4, 0}, {"mundo", 6, 11, 1}}},
        {"default drops 40 letters", "default", "a " + word40 + " b", {{"a", 0, 1, 0}, {"b", 43, 44, 2}}},
        {"default keeps 39 letters", "default", "a " + word39 + " b",
         {{"a", 0, 1, 0}, {std::string(39, 'w'), 2, 41, 1}, {"b", 42, 43, 2}}},
        {"portuguese has no length limit", "qel_pt", "a " + word40, {{"a", 0, 1, 0}, {word40, 2, 42, 1}}},
        {"English stemming", "en_stem", "Running dogs", {{"run", 0, 7, 0}, {"dog", 8, 12, 1}}},
        {"English stemming drops long tokens", "en_stem", word40 + " cats", {{"cat", 41, 45, 1}}},
        {"raw", "raw", "Ol\xC3\xA1, MUNDO", {{"Ol\xC3\xA1, MUNDO", 0, 11, 0}}},
        {"whitespace", "whitespace", "Ol\xC3\xA1, MUNDO", {{"Ol\xC3\xA1,", 0, 5, 0}, {"MUNDO", 6, 11, 1}}},
    };
    TokenizerManager manager = tokenizer_manager_default();
    manager.register_analyzer("qel_pt", portuguese_chain());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Analyzer> analyzer = manager.get(c.analyzer);
        ASSERT_TRUE(analyzer.has_value());
        EXPECT_EQ(testing::analyze(*analyzer, c.text), c.tokens);
    }
}

TEST(TokenizerManager, ReRegisteringReplacesForLaterLookupsOnly) {
    TokenizerManager manager = tokenizer_manager_default();
    // Fetched before the name is replaced, so that the old chain can be run after the change.
    std::optional<Analyzer> before = manager.get("default");
    ASSERT_TRUE(before.has_value());
    // This chain neither lower-cases nor strips punctuation, so its output cannot be confused with
    // that of the chain it replaces.
    manager.register_analyzer("default", AnalyzerBuilder::with<WhitespaceTokenizer>().build());

    std::optional<Analyzer> after = manager.get("default");
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(testing::analyze(*after, "Um, DOIS"), (std::vector<Tok>{{"Um,", 0, 3, 0}, {"DOIS", 4, 8, 1}}));
    // The earlier analyzer still drops the comma, giving the range 0 to 2 where the new chain
    // gives 0 to 3.
    EXPECT_EQ(testing::analyze(*before, "Um, DOIS"), (std::vector<Tok>{{"um", 0, 2, 0}, {"dois", 4, 8, 1}}));
}

TEST(TokenizerManager, CopiesShareOneMapButManagersAreIndependent) {
    TokenizerManager text_manager = tokenizer_manager_default();
    const TokenizerManager fast_field_manager = tokenizer_manager_default();
    // The copy is taken before the registration below. Finding the name through it therefore
    // proves a shared map and not a map duplicated at copy time.
    const TokenizerManager copy = text_manager;

    text_manager.register_analyzer("qel_pt", portuguese_chain());
    EXPECT_TRUE(copy.get("qel_pt").has_value());
    EXPECT_FALSE(fast_field_manager.get("qel_pt").has_value());

    // Names are owned by the map: the caller's string may go away.
    {
        std::string name = "temporario";
        text_manager.register_analyzer(name, portuguese_chain());
        // Overwriting the string in place would expose a key that merely referred to the caller's
        // characters.
        name.assign("outra coisa");
    }
    EXPECT_TRUE(copy.get("temporario").has_value());
}

TEST(TokenizerManager, GetHandsOutIndependentCopies) {
    TokenizerManager manager = tokenizer_manager_default();
    std::optional<Analyzer> first = manager.get("default");
    std::optional<Analyzer> second = manager.get("default");
    ASSERT_TRUE(first && second);
    // This stream is paused after "alfa" while the second analyzer runs to its end. It must then
    // continue with "beta" at position 1, not with anything taken from "Gama".
    TokenStream& a = first->token_stream("Alfa Beta");
    ASSERT_TRUE(a.advance());
    // A second copy running its own stream must not disturb the first one's token or cursor.
    EXPECT_EQ(testing::analyze(*second, "Gama"), (std::vector<Tok>{{"gama", 0, 4, 0}}));
    ASSERT_TRUE(a.advance());
    EXPECT_EQ(a.token().text, "beta");
    EXPECT_EQ(a.token().position, 1u);
}

// Several threads analyse with copies from one manager while others keep re-registering a name between two chains.
// Every analysis must give the full output of one chain or the other, never a mixture and never a crash.
TEST(TokenizerManager, ConcurrentAnalysisAndRegistration) {
    TokenizerManager manager = tokenizer_manager_default();
    manager.register_analyzer("qel_pt", portuguese_chain());
    // Registered before any thread starts, so a reader can find the name from its first round.
    // Re-registering must swap the entry without a moment in which the name is absent, which the
    // missing counter checks.
    manager.register_analyzer("alternado", portuguese_chain());

    // The accented letters take two bytes each, so the first word has four characters but covers
    // bytes 0 to 6. The comma and space after the second word fill bytes 14 and 15, and the third
    // word starts at 16.
    const std::string text = "A\xC3\xA7\xC3\xA3o r\xC3\xA1pida, \xC3\x89POCA de Ver\xC3\xA3o 2024";
    const std::vector<Tok> folded = {{"acao", 0, 6, 0},   {"rapida", 7, 14, 1}, {"epoca", 16, 22, 2},
                                     {"de", 23, 25, 3},    {"verao", 26, 32, 4}, {"2024", 33, 37, 5}};
    // Offsets and positions equal those of the folded list and the texts differ in four of six
    // tokens, so a result mixed from both chains would match neither list.
    const std::vector<Tok> lowered = {{"a\xC3\xA7\xC3\xA3o", 0, 6, 0}, {"r\xC3\xA1pida", 7, 14, 1},
                                      {"\xC3\xA9poca", 16, 22, 2},      {"de", 23, 25, 3},
                                      {"ver\xC3\xA3o", 26, 32, 4},      {"2024", 33, 37, 5}};

    constexpr int kReaders = 6;
    constexpr int kWriters = 2;
    constexpr int kRounds = 300;
    // Worker threads just count problems in atomics; the totals are asserted once, after the
    // threads are joined.
    std::atomic<int> mismatches{0};
    std::atomic<int> missing{0};
    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&, r] {
            for (int i = 0; i < kRounds; ++i) {
                // The sum spreads the names over the readers: in round 0, reader 0 asks for
                // "qel_pt", reader 1 for "alternado" and reader 2 for "default".
                const char* name = (i + r) % 3 == 0 ? "qel_pt" : (i + r) % 3 == 1 ? "alternado" : "default";
                std::optional<Analyzer> analyzer = manager.get(name);
                if (!analyzer) {
                    ++missing;
                    continue;
                }
                std::vector<Tok> tokens;
                analyzer->token_stream(text).process([&](const Token& t) {
                    tokens.push_back({t.text, t.offset_from, t.offset_to, t.position});
                });
                // Only "alternado" may match either list, because the writers keep changing its
                // chain. The other two names are not touched by a writer and have one right
                // answer.
                const bool ok = std::string_view(name) == "qel_pt" ? tokens == folded
                                : std::string_view(name) == "default" ? tokens == lowered
                                                                      : tokens == folded || tokens == lowered;
                if (!ok) ++mismatches;
            }
        });
    }
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < kRounds; ++i) {
                // The writers have opposite parity: in the same round one installs the folding
                // chain and the other the chain without folding.
                if ((i + w) % 2 == 0) {
                    manager.register_analyzer("alternado", portuguese_chain());
                } else {
                    manager.register_analyzer(
                        "alternado", AnalyzerBuilder::with<SimpleTokenizer>().filter<LowerCaseFilter>().build());
                }
                // The remainder limits each writer to seven names of its own. Rounds 0 to 6 insert
                // new entries, and round 7 comes back to the name from round 0, so insertion and
                // replacement both happen under load.
                manager.register_analyzer("escritor " + std::to_string(w) + " " + std::to_string(i % 7),
                                          portuguese_chain());
            }
        });
    }
    // Joining must come before the counters are read and before the locals end, since the threads
    // hold references to the manager, the texts and the counters.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(missing.load(), 0);
    // All 14 writer names must be present, so an insertion lost between two concurrent writers
    // would show here.
    for (int w = 0; w < kWriters; ++w) {
        for (int k = 0; k < 7; ++k) {
            EXPECT_TRUE(manager.get("escritor " + std::to_string(w) + " " + std::to_string(k)).has_value());
        }
    }
}

}  // namespace
}  // namespace fendra
