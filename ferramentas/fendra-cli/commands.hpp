#pragma once
// The commands of fendra-cli. Each takes its arguments after the command name, writes its answer to `out` and
// returns an engine error on failure (the tool prints its display text and exits with 1).
#include <ostream>
#include <string>
#include <vector>

#include "fendra/src/error/fendra_error.hpp"

namespace fendra::cli {

using Args = std::vector<std::string>;

// create DIR SCHEMA_FILE: a new index in DIR (created when missing) whose schema is the JSON array of field entries.
[[nodiscard]] FendraResult<void> create(const Args& args, std::ostream& out);
// add DIR [FILE] [--commit-every N] [--budget BYTES]: one JSON object per line (FILE or standard input); commits
// every N documents and at the end; prints the documents added and the last commit's opstamp.
[[nodiscard]] FendraResult<void> add(const Args& args, std::istream& in, std::ostream& out);
// commit DIR: a commit with nothing new (its opstamp is printed).
[[nodiscard]] FendraResult<void> commit(const Args& args, std::ostream& out);
// delete DIR FIELD VALUE: deletes the documents whose FIELD holds the term VALUE, then commits.
[[nodiscard]] FendraResult<void> delete_term(const Args& args, std::ostream& out);
// delete-all DIR: empties the index and commits.
[[nodiscard]] FendraResult<void> delete_all(const Args& args, std::ostream& out);
// count DIR: the live documents of the committed segments.
[[nodiscard]] FendraResult<void> count(const Args& args, std::ostream& out);
// segments DIR: one line per committed segment: id, max_doc, deleted documents.
[[nodiscard]] FendraResult<void> segments(const Args& args, std::ostream& out);
// dump DIR SEGMENT [--docs]: the segment's component files with their sizes and, with --docs, its live stored
// documents as JSON lines. SEGMENT is a segment id or a unique prefix of one.
[[nodiscard]] FendraResult<void> dump(const Args& args, std::ostream& out);

// search DIR QUERY [--top K]: the documents holding any word of QUERY in any indexed text field (each field's own
// analyzer splits the words), best BM25 first: "score<TAB>stored fields as JSON" per hit, then "count N".
[[nodiscard]] FendraResult<void> search(const Args& args, std::ostream& out);

}  // namespace fendra::cli
