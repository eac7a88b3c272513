/*
 * Lays out a column file as one stream: column bodies first, then the directory table, then a
 * short footer. A counting writer over the output supplies the offsets, so a column's range is the
 * count before and after its write. The key is built when a column starts and held until it
 * finishes, while its bytes gather in one reused buffer.
 */
#include "fendra-columnar/src/columnar/serializer.hpp"

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/shared_bytes.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra::columnar {

// A zero byte in the name becomes '0', so the zero written after the name can only be the
// separator. The name a, 0, b gives a, '0', b, 0, type code.
void append_column_key(std::span<const std::uint8_t> name, ColumnType type, std::vector<std::uint8_t>& out) {
    for (const std::uint8_t b : name) out.push_back(b == 0 ? std::uint8_t{'0'} : b);
    out.push_back(0);
    out.push_back(column_type_code(type));
}

namespace {
// The directory of a large segment; reserved once so it is not regrown column after column.
constexpr std::size_t kDirectoryReserve = 100'000;
}  // namespace

ColumnarSerializer::ColumnarSerializer(sstable::ByteSink& output)
    : m_output(std::make_unique<sstable::CountingWriter>(output)),
      m_directory_bytes(std::make_unique<sstable::VecSink>()),
      m_directory(std::make_unique<sstable::SSTableWriter<sstable::RangeValueWriter>>(*m_directory_bytes)) {
    m_directory_bytes->reserve(kDirectoryReserve);
}

ColumnarSerializer::~ColumnarSerializer() = default;

std::vector<std::uint8_t>& ColumnarSerializer::start_column(std::span<const std::uint8_t> name, ColumnType type) {
    // A key has at least two bytes, so an empty m_key means that no column is open.
    FENDRA_CHECK(m_key.empty(), "assertion failed: one column at a time");
    append_column_key(name, type, m_key);
    m_column.clear();
    return m_column;
}

IoResult<void> ColumnarSerializer::finish_column() {
    // Taken before the write: with 10 bytes out and a 4-byte column, the range is 10 to 14.
    const std::uint64_t start = m_output->written();
    TRY(m_output->write(m_column));
    // The directory is an in-memory table: its insert cannot fail on output.
    auto entered = m_directory->insert(m_key, sstable::ByteRange{start, m_output->written()});
    FENDRA_CHECK(entered.has_value(), "called `Result::unwrap()` on an `Err` value");
    m_key.clear();
    m_column.clear();
    return {};
}

IoResult<void> ColumnarSerializer::finish(std::uint32_t num_rows) && {
    auto finished = std::move(*m_directory).finish();
    FENDRA_CHECK(finished.has_value(), "called `Result::unwrap()` on an `Err` value");
    const std::vector<std::uint8_t> directory = m_directory_bytes->take();
    TRY(m_output->write(directory));
    std::vector<std::uint8_t> footer;
    footer.reserve(kColumnarFooterLen);
    append_u64_le(footer, directory.size());
    append_u32_le(footer, num_rows);
    footer.insert(footer.end(), kColumnarVersionAndMagic.begin(), kColumnarVersionAndMagic.end());
    TRY(m_output->write(footer));
    return m_output->flush();
}

}  // namespace fendra::columnar
