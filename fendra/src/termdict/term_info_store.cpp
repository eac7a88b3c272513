/*
 * Packs term infos in blocks of 256 and reads one back by its ordinal without decoding its
 * neighbours. The writer gathers a block, then turns it into a fixed-size meta and a run of
 * bit-packed entries, which stay in memory or move to scratch files until serialize joins them
 * behind a header. On the reading side, division finds the block's meta and multiplication finds
 * the entry's bits, so writer and reader must agree on field order and widths. The prefetch and
 * release methods use the same arithmetic to pick memory ranges.
 */
#include "fendra/src/termdict/term_info_store.hpp"

#include "fendra-bitpacker/src/bitpacker.hpp"
#include "fendra-common/src/mapped_file.hpp"
#include "fendra-common/src/try.hpp"

#include <algorithm>

namespace fendra {

namespace {

template <class Alloc>
void store_put_u64(std::uint64_t v, std::vector<std::uint8_t, Alloc>& out) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t store_get_u64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// A width the bit reader takes; widths above 56 only come from a damaged file (a block spanning 2^56 bytes).
constexpr std::uint8_t kMaxWidth = 56;

}  // namespace

TermInfoStoreWriter::TermInfoStoreWriter(std::unique_ptr<directory::ScratchFile> metas,
                                         std::unique_ptr<directory::ScratchFile> entries)
    : m_metas_scratch(std::move(metas)), m_entries_scratch(std::move(entries)) {}

// Without a scratch file the bytes simply stay held. The buffer is cleared after the append has
// succeeded, so the scratch size plus the held size is the length of the part before and after a
// spill.
IoResult<void> TermInfoStoreWriter::spill(MappedVector<std::uint8_t>& held, directory::ScratchFile* scratch,
                                          std::size_t at_least) {
    if (scratch == nullptr || held.size() < at_least) return {};
    TRY(scratch->append(held));
    held.clear();
    return {};
}

IoResult<void> TermInfoStoreWriter::write(const TermInfo& info) {
    m_pending.push_back(info);
    ++m_num_terms;
    if (m_pending.size() == kTermInfoBlockLen) return flush_block();
    return {};
}

// Needs at least one pending term info, since it takes the front and the back; write and serialize
// both see to that.
IoResult<void> TermInfoStoreWriter::flush_block() {
    const TermInfo& r = m_pending.front();
    const TermInfo& last = m_pending.back();
    // The last end lies furthest from the first start when ranges ascend, so its width fits every
    // relative start in the block. With a first start of 1000 and a last end of 1500, the largest
    // value is 500, which takes 9 bits.
    const std::uint64_t postings_end = last.postings_range.end - r.postings_range.start;
    const std::uint64_t positions_end = last.positions_range.end - r.positions_range.start;
    std::uint32_t max_doc_freq = 0;
    // Skips k = 0: the first term's doc_freq is stored whole in the meta and must not widen the
    // others.
    for (std::size_t k = 1; k < m_pending.size(); ++k) max_doc_freq = std::max(max_doc_freq, m_pending[k].doc_freq);
    const std::uint8_t f = bitpacker::compute_num_bits(max_doc_freq);
    const std::uint8_t g = bitpacker::compute_num_bits(postings_end);
    const std::uint8_t h = bitpacker::compute_num_bits(positions_end);

    std::vector<std::uint8_t> meta;
    meta.reserve(kTermInfoBlockMetaSize);
    // Counted from the start of the whole entries area, spilled bytes included, and taken before
    // this block adds its own: 65,600 spilled and 120 held give 65,720.
    const std::uint64_t entries_at = (m_entries_scratch ? m_entries_scratch->size() : 0) + m_entries.size();
    store_put_u64(entries_at, meta);
    // Runs on a local buffer and ahead of the packing, so a length that is refused here leaves
    // m_metas and m_entries without a partial block.
    TRY(term_info_serialize(r, meta));
    meta.push_back(f);
    meta.push_back(g);
    meta.push_back(h);

    bitpacker::BitPacker packer;
    for (std::size_t k = 1; k < m_pending.size(); ++k) {
        const TermInfo& t = m_pending[k];
        packer.write(t.postings_range.start - r.postings_range.start, g, m_entries);
        packer.write(t.positions_range.start - r.positions_range.start, h, m_entries);
        packer.write(t.doc_freq, f, m_entries);
    }
    // The trailer sits where entry m would begin, with the same two leading fields, so get can
    // read the last term's ends exactly as it reads any other term's.
    packer.write(postings_end, g, m_entries);
    packer.write(positions_end, h, m_entries);
    packer.flush(m_entries);
    m_metas.insert(m_metas.end(), meta.begin(), meta.end());
    // The block is now in both buffers; emptying the pending list before the spills keeps a failed
    // spill from leaving it to be packed a second time.
    m_pending.clear();
    TRY(spill(m_metas, m_metas_scratch.get(), kTermInfoSpillBytes));
    return spill(m_entries, m_entries_scratch.get(), kTermInfoSpillBytes);
}

IoResult<std::uint64_t> TermInfoStoreWriter::serialize(std::vector<std::uint8_t>& out) {
    return serialize([&out](std::span<const std::uint8_t> bytes) -> IoResult<void> {
        out.insert(out.end(), bytes.begin(), bytes.end());
        return {};
    });
}

IoResult<std::uint64_t> TermInfoStoreWriter::serialize(const directory::ByteWrite& write) {
    if (!m_pending.empty()) TRY(flush_block());
    // A threshold of 1 moves whatever is left, so with scratch files the held buffers are empty
    // from here on and the later writes of them carry no bytes.
    TRY(spill(m_metas, m_metas_scratch.get(), 1));
    TRY(spill(m_entries, m_entries_scratch.get(), 1));
    const std::uint64_t metas_len = (m_metas_scratch ? m_metas_scratch->size() : 0) + m_metas.size();
    const std::uint64_t entries_len = (m_entries_scratch ? m_entries_scratch->size() : 0) + m_entries.size();
    std::vector<std::uint8_t> header;
    // An empty store is this header alone, 16 zero bytes. With 300 terms there are two metas, so
    // the entries begin at 16 + 78 = 94.
    store_put_u64(metas_len, header);
    store_put_u64(m_num_terms, header);
    TRY(write(header));
    if (m_metas_scratch) TRY(m_metas_scratch->copy_to(write));
    TRY(write(m_metas));
    if (m_entries_scratch) TRY(m_entries_scratch->copy_to(write));
    TRY(write(m_entries));
    return static_cast<std::uint64_t>(header.size()) + metas_len + entries_len;
}

IoResult<TermInfoStore> TermInfoStore::open(const FileSlice& slice) {
    SharedBytes bytes = TRY(slice.read_bytes());
    if (bytes.len() < 16) return std::unexpected(IoError::fill_whole_buffer());
    const std::uint64_t meta_len = store_get_u64(bytes.data());
    const std::uint64_t num_terms = store_get_u64(bytes.data() + 8);
    auto rest = bytes.slice_from(16);
    if (meta_len > rest.len()) return std::unexpected(IoError::invalid_data("term info store: block metas past the end of the slice"));
    // Every valid ordinal has a whole meta; refuse a count the metas cannot cover rather than fail per lookup.
    const std::uint64_t blocks = num_terms == 0 ? 0 : (num_terms - 1) / kTermInfoBlockLen + 1;
    // 257 terms need two blocks and so at least 78 bytes of metas.
    if (meta_len / kTermInfoBlockMetaSize < blocks)
        return std::unexpected(IoError::invalid_data("Failed to deserialize terminfoblockmeta"));
    TermInfoStore s;
    s.m_num_terms = num_terms;
    s.m_metas = rest.slice(0, static_cast<std::size_t>(meta_len));
    s.m_entries = rest.slice_from(static_cast<std::size_t>(meta_len));
    return s;
}

IoResult<TermInfo> TermInfoStore::get(std::uint64_t ordinal) const {
    BlockView view;
    return get(ordinal, view);
}

IoResult<TermInfo> TermInfoStore::get(std::uint64_t ordinal, BlockView& view) const {
    if (ordinal >= m_num_terms) return std::unexpected(IoError::invalid_input("term ordinal past the end of the term info store"));
    const std::uint64_t block = ordinal / kTermInfoBlockLen;
    const std::uint64_t k = ordinal % kTermInfoBlockLen;
    // A default view has a null store and therefore always misses, which is how the overload
    // without a view gets its meta decoded.
    if (view.store != this || view.block != block) {
        // Ordinal 600 is k = 88 of block 2, whose meta starts at byte 78.
        const std::uint64_t at = block * kTermInfoBlockMetaSize;
        if (at + kTermInfoBlockMetaSize > m_metas.len())
            return std::unexpected(IoError::invalid_data("Failed to deserialize terminfoblockmeta"));
        const std::uint8_t* meta = m_metas.data() + at;
        const std::uint64_t offset = store_get_u64(meta);
        BlockView fresh;
        fresh.first = TRY(term_info_deserialize(std::span<const std::uint8_t>(meta + 8, kTermInfoSize)));
        fresh.doc_freq_bits = meta[8 + kTermInfoSize];
        fresh.postings_bits = meta[8 + kTermInfoSize + 1];
        fresh.positions_bits = meta[8 + kTermInfoSize + 2];
        // The widths and the entries' offset matter only past the block's first term, as before.
        if (k != 0) {
            if (fresh.doc_freq_bits > kMaxWidth || fresh.postings_bits > kMaxWidth || fresh.positions_bits > kMaxWidth)
                return std::unexpected(IoError::invalid_data("assertion failed: num_bits <= 56"));
            if (offset > m_entries.len())
                return std::unexpected(IoError::invalid_data("term info store: block entries past the end"));
            fresh.entries = m_entries.as_span().subspan(static_cast<std::size_t>(offset));
            fresh.block = block;
            fresh.store = this;
        }
        // Leaves `view` alone, because the widths and offset were not checked on this path; a
        // later k in the same block has to decode the meta again and check them.
        if (k == 0) return fresh.first;
        view = fresh;
    }
    const TermInfo& r = view.first;
    if (k == 0) return r;
    const std::uint8_t f = view.doc_freq_bits, g = view.postings_bits, h = view.positions_bits;
    const auto data = view.entries;
    const std::uint64_t n = std::uint64_t(f) + g + h;
    // Entry k starts (k - 1) strides in, as the first term has no entry. With g = 9, h = 5 and f =
    // 3 the stride is 17, so k = 3 has its postings start at bit 34, positions start at 43 and
    // doc_freq at 48.
    const std::uint64_t base = (k - 1) * n;
    TermInfo t;
    t.postings_range.start = r.postings_range.start + bitpacker::extract_bits(data, base, g);
    // One stride further is the next term's start, or the trailer after the last term; in the
    // example above, bit 51.
    t.postings_range.end = r.postings_range.start + bitpacker::extract_bits(data, base + n, g);
    t.positions_range.start = r.positions_range.start + bitpacker::extract_bits(data, base + g, h);
    t.positions_range.end = r.positions_range.start + bitpacker::extract_bits(data, base + g + n, h);
    t.doc_freq = static_cast<std::uint32_t>(bitpacker::extract_bits(data, base + g + h, f));
    return t;
}

}  // namespace fendra

