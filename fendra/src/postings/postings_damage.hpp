#pragma once
// Damage found in a postings list. Found while its blocks are decoded, under a cursor whose callers have no room
// for an error (advance and seek give doc ids), it ends the list there, so no loop over it can meet a document
// past the segment's end or a seek that does not move forward, and it is noted twice: on the list, for a caller
// that holds it (a merge), and in the PostingsDamageScope open on the thread, for a search that holds only a tree
// of scorers (some of which drop the lists they have exhausted). Found on opening, it is the opening's error and
// is noted in the scope too. A search's pass over one segment runs on one thread, inside the scope its driver
// opens (core/postings_pass.hpp), which turns whatever was noted into the search's data-corruption error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fendra {

struct PostingsDamage {
    enum class Kind : std::uint8_t {
        PastEnd,     // doc at or past `bound`, the segment's document count
        OutOfOrder,  // doc not above `bound`, the document before it
        BlockEnd,    // a full block's last doc is not `bound`, the last doc its skip entry gives
    };
    Kind kind;
    std::uint32_t doc;
    std::uint32_t bound;

    // "document 2047 past the segment's 2000 documents"
    [[nodiscard]] std::string describe() const;
    friend bool operator==(const PostingsDamage&, const PostingsDamage&) = default;
};

// While alive, the innermost scope of its thread: it keeps the description of the first damage reported there.
class PostingsDamageScope {
public:
    PostingsDamageScope() noexcept;
    ~PostingsDamageScope();
    PostingsDamageScope(const PostingsDamageScope&) = delete;
    PostingsDamageScope& operator=(const PostingsDamageScope&) = delete;

    [[nodiscard]] const std::optional<std::string>& first() const noexcept { return m_first; }

    // Into the calling thread's innermost scope; nothing when none is open.
    static void report(std::string_view what);

private:
    PostingsDamageScope* m_outer;
    std::optional<std::string> m_first;
};

}  // namespace fendra
