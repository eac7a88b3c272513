#pragma once
// Dictionary: an opened sorted string table (writer.hpp) with values read by ValueReader: RangeValueReader for the
// column directory, VoidValueReader for term dictionaries. Shared read-only by any number of threads; streams and
// lookups each read their own blocks.
//
//   auto dict = TRY(Dictionary<VoidValueReader>::open(file_slice));
//   const auto ordinal = TRY(dict.term_ord(key));          // none when the key is absent
//   std::vector<std::uint8_t> term;
//   const bool found = TRY(dict.ord_to_term(ordinal, term));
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
#include "fendra-sstable/src/key_reader.hpp"
#include "fendra-sstable/src/opened_table.hpp"
#include "fendra-sstable/src/streamer.hpp"

namespace fendra::sstable {

template <typename ValueReader>
class Dictionary {
public:
    using Value = typename ValueReader::Value;

    [[nodiscard]] static IoResult<Dictionary> open(const FileSlice& file) {
        return Dictionary(std::make_shared<const OpenedTable>(TRY(OpenedTable::open(file))));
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
        const std::uint64_t block_id = index.locate_with_ord(ordinal);
        const auto block = index.get_block(block_id);
        if (!block) return std::unexpected(missing_ordinal(ordinal));
        KeyReader<ValueReader> reader(TRY(m_table->read_block(*block)), block->first_ordinal);
        while (reader.advance()) {
            if (reader.term_ordinal() < ordinal) continue;
            if (reader.term_ordinal() > ordinal) break;
            term.assign(reader.key().begin(), reader.key().end());
            return true;
        }
        if (reader.error()) return std::unexpected(*reader.error());
        return std::unexpected(missing_ordinal(ordinal));
    }

private:
    explicit Dictionary(std::shared_ptr<const OpenedTable> table) : m_table(std::move(table)) {}

    static IoError missing_ordinal(std::uint64_t ordinal) {
        return IoError::invalid_data("sstable: term ordinal " + std::to_string(ordinal) + " is not in its block");
    }

    // The ordinal and value of `key`, reading only the one block the index names.
    [[nodiscard]] IoResult<std::optional<std::pair<std::uint64_t, Value>>> find(
        std::span<const std::uint8_t> key) const {
        using Found = std::optional<std::pair<std::uint64_t, Value>>;
        const auto block = TRY(m_table->index().get_block_with_key(key));
        if (!block) return Found{};
        KeyReader<ValueReader> reader(TRY(m_table->read_block(*block)), block->first_ordinal);
        while (reader.advance()) {
            const auto order = std::lexicographical_compare_three_way(reader.key().begin(), reader.key().end(),
                                                                      key.begin(), key.end());
            if (order < 0) continue;
            if (order > 0) break;
            return Found{{reader.term_ordinal(), reader.value()}};
        }
        if (reader.error()) return std::unexpected(*reader.error());
        return Found{};
    }

    std::shared_ptr<const OpenedTable> m_table;
};

}  // namespace fendra::sstable
