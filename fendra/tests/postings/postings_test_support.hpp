/*
 * Writes a segment's term, postings and positions files into a RAM directory and reads them back,
 * so that tests can compare exact bytes. A test builds a schema, fills fields through the
 * serializer of `SegmentFiles`, calls `close()` once, and then reads through the composite files.
 * Before `close()` the reading accessors would dereference empty optionals, and after it
 * `serializer()` would.
 */
#pragma once
// Shared fixtures of the postings tests: a segment's three inverted-index files written into memory and opened back.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra/src/directory/composite_file.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/postings/postings_serializer.hpp"
#include "fendra/src/schema/schema.hpp"

namespace fendra::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

inline TextOptions text_options(IndexRecordOption record, bool fieldnorms = true) {
    return TextOptions{}.set_indexing(TextFieldIndexing{record, fieldnorms, "default"});
}

// One schema field per record option: 0 basic, 1 freq, 2 position; field 3 is a JSON field with positions.
inline Schema three_option_schema() {
    // Field ids follow the order of these calls, so reordering them would change what tests mean
    // by `Field{0}` to `Field{3}`.
    SchemaBuilder b;
    b.add_text_field("basic", text_options(IndexRecordOption::Basic));
    b.add_text_field("freq", text_options(IndexRecordOption::WithFreqs));
    b.add_text_field("pos", text_options(IndexRecordOption::WithFreqsAndPositions));
    JsonObjectOptions json;
    json.indexing = TextFieldIndexing{IndexRecordOption::WithFreqsAndPositions, true, "default"};
    b.add_field(FieldEntry("json", FieldType::json_object(json)));
    return std::move(b).build();
}

// The written `.term`, `.idx` and `.pos` files of one segment, kept in memory.
class SegmentFiles {
public:
    // The schema is copied into `m_schema` before it is moved into the serializer. Members
    // initialise in declaration order, which also makes `m_dir` ready for the three `open_write`
    // calls.
    explicit SegmentFiles(Schema schema)
        : m_schema(schema),
          m_serializer(std::in_place, std::move(schema), directory::CompositeWrite(MUST(m_dir.open_write("s.term"))),
                       directory::CompositeWrite(MUST(m_dir.open_write("s.idx"))),
                       directory::CompositeWrite(MUST(m_dir.open_write("s.pos")))) {}

    InvertedIndexSerializer& serializer() { return *m_serializer; }

    void close() {
        // A failed assertion returns from this method only, not from the calling test, and leaves
        // the three readers empty.
        ASSERT_TRUE(std::move(*m_serializer).close().has_value());
        m_serializer.reset();
        m_terms = MUST(directory::CompositeFile::open(MUST(m_dir.open_read("s.term"))));
        m_postings = MUST(directory::CompositeFile::open(MUST(m_dir.open_read("s.idx"))));
        m_positions = MUST(directory::CompositeFile::open(MUST(m_dir.open_read("s.pos"))));
    }

    [[nodiscard]] const directory::CompositeFile& terms() const { return *m_terms; }
    [[nodiscard]] const directory::CompositeFile& postings() const { return *m_postings; }
    [[nodiscard]] const directory::CompositeFile& positions() const { return *m_positions; }
    [[nodiscard]] const Schema& schema() const { return m_schema; }

    static Bytes read(const std::optional<FileSlice>& slice) {
        // A missing section reads as no bytes, just like an empty one; a test for absence has to
        // ask `open_read` itself.
        if (!slice) return {};
        return MUST(slice->read_bytes()).to_vector();
    }
    // The result includes the section's eight-byte header, which must be skipped before a term's
    // `postings_range` applies.
    [[nodiscard]] Bytes postings_of(Field f) const { return read(m_postings->open_read(f.id)); }
    [[nodiscard]] Bytes positions_of(Field f) const { return read(m_positions->open_read(f.id)); }

private:
    Schema m_schema;
    directory::RamDirectory m_dir;
    std::optional<InvertedIndexSerializer> m_serializer;
    std::optional<directory::CompositeFile> m_terms;
    std::optional<directory::CompositeFile> m_postings;
    std::optional<directory::CompositeFile> m_positions;
};

}  // namespace fendra::testing
