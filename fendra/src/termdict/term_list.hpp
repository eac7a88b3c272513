#pragma once
// A term list: one dictionary's keys and ordinals in key order, written once to a scratch file and read back front
// to back through a small buffer. A merge walks each input's transducer alone into its list, then merges the lists:
// a walk in key order over several transducers at once revisits their shared suffix nodes all over each image, so
// every input's whole transducer stays resident for the whole walk, while a list is read once, in order, and only
// its buffer is resident, whatever the size of the dictionary.
//
// Layout (written by TermListWriter; the file lives only as long as the merge of one field, but it is still read
// back and checked, so a damaged or short file is an error, never a wrong term):
//   records      one per term, in strictly increasing key order (unsigned bytes, a proper prefix first):
//     shared       VInt (vint.hpp)  bytes the key shares with the previous key (0 for the first)
//     suffix_len   VInt             bytes of the key after those
//     suffix       suffix_len bytes
//     ord_shift    VInt             the term's ordinal minus its position in the list, zigzag-encoded (so 0 where
//                                   ordinals are positions, as in every dictionary the builder writes)
//   trailer:
//     num_terms    u64 LE           records in the list
//     crc          u32 LE           CRC-32 (crc32.hpp) of the records' bytes
//
// `shared` is the longest common prefix, so each key after the first has a non-empty suffix whose first byte is
// greater than the previous key's byte at that place, when it has one: the reader checks exactly that, which keeps
// the keys it gives strictly increasing even from a damaged file. Only the first key may be empty.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra/src/directory/crc32.hpp"
#include "fendra/src/directory/scratch_file.hpp"

namespace fendra {

class TermDictionary;

inline constexpr std::size_t kTermListTrailerSize = 8 + 4;
// The writer appends its records in pieces of about this size, and the reader reads them back in pieces of this
// size: the memory a list holds while written or read (a longer key grows the reader's buffer to fit it).
inline constexpr std::size_t kTermListBufferBytes = 16 * 1024;

class TermListReader {
public:
    // Checks the trailer of the list in `scratch`. A scratch too short for it is an error.
    [[nodiscard]] static IoResult<TermListReader> open(std::unique_ptr<directory::ScratchFile> scratch);

    // Moves to the next term: true, or false once every record was read and the count and checksum agree. A record
    // cut short, out of order, or past the count, a count or checksum that disagrees, or a read error: InvalidData
    // (or the read's error), and the same error for every later advance.
    [[nodiscard]] IoResult<bool> advance();

    // The current term's bytes and ordinal, after an advance that gave true; the key is valid until the next advance.
    [[nodiscard]] std::span<const std::uint8_t> key() const noexcept { return m_key; }
    [[nodiscard]] std::uint64_t term_ord() const noexcept { return m_ord; }
    [[nodiscard]] std::uint64_t num_terms() const noexcept { return m_num_terms; }

private:
    TermListReader(std::unique_ptr<directory::ScratchFile> scratch, std::uint64_t records_len, std::uint64_t num_terms,
                   std::uint32_t crc);
    // At least `n` bytes of records from m_at on in the buffer; false when the records end before.
    [[nodiscard]] IoResult<bool> fill(std::size_t n);
    [[nodiscard]] IoResult<std::uint64_t> read_vint();
    [[nodiscard]] IoResult<bool> next_record();
    [[nodiscard]] std::unexpected<IoError> damaged(const char* what);

    std::unique_ptr<directory::ScratchFile> m_scratch;
    std::uint64_t m_records_len;
    std::uint64_t m_num_terms;
    std::uint32_t m_crc;
    directory::Crc32 m_read_crc;
    std::uint64_t m_file_at = 0;  // the next record byte to read from the file
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_at = 0;   // the next unread byte in m_buffer
    std::size_t m_end = 0;  // the bytes read into m_buffer
    std::vector<std::uint8_t> m_key;
    std::uint64_t m_ord = 0;
    std::uint64_t m_read = 0;  // records read so far
    std::optional<IoError> m_error;
    bool m_done = false;
};

class TermListWriter {
public:
    explicit TermListWriter(std::unique_ptr<directory::ScratchFile> scratch);

    // Appends the next term. Requires keys in strictly increasing order (an InvalidInput error otherwise).
    [[nodiscard]] IoResult<void> add(std::span<const std::uint8_t> key, std::uint64_t term_ord);
    // Appends the trailer and opens the list for reading.
    [[nodiscard]] IoResult<TermListReader> finish() &&;

private:
    [[nodiscard]] IoResult<void> flush();

    std::unique_ptr<directory::ScratchFile> m_scratch;
    std::vector<std::uint8_t> m_pending;
    std::vector<std::uint8_t> m_previous;
    std::uint64_t m_num_terms = 0;
    directory::Crc32 m_crc;
};

// Every key of `dict` with its ordinal, walked alone (its transducer's pages given back once the walk is done),
// into a list in `scratch`. The stream's errors come back as they are.
[[nodiscard]] IoResult<TermListReader> write_term_list(const TermDictionary& dict,
                                                       std::unique_ptr<directory::ScratchFile> scratch);

}  // namespace fendra
