/*
 * Resolves a grammar tree against the schema, giving a tree of typed literals together with the
 * errors met on the way. resolve_tree is the entry: resolve_node walks groups and boosts,
 * resolve_leaf picks the target fields, and convert_text, boundary_term and typed_term turn user
 * text into index terms. Errors travel beside the value instead of ending the walk, so one bad
 * leaf does not hide the problems of the others. The methods are const and read the parser's
 * schema, default fields, boosts and tokenizers.
 */
#include "fendra/src/query/query_parser/query_parser.hpp"

#include <cmath>
#include <limits>

#include "fendra-common/src/debug_text.hpp"
#include "fendra-common/src/fatal.hpp"
#include "fendra/src/core/json_utils.hpp"
#include "fendra/src/query/query_parser/value_reading.hpp"
#include "fendra/src/query/user_text_terms.hpp"
#include "fendra/src/tokenizer/analyzer.hpp"

namespace fendra {

namespace {

using query_grammar::InputBound;
using query_grammar::InputLeaf;
using query_grammar::InputNode;
using Kind = QueryParserError::Kind;

// Boosts within the 32-bit machine epsilon of 1.0 are no boost at all.
constexpr float kF32Epsilon = std::numeric_limits<float>::epsilon();
// The comparison is strict. The next float above 1.0 differs by exactly the epsilon and stays a
// boost, while the next one below differs by half of it and counts as 1.0. A NaN factor fails the
// comparison and is kept as a boost.
bool is_unit_boost(float factor) { return std::fabs(factor - 1.0f) < kF32Epsilon; }

// The nearest 32-bit float of a 64-bit one. A plain conversion of a value beyond the float range is undefined
// behaviour; rounding to nearest gives the largest float up to half an ulp above it, infinity beyond.
float nearest_f32(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    // The largest float is 2^128 - 2^104 and its neighbour below is 2^104 away, so half a step is
    // 2^103. The sum with kMax is exact in a double.
    constexpr double kHalfUlpAboveMax = 0x1p103;
    // NaN has to leave first: it fails both comparisons below and would come out as infinity.
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(value) <= kMax) return static_cast<float>(value);
    // A value exactly half a step above the maximum goes to infinity, as a tie does in
    // round-to-nearest-even; hence the strict comparison. The magnitude is settled here and the
    // sign put back afterwards.
    const float big = std::fabs(value) < kMax + kHalfUlpAboveMax ? std::numeric_limits<float>::max()
                                                                 : std::numeric_limits<float>::infinity();
    return value < 0 ? -big : big;
}

QueryParserError field_does_not_exist(std::string name) {
    return QueryParserError::with_text(Kind::FieldDoesNotExist, std::move(name));
}
QueryParserError unsupported(std::string message) {
    return QueryParserError::with_text(Kind::UnsupportedQuery, std::move(message));
}

constexpr const char* kRangeNeedsField = "Range query need to target a specific field.";
constexpr const char* kTermSetNeedsField = "Term set query need to target a specific field.";
constexpr const char* kFieldExistsUnsupported = "Field exists query is not supported.";
constexpr const char* kRangeOnJson = "Range query are not supported on json field.";

}  // namespace

QueryParser::QueryParser(Schema schema, std::vector<Field> default_fields, TokenizerManager tokenizers)
    : m_schema(std::move(schema)), m_default_fields(std::move(default_fields)), m_tokenizers(std::move(tokenizers)) {}

Resolved<ResolvedNode> QueryParser::resolve_tree(const InputNode& tree) const {
    Resolved<ResolvedNode> resolved = resolve_node(tree);
    const ResolvedNode::Clauses* root = resolved.value.as_clauses();
    // A root without members matches nothing and is a valid result, so it must not be reported as
    // a query made of exclusions only.
    const bool empty_root = root && root->members.empty();
    if (!empty_root && matches_only_by_exclusion(resolved.value)) {
        resolved.errors.push_back(QueryParserError::bare(Kind::AllButQueryForbidden));
        // A caller that keeps the tree despite the error gets every document but the excluded ones.
        ResolvedNode* node = &resolved.value;
        while (ResolvedNode::Boost* boost = node->as_boost()) node = boost->node.get();
        // The boosts were stepped through because the extra clause must sit in the same list as
        // the exclusions. A list of MustNot a becomes MustNot a, Should all, which matches every
        // document without a.
        if (ResolvedNode::Clauses* clauses = node->as_clauses())
            clauses->members.push_back(
                {Occurrence::Should, std::make_unique<ResolvedNode>(ResolvedNode::literal(AllLiteral{}))});
    }
    return resolved;
}

