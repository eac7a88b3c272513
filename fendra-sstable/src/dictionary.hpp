#pragma once
// Dictionary: an opened sorted string table (writer.hpp) with values read by ValueReader: RangeValueReader for the
// column directory, VoidValueReader for term dictionaries. Shared read-only by any number of threads; streams read
// their own blocks, single lookups go through a bounded cache of decoded blocks (block_cache.hpp) that the copies of
// a dictionary share.
//
//   auto dict = TRY(Dictionary<VoidValueReader>::open(file_slice));
//   const auto ordinal = TRY(dict.term_ord(key));          // none when the key is absent
//   std::vector<std::uint8_t> term;
//   const bool found = TRY(dict.ord_to_term(ordinal, term));
#include <algorithm>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fendra-common/src/file_slice.hpp"
#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-sstable/src/block_cache.hpp"
#include "fendra-sstable/src/key_reader.hpp"
#include "fendra-sstable/src/opened_table.hpp"
#include "fendra-sstable/src/streamer.hpp"

namespace fendra::sstable {

template <typename ValueReader>
class Dictionary {
public:
    using Value = typename ValueReader::Value;

    [[nodiscard]] static IoResult<Dictionary> open(const FileSlice& file,
                                                   std::size_t cache_bytes = kDefaultBlockCacheBytes) {
        return Dictionary(std::make_shared<const OpenedTable>(TRY(OpenedTable::open(file))),
                          std::make_shared<BlockCache<ValueReader>>(cache_bytes));
    }
    [[nodiscard]] static IoResult<Dictionary> from_bytes(std::vector<std::uint8_t> bytes) {
        return open(FileSlice::from_vector(std::move(bytes)));
    }

    [[nodiscard]] std::uint64_t num_terms() const noexcept { return m_table->num_terms(); }
    [[nodiscard]] const OpenedTable& table() const noexcept { return *m_table; }

    // All keys; narrow with ge/gt/le/lt, then into_stream().
    [[nodiscard]] SSTableStreamerBuilder<ValueReader> range() const { return {m_table, fst::MatchAllAutomaton{}}; }
    // The keys the automaton accepts.
    template <fst::Automaton A>
    [[nodiscard]] SSTableStreamerBuilder<ValueReader, A> search(A automaton) const {
        return {m_table, std::move(automaton)};
    }
    [[nodiscard]] IoResult<SSTableStreamer<ValueReader>> stream() const { return range().into_stream(); }

    // The key's ordinal; none when the table does not hold it.
    [[nodiscard]] IoResult<std::optional<std::uint64_t>> term_ord(std::span<const std::uint8_t> key) const {
        const auto found = TRY(find(key));
        if (!found) return std::optional<std::uint64_t>{};
        return std::optional<std::uint64_t>{found->first};
    }
    // The key's value; none when the table does not hold it.
    [[nodiscard]] IoResult<std::optional<Value>> get(std::span<const std::uint8_t> key) const {
        auto found = TRY(find(key));
        if (!found) return std::optional<Value>{};
        return std::optional<Value>{std::move(found->second)};
    }
    // The key of an ordinal into `term`; false when the ordinal is not below num_terms(). An ordinal below it that
    // its block does not hold is damage (an InvalidData error).
    [[nodiscard]] IoResult<bool> ord_to_term(std::uint64_t ordinal, std::vector<std::uint8_t>& term) const {
        if (ordinal >= num_terms()) return false;
        const SSTableIndex& index = m_table->index();
        const auto block = index.get_block(index.locate_with_ord(ordinal));
        if (!block || block->first_ordinal > ordinal) return std::unexpected(missing_ordinal(ordinal));
        const auto decoded = TRY(decoded_block(*block));
        const std::uint64_t position = ordinal - block->first_ordinal;
        if (position >= decoded->num_keys()) return std::unexpected(missing_ordinal(ordinal));
        decoded->key_at(static_cast<std::size_t>(position), term);
        return true;
    }

    // Bytes the decoded-block cache holds now.
    [[nodiscard]] std::size_t cached_bytes() const { return m_cache->bytes(); }

