#pragma once
// Shared fixtures of the segment writer's tests: a postings writer that records what it is given, schemas with a
// field of every type, and a segment over a managed in-memory directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra/src/directory/managed_directory.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/index/segment.hpp"
#include "fendra/src/indexer/segment_writer.hpp"
#include "fendra/src/postings/postings_writer.hpp"
#include "fendra/src/tokenizer/tokenizer_manager.hpp"

namespace fendra::indexer::testing {

// One subscribe call: the document, the position and the whole term key.
using Occurrence = std::tuple<std::uint32_t, std::uint32_t, std::string>;

class RecordingPostingsWriter final : public PostingsWriter {
public:
    void subscribe(std::uint32_t doc, std::uint32_t position, std::span<const std::uint8_t> term,
                   IndexingContext&) override {
        occurrences.emplace_back(doc, position, std::string(term.begin(), term.end()));
    }
    [[nodiscard]] IoResult<void> serialize(std::span<const TermAddr>, std::span<const std::string>,
                                           const indexer::DocIdMapping*, const IndexingContext&,
                                           FieldSerializer&) override {
        return {};
    }
    [[nodiscard]] std::uint64_t total_num_tokens() const noexcept override { return occurrences.size(); }

    std::vector<Occurrence> occurrences;
};

// The key of a JSON leaf: field id, 'j', the path id, the type byte, the value bytes.
inline std::string json_key(std::uint32_t field, std::uint32_t path_id, char type, std::string_view value) {
    std::string key;
    for (int s = 24; s >= 0; s -= 8) key.push_back(static_cast<char>(field >> s));
    key.push_back('j');
    for (int s = 24; s >= 0; s -= 8) key.push_back(static_cast<char>(path_id >> s));
    key.push_back(type);
    key.append(value);
    return key;
}

inline std::string u64_be(std::uint64_t v) {
    std::string out;
    for (int s = 56; s >= 0; s -= 8) out.push_back(static_cast<char>(v >> s));
    return out;
}

// A managed in-memory index folder with one new segment record.
struct SegmentFixture {
    explicit SegmentFixture(Schema schema, IndexSettings settings = {})
        : directory(std::make_shared<directory::ManagedDirectory>(
              MUST(directory::ManagedDirectory::open_managed(std::make_unique<directory::RamDirectory>())))),
          inventory(segment::SegmentMetaInventory::create()),
          segment(directory, std::move(schema), std::move(settings),
                  inventory->new_segment_meta(segment::SegmentId::generate_random(), 0)) {}

    [[nodiscard]] bool has(segment::SegmentComponent component) const {
        return MUST(directory->exists(segment.relative_path(component)));
    }

    std::shared_ptr<directory::ManagedDirectory> directory;
    std::shared_ptr<segment::SegmentMetaInventory> inventory;
    Segment segment;
};

// A segment writer over the fixture's segment with the standard analyzers for indexing and fast fields.
inline SegmentWriter open_writer(const SegmentFixture& f, std::size_t budget = 15'000'000) {
    return MUST(SegmentWriter::for_segment(budget, f.segment, tokenizer_manager_default(), tokenizer_manager_default()));
}

}  // namespace fendra::indexer::testing