// Always gives a node, even for a part that failed: that part becomes an empty clause list, which
// prune_empty_clauses removes before building. This keeps the siblings of a failed part in the
// tree.
Resolved<ResolvedNode> QueryParser::resolve_node(const InputNode& node) const {
    if (const InputNode::Group* group = node.as_group()) {
        Resolved<ResolvedNode> out{ResolvedNode::empty_clauses(), {}};
        auto& members = out.value.as_clauses()->members;
        // Only members without an occurrence of their own take this default. With the conjunction
        // setting, a member written plainly becomes Must, while one marked MustNot stays MustNot.
        const Occurrence by_default = m_conjunction_by_default ? Occurrence::Must : Occurrence::Should;
        for (const query_grammar::GroupMember& member : group->members) {
            Resolved<ResolvedNode> child = resolve_node(member.node);
            members.push_back({member.occurrence.value_or(by_default), std::make_unique<ResolvedNode>(std::move(child.value))});
            // Children's errors are appended in member order, so the front error, the one
            // parse_query returns, belongs to the earliest failing part of the query.
            for (QueryParserError& e : child.errors) out.errors.push_back(std::move(e));
        }
        return out;
    }
    if (const InputNode::Leaf* leaf = node.as_leaf()) {
        Resolved<std::optional<ResolvedNode>> r = resolve_leaf(*leaf->leaf);
        if (!r.value) return {ResolvedNode::empty_clauses(), std::move(r.errors)};
        return {std::move(*r.value), std::move(r.errors)};
    }
    // A node is a group, a leaf or a boost. The first two have returned by now, so the pointer is
    // dereferenced without a test; a fourth kind of node would need its own branch above.
    const InputNode::Boosted& boosted = *node.as_boosted();
    Resolved<ResolvedNode> inner = resolve_node(*boosted.node);
    const float factor = nearest_f32(boosted.factor);
    // The test runs on the narrowed factor, so a 64-bit factor that rounds to 1.0 leaves no boost
    // node either.
    if (is_unit_boost(factor)) return inner;
    return {ResolvedNode::boosted(std::move(inner.value), factor), std::move(inner.errors)};
}

