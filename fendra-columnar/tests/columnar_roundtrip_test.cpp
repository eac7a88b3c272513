// Large files through the columnar writer against an in-test model: a column of every type and cardinality, read
// back by doc, by value range and (text and bytes) through the dictionary, with and without a new row order.
// QEL_COLUNAR_LINHAS sets the row count; by default 1,000,000 in the long run (QEL_TESTES_LONGOS=1) and 200,000 in
// the ordinary one, and the new-row-order file half of that, to keep it within half a minute under the sanitizers.
// The ordinary run's files still span several blocks of the optional index (65,536 rows each), the last one
// partial, and hundreds of the linear codec's blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>

#include "fendra-columnar/src/columnar/reader.hpp"
#include "fendra-columnar/src/columnar/writer/writer.hpp"
#include "tests/comum/longo.hpp"

namespace fendra::columnar {
namespace {

// The environment variable wins over both built-in sizes, in the ordinary and in the long run.
std::uint32_t row_count() {
    if (const char* v = std::getenv("QEL_COLUNAR_LINHAS")) return static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10));
    return qel::testes::rodadas<std::uint32_t>(200'000, 1'000'000);
}

constexpr ColumnType kTypes[] = {ColumnType::I64,  ColumnType::U64,    ColumnType::F64,     ColumnType::Bytes,
                                 ColumnType::Str,  ColumnType::Bool,   ColumnType::IpAddr,  ColumnType::DateTime};
constexpr Cardinality kCardinalities[] = {Cardinality::Full, Cardinality::Optional, Cardinality::Multivalued};
// Small beside the row count, so terms repeat across rows and the dictionary is much shorter than
// the column.
constexpr std::uint32_t kVocabulary = 3000;

// 7919 and 100003 share no factor, so indexes below 100003 give distinct terms, which the rank
// table in round_trip needs. The remainder scrambles the order: index 1 gives "t7919" and index 13
// gives "t2944", which sorts first. A mix-up of index and ordinal therefore shows.
std::string term(std::uint32_t i) { return "t" + std::to_string(i * 7919 % 100003); }

// One column of the model: per row, the values as the stored u64 (text: vocabulary indexes; IP: the low 64 bits).
struct RoundtripColumn {
    std::string name;
    ColumnType type;
    Cardinality cardinality;
    // Row r owns values[offsets[r]] up to, not including, values[offsets[r + 1]]. With {0, 1, 1,
    // 3}, row 0 has one value, row 1 none and row 2 two.
    std::vector<std::uint32_t> offsets;  // rows + 1
    std::vector<std::uint64_t> values;
};

// Writes v big-endian into the last eight octets, so 258 (0x0102) sets octet 14 to 1 and octet 15
// to 2. The fixed first octet keeps the addresses from fitting in 64 bits.
Ipv6Addr ip_of(std::uint64_t v) {
    Ipv6Addr ip;
    ip.octets[0] = 0x20;
    for (int i = 0; i < 8; ++i) ip.octets[15 - i] = static_cast<std::uint8_t>(v >> (8 * i));
    return ip;
}

std::uint64_t random_value(ColumnType type, std::mt19937_64& rng) {
    switch (type) {
        // Gives -1,000,000 to 1,000,000, so both signs pass through the u64 mapping.
        case ColumnType::I64: return i64_to_u64(static_cast<std::int64_t>(rng() % 2'000'001) - 1'000'000);
        case ColumnType::U64: return rng() % 5'000'000 + 3;
        // Eighths from -1250 to 1250 are exact in binary, so the round trip can be compared bit
        // for bit.
        case ColumnType::F64: return f64_to_u64(static_cast<double>(static_cast<std::int64_t>(rng() % 20001) - 10000) / 8);
        case ColumnType::Bool: return rng() % 2;
        // Each timestamp is a multiple of 1000, giving the column a common divisor that the other
        // kinds lack by construction.
        case ColumnType::DateTime: return i64_to_u64(static_cast<std::int64_t>(rng() % 1'000'000'000) * 1000);
        case ColumnType::IpAddr: return rng() % 70000;
        case ColumnType::Bytes:
        // An index into the vocabulary, not an ordinal. The dictionary assigns ordinals by sort
        // order, and check_column converts through rank_of_term.
        case ColumnType::Str: return rng() % kVocabulary;
    }
    return 0;
}

std::vector<RoundtripColumn> build_model(std::uint32_t rows, std::mt19937_64& rng) {
    std::vector<RoundtripColumn> model;
    for (const ColumnType type : kTypes) {
        for (const Cardinality c : kCardinalities) {
            // The offsets start with the 0 that row 0 needs; each row then appends its end. The
            // name joins type and cardinality, so the 24 columns do not share one.
            RoundtripColumn m{std::string(column_type_name(type)) + "_" + std::to_string(static_cast<int>(c)), type, c, {0}, {}};
            m.offsets.reserve(rows + 1);
            for (std::uint32_t r = 0; r < rows; ++r) {
                // A multivalued row gets two values a quarter of the time and otherwise none or
                // one, so empty, single and double rows mix. Below, its row 0 is forced to two, so
                // the column is multivalued however the draws fall.
                const std::uint64_t n = c == Cardinality::Full ? 1 : c == Cardinality::Optional ? rng() % 2 : rng() % 4 == 0 ? 2 : rng() % 2;
                // Every optional column misses its last row, so it cannot come out full.
                const std::uint64_t k = c == Cardinality::Optional && r + 1 == rows ? 0 : c == Cardinality::Multivalued && r == 0 ? 2 : n;
                for (std::uint64_t i = 0; i < k; ++i) m.values.push_back(random_value(type, rng));
                m.offsets.push_back(static_cast<std::uint32_t>(m.values.size()));
            }
            model.push_back(std::move(m));
        }
    }
    return model;
}

void record(ColumnarWriter& w, const RoundtripColumn& m, const std::vector<std::string>& vocabulary) {
    // Without the declaration the writer picks the numerical type from the values, and these U64
    // values would all fit I64 and come back as that. The `false` leaves values within a row in
    // recorded order, which check_column compares position by position.
    if (numerical_type_of(m.type)) MUST(w.record_column_type(m.name, m.type, false));
    const std::uint32_t rows = static_cast<std::uint32_t>(m.offsets.size() - 1);
    for (std::uint32_t r = 0; r < rows; ++r) {
        // A row with no values makes no call at all, and a row with two calls twice with the same
        // row number. That is how the writer learns the cardinality.
        for (std::uint32_t k = m.offsets[r]; k < m.offsets[r + 1]; ++k) {
            const std::uint64_t v = m.values[k];
            switch (m.type) {
                case ColumnType::I64: MUST(w.record_numerical(r, m.name, NumericalValue::from_i64(u64_to_i64(v)))); break;
                case ColumnType::U64: MUST(w.record_numerical(r, m.name, NumericalValue::from_u64(v))); break;
                case ColumnType::F64: MUST(w.record_numerical(r, m.name, NumericalValue::from_f64(u64_to_f64(v)))); break;
                case ColumnType::Bool: MUST(w.record_bool(r, m.name, v != 0)); break;
                case ColumnType::DateTime: MUST(w.record_datetime(r, m.name, DateTime{u64_to_i64(v)})); break;
                case ColumnType::IpAddr: MUST(w.record_ip(r, m.name, ip_of(v))); break;
                case ColumnType::Str: w.record_str(r, m.name, vocabulary[v]); break;
                case ColumnType::Bytes: {
                    const std::string& t = vocabulary[v];
                    MUST(w.record_bytes(r, m.name, std::span(reinterpret_cast<const std::uint8_t*>(t.data()), t.size())));
                    break;
                }
            }
        }
    }
}

// The model in the new row order (new row i holds old row new_to_old[i]).
RoundtripColumn reordered(const RoundtripColumn& m, const std::vector<std::uint32_t>& new_to_old) {
    // With new_to_old = [2, 0, 1] and offsets {0, 1, 1, 3}, old row 2 comes first and the result
    // is {0, 2, 3, 3}. Values inside a row keep their order.
    RoundtripColumn out{m.name, m.type, m.cardinality, {0}, {}};
    for (const std::uint32_t old : new_to_old) {
        out.values.insert(out.values.end(), m.values.begin() + m.offsets[old], m.values.begin() + m.offsets[old + 1]);
        out.offsets.push_back(static_cast<std::uint32_t>(out.values.size()));
    }
    return out;
}

// Compares one column with the model in three passes: values by row, a sample of dictionary terms,
// and value-range queries. A failed ASSERT leaves this function alone, so round_trip still goes on
// to the remaining columns.
void check_column(const ColumnarReader& reader, const RoundtripColumn& m, const std::vector<std::uint64_t>& rank_of_term,
                  const std::vector<std::string>& vocabulary, std::mt19937_64& rng) {
    SCOPED_TRACE(m.name);
    const auto handles = MUST(reader.read_columns(m.name));
    ASSERT_EQ(handles.size(), 1u);
    ASSERT_EQ(handles[0].column_type(), m.type);
    const Column<std::uint64_t> column = MUST(handles[0].open_as_u64());
    // The index variant has one alternative ahead of those for the three cardinalities, hence the
    // minus 1.
    ASSERT_EQ(static_cast<int>(column.index().variant().index()) - 1, static_cast<int>(m.cardinality));
    const bool text = m.type == ColumnType::Str || m.type == ColumnType::Bytes;
    std::optional<Column<Ipv6Addr>> ips;
    // The u64 view of an address column does not hold the model's numbers, so addresses are
    // compared through the typed view.
    if (m.type == ColumnType::IpAddr) ips = column_of<Ipv6Addr>(MUST(handles[0].open()));
    const std::uint32_t rows = reader.num_rows();
    for (std::uint32_t r = 0; r < rows; ++r) {
        const RowRange range = column.index().value_row_range(r);
        // Counts must agree before values are read, because the loop below indexes the model with
        // the stored range's length.
        ASSERT_EQ(range.end - range.start, m.offsets[r + 1] - m.offsets[r]) << "row " << r;
        for (std::uint32_t k = 0; k < range.end - range.start; ++k) {
            const std::uint64_t expected = m.values[m.offsets[r] + k];
            if (text) {
                ASSERT_EQ(column.values()->get_val(range.start + k), rank_of_term[expected]) << "row " << r;
            } else if (ips) {
                ASSERT_EQ(ips->values()->get_val(range.start + k), ip_of(expected)) << "row " << r;
            } else {
                ASSERT_EQ(column.values()->get_val(range.start + k), expected) << "row " << r;
            }
        }
    }
    if (text) {
        const auto dict = std::visit(
            [](const auto& c) -> TermDictionary {
                // The explicit return type is needed: std::visit wants one type from each
                // alternative, and the throwing branch has none to deduce. Returning by value
                // matters too, since the opened column is a temporary.
                if constexpr (std::is_base_of_v<DictionaryColumn, std::decay_t<decltype(c)>>) return c.dictionary;
                else throw std::runtime_error("not a dictionary column");
            },
            MUST(handles[0].open()));
        std::vector<std::uint8_t> t;
        // A step of 97 samples 31 of the 3000 terms, spread over the vocabulary.
        for (std::uint32_t i = 0; i < kVocabulary; i += 97) {
            ASSERT_TRUE(MUST(dict.ord_to_term(rank_of_term[i], t)));
            EXPECT_EQ(std::string(t.begin(), t.end()), vocabulary[i]);
        }
    }
    if (ips) return;
    // Value ranges over doc windows, against a scan of the model.
    for (int q = 0; q < 4; ++q) {
        // start is below rows, so the window holds at least one row; near the end of the file it
        // is cut short.
        const std::uint32_t start = static_cast<std::uint32_t>(rng() % rows), end = std::min(rows, start + 4000);
        // Both bounds come from values the column holds, so a query covers real data instead of a
        // gap between values.
        std::uint64_t lo = m.values.empty() ? 0 : m.values[rng() % m.values.size()];
        std::uint64_t hi = m.values.empty() ? 0 : m.values[rng() % m.values.size()];
        if (text) {
            // Must happen before the swap, because ranks order differently from indexes: index 1
            // is below 13, but "t2944" ranks below "t7919".
            lo = rank_of_term[lo];
            hi = rank_of_term[hi];
        }
        if (lo > hi) std::swap(lo, hi);
        std::vector<std::uint32_t> got;
        column.docids_in_value_range(lo, hi, {start, end}, got);
        std::vector<std::uint32_t> expected;
        for (std::uint32_t r = start; r < end; ++r) {
            for (std::uint32_t k = m.offsets[r]; k < m.offsets[r + 1]; ++k) {
                const std::uint64_t v = text ? rank_of_term[m.values[k]] : m.values[k];
                if (lo <= v && v <= hi) {
                    expected.push_back(r);
                    // A row with two matching values is reported once.
                    break;
                }
            }
        }
        // A multivalued query may also report the doc at the window's end; drop it before comparing.
        if (!got.empty() && got.back() == end) got.pop_back();
        EXPECT_EQ(got, expected) << "range " << lo << ".." << hi << " over " << start << ".." << end;
    }
}

// Writes the same kinds of column with or without a row permutation and checks the file against
// the model. A row count set through the environment is used unchanged in both forms.
void round_trip(bool with_mapping) {
    const std::uint32_t rows = std::getenv("QEL_COLUNAR_LINHAS") || !with_mapping ? row_count() : row_count() / 2;
    // Fixed seeds make a failure repeatable; all draws, from model to shuffle to queries, come
    // from this one generator in sequence.
    std::mt19937_64 rng(with_mapping ? 23 : 5);
    std::vector<std::string> vocabulary;
    for (std::uint32_t i = 0; i < kVocabulary; ++i) vocabulary.push_back(term(i));
    std::vector<std::uint32_t> order(kVocabulary);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return vocabulary[a] < vocabulary[b]; });
    std::vector<std::uint64_t> rank_of_term(kVocabulary);
    // Inverts the sorted order: order[k] is the index of the k-th smallest term, so that term's
    // ordinal is k.
    for (std::uint32_t k = 0; k < kVocabulary; ++k) rank_of_term[order[k]] = k;

    std::vector<RoundtripColumn> model = build_model(rows, rng);
    ColumnarWriter writer;
    for (const RoundtripColumn& m : model) record(writer, m, vocabulary);
    std::vector<std::uint32_t> new_to_old(rows), old_to_new(rows);
    std::iota(new_to_old.begin(), new_to_old.end(), 0);
    if (with_mapping) std::shuffle(new_to_old.begin(), new_to_old.end(), rng);
    // The writer wants old-to-new while the model is rebuilt from new-to-old. For [2, 0, 1] the
    // inverse is [1, 2, 0]; passing the wrong one would put rows in the wrong places.
    for (std::uint32_t i = 0; i < rows; ++i) old_to_new[new_to_old[i]] = i;
    sstable::VecSink sink;
    MUST(std::move(writer).serialize(rows, with_mapping ? std::optional<std::span<const std::uint32_t>>(old_to_new) : std::nullopt,
                                     sink));
    const auto reader = MUST(ColumnarReader::open(FileSlice::from_vector(sink.take())));
    ASSERT_EQ(reader.num_rows(), rows);
    ASSERT_EQ(MUST(reader.list_columns()).size(), model.size());
    for (const RoundtripColumn& m : model) {
        check_column(reader, with_mapping ? reordered(m, new_to_old) : m, rank_of_term, vocabulary, rng);
    }
}

TEST(ColumnarRoundTrip, EveryTypeAndCardinality) { round_trip(false); }
// The shuffle also moves the optional columns' missing last row elsewhere, and they must still
// come out optional.
TEST(ColumnarRoundTrip, EveryTypeAndCardinalityInANewRowOrder) { round_trip(true); }

}  // namespace
}  // namespace fendra::columnar
