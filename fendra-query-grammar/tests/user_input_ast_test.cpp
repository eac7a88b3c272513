/*
 * Checks the tree operations directly, on trees and operand sequences built by hand, so a failure
 * here points at the tree code and not at the parsing of text. The tests for folding, unwrapping
 * and field assignment run tables and compare printed forms, which makes a mismatch readable. The
 * tests for boosts, negation, copying and equality use the comparison operators of the nodes
 * themselves.
 */
#include "fendra-query-grammar/src/user_input_ast.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fendra-query-grammar/src/printed_form.hpp"
#include "fendra-query-grammar/tests/tree_builders.hpp"

namespace fendra::query_grammar {
namespace {

using namespace testing;

// An operator belongs to the operand that follows it, so the first operand of each sequence below
// carries kNoOp.
constexpr std::optional<BoolOperator> kNoOp = std::nullopt;
constexpr std::optional<BoolOperator> kAnd = BoolOperator::And;
constexpr std::optional<BoolOperator> kOr = BoolOperator::Or;

// Shorthand for one SequenceMember whose operand is a single word without a field, which keeps the
// rows below short.
struct AstOperand {
    std::optional<BoolOperator> op;
    std::optional<Occurrence> occurrence;
    const char* word;
};

// The elements of an initializer list are const and could not be moved from, so the list holds
// plain descriptions and the nodes are created here.
std::vector<SequenceMember> sequence(std::initializer_list<AstOperand> operands) {
    std::vector<SequenceMember> members;
    for (const AstOperand& o : operands) members.push_back(SequenceMember{o.op, o.occurrence, Word(o.word)});
    return members;
}

// OR separates runs and AND extends them. In "x OR -y AND z" the AND keeps -y in a run with z,
// giving one Should group that holds MustNot y and Must z; in "x OR -y" the exclusion stands alone
// and gets a group just for itself. A written plus wins over the Should that OR would give, so "x
// OR +y" yields Should x and Must y. With no operator beside it, an operand keeps its written
// sign, as x does in "-x y OR z".
TEST(AggregateInfix, FoldsOperatorsAndSigns) {
    const struct {
        const char* name;
        std::vector<SequenceMember> members;
        InputNode folded;
    } cases[] = {
        {"x y", sequence({{kNoOp, None, "x"}, {kNoOp, None, "y"}}), Grp({{None, Word("x")}, {None, Word("y")}})},
        {"x AND y", sequence({{kNoOp, None, "x"}, {kAnd, None, "y"}}), Grp({{Must, Word("x")}, {Must, Word("y")}})},
        {"x OR y", sequence({{kNoOp, None, "x"}, {kOr, None, "y"}}), Grp({{Should, Word("x")}, {Should, Word("y")}})},
        {"x AND y OR z", sequence({{kNoOp, None, "x"}, {kAnd, None, "y"}, {kOr, None, "z"}}),
         Grp({{Should, Grp({{Must, Word("x")}, {Must, Word("y")}})}, {Should, Word("z")}})},
        {"x OR y AND z", sequence({{kNoOp, None, "x"}, {kOr, None, "y"}, {kAnd, None, "z"}}),
         Grp({{Should, Word("x")}, {Should, Grp({{Must, Word("y")}, {Must, Word("z")}})}})},
        {"x OR -y", sequence({{kNoOp, None, "x"}, {kOr, MustNot, "y"}}),
         Grp({{Should, Word("x")}, {Should, Grp({{MustNot, Word("y")}})}})},
        {"-x OR y", sequence({{kNoOp, MustNot, "x"}, {kOr, None, "y"}}),
         Grp({{Should, Grp({{MustNot, Word("x")}})}, {Should, Word("y")}})},
        {"-x AND y", sequence({{kNoOp, MustNot, "x"}, {kAnd, None, "y"}}), Grp({{MustNot, Word("x")}, {Must, Word("y")}})},
        {"x AND -y", sequence({{kNoOp, None, "x"}, {kAnd, MustNot, "y"}}), Grp({{Must, Word("x")}, {MustNot, Word("y")}})},
        {"+x y", sequence({{kNoOp, Must, "x"}, {kNoOp, None, "y"}}), Grp({{Must, Word("x")}, {None, Word("y")}})},
        {"x y OR z", sequence({{kNoOp, None, "x"}, {kNoOp, None, "y"}, {kOr, None, "z"}}),
         Grp({{None, Word("x")}, {Should, Word("y")}, {Should, Word("z")}})},
        {"x AND y z", sequence({{kNoOp, None, "x"}, {kAnd, None, "y"}, {kNoOp, None, "z"}}),
         Grp({{Should, Grp({{Must, Word("x")}, {Must, Word("y")}})}, {None, Word("z")}})},
        {"-x AND -y", sequence({{kNoOp, MustNot, "x"}, {kAnd, MustNot, "y"}}),
         Grp({{MustNot, Word("x")}, {MustNot, Word("y")}})},
        {"-x OR -y", sequence({{kNoOp, MustNot, "x"}, {kOr, MustNot, "y"}}),
         Grp({{Should, Grp({{MustNot, Word("x")}})}, {Should, Grp({{MustNot, Word("y")}})}})},
        {"no operators keep the written signs", sequence({{kNoOp, Must, "x"}, {kNoOp, None, "y"}, {kNoOp, MustNot, "z"}}),
         Grp({{Must, Word("x")}, {None, Word("y")}, {MustNot, Word("z")}})},
        {"x OR +y", sequence({{kNoOp, None, "x"}, {kOr, Must, "y"}}), Grp({{Should, Word("x")}, {Must, Word("y")}})},
        {"x OR -y AND z: an And after keeps the exclusion in its run",
         sequence({{kNoOp, None, "x"}, {kOr, MustNot, "y"}, {kAnd, None, "z"}}),
         Grp({{Should, Word("x")}, {Should, Grp({{MustNot, Word("y")}, {Must, Word("z")}})}})},
        {"x OR y OR -z AND w",
         sequence({{kNoOp, None, "x"}, {kOr, None, "y"}, {kOr, MustNot, "z"}, {kAnd, None, "w"}}),
         Grp({{Should, Word("x")}, {Should, Word("y")}, {Should, Grp({{MustNot, Word("z")}, {Must, Word("w")}})}})},
        {"-x y OR z: no operator after keeps the sign",
         sequence({{kNoOp, MustNot, "x"}, {kNoOp, None, "y"}, {kOr, None, "z"}}),
         Grp({{MustNot, Word("x")}, {Should, Word("y")}, {Should, Word("z")}})},
        {"x AND y AND z", sequence({{kNoOp, None, "x"}, {kAnd, None, "y"}, {kAnd, None, "z"}}),
         Grp({{Must, Word("x")}, {Must, Word("y")}, {Must, Word("z")}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the printed forms shows the whole folded tree on failure, where a plain node
        // comparison would say little about the place that differs.
        EXPECT_EQ(printed_form(grammar_aggregate_infix(c.members)), printed_form(c.folded));
    }
}

// The tolerance includes its edge: a distance from 1 of exactly epsilon still counts as one, while
// two epsilon is recorded.
TEST(InputNodeBoosted, FactorsWithinEpsilonOfOneAreNotRecorded) {
    // Epsilon is the gap between 1.0 and the next larger double, about 2.2e-16. Adding 1e-17
    // therefore rounds back to exactly 1.0, and the nearest double below 1 is only half an epsilon
    // away.
    constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
    const struct {
        const char* name;
        double factor;
        bool recorded;
    } cases[] = {
        {"one", 1.0, false},
        {"one plus 1e-17", 1.0 + 1e-17, false},
        {"one plus epsilon", 1.0 + kEpsilon, false},
        {"just below one", std::nextafter(1.0, 0.0), false},
        {"one plus two epsilon", 1.0 + 2 * kEpsilon, true},
        {"one and a half", 1.5, true},
        {"zero", 0.0, true},
        {"negative", -1.0, true},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InputNode node = InputNode::boosted(Word("a"), c.factor);
        // An unrecorded factor must leave the node itself, with no Boosted wrapper, so the checks
        // on the wrapper below have to be skipped.
        if (!c.recorded) {
            EXPECT_EQ(node, Word("a"));
            continue;
        }
        // Needs ASSERT, since the following lines dereference this pointer.
        ASSERT_NE(node.as_boosted(), nullptr);
        EXPECT_EQ(*node.as_boosted()->node, Word("a"));
        // NaN compares unequal to itself, so it is matched by kind here and kept out of the exact
        // comparison below. Its row also requires that a factor which can't be compared with 1 is
        // recorded and not dropped.
        EXPECT_EQ(std::isnan(node.as_boosted()->factor), std::isnan(c.factor));
        if (!std::isnan(c.factor)) {
            EXPECT_EQ(node.as_boosted()->factor, c.factor);
        }
    }
}

TEST(InputNode, NegatedIsOneExcludedMember) {
    EXPECT_EQ(InputNode::negated(Word("a")), Grp({{MustNot, Word("a")}}));
    // Negating the empty node is not simplified away: the result is a group with the empty node as
    // its excluded member.
    EXPECT_EQ(InputNode::negated(InputNode::empty()), Grp({{MustNot, InputNode::empty()}}));
}

// A member is lifted when it has no occurrence and its node is a group of exactly one member; the
// inner member then takes its place and brings its own occurrence along. This happens once per
// member, so three nested groups become two, not one. A root that is a leaf or a boosted node
// comes back as it was.
TEST(UnwrapTopMembers, LiftsOnlyUnsignedSingleMemberGroupsOfTheRoot) {
    const struct {
        const char* name;
        InputNode tree;
        InputNode unwrapped;
    } cases[] = {
        {"single excluded member lifted", Grp({{None, Word("x")}, {None, Grp({{MustNot, Word("y")}})}}),
         Grp({{None, Word("x")}, {MustNot, Word("y")}})},
        {"root of one member left alone", Grp({{MustNot, Word("a")}}), Grp({{MustNot, Word("a")}})},
        {"written occurrence left alone", Grp({{Must, Grp({{MustNot, Word("y")}})}, {None, Word("x")}}),
         Grp({{Must, Grp({{MustNot, Word("y")}})}, {None, Word("x")}})},
        {"group of two left alone", Grp({{None, Grp({{None, Word("x")}, {None, Word("y")}})}}),
         Grp({{None, Grp({{None, Word("x")}, {None, Word("y")}})}})},
        {"the lifted member is not examined again", Grp({{None, Grp({{None, Grp({{MustNot, Word("a")}})}})}}),
         Grp({{None, Grp({{MustNot, Word("a")}})}})},
        {"deeper members untouched", Grp({{None, Boost(Grp({{MustNot, Word("a")}}), 2)}}),
         Grp({{None, Boost(Grp({{MustNot, Word("a")}}), 2)}})},
        {"leaf root", Word("a"), Word("a")},
        {"boosted root not looked into", Boost(Grp({{None, Grp({{MustNot, Word("a")}})}}), 2),
         Boost(Grp({{None, Grp({{MustNot, Word("a")}})}}), 2)},
        {"empty group lifted as the member it holds", Grp({{None, Grp({{None, InputNode::empty()}})}}),
         Grp({{None, InputNode::empty()}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printed_form(unwrap_top_members(c.tree)), printed_form(c.unwrapped));
    }
}

// Assigning an absent field clears the field of a text leaf, but a FieldExists leaf keeps the one
// it has. MatchAll has no field, so assigning one changes nothing.
TEST(InputLeafAssignField, ReplacesTheFieldOfEachKind) {
    const std::optional<std::string> absent;
    const struct {
        const char* name;
        InputLeaf leaf;
        std::optional<std::string> field;
        InputLeaf expected;
    } cases[] = {
        {"text gets a field", InputLeaf{InputLeaf::Text{std::nullopt, "a"}}, "f", InputLeaf{InputLeaf::Text{"f", "a"}}},
        {"text loses its field", InputLeaf{InputLeaf::Text{"g", "a"}}, absent, InputLeaf{InputLeaf::Text{std::nullopt, "a"}}},
        {"range", InputLeaf{InputLeaf::Range{"g", Inc("1"), Unb()}}, "f", InputLeaf{InputLeaf::Range{"f", Inc("1"), Unb()}}},
        {"term set", InputLeaf{InputLeaf::TermSet{std::nullopt, {"x"}}}, "f", InputLeaf{InputLeaf::TermSet{"f", {"x"}}}},
        {"field exists", InputLeaf{InputLeaf::FieldExists{"g"}}, "f", InputLeaf{InputLeaf::FieldExists{"f"}}},
        {"field exists keeps its field", InputLeaf{InputLeaf::FieldExists{"g"}}, absent, InputLeaf{InputLeaf::FieldExists{"g"}}},
        {"match all has none", InputLeaf{InputLeaf::MatchAll{}}, "f", InputLeaf{InputLeaf::MatchAll{}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printed_form(InputLeaf::assign_field(c.leaf, c.field)), printed_form(c.expected));
    }
}

TEST(InputNode, CopiesAreDeepAndIndependent) {
    // Puts a group inside a boosted node and a range inside the group, so that copying has to go
    // through the Box as well as the member list.
    InputNode original = Boost(Grp({{None, Word("a")}, {MustNot, Range("p", Inc("1"), Unb())}}), 2);
    // A string taken before the copy can't share storage with either tree, so it still shows the
    // original state if a copy turned out to be shallow.
    const std::string before = printed_form(original);
    InputNode copy = original;
    ASSERT_EQ(copy, original);

    // Change the copy at every level; the original must not see it.
    InputNode::Boosted* boosted = copy.as_boosted();
    // The pointer leads into the copy, so the writes below change that tree in place.
    ASSERT_NE(boosted, nullptr);
    boosted->factor = 3;
    InputNode::Group* group = boosted->node->as_group();
    ASSERT_NE(group, nullptr);
    group->members[0].node = Word("changed");
    group->members.pop_back();
    EXPECT_EQ(printed_form(original), before);
    EXPECT_NE(copy, original);

    InputNode assigned = Word("x");
    // Assigns over a node of another kind, a leaf replaced by a boosted group, which plain copy
    // construction doesn't cover.
    assigned = original;
    EXPECT_EQ(assigned, original);
    // After this line the source is not read again; the test makes no claim about what a
    // moved-from node holds.
    InputNode moved = std::move(assigned);
    EXPECT_EQ(moved, original);
}

// Most pairs differ in a single property, such as occurrence, field, quote kind, factor or bound
// kind, so a comparison that skipped one of these would fail at the matching line.
TEST(InputNode, EqualityComparesWholeTrees) {
    EXPECT_EQ(Grp({{None, Word("a")}}), Grp({{None, Word("a")}}));
    EXPECT_NE(Grp({{None, Word("a")}}), Grp({{Should, Word("a")}}));
    EXPECT_NE(Word("a"), Text("f", "a"));
    EXPECT_NE(Text(std::nullopt, "a", QuoteKind::SingleQuoted), Text(std::nullopt, "a", QuoteKind::DoubleQuoted));
    EXPECT_NE(Boost(Word("a"), 2), Boost(Word("a"), 3));
    EXPECT_NE(Range("p", Inc("1"), Unb()), Range("p", Exc("1"), Unb()));
    // The empty node and a group holding the empty node are different trees, although neither
    // contains a leaf.
    EXPECT_NE(InputNode::empty(), Grp({{None, InputNode::empty()}}));
}

}  // namespace
}  // namespace fendra::query_grammar