// Value and errors are independent. A leaf may give a value with errors, when some of its fields
// or set values failed, an error without a value, or neither, as for a range open at both ends.
Resolved<std::optional<ResolvedNode>> QueryParser::resolve_leaf(const InputLeaf& leaf) const {
    using Out = Resolved<std::optional<ResolvedNode>>;
    const auto fail = [](QueryParserError e) {
        Out out{std::nullopt, {}};
        out.errors.push_back(std::move(e));
        return out;
    };
    return std::visit(
        [&](const auto& l) -> Out {
            using T = std::decay_t<decltype(l)>;
            if constexpr (std::is_same_v<T, InputLeaf::MatchAll>) {
                return Out{ResolvedNode::literal(AllLiteral{}), {}};
            } else if constexpr (std::is_same_v<T, InputLeaf::FieldExists>) {
                return fail(unsupported(kFieldExistsUnsupported));
            } else if constexpr (std::is_same_v<T, InputLeaf::Text>) {
                // Targets: (field, JSON path).
                std::vector<std::pair<Field, std::string>> targets;
                if (l.field) {
                    // find_field gives the field and the rest of the name as a JSON path, which is
                    // empty when the name is the field itself.
                    if (const auto found = m_schema.find_field(*l.field)) {
                        targets.emplace_back(found->first, std::string(found->second));
                    } else {
                        // A name the schema does not know is tried as a path inside each indexed
                        // JSON default field. With a JSON default field attrs, the name color
                        // targets the path color in attrs. Only when no such field exists is the
                        // name an error.
                        for (const Field f : m_default_fields) {
                            const FieldType& type = m_schema.entry(f).field_type();
                            if (type.kind() == FieldTypeKind::JsonObject && type.is_indexed())
                                targets.emplace_back(f, *l.field);
                        }
                        if (targets.empty()) return fail(field_does_not_exist(*l.field));
                    }
                } else {
                    if (m_default_fields.empty()) return fail(QueryParserError::bare(Kind::NoDefaultFieldDeclared));
                    for (const Field f : m_default_fields) targets.emplace_back(f, std::string());
                }
                Out out{std::nullopt, {}};
                std::vector<ResolvedNode> nodes;
                for (const auto& [field, path] : targets) {
                    auto literals = convert_text(field, path, l);
                    if (!literals) {
                        // A field that cannot take the text does not stop the others. With a text
                        // field and a U64 field as defaults, a word gives a literal for the first
                        // and an ExpectedInt error for the second.
                        out.errors.push_back(std::move(literals).error());
                        continue;
                    }
                    const auto boost = m_field_boosts.find(field);
                    const float factor = boost == m_field_boosts.end() ? 1.0f : boost->second;
                    // One field can give several literals, as JSON text does, and each is wrapped
                    // on its own, so all of them carry the field's boost.
                    for (ResolvedLiteral& literal : *literals) {
                        ResolvedNode node = ResolvedNode::literal(std::move(literal));
                        nodes.push_back(is_unit_boost(factor) ? std::move(node)
                                                              : ResolvedNode::boosted(std::move(node), factor));
                    }
                }
                // A single node stands by itself. Several are joined as Should whatever the
                // parser's default is, since the text needs to be found in only one of the fields.
                // With no node at all the list is empty and is pruned later.
                if (nodes.size() == 1) {
                    out.value = std::move(nodes.front());
                } else {
                    ResolvedNode::Clauses clauses;
                    for (ResolvedNode& n : nodes)
                        clauses.members.push_back({Occurrence::Should, std::make_unique<ResolvedNode>(std::move(n))});
                    out.value = ResolvedNode(std::move(clauses));
                }
                return out;
            } else if constexpr (std::is_same_v<T, InputLeaf::Range>) {
                if (!l.field) return fail(unsupported(kRangeNeedsField));
                const auto found = m_schema.find_field(*l.field);
                if (!found) return fail(field_does_not_exist(*l.field));
                const auto [field, path] = *found;
                const FieldEntry& entry = m_schema.entry(field);
                Out out{std::nullopt, {}};
                // Reads one end of the range. A star means unbounded even when the grammar gave it
                // as an ordinary value. A refused value records its error and leaves that end
                // open, so the other end is still checked and two bad ends give two errors.
                const auto bound = [&](const InputBound& input) {
                    const std::string_view text =
                        input.kind == InputBound::Kind::Unbounded ? std::string_view("*") : std::string_view(input.value);
                    if (text == "*") return TermBound::unbounded();
                    auto term = boundary_term(field, path, text);
                    if (!term) {
                        out.errors.push_back(std::move(term).error());
                        return TermBound::unbounded();
                    }
                    const auto kind = input.kind == InputBound::Kind::Excluded ? TermBound::Kind::Excluded
                                                                                : TermBound::Kind::Included;
                    return TermBound{kind, std::move(*term)};
                };
                TermBound lower = bound(l.lower);
                TermBound upper = bound(l.upper);
                // A range open at both ends restricts nothing and gives no literal, so the leaf
                // resolves to an empty list.
                if (lower.is_unbounded() && upper.is_unbounded()) return out;
                // The literal carries no JSON path and needs none: at least one end holds a term
                // from boundary_term, which refuses any non-empty path.
                out.value = ResolvedNode::literal(
                    RangeLiteral{entry.name(), entry.field_type().term_type(), std::move(lower), std::move(upper)});
                return out;
            } else {
                static_assert(std::is_same_v<T, InputLeaf::TermSet>);
                if (!l.field) return fail(unsupported(kTermSetNeedsField));
                const auto found = m_schema.find_field(*l.field);
                if (!found) return fail(field_does_not_exist(*l.field));
                const auto [field, path] = *found;
                Out out{std::nullopt, {}};
                // Set values are read by the same rules as range ends, so each must give exactly
                // one term and JSON fields are refused.
                SetLiteralTerms terms = set_literal_terms(
                    [this](Field f, std::string_view p, std::string_view t) { return boundary_term(f, p, t); }, field,
                    path, l.terms);
                // Errors of single values are passed on beside the literal, which keeps the values
                // that could be read.
                out.errors = std::move(terms.errors);
                out.value = ResolvedNode::literal(
                    SetLiteral{std::move(terms.terms), field, m_schema.entry(field).field_type().term_type()});
                return out;
            }
        },
        leaf.content);
}

