/*
 * Loads a block index in one of three forms and answers which block covers a key or an ordinal.
 * The loaders check the index's structure and turn each failure into one corruption error. Lookups
 * then branch on the form held in the variant: binary search over a vector, a transducer walk plus
 * the address store, or a fixed answer for the single block. Key lookups go from key to block id
 * to address, and a flat copy of the keys can replace the first step.
 */
#include "fendra-sstable/src/sstable_index.hpp"

#include <algorithm>

#include "fendra-common/src/try.hpp"
#include "fendra-fst/src/raw/stream.hpp"
#include "fendra-sstable/src/key_reader.hpp"

namespace fendra::sstable {

IoError sstable_corruption() { return IoError::invalid_data("SSTable corruption"); }

IoResult<SSTableIndex> SSTableIndex::load_v3(SharedBytes bytes, std::uint64_t fst_len) {
    // Must come before the split, which cuts at this length; the length is read from the file and
    // may exceed the bytes there are.
    if (fst_len > bytes.len()) return std::unexpected(sstable_corruption());
    auto [fst_bytes, store_bytes] = bytes.split(static_cast<std::size_t>(fst_len));
    auto fst = fst::Fst::open(std::move(fst_bytes));
    if (!fst) return std::unexpected(sstable_corruption());
    auto store = BlockAddrStore::open(std::move(store_bytes));
    if (!store) return std::unexpected(sstable_corruption());
    // Every block has one key in the transducer; a mismatch means one of the two parts is damaged.
    if (fst->key_count() != store->block_count() || store->block_count() == 0)
        return std::unexpected(sstable_corruption());
    // The transducer sits behind a shared pointer to const, so copies of the index share one
    // instance.
    return SSTableIndex(V3{std::make_shared<const fst::Fst>(std::move(*fst)), std::move(*store)});
}

IoResult<SSTableIndex> SSTableIndex::load_v2(SharedBytes bytes) {
    KeyReader<BlockAddrValueReader> reader(std::move(bytes));
    V2 form;
    while (reader.advance()) {
        form.blocks.push_back({{reader.key().begin(), reader.key().end()}, reader.value()});
    }
    // The loop ends the same way at the last entry and at a damaged one; only this check keeps a
    // truncated list from passing as a complete index.
    if (reader.error()) return std::unexpected(sstable_corruption());
    return SSTableIndex(std::move(form));
}

SSTableIndex SSTableIndex::v3_empty(std::uint64_t data_len) { return SSTableIndex(V3Empty{{{0, data_len}, 0}}); }

std::optional<BlockAddr> SSTableIndex::get_block(std::uint64_t block_id) const {
    if (const auto* v2 = std::get_if<V2>(&m_form)) {
        if (block_id >= v2->blocks.size()) return std::nullopt;
        return v2->blocks[static_cast<std::size_t>(block_id)].block_addr;
    }
    if (const auto* v3 = std::get_if<V3>(&m_form)) return v3->store.get(block_id);
    // The id is ignored here, so a caller cannot use an absent result to detect the end in this
    // form.
    return std::get<V3Empty>(m_form).block;
}

IoResult<std::optional<std::uint64_t>> SSTableIndex::locate_with_key(std::span<const std::uint8_t> key) const {
    if (const auto* v2 = std::get_if<V2>(&m_form)) {
        // Binary search relies on the entries being in ascending key order, compared as unsigned
        // bytes.
        const auto it = std::ranges::lower_bound(v2->blocks, key, std::ranges::lexicographical_compare,
                                                 [](const BlockMeta& b) -> std::span<const std::uint8_t> {
                                                     return b.last_key_or_greater;
                                                 });
        if (it == v2->blocks.end()) return std::optional<std::uint64_t>{};
        return std::optional<std::uint64_t>{static_cast<std::uint64_t>(it - v2->blocks.begin())};
    }
    if (const auto* v3 = std::get_if<V3>(&m_form)) {
        fst::FstStreamBuilder<> builder(*v3->fst);
        builder.ge(key);
        auto stream = std::move(builder).open();
        // The stream yields keys in order from the bound up, so its first item is the smallest
        // block key at or above the one sought, and its output is the block id.
        if (const auto item = stream.next()) return std::optional<std::uint64_t>{item->output};
        // No item means either that the key is above every block key or that the walk failed; the
        // error has to be looked at before answering none.
        if (stream.error()) return std::unexpected(IoError::invalid_data("sstable index: " + stream.error()->message()));
        return std::optional<std::uint64_t>{};
    }
    return std::optional<std::uint64_t>{0};
}

IoResult<std::optional<BlockAddr>> SSTableIndex::get_block_with_key(std::span<const std::uint8_t> key) const {
    const auto id = TRY(locate_with_key(key));
    if (!id) return std::optional<BlockAddr>{};
    const auto block = get_block(*id);
    if (!block)
        return std::unexpected(IoError::invalid_data("sstable index: block " + std::to_string(*id) + " is missing"));
    return block;
}

std::optional<std::uint64_t> BlockKeyTable::locate(std::span<const std::uint8_t> key) const {
    if (single_block) return 0;
    std::size_t lo = 0, hi = ids.size();
    // Finds the first key not below the one sought. With keys b, d, f and a search for c: mid 1
    // (d) is not below c, so hi becomes 1; mid 0 (b) is below, so lo becomes 1, and the answer is
    // ids[1].
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::size_t start = mid == 0 ? 0 : ends[mid - 1];
        const std::span<const std::uint8_t> k(bytes.data() + start, ends[mid] - start);
        if (std::ranges::lexicographical_compare(k, key)) lo = mid + 1;
        else hi = mid;
    }
    if (lo == ids.size()) return std::nullopt;
    return ids[lo];
}

