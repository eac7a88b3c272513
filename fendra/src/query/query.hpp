#pragma once
// Query: the immutable, cloneable description of what to match; it knows no index. weight() binds it to a
// searcher and a scoring decision. A holder recovers the concrete kind with as<T>().
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "fendra/src/core/doc_address.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/query/explanation.hpp"
#include "fendra/src/query/scoring_context.hpp"
#include "fendra/src/query/weight.hpp"

namespace fendra {

class Searcher;
class Term;

// The role of a clause in a boolean combination, stored as one byte.
enum class Occur : std::uint8_t { Should = 0, Must = 1, MustNot = 2 };
// "Should", "Must", "MustNot".
[[nodiscard]] const char* occur_debug(Occur occur) noexcept;

// Called once per term a query holds, with whether the query needs the term's positions.
using QueryTermVisitor = std::function<void(const Term& term, bool needs_positions)>;

class Query {
public:
    virtual ~Query() = default;

    [[nodiscard]] virtual std::unique_ptr<Query> box_clone() const = 0;
    [[nodiscard]] virtual std::string debug() const = 0;
    [[nodiscard]] virtual FendraResult<std::unique_ptr<Weight>> weight(const ScoringContext& context) const = 0;
    // Default: the weight with scoring enabled on the searcher, explaining the address's document in its segment.
    [[nodiscard]] virtual FendraResult<Explanation> explain(const Searcher& searcher, DocAddress address) const;
    // Default: the weight with scoring disabled, its count summed over the searcher's segments.
    [[nodiscard]] virtual FendraResult<std::uint64_t> count(const Searcher& searcher) const;
    // Default: visits nothing.
    virtual void query_terms(const QueryTermVisitor& visitor) const;

    template <typename T>
    [[nodiscard]] const T* as() const noexcept {
        return dynamic_cast<const T*>(this);
    }
};

}  // namespace fendra