std::expected<Analyzer, QueryParserError> QueryParser::analyser_of(const FieldEntry& entry,
                                                                   const TextFieldIndexing& indexing) const {
    // The schema holds only the tokenizer's name, so a name the manager lacks comes to light here,
    // and the error names both the tokenizer and the field.
    std::optional<Analyzer> analyser = tokenizer_manager_get(m_tokenizers, indexing.tokenizer);
    if (!analyser) return std::unexpected(QueryParserError::unknown_tokenizer(indexing.tokenizer, entry.name()));
    return std::move(*analyser);
}

std::expected<std::vector<ResolvedLiteral>, QueryParserError> QueryParser::convert_text(
    Field field, std::string_view json_path, const InputLeaf::Text& leaf) const {
    const FieldEntry& entry = m_schema.entry(field);
    const FieldType& type = entry.field_type();
    // This check has to come first: the text and JSON branches dereference the field's indexing
    // options without testing them.
    if (!type.is_indexed()) return std::unexpected(QueryParserError::with_text(Kind::FieldNotIndexed, entry.name()));
    if (!json_path.empty() && type.kind() != FieldTypeKind::JsonObject)
        return std::unexpected(field_does_not_exist(entry.name() + "." + std::string(json_path)));
    std::vector<ResolvedLiteral> literals;
    switch (type.kind()) {
        case FieldTypeKind::Text: {
            const TextFieldIndexing& indexing = *type.text_options().indexing;
            auto analyser = analyser_of(entry, indexing);
            if (!analyser) return std::unexpected(std::move(analyser).error());
            auto literal = analyse_text_literal(entry.name(), field, leaf.text, leaf.slop, leaf.prefix, indexing, *analyser);
            if (!literal) return std::unexpected(std::move(literal).error());
            // Text that leaves no tokens after analysis gives an empty list, not an error, so a
            // query made only of dropped words matches nothing.
            if (*literal) literals.push_back(std::move(**literal));
            return literals;
        }
        case FieldTypeKind::JsonObject: return convert_json_text(field, json_path, leaf.text);
        default: {
            // Every other type takes the whole text as one value, without a tokenizer.
            auto term = typed_term(field, leaf.text);
            if (!term) return std::unexpected(std::move(term).error());
            literals.push_back(TermLiteral{std::move(*term)});
            return literals;
        }
    }
}

