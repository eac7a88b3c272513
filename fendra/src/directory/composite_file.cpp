/*
 * Writes and reads a file made of byte sections keyed by field and idx. On the write side, each
 * start notes the current byte count, the caller writes the section through the shared writer, and
 * closing appends the table built from those notes. On the read side, opening works backwards from
 * the last four bytes to the table, turns its deltas into absolute ranges and keeps them in a map
 * for lookups. Sections have no end marker, so a section must be fully written before the next is
 * started.
 */
#include "fendra/src/directory/composite_file.hpp"

#include <algorithm>
#include "fendra-common/src/fatal.hpp"

#include "fendra-common/src/try.hpp"
#include "fendra-common/src/vint.hpp"

namespace fendra::directory {
namespace {

IoError unexpected_eof() { return IoError(IoErrorKind::UnexpectedEof, "failed to fill whole buffer"); }

IoError corrupt(const std::string& what) { return IoError(IoErrorKind::InvalidData, "composite file: " + what); }

}  // namespace

ByteCountingWriter& CompositeWrite::start_field(std::uint32_t field, std::uint64_t idx) {
    const FileAddr addr{field, idx};
    // A linear search is enough here and lets the vector keep start order, which the delta coding
    // in close relies on.
    if (std::any_of(m_offsets.begin(), m_offsets.end(), [&](const auto& e) { return e.first == addr; })) {
        fatal("assertion failed: !self.offsets.iter().any(|el| el.0 == file_addr)");
    }
    // The count is taken before the caller writes anything, so it is this section's start and also
    // the end of the section before it.
    m_offsets.emplace_back(addr, m_writer.written_bytes());
    return m_writer;
}

// Consumes the writer, since no section may follow the table. The first failing step returns its
// error and skips the rest, including terminate.
std::expected<void, IoError> CompositeWrite::close() && {
    const std::uint64_t table_start = m_writer.written_bytes();
    std::vector<std::uint8_t> table;
    auto put_vint = [&](std::uint64_t v) { vint_serialize_into_vec(v, table); };
    put_vint(m_offsets.size());
    std::uint64_t previous = 0;
    for (const auto& [addr, start] : m_offsets) {
        // Starts never decrease, so the difference cannot wrap. Sections starting at 0, 10 and 10
        // are stored as 0, 10 and 0, the middle one being empty.
        put_vint(start - previous);
        for (int i = 0; i < 4; ++i) table.push_back(static_cast<std::uint8_t>(addr.field >> (8 * i)));
        put_vint(addr.idx);
        previous = start;
    }
    if (auto written = m_writer.write_all(table); !written) return written;
    // Measured before the length bytes go out, so they are not counted; open relies on that when
    // it subtracts 4 separately.
    const auto table_len = static_cast<std::uint32_t>(m_writer.written_bytes() - table_start);
    const std::uint8_t len_bytes[4] = {static_cast<std::uint8_t>(table_len), static_cast<std::uint8_t>(table_len >> 8),
                                       static_cast<std::uint8_t>(table_len >> 16), static_cast<std::uint8_t>(table_len >> 24)};
    if (auto written = m_writer.write_all(len_bytes); !written) return written;
    if (auto flushed = m_writer.flush(); !flushed) return flushed;
    return m_writer.terminate();
}

std::expected<CompositeFile, IoError> CompositeFile::open(const FileSlice& body) {
    const std::uint64_t len = body.len();
    // The trailing length field needs four bytes; a shorter body would also make the len - 4 below
    // wrap.
    if (len < 4) return std::unexpected(unexpected_eof());
    auto len_bytes = body.slice_from_end(4).read_bytes();
    if (!len_bytes) return std::unexpected(len_bytes.error());
    const std::uint8_t* p = len_bytes->data();
    // The bytes are widened to unsigned before shifting, so a high byte of 128 or more cannot turn
    // into a negative int.
    const std::uint64_t table_len =
        std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    // Guards the subtraction that follows. With a body of 100 bytes, a table length of 97 is
    // refused, while 20 puts the table at bytes 76 to 96.
    if (table_len > len - 4) {
        return std::unexpected(corrupt("table length " + std::to_string(table_len) + " exceeds the file body of " +
                                       std::to_string(len - 4) + " bytes"));
    }
    const std::uint64_t table_start = len - 4 - table_len;
    auto table_bytes = body.slice(table_start, len - 4).read_bytes();
    if (!table_bytes) return std::unexpected(table_bytes.error());
    ByteCursor cursor = table_bytes->as_span();

    const std::uint64_t count = TRY(vint_deserialize(cursor));
    // Each entry takes at least 6 bytes, which bounds what a corrupt count can make us reserve.
    std::vector<std::pair<std::uint64_t, FileAddr>> entries;
    entries.reserve(std::min<std::uint64_t>(count, cursor.size() / 6 + 1));
    std::uint64_t offset = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t delta = TRY(vint_deserialize(cursor));
        // offset never exceeds table_start, so the subtraction is safe from wrapping, and
        // comparing this way avoids overflow in offset + delta. With table_start 10 and offset 4,
        // a delta of 7 fails; 6 passes and gives an empty section.
        if (delta > table_start - offset) {
            return std::unexpected(corrupt("section " + std::to_string(i) + " starts past the table"));
        }
        offset += delta;
        if (cursor.size() < 4) return std::unexpected(unexpected_eof());
        const std::uint32_t field = std::uint32_t{cursor[0]} | std::uint32_t{cursor[1]} << 8 |
                                    std::uint32_t{cursor[2]} << 16 | std::uint32_t{cursor[3]} << 24;
        cursor = cursor.subspan(4);
        const std::uint64_t idx = TRY(vint_deserialize(cursor));
        entries.emplace_back(offset, FileAddr{field, idx});
    }
    std::unordered_map<FileAddr, std::pair<std::uint64_t, std::uint64_t>, FileAddrHash> ranges;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Starts 0 and 10 with the table at 25 give the ranges 0 to 10 and 10 to 25.
        const std::uint64_t end = i + 1 < entries.size() ? entries[i + 1].first : table_start;
        ranges.insert_or_assign(entries[i].second, std::pair{entries[i].first, end});
    }
    // The data slice begins at the body's start, so the stored offsets apply to it unchanged.
    return CompositeFile(body.slice_to(table_start), std::move(ranges));
}

// An address missing from the table gives nullopt, whereas an empty section is found and has equal
// bounds.
std::optional<FileSlice> CompositeFile::open_read(std::uint32_t field, std::uint64_t idx) const {
    auto it = m_ranges.find(FileAddr{field, idx});
    if (it == m_ranges.end()) return std::nullopt;
    return m_data.slice(it->second.first, it->second.second);
}

}  // namespace fendra::directory
