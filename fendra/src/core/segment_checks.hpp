#pragma once
// What a segment's files say of their segment, compared when the segment opens with what its metadata records and
// with one another. A file of another segment put in this one's place (a restore, a copy by hand, a file manager)
// would otherwise open as if it belonged: a deletes file of the same size changes which documents exist, a
// document store answers other pages' fields for the hits, a term dictionary points into postings it was not
// written with. Each check reads only what opening already holds or a few bytes more (a skip-index layer, one term
// info per field), since every reload opens every segment again.
//
// Files written since the footer records each file's name are refused on a swap already by the managed directory
// (footer.hpp); these checks also cover older files, and a file that keeps its name but lost bits.
#include <cstdint>
#include <optional>

#include "fendra-common/src/alive_bitset.hpp"
#include "fendra-common/src/file_slice.hpp"
#include "fendra/src/directory/composite_file.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/fastfield/readers.hpp"
#include "fendra/src/fieldnorm/fieldnorm_reader.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/segment/segment_meta.hpp"

namespace fendra {

// One bit per document of the segment, and as many documents deleted as its metadata records.
[[nodiscard]] FendraResult<void> check_segment_deletes(const AliveBitSet& deletes, const segment::SegmentMeta& meta);

// Every field's norms hold one byte per document of the segment.
[[nodiscard]] FendraResult<void> check_segment_field_norms(const FieldNormReaders& norms, const Schema& schema,
                                                           const segment::SegmentMeta& meta);

// The document store (its file footer removed) holds exactly the segment's documents.
[[nodiscard]] FendraResult<void> check_segment_store(const FileSlice& store_file, const segment::SegmentMeta& meta);

// The fast fields have one row per document of the segment.
[[nodiscard]] FendraResult<void> check_segment_fast_fields(const fastfield::FastFieldReaders& fast,
                                                           const segment::SegmentMeta& meta);

// Each field's postings (and positions, when the segment has that file) end exactly where its term dictionary's
// last term says they end: the terms, postings and positions files were written together.
[[nodiscard]] FendraResult<void> check_segment_postings(const directory::CompositeFile& terms,
                                                        const directory::CompositeFile& postings,
                                                        const std::optional<directory::CompositeFile>& positions,
                                                        const Schema& schema, const segment::SegmentMeta& meta);

}  // namespace fendra
