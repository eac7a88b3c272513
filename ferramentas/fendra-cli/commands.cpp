/*
 * Carries out each command in the same pattern: check the argument count, open the index folder,
 * work through the engine, and return the first failure to the caller through TRY. The commands
 * that change an index open an IndexWriter and end in a commit whose opstamp they print, while the
 * reading ones work from the metas of the committed segments or from a Searcher. Helpers in the
 * unnamed namespace turn argument strings and files into numbers, JSON values and terms, with
 * messages that say which input was wrong. Commands share no state in memory; what one leaves for
 * the next is in the index folder.
 */
#include "ferramentas/fendra-cli/commands.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "fendra-common/src/json_reader.hpp"
#include "fendra-common/src/json_writer.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/collector/any_term_search.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/index/index.hpp"
#include "fendra/src/indexer/index_writer.hpp"
#include "fendra/src/reader/index_reader.hpp"
#include "fendra/src/schema/document_json.hpp"
#include "fendra/src/schema/field_entry_json.hpp"
#include "fendra/src/schema/term.hpp"

namespace fendra::cli {
namespace {

// The local page index's budget: one worker with a 15 MB arena.
constexpr std::size_t kDefaultBudget = 15'000'000;

FendraError usage(std::string text) { return FendraError::invalid_argument("usage: fendra-cli " + std::move(text)); }

// Accepts plain decimal digits only, and the whole text must be consumed: "12x" stops at the x and
// is refused, as are "", "-1" and values of 2^64 or more. WHAT names the option or field in the
// message.
FendraResult<std::uint64_t> parse_number(const std::string& text, std::string_view what) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::unexpected(FendraError::invalid_argument(std::string(what) + ": not a number: " + text));
    }
    return value;
}

FendraResult<Index> open(const std::string& folder) { return Index::open(TRY(open_index_folder(folder))); }

// Binary mode keeps the bytes as they are on disk. An empty file gives an empty string, not an
// error; only a failed open is reported.
FendraResult<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(FendraError(IoError::other("cannot read " + path)));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

FendraResult<json::Value> parse_json(std::string_view text, std::string_view what) {
    auto value = json::parse(text);
    if (!value) return std::unexpected(FendraError::invalid_argument(std::string(what) + ": " + value.error().display()));
    return std::move(*value);
}

// The term of VALUE in FIELD: the text itself for text fields, the number for numeric ones.
FendraResult<Term> term_of(const Schema& schema, const std::string& field_name, const std::string& value) {
    // The name is looked up first because the field's type decides how VALUE is read.
    const std::optional<Field> field = schema.field_by_name(field_name);
    if (!field) return std::unexpected(FendraError::field_not_found(field_name));
    switch (schema.entry(*field).field_type().kind()) {
    case FieldTypeKind::Text: return Term::from_field_text(*field, value);
    // The term is built from the parsed number, so "007" and "7" name the same term.
    case FieldTypeKind::U64: return Term::from_field_u64(*field, TRY(parse_number(value, field_name)));
    default:
        return std::unexpected(FendraError::invalid_argument("delete: field " + field_name +
                                                             " is neither text nor u64"));
    }
}

}  // namespace

// The schema is read, parsed and checked before the folder is made, so a bad schema file leaves no
// new folder behind.
FendraResult<void> create(const Args& args, std::ostream& out) {
    if (args.size() != 2) return std::unexpected(usage("create DIR SCHEMA_FILE"));
    const json::Value fields = TRY(parse_json(TRY(read_file(args[1])), "schema"));
    auto schema = schema_from_json(fields);
    if (!schema) return std::unexpected(FendraError::invalid_argument("schema: " + schema.error().display()));
    // Passing an error_code selects the overload that reports failure without throwing. The code
    // is not examined here; the next step goes on to open the folder.
    std::error_code ignored;
    std::filesystem::create_directories(args[0], ignored);
    const Index index = TRY(IndexBuilder().schema(std::move(*schema)).create(TRY(open_index_folder(args[0]))));
    out << "created " << args[0] << " with " << index.schema().num_fields() << " fields\n";
    return {};
}