    // Batch forms for callers that hold many sorted keys or ordinals (merges, term sets): each block is read once.
    //
    // The keys of ascending ordinals (repeats allowed): on_term(ordinal, key) for each, the key valid during the
    // call. false, and no call for it or later ones, at the first ordinal that is not below num_terms().
    template <typename OnTerm>
    [[nodiscard]] IoResult<bool> sorted_ords_to_terms(std::span<const std::uint64_t> ordinals,
                                                      OnTerm&& on_term) const {
        const SSTableIndex& index = m_table->index();
        std::optional<KeyReader<ValueReader>> reader;
        std::uint64_t block_end = 0;  // the first ordinal past the open block
        for (std::size_t i = 0; i < ordinals.size(); ++i) {
            const std::uint64_t ordinal = ordinals[i];
            if (i > 0 && ordinal < ordinals[i - 1])
                return std::unexpected(IoError::invalid_input("sstable: ordinals are not in ascending order"));
            if (ordinal >= num_terms()) return false;
            if (!reader || ordinal >= block_end) {
                const std::uint64_t id = index.locate_with_ord(ordinal);
                const auto block = index.get_block(id);
                if (!block) return std::unexpected(missing_ordinal(ordinal));
                const auto next = id + 1 < index.block_count() ? index.get_block(id + 1) : std::nullopt;
                block_end = next ? next->first_ordinal : num_terms();
                reader.emplace(TRY(m_table->read_block(*block)), block->first_ordinal);
                if (!reader->advance()) return std::unexpected(reader->error().value_or(missing_ordinal(ordinal)));
            }
            while (reader->term_ordinal() < ordinal) {
                if (!reader->advance()) return std::unexpected(reader->error().value_or(missing_ordinal(ordinal)));
            }
            if (reader->term_ordinal() != ordinal) return std::unexpected(missing_ordinal(ordinal));
            on_term(ordinal, reader->key());
        }
        return true;
    }

    // The ordinals of ascending keys (repeats allowed): on_key(position in `keys`, ordinal or none) for each.
    template <typename OnKey>
    [[nodiscard]] IoResult<void> sorted_terms_to_ords(std::span<const std::span<const std::uint8_t>> keys,
                                                      OnKey&& on_key) const {
        const SSTableIndex& index = m_table->index();
        std::optional<KeyReader<ValueReader>> reader;
        bool ended = true;  // no open block, or the open block's keys are all below the current key
        auto scan = [&](std::span<const std::uint8_t> key) {
            while (!ended && std::ranges::lexicographical_compare(reader->key(), key)) ended = !reader->advance();
        };
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const auto key = keys[i];
            if (i > 0 && std::ranges::lexicographical_compare(key, keys[i - 1]))
                return std::unexpected(IoError::invalid_input("sstable: keys are not in ascending order"));
            // Sorted keys mostly fall in the block already open; the index is asked only once it is used up.
            scan(key);
            if (ended) {
                if (reader && reader->error()) return std::unexpected(*reader->error());
                const auto block = TRY(index.get_block_with_key(key));
                if (!block) {
                    on_key(i, std::optional<std::uint64_t>{});
                    continue;
                }
                reader.emplace(TRY(m_table->read_block(*block)), block->first_ordinal);
                ended = !reader->advance();
                scan(key);
            }
            if (ended && reader->error()) return std::unexpected(*reader->error());
            const bool found = !ended && std::ranges::equal(reader->key(), key);
            on_key(i, found ? std::optional<std::uint64_t>{reader->term_ordinal()} : std::nullopt);
        }
        return {};
    }

private:
    Dictionary(std::shared_ptr<const OpenedTable> table, std::shared_ptr<BlockCache<ValueReader>> cache)
        : m_table(std::move(table)), m_cache(std::move(cache)) {}

    static IoError missing_ordinal(std::uint64_t ordinal) {
        return IoError::invalid_data("sstable: term ordinal " + std::to_string(ordinal) + " is not in its block");
    }

    [[nodiscard]] IoResult<typename BlockCache<ValueReader>::Block> decoded_block(const BlockAddr& block) const {
        return m_cache->get(block.range.start, [&] { return m_table->read_block(block); });
    }

    // The ordinal and value of `key`: the one block the index names, decoded once and searched by its restarts.
    [[nodiscard]] IoResult<std::optional<std::pair<std::uint64_t, Value>>> find(
        std::span<const std::uint8_t> key) const {
        using Found = std::optional<std::pair<std::uint64_t, Value>>;
        const BlockKeyTable* block_keys = TRY(m_cache->block_keys(m_table->index()));
        const auto id = block_keys->locate(key);
        if (!id) return Found{};
        const auto block = m_table->index().get_block(*id);
        if (!block)
            return std::unexpected(IoError::invalid_data("sstable index: block " + std::to_string(*id) + " is missing"));
        const auto decoded = TRY(decoded_block(*block));
        const auto position = decoded->find(key);
        if (!position) return Found{};
        return Found{{block->first_ordinal + *position, Value(decoded->value(*position))}};
    }

    std::shared_ptr<const OpenedTable> m_table;
    std::shared_ptr<BlockCache<ValueReader>> m_cache;
};

}  // namespace fendra::sstable
