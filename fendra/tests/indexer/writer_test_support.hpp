#pragma once
// Shared fixtures of the index writer's tests: a page schema (url as one raw term, body text, numeric id), pages,
// and what a fresh reader of the index finds (the stored ids of the live documents of meta.json's segments).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/index/index.hpp"
#include "fendra/src/indexer/index_writer.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/schema/term.hpp"
#include "fendra/src/schema/value.hpp"

namespace fendra::indexer::testing {

inline constexpr Field kUrl{0};
inline constexpr Field kBody{1};
inline constexpr Field kId{2};

inline Schema page_schema() {
    SchemaBuilder b;
    TextOptions url = TextOptions{}.set_indexing(TextFieldIndexing{IndexRecordOption::Basic, false, "raw"});
    url.stored = true;
    b.add_text_field("url", url);
    TextOptions body =
        TextOptions{}.set_indexing(TextFieldIndexing{IndexRecordOption::WithFreqsAndPositions, true, "default"});
    b.add_text_field("body", body);
    b.add_field(FieldEntry::create("id", FieldType::u64({.indexed = true, .stored = true})));
    TextOptions unindexed;
    unindexed.stored = true;
    b.add_text_field("note", unindexed);
    return std::move(b).build();
}

inline std::string url_of(std::uint64_t id) { return "https://exemplo.com.br/" + std::to_string(id); }

inline Document page(std::uint64_t id, std::string_view body = "casa azul") {
    Document doc;
    doc.add_text(kUrl, url_of(id));
    doc.add_text(kBody, body);
    doc.add(kId, OwnedValue(id));
    return doc;
}

// A page whose id has the wrong type: the segment writer refuses it.
inline Document bad_page() {
    Document doc;
    doc.add_text(kUrl, "https://exemplo.com.br/estragada");
    doc.add(kId, OwnedValue("not a number"));
    return doc;
}

inline Term url_term(std::uint64_t id) { return Term::from_field_text(kUrl, url_of(id)); }

// The stored ids of the live documents of the committed segments, sorted, read the way a new reader would.
inline std::vector<std::uint64_t> committed_ids(const Index& index) {
    std::vector<std::uint64_t> ids;
    for (const segment::SegmentMeta& meta : MUST(index.searchable_segment_metas())) {
        const auto reader = MUST(SegmentReader::open(index.directory(), meta, index.schema()));
        const auto store = MUST(reader->get_store_reader(1));
        reader->for_each_alive([&](std::uint32_t doc) {
            const Document stored = MUST(store.get(doc));
            const OwnedValue* id = stored.get_first(kId);
            ASSERT_NE(id, nullptr);
            ids.push_back(std::get<std::uint64_t>(id->value));
        });
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

inline std::vector<std::uint64_t> range_ids(std::uint64_t first, std::uint64_t end) {
    std::vector<std::uint64_t> ids;
    for (std::uint64_t i = first; i < end; ++i) ids.push_back(i);
    return ids;
}

inline constexpr std::size_t kBudget = 15'000'000;

}  // namespace fendra::indexer::testing
