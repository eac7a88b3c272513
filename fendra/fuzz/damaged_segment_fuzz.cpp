// Damages a real segment's postings (.idx), positions (.pos), document store (.store) and deletes (.del) files by
// the edits the input lists, runs term, boolean and phrase searches over it and fetches the stored documents of
// their hits: each search gives an error or a result that stays inside the segment, each fetch a document or an
// error, and none may read outside the files, abort (a stored document naming a field the schema lacks once did,
// when written as JSON), or loop forever. A segment that opens has exactly the documents its deletes file made
// alive: a damaged deletes file is refused, never read as other documents.
//
// The input is a list of 8-byte edits. Byte 0 chooses where (bit 6 set: anywhere in the whole .del file, footer
// included; else bit 5 set: anywhere in the .store body; otherwise bits 0-2: the postings of one of the four
// searched terms, the positions of one of the two phrase terms, anywhere in the .idx body, anywhere in the .pos
// body) and how (bits 3-4: set a byte, xor a byte, add to a byte, set a little-endian u32); bytes 1-3 give the
// offset into that range (modulo its length), bytes 4-7 the value. Most edits so land in the bytes the searches
// read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fendra/src/collector/any_term_search.hpp"
#include "fendra/src/collector/top_score_collector.hpp"
#include "fendra/src/core/searcher.hpp"
#include "fendra/src/directory/composite_file.hpp"
#include "fendra/src/directory/footer.hpp"
#include "fendra/src/directory/managed_directory.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/index/index.hpp"
#include "fendra/src/indexer/index_writer.hpp"
#include "fendra/src/query/boolean_query/boolean_query.hpp"
#include "fendra/src/query/phrase_query/phrase_query.hpp"
#include "fendra/src/query/term_query.hpp"
#include "fendra/src/schema/document_json.hpp"

