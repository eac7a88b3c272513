#include "fendra/src/indexer/segment_serializer.hpp"

#include "fendra-common/src/try.hpp"

namespace fendra::indexer {

using segment::SegmentComponent;

FendraResult<store::StoreWriter> open_store_writer(const Segment& segment, SegmentComponent component,
                                                   DocStoreCompressor compressor, std::size_t block_size) {
    directory::FileWriteHandle output = TRY(segment.open_write(component));
    const auto mode = segment.settings().docstore_compress_dedicated_thread ? store::CompressorThreadMode::Dedicated
                                                                            : store::CompressorThreadMode::SameThread;
    return TRY(store::StoreWriter::create(std::move(output), compressor, block_size, mode));
}

FendraResult<SegmentSerializer> SegmentSerializer::for_segment(Segment segment, SerializerMode mode) {
    const IndexSettings& settings = segment.settings();
    const bool temp_store = mode == SerializerMode::NewSegment && settings.sort_by_field.has_value();
    // Every file of the segment is recorded as the index's at once: one durable rewrite of the list, not six.
    const SegmentComponent components[] = {temp_store ? SegmentComponent::TempStore : SegmentComponent::Store,
                                           SegmentComponent::FastFields, SegmentComponent::FieldNorms,
                                           SegmentComponent::Terms,      SegmentComponent::Postings,
                                           SegmentComponent::Positions};
    TRY(segment.announce_writes(components));
    store::StoreWriter store_writer =
        temp_store ? TRY(open_store_writer(segment, SegmentComponent::TempStore, DocStoreCompressor::None,
                                           kTempStoreBlockSize))
                   : TRY(open_store_writer(segment, SegmentComponent::Store, settings.docstore_compression,
                                           static_cast<std::size_t>(settings.docstore_blocksize)));
    directory::FileWriteHandle fast = TRY(segment.open_write(SegmentComponent::FastFields));
    FieldNormsSerializer fieldnorms(directory::CompositeWrite(TRY(segment.open_write(SegmentComponent::FieldNorms))));
    directory::CompositeWrite terms(TRY(segment.open_write(SegmentComponent::Terms)));
    directory::CompositeWrite postings(TRY(segment.open_write(SegmentComponent::Postings)));
    directory::CompositeWrite positions(TRY(segment.open_write(SegmentComponent::Positions)));
    InvertedIndexSerializer inverted(segment.schema(), std::move(terms), std::move(postings), std::move(positions));
    // A new segment's term infos and lists are bounded by the writer's memory budget; a merged one's grow with it.
    if (mode == SerializerMode::Merge) inverted.spill_to(segment.shared_directory());
    return SegmentSerializer(std::move(segment), mode, std::move(store_writer), std::move(fast),
                             std::move(fieldnorms), std::move(inverted));
}

store::StoreWriter SegmentSerializer::replace_store_writer(store::StoreWriter writer) {
    store::StoreWriter old = std::move(*m_store_writer);
    m_store_writer.emplace(std::move(writer));
    return old;
}

std::optional<FieldNormsSerializer> SegmentSerializer::extract_fieldnorms_serializer() {
    std::optional<FieldNormsSerializer> out = std::move(m_fieldnorms_serializer);
    m_fieldnorms_serializer.reset();
    return out;
}

FendraResult<void> SegmentSerializer::close() && {
    if (m_fieldnorms_serializer) TRY(std::move(*m_fieldnorms_serializer).close());
    m_fieldnorms_serializer.reset();
    TRY(m_fast_field_write->terminate());
    m_fast_field_write.reset();
    TRY(std::move(*m_postings_serializer).close());
    m_postings_serializer.reset();
    TRY(std::move(*m_store_writer).close());
    m_store_writer.reset();
    // The files' writeback started as each was terminated. A new segment's files wait for the commit that names
    // them: its meta file is made durable in one batch with them, so a commit of one document waits for the disk
    // once for its segment and meta file instead of twice. A merge waits for its own files here, on its merge
    // thread, so that the segment updater never waits for a large merged segment when it writes the meta file.
    if (m_mode == SerializerMode::Merge) TRY(m_segment.directory().sync_written_files());
    return {};
}

}  // namespace fendra::indexer
