#pragma once
// DeleteTarget: what a queued delete operation matches in a segment. It is built once, when the delete is made,
// and then run over every segment that existed before the delete (new segments, merged ones, committed ones), on
// whichever thread applies deletes to that segment; so it is immutable and safe to share between threads.
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/query/weight.hpp"

namespace fendra {
class SegmentReader;
}

namespace fendra::indexer {

class DeleteTarget {
public:
    virtual ~DeleteTarget() = default;
    // Reports, in ascending runs, every document of the segment the target matches, deleted ones included (the
    // caller decides what a match does). Read errors come back unchanged.
    [[nodiscard]] virtual FendraResult<void> for_each_no_score(const SegmentReader& reader,
                                                               const DocRunCallback& callback) const = 0;
};

}  // namespace fendra::indexer
