/*
 * Builds JSON paths in two forms: JsonPathWriter keeps a plain string as a stack of segments, and
 * JsonTermWriter writes the path straight into a term's bytes. Both remember lengths so that going
 * back is a truncation. A term path is pushed, then closed with a type, before value bytes are
 * appended.
 */
#include "fendra/src/schema/json_path.hpp"

#include <cstring>

#include "fendra-common/src/fatal.hpp"

namespace fendra {

void replace_dots_with_separator(std::string& text, std::size_t from) noexcept {
    // One search first, so that the common segment without a dot costs a single scan.
    char* p = text.data() + from;
    char* const end = text.data() + text.size();
    while (p < end) {
        auto* dot = static_cast<char*>(std::memchr(p, '.', static_cast<std::size_t>(end - p)));
        if (!dot) return;
        *dot = kJsonPathSegmentSep;
        p = dot + 1;
    }
}

void JsonPathWriter::push_segment(std::string_view segment) {
    const std::size_t start = m_path.size();
    // The length before the separator is saved, so pop() removes both. With path "a", pushing
    // "b.c" saves 1; popping restores "a" even when the dot was expanded into a further separator.
    m_starts.push_back(start);
    if (!m_path.empty()) m_path += kJsonPathSegmentSep;
    m_path += segment;
    if (m_expand_dots) replace_dots_with_separator(m_path, start);
}

void JsonPathWriter::pop() {
    // A pop with nothing pushed changes nothing.
    if (m_starts.empty()) return;
    m_path.resize(m_starts.back());
    m_starts.pop_back();
}

JsonTermWriter::JsonTermWriter(Term& term, Field field, bool expand_dots)
    : m_term(term), m_path_ends{0}, m_expand_dots(expand_dots) {
    m_term.truncate_to_field_header(TermType::Json, field);
}

void JsonTermWriter::push_path_segment(std::string_view segment) {
    auto& bytes = m_term.mutable_bytes();
    // Drops the type code and value bytes left by an earlier close. After "a" the recorded end is
    // 2 ('a' and its separator); pushing "b" keeps those two and moves the end to 4.
    bytes.resize(kTermHeaderSize + m_path_ends.back());
    // Skipped with no segment yet, when the last byte is the header's JSON code.
    if (m_path_ends.size() > 1) bytes.back() = static_cast<std::uint8_t>(kJsonPathSegmentSep);  // undo a close
    const std::size_t start = bytes.size();
    bytes.insert(bytes.end(), segment.begin(), segment.end());
    if (m_expand_dots) {
        for (std::size_t i = start; i < bytes.size(); ++i) {
            if (bytes[i] == '.') bytes[i] = static_cast<std::uint8_t>(kJsonPathSegmentSep);
        }
    }
    bytes.push_back(static_cast<std::uint8_t>(kJsonPathSegmentSep));
    m_path_ends.push_back(bytes.size() - kTermHeaderSize);
}

void JsonTermWriter::close_path_and_set_type(TermType type) {
    FENDRA_CHECK(m_path_ends.size() > 1, "assertion failed: a JSON term path needs at least one segment");
    auto& bytes = m_term.mutable_bytes();
    bytes.resize(kTermHeaderSize + m_path_ends.back());
    // The trailing separator becomes the end marker in place, so the recorded ends stay valid for
    // a later push.
    bytes.back() = static_cast<std::uint8_t>(kJsonEndOfPath);
    bytes.push_back(term_type_code(type));
}

void json_text_token_terms(Term& term, std::size_t value_len, std::uint64_t position, std::string_view token_text,
                           std::vector<std::pair<std::uint64_t, Term>>& out) {
    term.set_value_end(value_len);
    term.append_bytes(token_text);
    // Stores a copy, so the same term can be cut back and reused for the next token.
    out.emplace_back(position, term);
}

}  // namespace fendra
