#pragma once
// "meta.json" in a directory: loading it, and replacing it at index creation, at each commit and at the end of
// each merge. The file is always read and written whole, through the directory's atomic read and atomic write,
// so a load running beside a save sees either the previous complete file or the new one.
//
// Neither loading nor saving takes a lock: saves come one at a time from the thread that creates the index or
// from the segment updater's single thread, and whoever must keep garbage collection away while it opens the
// listed segments (a new searcher) takes the meta lock around the load itself.
//
// Through the index's managed directory, the atomic write records "meta.json" as a managed file and adds no
// footer; garbage collection never deletes it because "meta.json" is always among the living files.
#include "fendra/src/directory/directory.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/index/index_meta.hpp"

namespace fendra {

// Reads "meta.json" and registers its segments in `inventory`, in file order. A failed read is returned as it
// is (the OpenReadError kind: FileDoesNotExist when there is no index); bytes that are not UTF-8 or that break
// the reading rules are DataCorruption of "meta.json". Nothing is registered on failure.
[[nodiscard]] FendraResult<IndexMeta> index_load_metas(const directory::Directory& directory,
                                                       segment::SegmentMetaInventory& inventory);

// Replaces "meta.json" with `metas`. The folder is synced first, so the segment files the new file names are
// durable before it is published; a failed sync leaves the old file in place. Failures are the IoError kind.
[[nodiscard]] FendraResult<void> save_metas(const IndexMeta& metas, const directory::Directory& directory);

// The first "meta.json" of a new index: no segments, opstamp 0, no payload; then the folder is synced again so
// the new file's entry is durable. The caller has checked the settings against the schema. A failure of that
// last sync is an IoError with the file already written.
[[nodiscard]] FendraResult<void> save_new_metas(const Schema& schema, const IndexSettings& settings,
                                                const directory::Directory& directory);

// An index exists in a directory exactly when the directory holds "meta.json".
[[nodiscard]] FendraResult<bool> index_exists(const directory::Directory& directory);

}  // namespace fendra
