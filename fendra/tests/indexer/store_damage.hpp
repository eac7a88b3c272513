#pragma once
// Damages a segment's document store the way a bad disk block would: the skip index is overwritten with 0xFF while
// the file footer is written anew, so only the store's own checks can notice.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/directory/directory.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/segment/segment_meta.hpp"
#include "fendra/src/store/footer.hpp"

namespace fendra::indexer::testing {

inline void damage_store_skip_index(const directory::Directory& directory, const segment::SegmentMeta& meta,
                                    const Schema& schema) {
    const FileSlice store_file = MUST(SegmentReader::open(directory, meta, schema))->store_file();
    const auto [footer, body] = MUST(doc_store_footer_extract(store_file));
    const SharedBytes original = MUST(store_file.read_bytes());
    std::vector<std::uint8_t> damaged(original.as_span().begin(), original.as_span().end());
    ASSERT_LT(footer.offset, damaged.size() - kDocStoreFooterSize);
    for (std::size_t i = footer.offset; i < damaged.size() - kDocStoreFooterSize; ++i) damaged[i] = 0xFF;
    const std::string path = meta.relative_path(segment::SegmentComponent::Store);
    MUST(directory.delete_file(path));
    directory::FileWriteHandle out = MUST(directory.open_write(path));
    MUST(out.write_all(damaged));
    MUST(out.terminate());
}

}  // namespace fendra::indexer::testing
