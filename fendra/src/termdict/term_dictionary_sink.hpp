#pragma once
// The byte sink through which a term dictionary builder writes one field's slice of a segment's term file: the
// composite file's counting writer for that field. The writer is borrowed; it must outlive the builder.
//
//   auto& out = composite.for_field(field);
//   auto builder = TRY(TermDictionaryBuilder::create(std::make_unique<CountingWriterSink>(out)));
#include <cstdint>
#include <span>

#include "fendra-common/src/io_error.hpp"
#include "fendra-fst/src/raw/sink.hpp"
#include "fendra/src/directory/writer.hpp"

namespace fendra {

class CountingWriterSink final : public fst::ByteSink {
public:
    explicit CountingWriterSink(directory::ByteCountingWriter& writer) noexcept : m_writer(&writer) {}

    [[nodiscard]] IoResult<void> write(std::span<const std::uint8_t> bytes) override {
        return m_writer->write_all(bytes);
    }
    [[nodiscard]] IoResult<void> flush() override { return m_writer->flush(); }

private:
    directory::ByteCountingWriter* m_writer;
};

}  // namespace fendra
