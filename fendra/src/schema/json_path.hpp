#pragma once
// JSON paths as the engine carries them: the object keys from a JSON field's root to a leaf, separated by the byte
// 0x01; inside a term the path ends with 0x00, then the leaf's type code and value bytes:
//   field u32 BE | 'j' | seg (0x01 seg)* | 0x00 | leaf code | leaf value bytes
// Neither reserved byte occurs inside a multi-byte UTF-8 character, so swapping "." for 0x01 keeps a path valid UTF-8.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fendra/src/schema/term.hpp"

namespace fendra {

constexpr char kJsonPathSegmentSep = '\x01';
constexpr char kJsonEndOfPath = '\x00';

// Replaces every "." of `text` from `from` on with the segment separator.
void replace_dots_with_separator(std::string& text, std::size_t from) noexcept;

// Builds the path of the leaf being indexed while the indexer walks a JSON value: push a key, index the value, pop.
// Reused for every leaf: pushing and popping only append and truncate.
class JsonPathWriter {
public:
    explicit JsonPathWriter(bool expand_dots) : m_expand_dots(expand_dots) {}

    // A separator is added only when the path is not empty before the push.
    void push_segment(std::string_view segment);
    void pop();
    // Applies to the segments pushed from now on (a JSON field's own name is pushed before it is set).
    void set_expand_dots(bool expand_dots) noexcept { m_expand_dots = expand_dots; }
    [[nodiscard]] const std::string& path() const noexcept { return m_path; }
    void clear() {
        m_path.clear();
        m_starts.clear();
    }

private:
    std::string m_path;
    std::vector<std::size_t> m_starts;
    bool m_expand_dots;
};

// Builds JSON term bytes inside a term that holds the field id and the JSON code, from a path a user wrote (already
// split into segments by the query parser). Can be closed, reopened with another segment and closed again.
class JsonTermWriter {
public:
    // Resets the term to the field's JSON header.
    JsonTermWriter(Term& term, Field field, bool expand_dots);

    void push_path_segment(std::string_view segment);
    // Ends the path (at least one segment must have been pushed) and writes the leaf's type code; the caller then
    // appends the value bytes.
    void close_path_and_set_type(TermType type);
    // The number of value bytes (after the 5 header bytes) written so far.
    [[nodiscard]] std::size_t value_len() const noexcept { return m_term.value_bytes().size(); }
    // The term being written, for appending a closed path's value bytes.
    [[nodiscard]] Term& term() noexcept { return m_term; }

private:
    Term& m_term;
    std::vector<std::size_t> m_path_ends;  // entry k: value length after k segments and the separator after them
    bool m_expand_dots;
};

// The per-token step of analysing a query text at a JSON path: the term was closed with the text type and holds
// `value_len` value bytes; the token's text replaces whatever follows them, and (position, copy of the term) is
// appended to `out`.
void json_text_token_terms(Term& term, std::size_t value_len, std::uint64_t position, std::string_view token_text,
                           std::vector<std::pair<std::uint64_t, Term>>& out);

// One indexing position per path while a document's JSON texts are indexed, keyed by the indexer's small dense path
// ids; the cheap multiplicative hash suits such keys.
struct IndexingPosition {
    std::uint32_t num_tokens = 0;
    std::uint32_t end_position = 0;
};
static_assert(sizeof(IndexingPosition) == 8);

struct PathIdHash {
    std::size_t operator()(std::uint32_t key) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint64_t>(key) * 0x517cc1b727220a95ULL);
    }
};

class IndexingPositionsPerPath {
public:
    // The position of that path, inserted zeroed when absent.
    IndexingPosition& get(std::uint32_t path_id) { return m_positions[path_id]; }
    void clear() { m_positions.clear(); }

private:
    std::unordered_map<std::uint32_t, IndexingPosition, PathIdHash> m_positions;
};

}  // namespace fendra
