#pragma once
// Damages one term's postings in a written segment's .idx file, for the tests of what searches and merges do with
// a damaged file: the term's bytes are found through its dictionary entry and handed to a function that changes
// them in place, with where their parts lie.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra-common/src/vint.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/directory/composite_file.hpp"

namespace fendra::testing {

// Where the parts of one term's postings lie in its bytes.
struct PostingsLayout {
    std::size_t skip_start = 0;
    std::size_t entry_size = 0;  // of the skip entries
    std::vector<std::size_t> block_starts;
    std::size_t tail_start = 0;
};

inline PostingsLayout postings_layout(std::span<const std::uint8_t> bytes, std::uint32_t doc_freq,
                                      IndexRecordOption option) {
    PostingsLayout layout;
    const std::uint32_t blocks = doc_freq / kCompressionBlockSize;
    if (blocks == 0) return layout;
    ByteCursor cursor = bytes;
    const std::uint64_t skip_len = MUST(vint_deserialize(cursor));
    layout.skip_start = bytes.size() - cursor.size();
    layout.entry_size = skip_entry_size(option);
    std::size_t at = layout.skip_start + static_cast<std::size_t>(skip_len);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const std::uint8_t* entry = bytes.data() + layout.skip_start + b * layout.entry_size;
        layout.block_starts.push_back(at);
        const unsigned tf_bits = option == IndexRecordOption::Basic ? 0 : entry[5];
        at += 16u * ((entry[4] & kDocBitsMask) + tf_bits);
    }
    layout.tail_start = at;
    return layout;
}

inline void set_u32_le(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

using PostingsDamager = std::function<void(std::span<std::uint8_t> term_bytes, const PostingsLayout& layout)>;

// Rewrites the term's postings in the segment's .idx file (through `directory`, footer kept) with `damage`.
inline void damage_postings(const directory::Directory& directory, const segment::SegmentMeta& meta,
                            const Schema& schema, const Term& term, const PostingsDamager& damage) {
    const std::string path = meta.relative_path(segment::SegmentComponent::Postings);
    const auto composite = MUST(directory::CompositeFile::open(MUST(directory.open_read(path))));
    const FileSlice section = *composite.open_read(term.field().id);
    const auto reader = MUST(SegmentReader::open(directory, meta, schema));
    const auto index = MUST(reader->inverted_index(term.field()));
    const TermInfo info = *MUST(index->get_term_info(term));
    std::vector<std::uint8_t> file = MUST(directory.atomic_read(path));
    const std::span<std::uint8_t> bytes =
        std::span(file).subspan(section.start() + kPostingsHeaderSize + info.postings_range.start,
                                info.postings_range.end - info.postings_range.start);
    damage(bytes, postings_layout(bytes, info.doc_freq, index->record_option()));
    MUST(directory.atomic_write(path, file));
}

}  // namespace fendra::testing
