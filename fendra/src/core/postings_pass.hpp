#pragma once
// One pass of a search over one segment (a collector's, a count's, an explanation's, a delete's), with a
// PostingsDamageScope open around it: a postings list found damaged part-way ended early, so the pass saw only
// part of it, and its result (or its error, which the early end may have caused: "does not match") gives way to
// the data-corruption error naming the segment. The pass runs on the calling thread.
#include <string_view>
#include <type_traits>
#include <utility>

#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/postings/postings_damage.hpp"

namespace fendra {

class SegmentReader;

// DataCorruption "postings of segment <short id>: <what>".
[[nodiscard]] FendraError postings_damage_error(const SegmentReader& reader, std::string_view what);

template <typename Pass>
[[nodiscard]] std::invoke_result_t<Pass&> checked_postings_pass(const SegmentReader& reader, Pass&& pass) {
    const PostingsDamageScope scope;
    std::invoke_result_t<Pass&> result = pass();
    if (scope.first()) [[unlikely]]
        return std::unexpected(postings_damage_error(reader, *scope.first()));
    return result;
}

}  // namespace fendra
