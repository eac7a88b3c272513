/*
 * Default traversals built only on doc() and advance(), for doc sets with no faster way of their
 * own.
 */
#include "fendra/src/query/doc_set.hpp"

namespace fendra {

// A target at or before the current document leaves the cursor where it is.
DocId DocSet::seek(DocId target) {
    DocId d = doc();
    while (d < target) d = advance();
    return d;
}

std::size_t DocSet::fill_buffer(DocBuffer buffer) {
    if (doc() == kTerminated) return 0;
    // With three documents left it returns 3; after a full buffer the cursor stands on the first
    // document not yet written.
    for (std::size_t i = 0; i < kDocBufferLen; ++i) {
        buffer[i] = doc();
        if (advance() == kTerminated) return i + 1;
    }
    return kDocBufferLen;
}

std::uint32_t DocSet::count(const AliveBitSet& alive) {
    std::uint32_t n = 0;
    for (DocId d = doc(); d != kTerminated; d = advance())
        if (alive.is_alive(d)) ++n;
    return n;
}

std::uint32_t DocSet::count_including_deleted() {
    std::uint32_t n = 0;
    for (DocId d = doc(); d != kTerminated; d = advance()) ++n;
    return n;
}

}  // namespace fendra
