// A segment's files checked when the segment opens: one of another segment's files in its place (of the same kind,
// from a segment of the same or of another size, written by this release or by one that recorded no names in its
// footers), and a deletes file with any byte flipped. Each is refused there as damaged data, or changes nothing;
// none opens as if it belonged.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/directory/footer.hpp"
#include "fendra/src/directory/managed_directory.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/index/index.hpp"
#include "fendra/src/indexer/index_writer.hpp"
#include "fendra/src/indexer/merge_policy.hpp"

namespace fendra {
namespace {

using segment::SegmentComponent;
using Files = std::map<std::string, std::vector<std::uint8_t>>;

// id: raw, every page's key; body: positions; rank: fast.
Schema files_schema() {
    SchemaBuilder b;
    TextOptions id = TextOptions{}.set_indexing({IndexRecordOption::Basic, false, "raw"});
    id.stored = true;
    b.add_text_field("id", id);
    TextOptions body = TextOptions{}.set_indexing({IndexRecordOption::WithFreqsAndPositions, true, "default"});
    body.stored = true;
    b.add_text_field("body", body);
    NumericOptions rank;
    rank.fast = true;
    b.add_field(FieldEntry::create("rank", FieldType::u64(rank)));
    return std::move(b).build();
}

constexpr Field kId{0};
constexpr Field kBody{1};
constexpr Field kRank{2};

// Three segments, each with a deletes file written by the index writer: a and b of three documents each (one
// deleted in each, not the same one), c of 130 (three deleted). Their texts differ in words and lengths, so no two
// fields' postings have one size.
struct ThreeSegments {
    Schema schema = files_schema();
    Index index = Index::create_in_ram(schema);
    std::optional<segment::SegmentMeta> a, b, c;
    Files files;  // every file of the folder, as written

    ThreeSegments() {
        indexer::IndexWriter writer = MUST(index.writer_with_num_threads(1, 15'000'000));
        writer.set_merge_policy(std::make_shared<indexer::NoMergePolicy>());
        const auto add = [&](const std::string& id, const std::string& body, std::uint64_t rank) {
            Document doc;
            doc.add_text(kId, id);
            doc.add_text(kBody, body);
            doc.add(kRank, OwnedValue(rank));
            MUST(writer.add_document(std::move(doc)));
        };
        for (int i = 0; i < 3; ++i) add("a" + std::to_string(i), "alpha beta page " + std::to_string(i), i);
        MUST(writer.commit());
        for (int i = 0; i < 3; ++i) add("b" + std::to_string(i), "gamma delta epsilon zeta eta " + std::to_string(i * 7), 10 + i);
        MUST(writer.commit());
        for (int i = 0; i < 130; ++i) add("c" + std::to_string(i), "theta w" + std::to_string(i % 17) + " iota", 100 + i);
        MUST(writer.commit());
        for (const char* id : {"a1", "b2", "c10", "c70", "c129"}) writer.delete_term(Term::from_field_text(kId, id));
        MUST(writer.commit());
        for (const segment::SegmentMeta& m : MUST(index.searchable_segment_metas())) {
            const bool three = m.max_doc() == 3;
            const std::string first = stored_id(m);
            if (three && first == "a0") a = m;
            if (three && first == "b0") b = m;
            if (m.max_doc() == 130) c = m;
        }
        for (const std::optional<segment::SegmentMeta>* m : {&a, &b, &c}) {
            if (!m->has_value()) {
                ADD_FAILURE() << "a segment of the three is missing";
                return;
            }
            EXPECT_GT((*m)->num_deleted_docs(), 0u);
            for (const std::string& name : (*m)->list_files())
                if (MUST(index.directory().exists(name))) files[name] = MUST(index.directory().atomic_read(name));
        }
    }

