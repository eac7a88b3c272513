/*
 * Puts damage records into words and keeps each thread's open scopes as a chain, so that a report
 * reaches the innermost one.
 */
#include "fendra/src/postings/postings_damage.hpp"

namespace fendra {

namespace {
thread_local PostingsDamageScope* t_innermost = nullptr;
}  // namespace

std::string PostingsDamage::describe() const {
    const std::string d = std::to_string(doc);
    const std::string b = std::to_string(bound);
    switch (kind) {
        case Kind::PastEnd: return "document " + d + " past the segment's " + b + " documents";
        case Kind::OutOfOrder: return "document " + d + " after document " + b;
        case Kind::BlockEnd: return "block ends at document " + d + ", its skip entry at " + b;
    }
    return "document " + d;
}

// Scopes must close in the reverse order of opening, on the thread that opened them, or the
// destructor would put back the wrong scope.
PostingsDamageScope::PostingsDamageScope() noexcept : m_outer(t_innermost) { t_innermost = this; }

PostingsDamageScope::~PostingsDamageScope() { t_innermost = m_outer; }

void PostingsDamageScope::report(std::string_view what) {
    if (t_innermost != nullptr && !t_innermost->m_first) t_innermost->m_first.emplace(what);
}

}  // namespace fendra
