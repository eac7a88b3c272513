#pragma once
// The byte sink the columnar serializer writes a segment's .fast file through: a directory write handle (or its
// counting writer), borrowed for the time of the write. Flushing flushes the handle; terminating it is the caller's.
//
//   FileWriteSink sink(handle);
//   TRY(std::move(fast_fields).serialize(sink, max_doc, mapping));
#include <cstdint>
#include <span>

#include "fendra-common/src/io_error.hpp"
#include "fendra-sstable/src/sink.hpp"
#include "fendra/src/directory/writer.hpp"

namespace fendra::fastfield {

template <typename Writer>
class WriterSink final : public sstable::ByteSink {
public:
    explicit WriterSink(Writer& writer) noexcept : m_writer(&writer) {}
    [[nodiscard]] IoResult<void> write(std::span<const std::uint8_t> bytes) override { return m_writer->write_all(bytes); }
    [[nodiscard]] IoResult<void> flush() override { return m_writer->flush(); }

private:
    Writer* m_writer;
};

using FileWriteSink = WriterSink<directory::FileWriteHandle>;
using CountingWriteSink = WriterSink<directory::ByteCountingWriter>;

}  // namespace fendra::fastfield