// Streams the input one line at a time, so the whole file is never held here. The first bad line
// ends the command: documents covered by an earlier periodic commit stay, those added since are
// not committed.
FendraResult<void> add(const Args& args, std::istream& in, std::ostream& out) {
    if (args.empty()) return std::unexpected(usage("add DIR [FILE] [--commit-every N] [--budget BYTES]"));
    std::optional<std::string> file;
    std::uint64_t commit_every = 0;
    std::size_t budget = kDefaultBudget;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // An option given last, without a value, fails this test and the next one too, and so ends
        // in the usage error. When an option is repeated, the last value wins.
        if ((args[i] == "--commit-every" || args[i] == "--budget") && i + 1 < args.size()) {
            // The assignment below picks its target with a conditional expression, which is
            // assignable only while budget and commit_every have the same underlying type.
            const std::uint64_t n = TRY(parse_number(args[i + 1], args[i]));
            (args[i] == "--budget" ? budget : commit_every) = n;
            ++i;
        } else if (!file && !args[i].starts_with("--")) {
            file = args[i];
        } else {
            return std::unexpected(usage("add DIR [FILE] [--commit-every N] [--budget BYTES]"));
        }
    }
    // Declared outside the branch because the reference chosen below must stay valid for the whole
    // reading loop.
    std::ifstream file_stream;
    if (file) {
        file_stream.open(*file, std::ios::binary);
        if (!file_stream) return std::unexpected(FendraError(IoError::other("cannot read " + *file)));
    }
    std::istream& lines = file ? file_stream : in;

    const Index index = TRY(open(args[0]));
    indexer::IndexWriter writer = TRY(index.writer(budget));
    // The starting opstamp is what gets printed when no commit runs: --commit-every above 0 with
    // input that holds no documents.
    std::uint64_t added = 0, line_number = 0, opstamp = writer.commit_opstamp();
    for (std::string line; std::getline(lines, line);) {
        ++line_number;
        // Blank lines are skipped after being counted, so line numbers in messages match the file.
        // The \r covers files with CRLF endings, where getline leaves it on the line.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        const auto value = parse_json(line, "line " + std::to_string(line_number));
        if (!value) return std::unexpected(value.error());
        auto document = document_from_json(index.schema(), *value);
        if (!document) {
            const std::string* text = document.error().text();
            return std::unexpected(FendraError::invalid_argument("line " + std::to_string(line_number) + ": " +
                                                                 (text ? *text : document.error().display())));
        }
        TRY(writer.add_document(std::move(*document)));
        ++added;
        if (commit_every > 0 && added % commit_every == 0) opstamp = TRY(writer.commit());
    }
    // Commits the remainder. With N = 2 and five documents, commits follow the second and fourth,
    // and this one takes the fifth; with four documents nothing is left and it is skipped. N = 0
    // means a single commit here, even for no documents, and testing it first avoids a division by
    // zero.
    if (commit_every == 0 || added % commit_every != 0) opstamp = TRY(writer.commit());
    out << "added " << added << " documents, committed at opstamp " << opstamp << "\n";
    return {};
}

FendraResult<void> commit(const Args& args, std::ostream& out) {
    if (args.size() != 1) return std::unexpected(usage("commit DIR"));
    const Index index = TRY(open(args[0]));
    indexer::IndexWriter writer = TRY(index.writer(kDefaultBudget));
    out << "committed at opstamp " << TRY(writer.commit()) << "\n";
    return {};
}

// The term is made before the writer is opened, so an unknown field or a malformed number fails
// without starting a writer.
FendraResult<void> delete_term(const Args& args, std::ostream& out) {
    if (args.size() != 3) return std::unexpected(usage("delete DIR FIELD VALUE"));
    const Index index = TRY(open(args[0]));
    Term term = TRY(term_of(index.schema(), args[1], args[2]));
    indexer::IndexWriter writer = TRY(index.writer(kDefaultBudget));
    writer.delete_term(std::move(term));
    out << "committed at opstamp " << TRY(writer.commit()) << "\n";
    return {};
}

FendraResult<void> delete_all(const Args& args, std::ostream& out) {
    if (args.size() != 1) return std::unexpected(usage("delete-all DIR"));
    const Index index = TRY(open(args[0]));
    indexer::IndexWriter writer = TRY(index.writer(kDefaultBudget));
    writer.delete_all_documents();
    out << "committed at opstamp " << TRY(writer.commit()) << "\n";
    return {};
}

// Adds up the counts held in the segment metas without opening a segment reader; an index with no
// committed segments prints 0.
FendraResult<void> count(const Args& args, std::ostream& out) {
    if (args.size() != 1) return std::unexpected(usage("count DIR"));
    const Index index = TRY(open(args[0]));
    std::uint64_t num_docs = 0;
    for (const segment::SegmentMeta& meta : TRY(index.searchable_segment_metas())) num_docs += meta.num_docs();
    out << num_docs << "\n";
    return {};
}

FendraResult<void> segments(const Args& args, std::ostream& out) {
    if (args.size() != 1) return std::unexpected(usage("segments DIR"));
    const Index index = TRY(open(args[0]));
    for (const segment::SegmentMeta& meta : TRY(index.searchable_segment_metas())) {
        out << meta.id().uuid_string() << " max_doc=" << meta.max_doc() << " deleted=" << meta.num_deleted_docs()
            << "\n";
    }
    return {};
}

