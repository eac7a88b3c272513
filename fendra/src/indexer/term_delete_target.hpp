#pragma once
// The delete target of one exact term: the weight of a term query on it with scoring disabled, which reads the
// matching documents from each segment's postings without frequencies. A term of a field that is not indexed
// matches nothing anywhere, so building its target is refused with the term query's schema error ("Field \"url\"
// is not indexed."), and the writer then drops the delete.
#include <memory>

#include "fendra/src/indexer/delete_target.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/schema/term.hpp"

namespace fendra::indexer {

[[nodiscard]] FendraResult<std::shared_ptr<const DeleteTarget>> term_delete_target(const Schema& schema, Term term);

}  // namespace fendra::indexer
