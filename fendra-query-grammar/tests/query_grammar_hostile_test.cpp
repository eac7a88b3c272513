// Texts made to exhaust the stack or to make the parser rescan: each must end in a definite outcome, the same one
// whether long scans are remembered or not.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fendra-query-grammar/src/printed_form.hpp"
#include "fendra-query-grammar/src/query_grammar.hpp"
#include "fendra-query-grammar/tests/tree_builders.hpp"

namespace fendra::query_grammar {
namespace {

using namespace testing;

std::string repeat(std::string_view unit, std::size_t times) {
    std::string text;
    text.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
}

// A root that is not a Group counts as 0, so a tree that came back as a leaf fails the size checks
// below, which all expect many members.
std::size_t member_count(const InputNode& node) {
    const InputNode::Group* group = node.as_group();
    return group ? group->members.size() : 0;
}

// True for a Group with no members, so callers pair it with member_count. The node comparison is
// deep: field, text, quote kind, slop and prefix must all match.
bool all_members_are(const InputNode& node, std::optional<Occurrence> occurrence, const InputNode& expected) {
    const InputNode::Group* group = node.as_group();
    if (!group) return false;
    for (const GroupMember& member : group->members) {
        if (member.occurrence != occurrence || member.node != expected) return false;
    }
    return true;
}

TEST(QueryGrammarHostile, LongTextsEndInADefiniteOutcome) {
    // Far above kMaxNestingDepth, so nested texts of this size must fail with TooDeep. Several
    // cases divide it by the length of the repeated unit to keep the text near 100,000 bytes: "a
    // AND " is six bytes and is repeated 16,666 times.
    constexpr std::size_t kLong = 100'000;
    const struct {
        const char* name;
        std::string query;
        std::optional<GrammarError> error;                // nullopt: the text parses
        // Left empty for texts that must fail. Calling an empty std::function throws, so the loop
        // only calls it when no error is expected.
        std::function<bool(const InputNode&)> tree_check;  // for texts that parse
    } cases[] = {
        {"opening parentheses", std::string(kLong, '('), GrammarError::TooDeep, {}},
        {"closing parentheses", std::string(kLong, ')'), GrammarError::Syntax, {}},
        {"NOT chain", repeat("NOT ", kLong) + "a", GrammarError::TooDeep, {}},
        {"NOT chain joined by tabs", repeat("NOT\t", kLong) + "x:y", GrammarError::TooDeep, {}},
        {"minus signs", std::string(kLong, '-'), GrammarError::Syntax, {}},
        // The first plus is the sign; the others are ordinary word characters.
        {"plus signs before a word", std::string(kLong, '+') + "a", std::nullopt,
         [](const InputNode& tree) { return tree == Word(std::string(kLong - 1, '+') + "a"); }},
        {"carets", std::string(kLong, '^'), GrammarError::Syntax, {}},
        {"stars", std::string(kLong, '*'), GrammarError::Syntax, {}},
        {"opening brackets after a field", "x:" + std::string(kLong, '['), GrammarError::Syntax, {}},
        {"colons", std::string(kLong, ':'), GrammarError::Syntax, {}},
        {"fields without values", repeat("a:", kLong), GrammarError::Syntax, {}},
        {"operators alone", repeat("AND ", kLong), GrammarError::Syntax, {}},
        {"operators between two words", "a " + repeat("AND ", kLong) + "b", GrammarError::Syntax, {}},
        {"alternating operators", "a " + repeat("OR AND ", kLong / 2) + "b", GrammarError::Syntax, {}},
        {"unclosed apostrophe phrases with escaped quotes", repeat("'a\\' ", kLong / 5), GrammarError::Syntax, {}},
        {"unclosed quotation phrases with escaped quotes", repeat("x:\"a\\\" ", kLong / 7), GrammarError::Syntax, {}},
        {"deep parentheses after a long sequence", repeat("a ", kLong / 2) + std::string(kLong / 2, '('),
         GrammarError::TooDeep, {}},
        {"unclosed term group", "t:(" + repeat("a ", kLong / 2), GrammarError::Syntax, {}},
        {"blank before the end of a term group", "t:(" + repeat("a ", kLong / 2) + ")", GrammarError::Syntax, {}},
        {"long AND chain", repeat("a AND ", kLong / 6) + "a", std::nullopt,
         [](const InputNode& tree) {
             // 16,666 repeats and the final word give 16,667 members. And keeps them all in one
             // run, which grammar_aggregate_infix returns as a single flat Group with Must on
             // every member.
             return member_count(tree) == kLong / 6 + 1 && all_members_are(tree, Must, Word("a"));
         }},
        {"long OR chain", repeat("a OR ", kLong / 5) + "a", std::nullopt,
         [](const InputNode& tree) {
             // Here each of the 20,001 words starts a run of its own. A run of one member is
             // lifted as it is, not wrapped in a Group, so the result is flat too.
             return member_count(tree) == kLong / 5 + 1 && all_members_are(tree, Should, Word("a"));
         }},
        {"words joined by tabs", repeat("a\t", kLong / 2) + "a", std::nullopt,
         [](const InputNode& tree) {
             // With no operator and no sign, the occurrence stays absent for the query parser to
             // decide.
             return member_count(tree) == kLong / 2 + 1 && all_members_are(tree, None, Word("a"));
         }},
        {"words joined by line feeds", repeat("ab\n", kLong / 3), std::nullopt,
         [](const InputNode& tree) { return member_count(tree) == kLong / 3 && all_members_are(tree, None, Word("ab")); }},
        {"long term group", "t:(" + repeat("a ", kLong / 2) + "a)", std::nullopt,
         [](const InputNode& tree) {
             // The field written before the parentheses must reach every one of the 50,001 words,
             // not just the first.
             return member_count(tree) == kLong / 2 + 1 && all_members_are(tree, None, Text("t", "a"));
         }},
        {"long term set", "t:IN [" + repeat("a ", kLong / 2) + "a]", std::nullopt,
         [](const InputNode& tree) {
             const auto* leaf = tree.as_leaf();
             // get_if gives null for any other kind of leaf, so a wrong tree fails the check
             // instead of being read as a set.
             const auto* set = leaf ? std::get_if<InputLeaf::TermSet>(&leaf->leaf->content) : nullptr;
             return set && set->terms.size() == kLong / 2 + 1;
         }},
        {"one long word", std::string(kLong * 10, 'w'), std::nullopt,
         [](const InputNode& tree) { return tree == Word(std::string(kLong * 10, 'w')); }},
        {"backslashes after a field", "x:" + std::string(kLong, '\\'), std::nullopt,
         [](const InputNode& tree) { return tree == Text("x", std::string(kLong, '\\')); }},
        {"long blank run", std::string(kLong, ' ') + "a" + std::string(kLong, '\t'), std::nullopt,
         [](const InputNode& tree) { return tree == Word("a"); }},
        {"long sequence inside deep parentheses",
         std::string(kMaxNestingDepth, '(') + repeat("a ", kLong / 2) + "a" + std::string(kMaxNestingDepth, ')'),
         std::nullopt, [](const InputNode& tree) { return member_count(tree) == kLong / 2 + 1; }},
    };
    // The last case opens exactly kMaxNestingDepth parentheses, the deepest nesting still
    // accepted. Its root must hold the 50,001 words directly, so the parentheses may not leave
    // wrapping Groups behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = grammar_parse_ast(c.query);
        if (c.error) {
            // ASSERT rather than EXPECT: it leaves the test on failure, and calling error() on a
            // result that holds a tree is undefined behaviour.
            ASSERT_FALSE(parsed.has_value());
            EXPECT_EQ(grammar_error_name(parsed.error()), grammar_error_name(*c.error));
        } else {
            // Also has to stop the test here, because the next line dereferences the result.
            ASSERT_TRUE(parsed.has_value()) << grammar_error_name(parsed.error());
            EXPECT_TRUE(c.tree_check(*parsed));
        }
    }
}

// Folds both outcomes into one string for comparison. A printed tree starts with Group, Leaf or
// Boosted, so it cannot be mistaken for an error name.
std::string outcome(const std::expected<InputNode, GrammarError>& parsed) {
    return parsed ? printed_form(*parsed) : std::string(grammar_error_name(parsed.error()));
}

// Remembering where scans stop must never change what a text reads as. Every short text over characters that
// start, escape and end field names and phrases, compared with the plain reading of the productions.
TEST(QueryGrammarHostile, RememberedScansReadLikeRescans) {
    // Seven characters and lengths 0 to 5 give 1 + 7 + 49 + 343 + 2,401 + 16,807 = 19,608 texts.
    // One more length would add 117,649.
    constexpr std::string_view kAlphabet = "a\\:'\" \t";
    constexpr std::size_t kMaxLength = 5;
    std::vector<std::string> texts{""};
    std::size_t level_start = 0;
    for (std::size_t length = 1; length <= kMaxLength; ++length) {
        // Fixed before the inner loop, since texts grows while it is being read. The first round
        // extends only the empty text, the second the seven texts at indexes 1 to 7.
        const std::size_t level_end = texts.size();
        for (std::size_t i = level_start; i < level_end; ++i) {
            for (const char c : kAlphabet) texts.push_back(texts[i] + c);
        }
        // The next round extends only the texts just added; starting again from 0 would produce
        // duplicates.
        level_start = level_end;
    }
    // And longer texts where the remembered stretches are shared by many operands.
    texts.push_back(repeat("a\\:b\t", 200) + "c:d");
    texts.push_back(repeat("a\\\\\t", 200) + ":d");
    // 100 NOTs and one parenthesis stay below the limit of 128, so the depth check does not end
    // the reading before the scans are exercised.
    texts.push_back(repeat("NOT\t", 100) + "(");
    texts.push_back(repeat("NOT\t", 100) + "x\\:y:z");
    texts.push_back(repeat("'a\\' ", 300));
    texts.push_back(repeat("'a\\' ", 300) + "'");
    texts.push_back(repeat("\"\\\" a ", 300) + "\"");
    // The same kind of phrase units, now inside a term list and, on the next line, inside a term
    // group.
    texts.push_back("x:IN [" + repeat("'a\\' ", 100) + "]");
    texts.push_back("t:(" + repeat("\"a\\\" ", 100) + ")");

    std::size_t parsed_count = 0;
    for (const std::string& text : texts) {
        const auto remembered = detail::grammar_parse_ast(text, detail::ScanMemory::Remember);
        const auto rescanned = detail::grammar_parse_ast(text, detail::ScanMemory::Rescan);
        if (outcome(remembered) != outcome(rescanned)) {
            // Does not stop the test, so every text that reads differently is reported with both
            // outcomes.
            ADD_FAILURE() << "text [" << text << "]: remembered " << outcome(remembered) << ", rescanned "
                          << outcome(rescanned);
        }
        if (remembered) ++parsed_count;
    }
    // The alphabet reaches both outcomes; a parser that rejects everything would pass the comparison above.
    EXPECT_GT(parsed_count, 0u);
    // If every text parsed, the error outcomes would never have been compared.
    EXPECT_LT(parsed_count, texts.size());
}

}  // namespace
}  // namespace fendra::query_grammar
