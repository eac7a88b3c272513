#pragma once
// ColumnarSerializer: the framing of a .fast file (layout in format.hpp). Columns are written one at a time, each
// between start_column and finish_column, in strictly increasing key order; finish writes the column directory and
// the footer. The directory is built in memory and copied to the output once.
//
//   ColumnarSerializer serializer(sink);
//   std::vector<std::uint8_t>& bytes = serializer.start_column(name, ColumnType::U64);
//   ... append the column's bytes ...
//   TRY(serializer.finish_column());
//   TRY(std::move(serializer).finish(num_rows));
//
// Keys out of order stop the process (the directory table refuses them). The first output error ends the file: the
// caller discards it, and no footer is written.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fendra-columnar/src/columnar/format.hpp"
#include "fendra-common/src/io_error.hpp"
#include "fendra-sstable/src/sink.hpp"
#include "fendra-sstable/src/writer.hpp"

namespace fendra::columnar {

class ColumnarSerializer {
public:
    explicit ColumnarSerializer(sstable::ByteSink& output);
    ColumnarSerializer(ColumnarSerializer&&) noexcept = default;
    ~ColumnarSerializer();

    // Begins a column: its bytes go into the returned buffer (empty, reused from column to column).
    [[nodiscard]] std::vector<std::uint8_t>& start_column(std::span<const std::uint8_t> name, ColumnType type);
    // Writes the buffer to the output and enters the column's key and byte range in the directory.
    [[nodiscard]] IoResult<void> finish_column();
    // Directory, footer, flush.
    [[nodiscard]] IoResult<void> finish(std::uint32_t num_rows) &&;

    // Bytes handed to the output so far.
    [[nodiscard]] std::uint64_t written() const noexcept { return m_output->written(); }

private:
    std::unique_ptr<sstable::CountingWriter> m_output;
    std::unique_ptr<sstable::VecSink> m_directory_bytes;
    std::unique_ptr<sstable::SSTableWriter<sstable::RangeValueWriter>> m_directory;
    std::vector<std::uint8_t> m_key;
    std::vector<std::uint8_t> m_column;
};

}  // namespace fendra::columnar
