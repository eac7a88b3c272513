#pragma once
// SegmentSerializer: opens, holds and closes every component file of one new segment; each file's format belongs
// to its own writer:
//   .store       StoreWriter (store/store_writer.hpp)  -- .store.temp instead, uncompressed in blocks of 16,000
//                bytes, for a sorted index outside merges: its documents are re-stored in the new order at the end
//   .fast        the output handed to the fast-field writer
//   .fieldnorm   FieldNormsSerializer (fieldnorm/fieldnorms_writer.hpp)
//   .term .idx .pos   InvertedIndexSerializer (postings/postings_serializer.hpp); .pos also when no field records
//                positions
// They are opened in that order through the segment's directory, which in an index folder registers each path in
// the managed list before creating the file: a serializer dropped without `close` leaves incomplete files that the
// next garbage collection deletes once no living segment lists them.
#include <cstddef>
#include <optional>

#include "fendra/src/directory/writer.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/fieldnorm/fieldnorms_writer.hpp"
#include "fendra/src/index/segment.hpp"
#include "fendra/src/indexer/segment_merge.hpp"
#include "fendra/src/postings/postings_serializer.hpp"
#include "fendra/src/store/store_writer.hpp"

namespace fendra::indexer {

// The temporary store of a sorted segment: uncompressed, so reading it back for the re-sort costs no decoding.
constexpr std::size_t kTempStoreBlockSize = 16000;

class SegmentSerializer {
public:
    // The writers of every component, or the first OpenWriteError (or the compressor thread's start failure).
    [[nodiscard]] static FendraResult<SegmentSerializer> for_segment(Segment segment, SerializerMode mode);

    [[nodiscard]] store::StoreWriter& get_store_writer() noexcept { return *m_store_writer; }
    // Puts `writer` in place of the store writer and hands the old one back (the re-sort of a sorted segment).
    [[nodiscard]] store::StoreWriter replace_store_writer(store::StoreWriter writer);
    [[nodiscard]] directory::FileWriteHandle& get_fast_field_write() noexcept { return *m_fast_field_write; }
    [[nodiscard]] InvertedIndexSerializer& get_postings_serializer() noexcept { return *m_postings_serializer; }
    [[nodiscard]] const Segment& segment() const noexcept { return m_segment; }
    // Takes the field-norm serializer out; later calls find none.
    [[nodiscard]] std::optional<FieldNormsSerializer> extract_fieldnorms_serializer();

    // The store writer's open block; the other writers stream to their files.
    [[nodiscard]] std::size_t mem_usage() const noexcept { return m_store_writer->mem_usage(); }

    // Closes, in this order, the field norms (if still held), the fast-field output, the postings files and the
    // store; the first error stops the sequence. A merge's serializer then waits until its files are durable; a new
    // segment's files are left to the commit that first names them, which waits for them in one batch with its
    // meta file.
    [[nodiscard]] FendraResult<void> close() &&;

private:
    SegmentSerializer(Segment segment, SerializerMode mode, store::StoreWriter store_writer,
                      directory::FileWriteHandle fast_field_write, FieldNormsSerializer fieldnorms,
                      InvertedIndexSerializer postings)
        : m_segment(std::move(segment)),
          m_mode(mode),
          m_store_writer(std::move(store_writer)),
          m_fast_field_write(std::move(fast_field_write)),
          m_fieldnorms_serializer(std::move(fieldnorms)),
          m_postings_serializer(std::move(postings)) {}

    Segment m_segment;
    SerializerMode m_mode;
    std::optional<store::StoreWriter> m_store_writer;
    std::optional<directory::FileWriteHandle> m_fast_field_write;
    std::optional<FieldNormsSerializer> m_fieldnorms_serializer;
    std::optional<InvertedIndexSerializer> m_postings_serializer;
};

// The store writer for a new store file of the segment with the index settings' compression, block size and
// compressor-thread choice.
[[nodiscard]] FendraResult<store::StoreWriter> open_store_writer(const Segment& segment,
                                                                 segment::SegmentComponent component,
                                                                 DocStoreCompressor compressor, std::size_t block_size);

}  // namespace fendra::indexer