FendraResult<void> dump(const Args& args, std::ostream& out) {
    if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args[2] != "--docs")) {
        return std::unexpected(usage("dump DIR SEGMENT [--docs]"));
    }
    const Index index = TRY(open(args[0]));
    std::optional<segment::SegmentMeta> found;
    // The loop goes on after a match to detect a second one. With ids starting 3fa and 3fb, "3f"
    // is ambiguous and "3fa" is enough; an empty prefix matches every id, so it works only when
    // there is one segment.
    for (const segment::SegmentMeta& meta : TRY(index.searchable_segment_metas())) {
        if (!meta.id().uuid_string().starts_with(args[1])) continue;
        if (found) return std::unexpected(FendraError::invalid_argument("dump: segment prefix " + args[1] + " is ambiguous"));
        found = meta;
    }
    if (!found) return std::unexpected(FendraError::invalid_argument("dump: no committed segment " + args[1]));
    out << "segment " << found->id().uuid_string() << " max_doc=" << found->max_doc()
        << " deleted=" << found->num_deleted_docs() << "\n";
    for (const segment::SegmentComponent component : segment::kAllSegmentComponents) {
        const std::string path = found->relative_path(component);
        // A segment need not have a file for every component; those absent are left out of the
        // listing.
        if (!TRY(index.directory().exists(path))) continue;
        const FileSlice slice = TRY(index.directory().open_read(path));
        out << "  " << path << " " << slice.len() << " bytes\n";
    }
    if (args.size() == 3) {
        const auto reader = TRY(SegmentReader::open(index.directory(), *found, index.schema()));
        const store::StoreReader store = TRY(reader->get_store_reader(1));
        // The callback cannot return an error to this function, so the first failure is kept here,
        // later documents are passed over, and the error is returned after the walk. Lines already
        // written stay written.
        std::optional<FendraError> failure;
        reader->for_each_alive([&](std::uint32_t doc) {
            if (failure) return;
            auto document = store.get(doc);
            auto text = document ? document_to_json(index.schema(), *document) : std::unexpected(std::move(document).error());
            if (!text) {
                failure = std::move(text).error();
                return;
            }
            out << doc << "\t" << json::write(*text) << "\n";
        });
        if (failure) return std::unexpected(std::move(*failure));
    }
    return {};
}

// --top is recognised only after the query, as the third argument.
FendraResult<void> search(const Args& args, std::ostream& out) {
    std::size_t top = 10;
    if (args.size() == 4 && args[2] == "--top") {
        top = TRY(parse_number(args[3], "--top"));
    } else if (args.size() != 2) {
        return std::unexpected(usage("search DIR QUERY [--top K]"));
    }
    const Index index = TRY(open(args[0]));
    std::vector<Term> terms;
    // Field ids run from 0 to num_fields() - 1. Each indexed text field analyses the query itself,
    // so two words kept by the analyzers of two such fields give four terms. Repeated words are
    // not merged here.
    for (std::uint32_t id = 0; id < index.schema().num_fields(); ++id) {
        const FieldEntry& entry = index.schema().entry(Field{id});
        if (entry.field_type().kind() != FieldTypeKind::Text) continue;
        const auto& indexing = entry.field_type().text_options().indexing;
        if (!indexing) continue;
        std::optional<Analyzer> analyzer = index.tokenizers().get(indexing->tokenizer);
        if (!analyzer) return std::unexpected(FendraError::schema_error("no analyzer " + indexing->tokenizer));
        TokenStream& stream = analyzer->token_stream(args[1]);
        while (const Token* token = stream.next()) terms.push_back(Term::from_field_text(Field{id}, token->text));
    }
    IndexReaderBuilder builder = index.reader_builder();
    // One query is answered and the command ends, so the reader has no need to follow later
    // commits.
    builder.reload_policy(ReloadPolicy::Manual);
    const IndexReader reader = TRY(std::move(builder).try_into());
    const Searcher searcher = reader.searcher();
    for (const ScoredDoc& hit : TRY(search_any_term(searcher, terms, top))) {
        const Document document = TRY(searcher.doc(hit.address));
        out << hit.score << "\t" << json::write(TRY(document_to_json(index.schema(), document))) << "\n";
    }
    // The count takes no limit: with --top 1 and three matching documents, one hit is printed and
    // then "count 3".
    out << "count " << TRY(count_any_term(searcher, terms)) << "\n";
    return {};
}

}  // namespace fendra::cli
