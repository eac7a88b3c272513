#pragma once
// The name the engine's first callers gave the top-documents collector; it is TopScoreCollector.
#include "fendra/src/collector/top_score_collector.hpp"

namespace fendra {

using TopDocs = TopScoreCollector;

}  // namespace fendra
