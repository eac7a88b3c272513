/*
 * Merges one dictionary column by appending three parts to the same buffer: the dictionary, the
 * row index, then the ordinals. First, each input that has the column gets a term stream, a remap
 * table with one entry per term and, if it has deletes, the set of terms its alive documents use.
 * The term merger then yields the union of the terms in byte order; each kept term takes the next
 * ordinal, which is recorded in the remap tables of the inputs holding it. Those tables must be
 * complete before the ordinals are written, since that pass only looks old ordinals up in them.
 */
#include "fendra-columnar/src/columnar/merge/merge_dict_column.hpp"

#include <string>

#include "fendra-columnar/src/columnar/merge/term_merger.hpp"
#include "fendra-columnar/src/column_values/u64_based/serialize.hpp"
#include "fendra-common/src/bitset.hpp"
#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-sstable/src/sink.hpp"
#include "fendra-sstable/src/writer.hpp"

namespace fendra::columnar {
namespace {

IoError bad_ordinal(std::size_t source) {
    return IoError::invalid_data("dictionary merge: input " + std::to_string(source) +
                                 " holds an ordinal past its dictionary");
}

// The old ordinals that values of alive documents use. false when an ordinal lies past the dictionary.
bool collect_alive_term_ordinals(const DictionaryColumn& column, const AliveBitSet& alive, BitSet& terms) {
    const auto& values = *column.ordinals.values();
    const std::uint32_t count = values.val_count();
    const std::uint32_t num_docs = column.ordinals.num_docs();
    auto it = alive.iter_alive();
    while (const auto doc = it.next()) {
        // Leaving the loop here relies on alive documents coming in increasing order.
        if (*doc >= num_docs) break;
        const RowRange r = column.ordinals.index().value_row_range(*doc);
        // A row range reaching past the stored values is cut here without an error; the shuffled
        // pass of merge_dict_column reports it as damage.
        for (std::uint32_t k = r.start; k < r.end && k < count; ++k) {
            const std::uint64_t ord = values.get_val(k);
            if (ord >= terms.max_value()) return false;
            terms.insert(static_cast<std::uint32_t>(ord));
        }
    }
    return true;
}

}  // namespace

IoResult<void> merge_dict_column(const ColumnIndexPlan& plan, std::span<const DictionaryColumn* const> sources,
                                 const MergeOrder& order, std::vector<std::uint8_t>& out) {
    // Null for a stacked order, so the pointer also tells whether terms and rows can be dropped.
    const auto* shuffled = std::get_if<ShuffledOrder>(&order);
    if (shuffled)
        FENDRA_CHECK(shuffled->alive_bitsets.size() == sources.size(),
                     "assertion failed: one alive bitset slot per input");
    // remap[s][old] is the merged ordinal of term old of input s. Entries of dropped terms stay 0;
    // they are not looked up as long as the order lists no deleted row.
    std::vector<std::vector<std::uint64_t>> remap(sources.size());
    std::vector<std::optional<TermStream>> streams(sources.size());
    std::vector<std::optional<BitSet>> alive_terms(sources.size());
    for (std::size_t s = 0; s < sources.size(); ++s) {
        // An absent column keeps its slot, so s stays the input number in the merger's output and
        // in the row addresses.
        if (!sources[s]) continue;
        const std::uint64_t num_terms = sources[s]->num_terms();
        // Ordinals are taken as u32 by the alive sets and the u32 fields of the format.
        if (num_terms > 0xFFFF'FFFFu)
            return std::unexpected(IoError::invalid_data("dictionary merge: input " + std::to_string(s) +
                                                         " has more than 2^32 - 1 terms"));
        remap[s].assign(static_cast<std::size_t>(num_terms), 0);
        streams[s].emplace(TRY(sources[s]->dictionary.stream()));
        if (shuffled && shuffled->alive_bitsets[s]) {
            alive_terms[s] = BitSet::with_max_value(static_cast<std::uint32_t>(num_terms));
            if (!collect_alive_term_ordinals(*sources[s], *shuffled->alive_bitsets[s], *alive_terms[s]))
                return std::unexpected(bad_ordinal(s));
        }
    }

    // The buffer may already hold bytes, so the dictionary length is measured from here.
    const std::size_t dictionary_start = out.size();
    {
        sstable::VecAppendSink sink(out);
        sstable::SSTableWriter<sstable::VoidValueWriter> writer(sink);
        ColumnTermMerger merger(std::move(streams));
        std::uint64_t next = 0;
        while (merger.advance()) {
            const auto& matching = merger.matching_sources();
            // One input is enough to keep a term. If a single input with deletes holds a, b, c and
            // its alive rows use a and c, b is skipped and remap[0] becomes {0, 0, 1}.
            bool keep = !shuffled;
            for (std::size_t i = 0; i < matching.size() && !keep; ++i) {
                const auto& [s, old] = matching[i];
                keep = !alive_terms[s] || alive_terms[s]->contains(static_cast<std::uint32_t>(old));
            }
            if (!keep) continue;
            TRY(writer.insert(merger.key(), sstable::NoValue{}));
            for (const auto& [s, old] : matching) {
                // The stream may yield more terms than num_terms() announced when the dictionary
                // is damaged.
                if (old >= remap[s].size()) return std::unexpected(bad_ordinal(s));
                remap[s][old] = next;
            }
            ++next;
        }
        // advance() also answers false on a read failure; without this test a cut-off dictionary
        // would be finished as if complete.
        if (merger.error()) return std::unexpected(*merger.error());
        TRY(std::move(writer).finish());
    }
    const auto dictionary_len = static_cast<std::uint32_t>(out.size() - dictionary_start);
    const std::uint32_t index_len = TRY(serialize_column_index(plan, out));

    bool damaged = false;
    // The sink cannot report an error, so a bad ordinal sets the flag and still emits one value,
    // keeping the value count unchanged.
    auto emit = [&](std::size_t s, std::uint64_t old, const std::function<void(std::uint64_t)>& sink) {
        if (old >= remap[s].size()) {
            damaged = true;
            sink(0);
            return;
        }
        sink(remap[s][old]);
    };
    // Values must come in the order of the merged rows that the plan's index describes: input
    // after input when stacked, row by row through the addresses when shuffled.
    const U64Pass remapped = [&](const std::function<void(std::uint64_t)>& sink) {
        if (!shuffled) {
            for (std::size_t s = 0; s < sources.size(); ++s) {
                if (!sources[s]) continue;
                const auto& values = *sources[s]->ordinals.values();
                const std::uint32_t n = values.val_count();
                for (std::uint32_t k = 0; k < n; ++k) emit(s, values.get_val(k), sink);
            }
            return;
        }
        for (const RowAddress& a : shuffled->new_to_old_rows) {
            FENDRA_CHECK(a.segment_ord < sources.size(), "index out of bounds: segment ordinal past the inputs");
            const DictionaryColumn* source = sources[a.segment_ord];
            if (!source) continue;
            const auto& values = *source->ordinals.values();
            const RowRange r = source->ordinals.index().value_row_range(a.row_id);
            for (std::uint32_t k = r.start; k < r.end; ++k) {
                if (k >= values.val_count()) {
                    damaged = true;
                    continue;
                }
                emit(a.segment_ord, values.get_val(k), sink);
            }
        }
    };
    TRY(serialize_u64_column_values(remapped, kValueCodecs, out));
    // Tested only after the pass has run, so on this error the buffer already holds the
    // dictionary, the index and the ordinals.
    if (damaged) return std::unexpected(IoError::invalid_data("dictionary merge: a value lies outside its input"));
    append_u32_le(out, index_len);
    append_u32_le(out, dictionary_len);
    return {};
}

}  // namespace fendra::columnar
