#include "fendra-query-grammar/src/user_input_ast.hpp"

#include <cmath>
#include <limits>
#include <ostream>
#include <utility>

#include "fendra-query-grammar/src/printed_form.hpp"

namespace fendra::query_grammar {

InputLeaf InputLeaf::assign_field(InputLeaf leaf, std::optional<std::string> field) {
    std::visit(
        [&](auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, FieldExists>) {
                if (field) kind.field = std::move(*field);
            } else if constexpr (!std::is_same_v<K, MatchAll>) {
                kind.field = std::move(field);
            }
        },
        leaf.content);
    return leaf;
}

bool InputNode::Group::operator==(const Group& other) const { return members == other.members; }

InputNode::InputNode(Group group) : m_content(std::move(group)) {}
InputNode::InputNode(Leaf leaf) : m_content(std::move(leaf)) {}
InputNode::InputNode(Boosted boosted) : m_content(std::move(boosted)) {}
InputNode::InputNode(const InputNode&) = default;
InputNode::InputNode(InputNode&&) noexcept = default;
InputNode& InputNode::operator=(const InputNode&) = default;
InputNode& InputNode::operator=(InputNode&&) noexcept = default;
InputNode::~InputNode() = default;

bool InputNode::operator==(const InputNode& other) const { return m_content == other.m_content; }

InputNode InputNode::empty() { return InputNode(Group{}); }

InputNode InputNode::from_leaf(InputLeaf leaf) { return InputNode(Leaf{Box<InputLeaf>(std::move(leaf))}); }

InputNode InputNode::negated(InputNode node) {
    Group group;
    group.members.push_back(GroupMember{Occurrence::MustNot, std::move(node)});
    return InputNode(std::move(group));
}

InputNode InputNode::boosted(InputNode node, double factor) {
    // A factor this close to 1.0 changes no score; not recording it keeps printed trees and later stages simple.
    if (std::fabs(factor - 1.0) <= std::numeric_limits<double>::epsilon()) return node;
    return InputNode(Boosted{Box<InputNode>(std::move(node)), factor});
}

namespace {

// The runs of a sequence, kept flat: every member in text order and where each run starts. One vector for all runs
// instead of one per run keeps long sequences of side-by-side words to a few allocations.
struct Runs {
    std::vector<GroupMember> members;
    std::vector<std::size_t> starts;

    void start(std::optional<Occurrence> occurrence, InputNode node) {
        starts.push_back(members.size());
        members.push_back(GroupMember{occurrence, std::move(node)});
    }
    void append(Occurrence occurrence, InputNode node) { members.push_back(GroupMember{occurrence, std::move(node)}); }

    // An excluded operand that stands beside an Or is kept as an optional "not this" clause: a bare MustNot member
    // of an Or would exclude documents that another alternative of the Or matched.
    void start_negated_should(InputNode node) { start(Occurrence::Should, InputNode::negated(std::move(node))); }
};

Occurrence written_or(const std::optional<Occurrence>& written, Occurrence fallback) {
    return written ? *written : fallback;
}

// The occurrence an operand gets from the operator that follows it when it was written without a sign.
Occurrence from_next(const std::optional<BoolOperator>& next) {
    return next == BoolOperator::And ? Occurrence::Must : Occurrence::Should;
}

}  // namespace

InputNode grammar_aggregate_infix(std::vector<SequenceMember> members) {
    Runs runs;
    runs.members.reserve(members.size());
    const std::size_t count = members.size();
    for (std::size_t i = 0; i < count; ++i) {
        SequenceMember& member = members[i];
        const std::optional<BoolOperator> op = i == 0 ? std::nullopt : member.op;
        const std::optional<Occurrence> occ = member.occurrence;
        const bool excluded = occ == Occurrence::MustNot;

        if (op == BoolOperator::And) {  // never on the first member, so a run is open
            runs.append(written_or(occ, Occurrence::Must), std::move(member.node));
            continue;
        }
        if (i + 1 == count) {
            // The last operand has no operator after it.
            if (!op) {
                runs.start(occ, std::move(member.node));
            } else if (excluded) {
                runs.start_negated_should(std::move(member.node));
            } else {
                runs.start(written_or(occ, Occurrence::Should), std::move(member.node));
            }
            continue;
        }
        const std::optional<BoolOperator> next = members[i + 1].op;
        if (!op) {
            if (!next) {
                runs.start(occ, std::move(member.node));
            } else if (excluded && next == BoolOperator::Or) {
                runs.start_negated_should(std::move(member.node));
            } else {
                runs.start(written_or(occ, from_next(next)), std::move(member.node));
            }
        } else {  // Or
            if (excluded && next != BoolOperator::And) {
                runs.start_negated_should(std::move(member.node));
            } else {
                runs.start(written_or(occ, from_next(next)), std::move(member.node));
            }
        }
    }
    members.clear();

    if (runs.starts.size() <= 1) return InputNode(InputNode::Group{std::move(runs.members)});
    InputNode::Group result;
    result.members.reserve(runs.starts.size());
    for (std::size_t r = 0; r < runs.starts.size(); ++r) {
        const std::size_t first = runs.starts[r];
        const std::size_t last = r + 1 < runs.starts.size() ? runs.starts[r + 1] : runs.members.size();
        if (last - first == 1) {
            result.members.push_back(std::move(runs.members[first]));
            continue;
        }
        InputNode::Group run;
        run.members.reserve(last - first);
        for (std::size_t k = first; k < last; ++k) run.members.push_back(std::move(runs.members[k]));
        result.members.push_back(GroupMember{Occurrence::Should, InputNode(std::move(run))});
    }
    return InputNode(std::move(result));
}

InputNode unwrap_top_members(InputNode node) {
    InputNode::Group* root = node.as_group();
    if (!root) return node;
    for (GroupMember& member : root->members) {
        if (member.occurrence) continue;
        InputNode::Group* inner = member.node.as_group();
        if (!inner || inner->members.size() != 1) continue;
        // Move the inner member out before it is destroyed with the node that holds it.
        GroupMember lifted = std::move(inner->members.front());
        member = std::move(lifted);
    }
    return node;
}

std::ostream& operator<<(std::ostream& out, const InputNode& node) { return out << printed_form(node); }
std::ostream& operator<<(std::ostream& out, const InputLeaf& leaf) { return out << printed_form(leaf); }

}  // namespace fendra::query_grammar
