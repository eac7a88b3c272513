/*
 * Finds the reader of the address's segment and lets a temporary NoMatchWeight report the document
 * as not matching.
 */
#include "fendra/src/query/empty_query.hpp"

#include "fendra/src/core/searcher.hpp"

namespace fendra {

FendraResult<Explanation> EmptyQuery::explain(const Searcher& searcher, DocAddress address) const {
    return NoMatchWeight().explain(searcher.segment_reader(address.segment_ord), address.doc_id);
}

}  // namespace fendra
