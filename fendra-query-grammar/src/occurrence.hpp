#pragma once
// How a member of a boolean combination takes part in a match. Shared by the user-input tree, the query parser and
// the engine's boolean query, so it lives in the lowest library that needs it.
#include <cstdint>
#include <string_view>

namespace fendra {

// Declared order matters to callers that sort or compare occurrences.
enum class Occurrence : std::uint8_t {
    Should,   // may match; raises the score when it does
    Must,     // has to match
    MustNot,  // must not match; never adds to the score
};

// The name as it appears in printed forms: "Should", "Must" or "MustNot".
[[nodiscard]] constexpr std::string_view occurrence_name(Occurrence occurrence) {
    switch (occurrence) {
    case Occurrence::Should: return "Should";
    case Occurrence::Must: return "Must";
    case Occurrence::MustNot: return "MustNot";
    }
    return "Should";
}

}  // namespace fendra
