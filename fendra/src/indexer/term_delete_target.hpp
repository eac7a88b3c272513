#pragma once
// The delete target of one exact term: the documents whose field holds the term, read from the segment's postings
// without frequencies. A term of a field that is not indexed matches nothing anywhere, so building such a target is
// refused with the schema error a term query gives ("Field \"url\" is not indexed."), and the writer then drops
// the delete.
#include <memory>

#include "fendra/src/indexer/delete_target.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/schema/term.hpp"

namespace fendra::indexer {

[[nodiscard]] FendraResult<std::shared_ptr<const DeleteTarget>> term_delete_target(const Schema& schema, Term term);

}  // namespace fendra::indexer