IoResult<BlockKeyTable> SSTableIndex::block_key_table() const {
    BlockKeyTable table;
    auto add = [&](std::span<const std::uint8_t> key, std::uint64_t id) {
        table.bytes.insert(table.bytes.end(), key.begin(), key.end());
        // The end offset may be cut to 32 bits here; the size check at the end of the function
        // rejects such a table before anyone can use it.
        table.ends.push_back(static_cast<std::uint32_t>(table.bytes.size()));
        table.ids.push_back(id);
    };
    if (const auto* v2 = std::get_if<V2>(&m_form)) {
        for (std::size_t i = 0; i < v2->blocks.size(); ++i) add(v2->blocks[i].last_key_or_greater, i);
    } else if (const auto* v3 = std::get_if<V3>(&m_form)) {
        auto stream = fst::FstStreamBuilder<>(*v3->fst).open();
        while (const auto item = stream.next()) add(item->key, item->output);
        if (stream.error()) return std::unexpected(IoError::invalid_data("sstable index: " + stream.error()->message()));
    } else {
        table.single_block = true;
    }
    if (table.bytes.size() > 0xFFFF'FFFFu) return std::unexpected(sstable_corruption());
    return table;
}

std::uint64_t SSTableIndex::locate_with_ord(std::uint64_t ordinal) const {
    if (const auto* v2 = std::get_if<V2>(&m_form)) {
        // Searches for the first block starting past the ordinal, then steps back one. With first
        // ordinals 0, 10, 25 and ordinal 12 it lands on index 2 and answers 1; ordinal 10 also
        // gives 1. The guard avoids going below zero.
        const auto it = std::ranges::upper_bound(v2->blocks, ordinal, std::ranges::less{},
                                                 [](const BlockMeta& b) { return b.block_addr.first_ordinal; });
        return it == v2->blocks.begin() ? 0 : static_cast<std::uint64_t>(it - v2->blocks.begin()) - 1;
    }
    if (const auto* v3 = std::get_if<V3>(&m_form)) return v3->store.binary_search_ord(ordinal);
    return 0;
}

std::uint64_t SSTableIndex::block_count() const noexcept {
    if (const auto* v2 = std::get_if<V2>(&m_form)) return v2->blocks.size();
    if (const auto* v3 = std::get_if<V3>(&m_form)) return v3->store.block_count();
    return 1;
}

}  // namespace fendra::sstable
