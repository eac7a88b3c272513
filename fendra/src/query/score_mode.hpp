#pragma once
// How a combinator scores its documents: UnitScore when no score is wanted (scoring disabled, exclusions, runs
// without scores), every document scoring 1.0; SumScore, each document scoring the sum of its children's scores,
// added in 32-bit float in the order they arrive.
#include <cstdint>

namespace fendra {

enum class ScoreMode : std::uint8_t { UnitScore, SumScore };

}  // namespace fendra
