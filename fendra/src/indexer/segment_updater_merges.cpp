#include "fendra/src/indexer/segment_updater.hpp"

namespace fendra::indexer {

// The merge policy and the merge operations plug in here: after every add-segment and commit task the updater
// offers them the segments not being merged. Until they are wired, segments are never merged automatically; an
// index then grows one segment per worker and commit, which searches and deletes handle the same way.
void SegmentUpdater::consider_merge_options() const {}

}  // namespace fendra::indexer