namespace fendra {

void TermInfoStore::prefetch_meta(std::uint64_t ordinal) const noexcept {
    const std::uint64_t at = ordinal / kTermInfoBlockLen * kTermInfoBlockMetaSize;
    if (at + kTermInfoBlockMetaSize <= m_metas.len()) {
        __builtin_prefetch(m_metas.data() + at);
        // A meta can straddle two cache lines, so its last byte is asked for as well as its first.
        __builtin_prefetch(m_metas.data() + at + kTermInfoBlockMetaSize - 1);
    }
}

void TermInfoStore::prefetch_entry(std::uint64_t ordinal) const noexcept {
    const std::uint64_t k = ordinal % kTermInfoBlockLen;
    const std::uint64_t at = ordinal / kTermInfoBlockLen * kTermInfoBlockMetaSize;
    if (k == 0 || at + kTermInfoBlockMetaSize > m_metas.len()) return;
    const std::uint8_t* meta = m_metas.data() + at;
    const std::uint64_t offset = store_get_u64(meta);
    const std::uint64_t n = std::uint64_t(meta[8 + kTermInfoSize]) + meta[8 + kTermInfoSize + 1] +
                            meta[8 + kTermInfoSize + 2];
    // Bits to bytes, rounded down: k = 3 with a stride of 17 is bit 34, in byte 4 of the block.
    const std::uint64_t byte = offset + (k - 1) * n / 8;
    // The offset is tested by itself too, since a huge one could wrap the sum round to a small
    // byte position.
    if (offset <= m_entries.len() && byte < m_entries.len()) __builtin_prefetch(m_entries.data() + byte);
}

void TermInfoStore::release_pages() const noexcept {
    release_mapped_pages(m_metas.data(), m_metas.len());
    release_mapped_pages(m_entries.data(), m_entries.len());
}

void TermInfoStore::release_pages_before(std::uint64_t ordinal) const noexcept {
    (void)release_entries_before(ordinal);
}

void TermInfoStore::release_pages_outside(std::uint64_t ordinal, std::size_t ahead) const noexcept {
    const std::optional<std::uint64_t> offset = release_entries_before(ordinal);
    // The offset is clamped to the entries' length, so the subtraction cannot wrap. With 1,000,000
    // bytes of entries, an offset of 300,000 and 65,536 ahead, the bytes from 365,536 on are given
    // back.
    if (!offset || m_entries.len() - *offset <= ahead) return;
    const auto from = static_cast<std::size_t>(*offset) + ahead;
    release_mapped_pages(m_entries.data() + from, m_entries.len() - from);
}

std::optional<std::uint64_t> TermInfoStore::release_entries_before(std::uint64_t ordinal) const noexcept {
    // With 300 terms, an ordinal of 1000 is capped to 300 and lands in block 1, which is kept.
    // With 512 terms, 512 gives position 78, past both metas, and everything is released.
    const std::uint64_t at = std::min<std::uint64_t>(ordinal, m_num_terms) / kTermInfoBlockLen * kTermInfoBlockMetaSize;
    if (at + kTermInfoBlockMetaSize > m_metas.len()) {
        release_pages();  // past the last block: nothing is read any more
        return std::nullopt;
    }
    release_mapped_pages(m_metas.data(), static_cast<std::size_t>(at));
    // A damaged offset past the entries gives back nothing more than the entries hold.
    const std::uint64_t offset = std::min<std::uint64_t>(store_get_u64(m_metas.data() + at), m_entries.len());
    release_mapped_pages(m_entries.data(), static_cast<std::size_t>(offset));
    return offset;
}

}  // namespace fendra