// Reads the text in two ways, because a JSON leaf may have been indexed as a typed value or as
// text. The input 42 can give a typed term and a token term; resolve_leaf joins them as Should, so
// either one matches.
std::expected<std::vector<ResolvedLiteral>, QueryParserError> QueryParser::convert_json_text(
    Field field, std::string_view json_path, std::string_view text) const {
    const FieldEntry& entry = m_schema.entry(field);
    const JsonObjectOptions& options = entry.field_type().json_object_options();
    const TextFieldIndexing& indexing = *options.indexing;
    auto analyser = analyser_of(entry, indexing);
    if (!analyser) return std::unexpected(std::move(analyser).error());
    std::vector<ResolvedLiteral> literals;
    // A JSON term starts with room for 100 value bytes: path and value of a typical leaf.
    Term term = Term::with_capacity(100);
    // The writer is handed this term to work on and serves both readings below, so the term must
    // stay alive as long as the writer does.
    JsonTermWriter writer = json_term_writer_for_path(field, json_path, options.expand_dots_enabled, term);
    if (std::optional<Term> typed = json_term_from_user_input(writer, text)) literals.push_back(TermLiteral{std::move(*typed)});
    std::vector<std::pair<std::uint64_t, Term>> pairs = json_text_terms(writer, text, *analyser);
    if (pairs.size() > 1) {
        // Several tokens need a phrase, and a phrase needs positions. The error replaces the whole
        // result, including a typed term already found.
        if (!has_positions(indexing.record))
            return std::unexpected(QueryParserError::with_text(Kind::FieldDoesNotHavePositionsIndexed, entry.name()));
        PhraseLiteral phrase;
        for (auto& [position, term] : pairs) phrase.terms.emplace_back(static_cast<std::uint32_t>(position), std::move(term));
        literals.push_back(std::move(phrase));
    } else if (pairs.size() == 1) {
        // A lone token needs no positions, so a field indexed without them can still be searched
        // word by word.
        literals.push_back(TermLiteral{std::move(pairs.front().second)});
    }
    return literals;
}

// The number of tokens decides the result: none gives no literal, one a term, two or more a
// phrase. field_name serves only the error message.
std::expected<std::optional<ResolvedLiteral>, QueryParserError> QueryParser::analyse_text_literal(
    std::string_view field_name, Field field, std::string_view text, std::uint32_t slop, bool prefix,
    const TextFieldIndexing& indexing, Analyzer& analyser) const {
    std::vector<std::pair<std::uint32_t, Term>> pairs;
    TokenStream& stream = analyser.token_stream(text);
    // Each term keeps the position its token reports instead of a running count. If the tokenizer
    // reports 0 and 2, the phrase keeps the gap and the two words must stand two positions apart.
    while (const Token* token = stream.next())
        pairs.emplace_back(static_cast<std::uint32_t>(token->position), Term::from_field_text(field, token->text));
    if (pairs.size() >= 2) {
        if (!has_positions(indexing.record))
            return std::unexpected(
                QueryParserError::with_text(Kind::FieldDoesNotHavePositionsIndexed, std::string(field_name)));
        return PhraseLiteral{std::move(pairs), slop, prefix};
    }
    // Phrases have returned by now, so a prefix request reaching this test has one token or none,
    // and both are refused: the last term serves as the prefix and needs at least one word before
    // it.
    if (prefix)
        return std::unexpected(
            QueryParserError::phrase_prefix_requires_at_least_two_terms(std::string(text), indexing.tokenizer));
    if (pairs.size() == 1) return TermLiteral{std::move(pairs.front().second)};
    return std::optional<ResolvedLiteral>{};
}

