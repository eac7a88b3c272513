/*
 * Writes sorted keys with their ordinals as prefix-compressed records, then reads them back once,
 * front to back. Records gather in memory and go to the scratch file in pieces, each added to a
 * running checksum first; finishing appends the trailer and passes the same scratch file on to a
 * reader. The reader slides a buffer over the records and rebuilds each key from the one before
 * it. The checksum can be compared only after the last record, so a damaged list may give some
 * terms before its error, and a caller can rely on them only once advance has given false.
 */
#include "fendra/src/termdict/term_list.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "fendra-common/src/mapped_file.hpp"
#include "fendra-common/src/shared_bytes.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-common/src/vint.hpp"
#include "fendra/src/termdict/term_dictionary.hpp"

namespace fendra {

namespace {

// Small shifts of either sign become small numbers and so short VInts: 0, -1, 1, -2 map to 0, 1,
// 2, 3. For a negative v, v >> 63 is all ones and flips the shifted bits.
[[nodiscard]] std::uint64_t zigzag(std::int64_t v) noexcept {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

// The low bit carries the sign: 3 gives 1 ^ -1 = -2, and 2 gives 1 ^ 0 = 1.
[[nodiscard]] std::int64_t unzigzag(std::uint64_t v) noexcept {
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

}  // namespace

TermListWriter::TermListWriter(std::unique_ptr<directory::ScratchFile> scratch) : m_scratch(std::move(scratch)) {
    // The size is checked only after a record is added, so the buffer can pass the threshold; a
    // record of up to 64 bytes then still fits without a reallocation.
    m_pending.reserve(kTermListBufferBytes + 64);
}

IoResult<void> TermListWriter::add(std::span<const std::uint8_t> key, std::uint64_t term_ord) {
    const auto [in_key, in_previous] = std::ranges::mismatch(key, m_previous);
    const auto shared = static_cast<std::size_t>(in_key - key.begin());
    // After the previous key: longer where it is a prefix of it, or a greater byte where they first differ.
    const bool follows = in_key != key.end() && (in_previous == m_previous.end() || *in_key > *in_previous);
    // Nothing has been changed yet at this point, so a refused key leaves the writer as it was.
    if (m_num_terms != 0 && !follows) return std::unexpected(IoError::invalid_input("term list: keys out of order"));
    // After "car", the key "cat" is stored as shared 2, suffix length 1 and the byte t.
    vint_serialize_into_vec(shared, m_pending);
    vint_serialize_into_vec(key.size() - shared, m_pending);
    m_pending.insert(m_pending.end(), key.begin() + static_cast<std::ptrdiff_t>(shared), key.end());
    // The subtraction may wrap and the cast makes it signed: ordinal 3 at position 5 gives -2,
    // stored as 3. m_num_terms is still this term's position, so it is incremented only
    // afterwards.
    vint_serialize_into_vec(zigzag(static_cast<std::int64_t>(term_ord - m_num_terms)), m_pending);
    m_previous.assign(key.begin(), key.end());
    ++m_num_terms;
    if (m_pending.size() >= kTermListBufferBytes) TRY(flush());
    return {};
}

IoResult<void> TermListWriter::flush() {
    m_crc.update(m_pending);
    TRY(m_scratch->append(m_pending));
    m_pending.clear();
    return {};
}

IoResult<TermListReader> TermListWriter::finish() && {
    // This completes the checksum and empties m_pending, so the trailer is built alone in the
    // buffer and stays out of the checksum it carries.
    TRY(flush());
    append_u64_le(m_pending, m_num_terms);
    append_u32_le(m_pending, m_crc.finish());
    TRY(m_scratch->append(m_pending));
    return TermListReader::open(std::move(m_scratch));
}

IoResult<TermListReader> TermListReader::open(std::unique_ptr<directory::ScratchFile> scratch) {
    const std::uint64_t size = scratch->size();
    if (size < kTermListTrailerSize) {
        return std::unexpected(IoError::invalid_data("term list: " + std::to_string(size) +
                                                     " bytes, too short for its trailer"));
    }
    std::array<std::uint8_t, kTermListTrailerSize> trailer{};
    const std::size_t got = TRY(scratch->read_at(size - kTermListTrailerSize, trailer));
    // After a short read the array's leftover zeros would pass for part of the count or checksum.
    if (got != trailer.size()) return std::unexpected(IoError::fill_whole_buffer());
    const std::uint64_t num_terms = load_u64_le(trailer.data());
    const std::uint32_t crc = load_u32_le(trailer.data() + 8);
    return TermListReader(std::move(scratch), size - kTermListTrailerSize, num_terms, crc);
}

TermListReader::TermListReader(std::unique_ptr<directory::ScratchFile> scratch, std::uint64_t records_len,
                               std::uint64_t num_terms, std::uint32_t crc)
    : m_scratch(std::move(scratch)), m_records_len(records_len), m_num_terms(num_terms), m_crc(crc) {}

// Keeps the error for later advances. m_read counts completed records, so while a record is being
// read it is that record's zero-based position.
std::unexpected<IoError> TermListReader::damaged(const char* what) {
    m_error = IoError::invalid_data("term list: " + std::string(what) + " at term " + std::to_string(m_read));
    return std::unexpected(*m_error);
}

// May move or reallocate the buffered bytes, so a pointer into m_buffer taken before a call must
// not be used after it. Consuming bytes, by moving m_at, is left to the caller.
IoResult<bool> TermListReader::fill(std::size_t n) {
    if (m_end - m_at >= n) return true;
    const std::uint64_t left_in_file = m_records_len - m_file_at;
    // The test above keeps this subtraction from wrapping, and a length beyond the records is
    // refused before the buffer grows for it.
    if (n - (m_end - m_at) > left_in_file) return false;
    // What is left moves to the front; the buffer grows only for a record longer than it.
    if (m_at != 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_at, m_end - m_at);
        m_end -= m_at;
        m_at = 0;
    }
    if (m_buffer.size() < std::max(n, kTermListBufferBytes)) m_buffer.resize(std::max(n, kTermListBufferBytes));
    // Reads as much as fits, not just n bytes, so many short records share one read. The cap at
    // left_in_file keeps the trailer out of the buffer and the checksum.
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(m_buffer.size() - m_end, left_in_file));
    const std::span<std::uint8_t> into(m_buffer.data() + m_end, want);
    const std::size_t got = TRY(m_scratch->read_at(m_file_at, into));
    if (got != want) return std::unexpected(IoError::fill_whole_buffer());
    m_read_crc.update(into);
    m_file_at += got;
    m_end += got;
    return true;
}

IoResult<std::uint64_t> TermListReader::read_vint() {
    const std::uint64_t left = (m_end - m_at) + (m_records_len - m_file_at);
    // Near the end fewer than kVIntMaxLen bytes may remain and still hold a whole VInt, so the
    // request is capped at what is left.
    if (!TRY(fill(static_cast<std::size_t>(std::min<std::uint64_t>(kVIntMaxLen, left))))) {
        return damaged("record cut short");
    }
    ByteCursor cursor(m_buffer.data() + m_at, m_end - m_at);
    const std::size_t before = cursor.size();
    auto value = vint_deserialize(cursor);
    if (!value) return damaged("record cut short or a number too long");
    // The cursor spans everything buffered, so the VInt's own length is found from how much the
    // cursor shrank.
    m_at += before - cursor.size();
    return *value;
}

IoResult<bool> TermListReader::next_record() {
    const std::uint64_t shared = TRY(read_vint());
    const std::uint64_t suffix_len = TRY(read_vint());
    // Without this check the resize below would pad the key with zero bytes.
    if (shared > m_key.size()) return damaged("shared prefix longer than the previous key");
    const std::uint64_t left = (m_end - m_at) + (m_records_len - m_file_at);
    if (suffix_len > left) return damaged("record cut short");
    if (!TRY(fill(static_cast<std::size_t>(suffix_len)))) return damaged("record cut short");
    // Taken after fill, which may move the buffer, and copied into m_key before the next
    // read_vint, which may move it again.
    const std::uint8_t* suffix = m_buffer.data() + m_at;
    // Strictly after the previous key: a longer key that extends it, or one with a greater byte where they differ.
    if (m_read != 0 && (suffix_len == 0 || (shared < m_key.size() && suffix[0] <= m_key[shared]))) {
        return damaged("keys out of order");
    }
    m_key.resize(static_cast<std::size_t>(shared));
    m_key.insert(m_key.end(), suffix, suffix + suffix_len);
    m_at += static_cast<std::size_t>(suffix_len);
    const std::int64_t shift = unzigzag(TRY(read_vint()));
    // Undoes the writer's subtraction, wrapping the same way: at position 5 a shift of -2 gives
    // ordinal 3.
    m_ord = m_read + static_cast<std::uint64_t>(shift);
    ++m_read;
    return true;
}

IoResult<bool> TermListReader::advance() {
    if (m_error) return std::unexpected(*m_error);
    if (m_done) return false;
    // The buffer must be used up as well as the file: fill reads ahead, so the file part can end
    // while records still wait in memory.
    if (m_at == m_end && m_file_at == m_records_len) {
        if (m_read != m_num_terms) return damaged("fewer terms than the trailer's count");
        if (m_read_crc.finish() != m_crc) return damaged("checksum mismatch");
        m_done = true;
        m_buffer = {};
        return false;
    }
    if (m_read == m_num_terms) return damaged("more terms than the trailer's count");
    // A read error (not damage) is kept too: a list is read once.
    auto more = next_record();
    if (!more && !m_error) m_error = more.error();
    return more;
}

IoResult<TermListReader> write_term_list(const TermDictionary& dict, std::unique_ptr<directory::ScratchFile> scratch) {
    TermListWriter writer(std::move(scratch));
    TermKeyStream<fst::MatchAllAutomaton> keys = dict.range().into_stream().into_key_stream();
    while (TRY(keys.advance())) TRY(writer.add(keys.key(), keys.term_ord()));
    // An error in the walk returns before this, so the pages are given back only after a complete
    // walk.
    release_mapped_pages(dict.fst().bytes().data(), dict.fst().bytes().size());
    return std::move(writer).finish();
}

}  // namespace fendra
