#pragma once
// DeleteTarget: what a queued delete operation matches in a segment. It is built once, when the delete is made,
// and then run over every segment that existed before the delete (new segments, merged ones, committed ones), on
// whichever thread applies deletes to that segment; so it is immutable and safe to share between threads.
#include <cstdint>
#include <functional>
#include <span>

#include "fendra/src/error/fendra_error.hpp"

namespace fendra {
class SegmentReader;
}

namespace fendra::indexer {

// Called with runs of matching document ids, ascending across runs; deleted documents are included (the caller
// decides what a match does).
using DocRunCallback = std::function<void(std::span<const std::uint32_t>)>;

class DeleteTarget {
public:
    virtual ~DeleteTarget() = default;
    // Reports every document of the segment the target matches. Read errors come back unchanged.
    [[nodiscard]] virtual FendraResult<void> for_each_no_score(const SegmentReader& reader,
                                                               const DocRunCallback& callback) const = 0;
};

}  // namespace fendra::indexer