namespace {

using namespace fendra;

void check(bool ok) {
    if (!ok) std::abort();
}

template <typename T>
T must(FendraResult<T> r) {
    check(r.has_value());
    return std::move(*r);
}

constexpr std::uint32_t kDocs = 400;
constexpr std::size_t kEditSize = 8;
constexpr const char* kWords[] = {"w0", "w1", "w3", "w12"};  // the searched terms; w0 and w1 make the phrase

// A byte range of one file.
struct Range {
    std::size_t start = 0;
    std::size_t len = 0;
};

struct Pristine {
    Schema schema;
    Field body{0};
    segment::SegmentMeta meta;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;  // every file of the segment, raw
    std::string postings;
    std::string positions;
    std::string store;
    std::string deletes;
    std::vector<std::uint32_t> alive;  // the documents the deletes file keeps
    // Where edits go, by byte 0's bits 0-2: the searched terms' postings, the phrase terms' positions, then the
    // bodies of the two files; by bit 5, the store's body; by bit 6, the whole deletes file.
    Range ranges[10];
};

// The bytes before the footer (footer.hpp): a damaged footer is refused on opening, before any search.
std::size_t body_length(const std::vector<std::uint8_t>& file) {
    if (file.size() < directory::kFooterTrailerSize) return 0;
    const std::size_t footer = file[file.size() - 8] | (std::size_t{file[file.size() - 7]} << 8) |
                               (std::size_t{file[file.size() - 6]} << 16) | (std::size_t{file[file.size() - 5]} << 24);
    return footer + directory::kFooterTrailerSize <= file.size() ? file.size() - directory::kFooterTrailerSize - footer
                                                                 : 0;
}

// One segment of kDocs documents over words w0..w15, w0 the most frequent: w0 and w1 fill more than one block of
// 128 documents, w3 about one, w12 only a tail.
Pristine build() {
    SchemaBuilder builder;
    TextOptions options = TextOptions{}.set_indexing({IndexRecordOption::WithFreqsAndPositions, true, "default"});
    options.stored = true;
    const Field body = builder.add_text_field("body", options);
    Schema schema = std::move(builder).build();
    const Index index = Index::create_in_ram(schema);
    {
        indexer::IndexWriter writer = must(index.writer_with_num_threads(1, 15'000'000));
        // Word i drawn with a weight of 1/(i+1).
        double cumulative[16];
        double total = 0;
        for (int i = 0; i < 16; ++i) cumulative[i] = total += 1.0 / (i + 1);
        std::uint64_t state = 20261217;
        for (std::uint32_t d = 0; d < kDocs; ++d) {
            std::string text;
            const std::uint32_t length = 3 + d % 10;
            for (std::uint32_t k = 0; k < length; ++k) {
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                const double r = static_cast<double>(state >> 11) / 9007199254740992.0 * total;
                int w = 0;
                while (w < 15 && r >= cumulative[w]) ++w;
                text += " w" + std::to_string(w);
            }
            Document doc;
            doc.add_text(body, text);
            check(writer.add_document(std::move(doc)).has_value());
        }
        check(writer.commit().has_value());
        // The documents holding the rarest word deleted: the segment gets its deletes file.
        writer.delete_term(Term::from_field_text(body, "w15"));
        check(writer.commit().has_value());
    }
    const std::vector<segment::SegmentMeta> metas = must(index.searchable_segment_metas());
    check(metas.size() == 1 && metas.front().num_deleted_docs() > 0);
    Pristine p{schema,
               body,
               metas.front(),
               {},
               metas.front().relative_path(segment::SegmentComponent::Postings),
               metas.front().relative_path(segment::SegmentComponent::Positions),
               metas.front().relative_path(segment::SegmentComponent::Store),
               metas.front().relative_path(segment::SegmentComponent::Delete),
               {},
               {}};
    for (const std::string& name : p.meta.list_files()) {
        auto bytes = index.directory().atomic_read(name);
        if (bytes) p.files.emplace_back(name, std::move(*bytes));
    }
    const auto reader = must(SegmentReader::open(index.directory(), p.meta, p.schema));
    p.alive = reader->doc_ids_alive();
    const auto inverted = must(reader->inverted_index(body));
    const auto section_start = [&](const std::string& file) {
        const auto slice = index.directory().open_read(file);
        check(slice.has_value());
        const auto composite = directory::CompositeFile::open(*slice);
        check(composite.has_value());
        const std::optional<FileSlice> section = composite->open_read(body.id);
        check(section.has_value());
        return section->start();
    };
    const std::size_t postings_start = section_start(p.postings) + kPostingsHeaderSize;
    const std::size_t positions_start = section_start(p.positions);
    for (int i = 0; i < 4; ++i) {
        const auto info = inverted->get_term_info(Term::from_field_text(body, kWords[i]));
        check(info.has_value() && info->has_value());
        p.ranges[i] = {postings_start + (*info)->postings_range.start,
                       (*info)->postings_range.end - (*info)->postings_range.start};
        if (i < 2)
            p.ranges[4 + i] = {positions_start + (*info)->positions_range.start,
                               (*info)->positions_range.end - (*info)->positions_range.start};
    }
    for (const auto& [name, bytes] : p.files) {
        if (name == p.postings) p.ranges[6] = {0, body_length(bytes)};
        if (name == p.positions) p.ranges[7] = {0, body_length(bytes)};
        if (name == p.store) p.ranges[8] = {0, body_length(bytes)};
        if (name == p.deletes) p.ranges[9] = {0, bytes.size()};
    }
    return p;
}

const Pristine& pristine() {
    static const Pristine p = build();
    return p;
}

int range_of(const std::uint8_t* e) {
    if ((e[0] & 0x40) != 0) return 9;
    return (e[0] & 0x20) != 0 ? 8 : e[0] & 7;
}

// The file an edit goes to.
const std::string& file_of(const Pristine& p, const std::uint8_t* e) {
    const int where = range_of(e);
    if (where == 9) return p.deletes;
    if (where == 8) return p.store;
    return where == 4 || where == 5 || where == 7 ? p.positions : p.postings;
}

void apply_edit(const Pristine& p, std::vector<std::uint8_t>& file, const std::uint8_t* e) {
    const Range range = p.ranges[range_of(e)];
    if (range.len < 4) return;
    const std::size_t at = range.start + (e[1] | (std::size_t{e[2]} << 8) | (std::size_t{e[3]} << 16)) % (range.len - 3);
    switch ((e[0] >> 3) & 3) {
        case 0: file[at] = e[4]; break;
        case 1: file[at] ^= e[4]; break;
        case 2: file[at] = static_cast<std::uint8_t>(file[at] + e[4]); break;
        default: std::memcpy(file.data() + at, e + 4, 4); break;
    }
}

Term word(const Pristine& p, const char* w) { return Term::from_field_text(p.body, w); }

std::unique_ptr<Query> term_query(const Pristine& p, const char* w) {
    return std::make_unique<TermQuery>(word(p, w), IndexRecordOption::WithFreqs);
}

BooleanQuery clauses(const Pristine& p, Occur a_occur, const char* a, Occur b_occur, const char* b) {
    std::vector<QueryClause> out;
    out.emplace_back(a_occur, term_query(p, a));
    out.emplace_back(b_occur, term_query(p, b));
    return BooleanQuery(std::move(out));
}

// A damaged file is reported as such: damaged data, or bytes that cannot be read as what they should hold.
void check_error(const FendraError& error) {
    if (error.kind() == FendraError::Kind::DataCorruption) return;
    if (std::getenv("DAMAGED_SEGMENT_FUZZ_ERRORS")) std::fprintf(stderr, "%s\n", error.debug().c_str());
    check(error.kind() == FendraError::Kind::IoError);
}

// Hits inside the segment, each once; each hit's stored document comes back, as JSON too, or as an error.
void check_hits(const FendraResult<std::vector<ScoredDoc>>& hits, const Searcher& searcher, const Schema& schema) {
    if (!hits) return check_error(hits.error());
    for (std::size_t i = 0; i < hits->size(); ++i) {
        check((*hits)[i].address.doc_id < kDocs);
        for (std::size_t j = 0; j < i; ++j) check((*hits)[j].address.doc_id != (*hits)[i].address.doc_id);
        const auto document = searcher.doc((*hits)[i].address);
        const auto text = document ? document_to_json(schema, *document) : std::unexpected(document.error());
        if (!text && std::getenv("DAMAGED_SEGMENT_FUZZ_ERRORS")) std::fprintf(stderr, "%s\n", text.error().debug().c_str());
    }
}

void check_count(const FendraResult<std::uint64_t>& count) {
    if (!count) return check_error(count.error());
    check(*count <= kDocs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Pristine& p = pristine();
    if (size < kEditSize) return 0;  // nothing damaged
    auto ram = std::make_unique<directory::RamDirectory>();
    const std::unique_ptr<directory::Directory> raw = ram->clone_boxed();
    for (const auto& [name, bytes] : p.files) {
        std::vector<std::uint8_t> file = bytes;
        for (std::size_t at = 0; at + kEditSize <= size; at += kEditSize)
            if (name == file_of(p, data + at)) apply_edit(p, file, data + at);
        check(raw->atomic_write(name, file).has_value());
    }
    auto managed = directory::ManagedDirectory::open_managed(std::move(ram));
    check(managed.has_value());
    const auto shared = std::make_shared<const directory::ManagedDirectory>(std::move(*managed));
    auto reader = SegmentReader::open(*shared, p.meta, p.schema);
    if (!reader) return 0;
    check((*reader)->doc_ids_alive() == p.alive && (*reader)->num_docs() == p.alive.size());
    SearcherGeneration generation;
    generation.segments.emplace((*reader)->segment_id(), (*reader)->delete_opstamp());
    // The searcher opens the segment's document store: a damaged store may be refused there, as an error.
    auto created = Searcher::create(p.schema, shared, std::make_shared<const Executor>(Executor::single_thread()), {*reader},
                                    std::make_shared<const SearcherGeneration>(generation), 1);
    if (!created) return 0;
    const Searcher& searcher = *created;

    check_hits(searcher.search(*term_query(p, "w0"), TopScoreCollector(3)), searcher, p.schema);
    const std::vector<Term> any = {word(p, "w0"), word(p, "w1"), word(p, "w3"), word(p, "w12")};
    check_hits(search_any_term(searcher, any, 2), searcher, p.schema);
    check_count(count_any_term(searcher, std::span(any).first(2)));
    check_hits(searcher.search(clauses(p, Occur::Must, "w0", Occur::Must, "w3"), TopScoreCollector(5)), searcher, p.schema);
    check_count(clauses(p, Occur::Should, "w1", Occur::MustNot, "w12").count(searcher));
    const PhraseQuery phrase = PhraseQuery::from_terms({word(p, "w0"), word(p, "w1")});
    check_hits(searcher.search(phrase, TopScoreCollector(5)), searcher, p.schema);
    check_count(phrase.count(searcher));
    return 0;
}