// Makes the single term that a range end or a set value stands for. The checks run from the field
// to the text: whether the field can answer at all, then the JSON refusals, then the reading of
// the value.
std::expected<Term, QueryParserError> QueryParser::boundary_term(Field field, std::string_view json_path,
                                                                 std::string_view text) const {
    const FieldEntry& entry = m_schema.entry(field);
    const FieldType& type = entry.field_type();
    // For the types listed here a fast field is enough, even without an index. Text, facet, bytes
    // and JSON fields have to be indexed.
    bool servable = type.is_indexed();
    switch (type.kind()) {
        case FieldTypeKind::U64:
        case FieldTypeKind::I64:
        case FieldTypeKind::F64:
        case FieldTypeKind::Bool:
        case FieldTypeKind::Date:
        case FieldTypeKind::IpAddr: servable = servable || type.is_fast(); break;
        default: break;
    }
    if (!servable) return std::unexpected(QueryParserError::with_text(Kind::FieldNotIndexed, entry.name()));
    // A JSON field is refused with or without a path. The separate test on the path gives other
    // field types their own message when a path follows their name.
    if (!json_path.empty()) {
        if (type.kind() == FieldTypeKind::JsonObject) return std::unexpected(unsupported(kRangeOnJson));
        return std::unexpected(unsupported("Json path is not supported for field " + debug_quoted(entry.name())));
    }
    if (type.kind() == FieldTypeKind::JsonObject) return std::unexpected(unsupported(kRangeOnJson));
    if (type.kind() != FieldTypeKind::Text) return typed_term(field, text);
    auto analyser = analyser_of(entry, *type.text_options().indexing);
    if (!analyser) return std::unexpected(std::move(analyser).error());
    std::optional<Term> only;
    bool several = false;
    TokenStream& stream = analyser->token_stream(text);
    while (const Token* token = stream.next()) {
        // The flag is updated before the new term is stored; the other way round, the first token
        // would already count as several. For two tokens, the first pass leaves it false and the
        // second finds only filled and sets it.
        several = several || only.has_value();
        only = Term::from_field_text(field, token->text);
    }
    // Text without any token is refused here too, with the same message as text with several,
    // because a bound needs exactly one term to compare with.
    if (!only || several)
        return std::unexpected(unsupported("Range query boundary cannot have multiple tokens: " + debug_quoted(text) + "."));
    return std::move(*only);
}

// Reads the text strictly by the field's type and makes a term of that type. The reader's own
// failure text goes into the error, whose kind tells which sort of value was expected.
std::expected<Term, QueryParserError> QueryParser::typed_term(Field field, std::string_view text) const {
    const auto with = [](Kind kind, std::string failure) {
        return std::unexpected(QueryParserError::with_parse_error(kind, std::move(failure)));
    };
    switch (m_schema.entry(field).field_type().kind()) {
        case FieldTypeKind::U64: {
            auto v = query_parser::read_u64(text);
            if (!v) return with(Kind::ExpectedInt, v.error());
            return Term::from_field_u64(field, *v);
        }
        case FieldTypeKind::I64: {
            auto v = query_parser::read_i64(text);
            if (!v) return with(Kind::ExpectedInt, v.error());
            return Term::from_field_i64(field, *v);
        }
        case FieldTypeKind::F64: {
            auto v = query_parser::read_f64(text);
            if (!v) return with(Kind::ExpectedFloat, v.error());
            return Term::from_field_f64(field, *v);
        }
        case FieldTypeKind::Bool: {
            auto v = query_parser::read_bool(text);
            if (!v) return with(Kind::ExpectedBool, v.error());
            return Term::from_field_bool(field, *v);
        }
        case FieldTypeKind::Date: {
            auto v = query_parser::read_date(text);
            if (!v) return with(Kind::DateFormatError, v.error());
            return Term::from_field_date(field, *v);
        }
        case FieldTypeKind::Facet: {
            auto encoded = parse_facet_text(text);
            if (!encoded) return std::unexpected(QueryParserError::facet_format_error(text));
            // The term is made from the encoded form of the facet, not from the text the user
            // typed, and it carries the Facet type explicitly.
            return Term::from_field_bytes_typed(TermType::Facet, field, std::span(
                reinterpret_cast<const std::uint8_t*>(encoded->data()), encoded->size()));
        }
        case FieldTypeKind::Bytes: {
            auto v = query_parser_decode_base64(text);
            if (!v) return with(Kind::ExpectedBase64, v.error().debug());
            return Term::from_field_bytes(field, *v);
        }
        case FieldTypeKind::IpAddr: {
            auto v = query_parser::read_ip(text);
            if (!v) return with(Kind::IpFormatError, v.error());
            return Term::from_field_ip_addr(field, *v);
        }
        // Both callers send text and JSON fields elsewhere before calling, so arriving here is a
        // programming error and not bad user input. A new caller must keep to the same rule, as no
        // error value is returned for it.
        case FieldTypeKind::Text:
        case FieldTypeKind::JsonObject: break;
    }
    fatal("typed_term: text and JSON values are analysed, not read");
}

}  // namespace fendra
