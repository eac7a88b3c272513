// Any bytes as a query text: the parse must end without a memory fault and, when it succeeds, give a tree that keeps
// the grammar's promises. Short inputs are also read without remembered scans and must read alike.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "fendra-query-grammar/src/printed_form.hpp"
#include "fendra-query-grammar/src/query_grammar.hpp"

namespace {

using namespace fendra::query_grammar;

// Rescanning is quadratic at worst; keep the comparison to inputs where that stays cheap.
constexpr std::size_t kCompareLimit = 2048;

[[noreturn]] void fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "query grammar fuzz: %s for a text of %zu bytes\n", what, text.size());
    std::abort();
}

// Depth of the tree, checking the invariants of every node on the way.
std::size_t check_node(const InputNode& node, std::string_view text) {
    if (const auto* group = node.as_group()) {
        std::size_t deepest = 0;
        for (const GroupMember& member : group->members) deepest = std::max(deepest, check_node(member.node, text));
        return deepest + 1;
    }
    if (const auto* boosted = node.as_boosted()) {
        if (std::fabs(boosted->factor - 1.0) <= std::numeric_limits<double>::epsilon()) fail("boost of one kept", text);
        if (std::isnan(boosted->factor) || boosted->factor < 0) fail("impossible boost factor", text);
        return check_node(*boosted->node, text) + 1;
    }
    const InputLeaf& leaf = *node.as_leaf()->leaf;
    if (const auto* exists = std::get_if<InputLeaf::FieldExists>(&leaf.content)) {
        if (exists->field.empty()) fail("field-exists leaf without a field name", text);
    }
    if (const auto* range = std::get_if<InputLeaf::Range>(&leaf.content)) {
        for (const InputBound* bound : {&range->lower, &range->upper}) {
            if (bound->kind != InputBound::Kind::Unbounded && bound->value.empty()) fail("empty bound value", text);
        }
    }
    return 1;
}

std::string outcome(const std::expected<InputNode, GrammarError>& parsed) {
    return parsed ? printed_form(*parsed) : std::string(grammar_error_name(parsed.error()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = grammar_parse_ast(text);
    if (parsed.has_value() != grammar_parse_query(text).has_value()) fail("the two entry points disagree", text);

    if (parsed) {
        // Every nesting level adds at most a negation group, a sequence group and a boost.
        if (check_node(*parsed, text) > 3 * (kMaxNestingDepth + 2)) fail("tree deeper than the nesting limit allows", text);
        const InputNode copy = *parsed;
        if (!(copy == *parsed)) fail("copy differs", text);
        if (printed_form(copy).empty()) fail("empty printed form", text);
    }
    if (size <= kCompareLimit) {
        const auto rescanned = detail::grammar_parse_ast(text, detail::ScanMemory::Rescan);
        if (outcome(parsed) != outcome(rescanned)) fail("remembered and rescanned readings differ", text);
    }
    return 0;
}
