#pragma once
// The TermInfos of a field's terms, by ordinal, read in place from the term dictionary's file.
//
// Layout (written by TermInfoStoreWriter::serialize):
//   header           meta_len u64 LE (L), num_terms u64 LE
//   block metas      L bytes: one TermInfoBlockMeta per block of 256 ordinals (L = 39 × blocks)
//   entries          the packed entries of every block, block after block, each ending on a byte boundary
//
// TermInfoBlockMeta, 39 bytes, little-endian:
//   offset           u64  byte offset of the block's packed entries inside the entries area
//   first term info  28   the block's first TermInfo, whole (term_info.hpp)
//   doc_freq width   u8
//   postings width   u8
//   positions width  u8
//
// Packed entries of a block of m term infos, relative to its first one R: for k = 1..m-1, postings start - R's
// (g bits), positions start - R's (h bits), doc_freq (f bits); then the trailer: the last postings end - R's
// postings start (g bits) and the last positions end - R's positions start (h bits); then zero bits to a byte
// boundary. A term's range ends are never stored: they are the next term's starts (postings of consecutive terms
// are written back to back), or the trailer for the block's last term.
#include "fendra-common/src/file_slice.hpp"
#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/mapped_allocator.hpp"
#include "fendra-common/src/shared_bytes.hpp"
#include "fendra/src/directory/scratch_file.hpp"
#include "fendra/src/termdict/term_info.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace fendra {

inline constexpr std::size_t kTermInfoBlockLen = 256;
inline constexpr std::size_t kTermInfoBlockMetaSize = 8 + kTermInfoSize + 1 + 1 + 1;
// A writer with scratch files moves its block metas and its packed entries to them in pieces of about this size.
inline constexpr std::size_t kTermInfoSpillBytes = 64 * 1024;

class TermInfoStoreWriter {
public:
    // Holds the whole store in memory until serialize.
    TermInfoStoreWriter() = default;
    // Holds at most about kTermInfoSpillBytes of each part and moves the rest to the scratch files (the store of a
    // merged segment grows with it, and must wait for the transducer written ahead of it).
    TermInfoStoreWriter(std::unique_ptr<directory::ScratchFile> metas, std::unique_ptr<directory::ScratchFile> entries);
    // Adds the next ordinal's term info (callers go in ordinal order). A full block is flushed at once.
    [[nodiscard]] IoResult<void> write(const TermInfo& info);
    // Flushes a partial last block and appends the whole store to `out`; answers the bytes written.
    [[nodiscard]] IoResult<std::uint64_t> serialize(std::vector<std::uint8_t>& out);
    // The same bytes handed to `write` in pieces (header, block metas, entries), so that a dictionary's store goes
    // to its file without a second copy of it; the first error of `write` is returned.
    [[nodiscard]] IoResult<std::uint64_t> serialize(const directory::ByteWrite& write);
    [[nodiscard]] std::uint64_t num_terms() const noexcept { return m_num_terms; }
    // The bytes of the store held in memory (those not moved to a scratch file).
    [[nodiscard]] std::size_t held_bytes() const noexcept { return m_metas.size() + m_entries.size(); }

private:
    [[nodiscard]] IoResult<void> flush_block();
    [[nodiscard]] static IoResult<void> spill(MappedVector<std::uint8_t>& held, directory::ScratchFile* scratch,
                                              std::size_t at_least);

    // What the scratch files do not hold yet, or without them the whole store, until the transducer ahead of it is
    // finished.
    MappedVector<std::uint8_t> m_metas;
    MappedVector<std::uint8_t> m_entries;
    std::unique_ptr<directory::ScratchFile> m_metas_scratch;
    std::unique_ptr<directory::ScratchFile> m_entries_scratch;
    std::vector<TermInfo> m_pending;
    std::uint64_t m_num_terms = 0;
};

class TermInfoStore {
public:
    [[nodiscard]] static IoResult<TermInfoStore> open(const FileSlice& slice);

    [[nodiscard]] std::uint64_t num_terms() const noexcept { return m_num_terms; }

    // The term info of `ordinal`. A damaged store (a block meta cut short, a width the reader cannot take, a
    // range that overflows) and an ordinal past the end answer an error instead of a wrong value.
    [[nodiscard]] IoResult<TermInfo> get(std::uint64_t ordinal) const;

    // A block's meta as decoded by get: kept by a caller that reads many ordinals of one block in turn (a merge
    // walks every ordinal), so that the meta is read and checked once per block instead of once per term.
    struct BlockView {
        const TermInfoStore* store = nullptr;
        std::uint64_t block = ~std::uint64_t{0};
        TermInfo first;
        std::uint8_t doc_freq_bits = 0;
        std::uint8_t postings_bits = 0;
        std::uint8_t positions_bits = 0;
        std::span<const std::uint8_t> entries;
    };
    // As get(ordinal), through `view`: a view of another block or another store is replaced. A view must not
    // outlive its store.
    [[nodiscard]] IoResult<TermInfo> get(std::uint64_t ordinal, BlockView& view) const;

    // Asks for the bytes get(ordinal) reads, without waiting for them: first its block's meta, then (once the meta
    // has arrived) the packed entry. Lookups of many terms or segments call each step for all of them in turn.
    void prefetch_meta(std::uint64_t ordinal) const noexcept;
    void prefetch_entry(std::uint64_t ordinal) const noexcept;
    // Gives back the resident pages of a memory-mapped store (release_mapped_pages); reads find the same bytes.
    void release_pages() const noexcept;
    // The same for the bytes that only ordinals before `ordinal`'s block are read from (their block metas and packed
    // entries): a reader that goes through the ordinals in order (a merge) calls it as it goes.
    void release_pages_before(std::uint64_t ordinal) const noexcept;
    // As release_pages_before, and also the packed entries more than `ahead` bytes past the start of `ordinal`'s
    // block: the system maps a file's pages in pieces of up to a few hundred kilobytes at a fault, far ahead of a
    // reader in order, which needs only the next few kilobytes before it calls again.
    void release_pages_outside(std::uint64_t ordinal, std::size_t ahead) const noexcept;

private:
    // release_pages_before's work; answers where `ordinal`'s block starts in the entries, or nullopt past the last
    // block (everything given back).
    std::optional<std::uint64_t> release_entries_before(std::uint64_t ordinal) const noexcept;

    std::uint64_t m_num_terms = 0;
    SharedBytes m_metas;
    SharedBytes m_entries;
};

}  // namespace fendra