    std::string stored_id(const segment::SegmentMeta& m) const {
        const auto reader = MUST(SegmentReader::open(index.directory(), m, schema));
        return *MUST(MUST(reader->get_store_reader(1)).get(0)).get_first(kId)->as_str();
    }
};

const ThreeSegments& three() {
    static const ThreeSegments t;
    return t;
}

// The file as a release that recorded no names wrote it: the same body and CRC, a footer of version and CRC alone.
std::vector<std::uint8_t> as_older_release(const std::vector<std::uint8_t>& file) {
    auto [footer, body] = MUST(directory::split_footer(FileSlice::from_vector(file)));
    footer.file.reset();
    const SharedBytes bytes = MUST(body.read_bytes());
    std::vector<std::uint8_t> out(bytes.as_span().begin(), bytes.as_span().end());
    const std::string text = directory::footer_to_json(footer);
    out.insert(out.end(), text.begin(), text.end());
    append_u32_le(out, static_cast<std::uint32_t>(text.size()));
    append_u32_le(out, directory::kFooterMagic);
    return out;
}

// A fresh managed folder holding these files.
std::shared_ptr<const directory::ManagedDirectory> folder_of(const Files& files) {
    auto ram = std::make_unique<directory::RamDirectory>();
    for (const auto& [name, bytes] : files) EXPECT_TRUE(ram->atomic_write(name, bytes).has_value());
    return std::make_shared<const directory::ManagedDirectory>(MUST(directory::ManagedDirectory::open_managed(std::move(ram))));
}

Files older_release(const Files& files) {
    Files out;
    for (const auto& [name, bytes] : files) out[name] = as_older_release(bytes);
    return out;
}

std::vector<std::uint32_t> alive_of(const directory::Directory& folder, const segment::SegmentMeta& m, const Schema& schema) {
    return MUST(SegmentReader::open(folder, m, schema))->doc_ids_alive();
}

// Damaged data, as the engine reports it: a corruption its checks found, or bytes that read as something else.
bool damaged_data(const FendraError& e) {
    if (e.kind() == FendraError::Kind::DataCorruption) return true;
    const IoError* io = e.io_error();
    if (e.open_read_error() && e.open_read_error()->io()) io = e.open_read_error()->io().get();
    return io && (io->kind() == IoErrorKind::InvalidData || io->kind() == IoErrorKind::UnexpectedEof);
}

std::string_view kind_name(SegmentComponent c) {
    switch (c) {
        case SegmentComponent::Postings: return "postings";
        case SegmentComponent::Positions: return "positions";
        case SegmentComponent::FastFields: return "fast fields";
        case SegmentComponent::FieldNorms: return "field norms";
        case SegmentComponent::Terms: return "terms";
        case SegmentComponent::Store: return "store";
        case SegmentComponent::TempStore: return "temporary store";
        case SegmentComponent::Delete: return "deletes";
    }
    return "?";
}

// Regression: each of these opened, and the segment answered with the other segment's stored fields, norms,
// columns or deleted documents, or looked its terms up in postings they were not written with (every search then
// gave nothing or garbage, with no error).
TEST(SegmentFiles, AFileOfAnotherSegmentInItsPlaceIsRefusedWhenTheSegmentOpens) {
    const ThreeSegments& t = three();
    for (const bool older : {false, true}) {
        const Files pristine = older ? older_release(t.files) : t.files;
        // Untouched, every segment opens, with the deletes the writer made, also as an older release wrote it.
        const auto untouched = folder_of(pristine);
        EXPECT_EQ(alive_of(*untouched, *t.a, t.schema), (std::vector<std::uint32_t>{0, 2}));
        EXPECT_EQ(alive_of(*untouched, *t.b, t.schema), (std::vector<std::uint32_t>{0, 1}));
        EXPECT_EQ(alive_of(*untouched, *t.c, t.schema).size(), 127u);

        struct Case {
            SegmentComponent kind;
            const segment::SegmentMeta* from;  // the segment whose file takes a's place
        };
        std::vector<Case> cases;
        for (SegmentComponent kind : {SegmentComponent::Postings, SegmentComponent::Positions, SegmentComponent::Terms,
                                      SegmentComponent::Store, SegmentComponent::FieldNorms, SegmentComponent::FastFields,
                                      SegmentComponent::Delete}) {
            cases.push_back({kind, &*t.c});  // of another size
            // Of the same size, the footer's name alone tells an older release's store, norms, columns and
            // deletes apart (the counts they carry are the same): only the files of this release are asked that.
            const bool counted_alike = kind == SegmentComponent::Store || kind == SegmentComponent::FieldNorms ||
                                       kind == SegmentComponent::FastFields || kind == SegmentComponent::Delete;
            if (!older || !counted_alike) cases.push_back({kind, &*t.b});
        }
        for (const Case& c : cases) {
            const std::string target = t.a->relative_path(c.kind);
            const std::string source = c.from->relative_path(c.kind);
            SCOPED_TRACE(std::string(kind_name(c.kind)) + " of a segment of " + std::to_string(c.from->max_doc()) +
                         (older ? ", as an older release wrote it" : ""));
            Files swapped = pristine;
            ASSERT_TRUE(swapped.contains(target) && swapped.contains(source));
            swapped[target] = pristine.at(source);
            const auto refused = SegmentReader::open(*folder_of(swapped), *t.a, t.schema);
            ASSERT_FALSE(refused.has_value()) << "opened with " << source << " in place of " << target;
            const FendraError& e = refused.error();
            EXPECT_TRUE(damaged_data(e)) << e.debug();
            // The message names a file of the segment, so the one who reads the log knows where to look.
            EXPECT_NE(e.display().find(t.a->id().uuid_string()), std::string::npos) << e.display();
        }
    }
}

// Regression: a deletes file had no check: most single-byte flips silently changed which documents exist (the
// count shown and the documents found then disagreed). Every flip is now refused at opening, or changes nothing
// (a version digit of the footer that the reader does not compare).
TEST(SegmentFiles, EveryByteFlipOfADeletesFileIsRefusedOrChangesNothing) {
    const ThreeSegments& t = three();
    const std::string del = t.c->relative_path(SegmentComponent::Delete);
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "as an older release wrote it" : "as this release writes it");
        const Files pristine = older ? older_release(t.files) : t.files;
        auto ram = std::make_unique<directory::RamDirectory>();
        const std::unique_ptr<directory::Directory> raw = ram->clone_boxed();
        for (const auto& [name, bytes] : pristine) ASSERT_TRUE(raw->atomic_write(name, bytes).has_value());
        const auto folder = MUST(directory::ManagedDirectory::open_managed(std::move(ram)));
        const std::vector<std::uint32_t> alive = alive_of(folder, *t.c, t.schema);
        ASSERT_EQ(alive.size(), 127u);
        const std::vector<std::uint8_t>& file = pristine.at(del);
        for (std::size_t at = 0; at < file.size(); ++at) {
            for (const std::uint8_t mask : {0x01, 0x80, 0xFF}) {
                std::vector<std::uint8_t> flipped = file;
                flipped[at] ^= mask;
                ASSERT_TRUE(raw->atomic_write(del, flipped).has_value());
                const auto opened = SegmentReader::open(folder, *t.c, t.schema);
                if (!opened) continue;
                // num_docs counts the bits past the last document too.
                EXPECT_EQ((*opened)->doc_ids_alive(), alive) << "byte " << at << " xor " << int{mask} << " opened with other documents";
                EXPECT_EQ((*opened)->num_docs(), 127u) << "byte " << at << " xor " << int{mask};
            }
        }
    }
}

}  // namespace
}  // namespace fendra
