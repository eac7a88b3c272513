// Results ordered by a fast field: ascending and descending u64, f64 with NaN, dates and missing values, with
// offsets, over several segments with deleted documents, against a brute-force sort of the same documents.
#include "fendra/src/collector/top_collector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "fendra-common/src/try.hpp"
#include "fendra/src/collector/top_score_collector.hpp"
#include "fendra/src/index/index.hpp"
#include "fendra/src/indexer/index_writer.hpp"
#include "fendra/src/indexer/merge_policy.hpp"
#include "fendra/src/query/all_query.hpp"
#include "fendra/src/query/term_query.hpp"
#include "fendra/src/reader/index_reader.hpp"

namespace fendra {
namespace {

// These numbers follow the order of the add calls in fast_schema, so reordering the fields there
// means renumbering here.
constexpr Field kId{0};
constexpr Field kPrice{1};
constexpr Field kNota{2};
constexpr Field kWhen{3};
constexpr Field kWord{4};

Schema fast_schema() {
    SchemaBuilder b;
    // The id is indexed so that delete_term can find a document by it, and fast so that hits can
    // be traced back to their rows.
    b.add_field(FieldEntry::create("id", FieldType::u64({.indexed = true, .fast = true})));
    b.add_field(FieldEntry::create("price", FieldType::u64({.fast = true})));
    b.add_field(FieldEntry::create("nota", FieldType::f64({.fast = true})));
    b.add_field(FieldEntry::create("when", FieldType::date({.fast = true})));
    b.add_text_field("word", TextOptions{}.set_indexing({IndexRecordOption::WithFreqs, true, "default"}));
    // Text without the fast option: no document fills it, and the error test asks to sort by it.
    b.add_text_field("body", TextOptions{}.set_indexing({IndexRecordOption::WithFreqs, true, "default"}));
    return std::move(b).build();
}

// What the brute force knows of one document.
struct Row {
    // Ids are handed out from 0 without gaps, so the id is also the row's index in m_rows.
    std::uint64_t id;
    std::optional<std::uint64_t> price;
    std::optional<double> nota;
    // Nanoseconds since the epoch, negative for dates before it.
    std::optional<std::int64_t> when;
    bool even;
    bool deleted = false;
    DocAddress address{};  // where the searcher holds it
};

class FastFieldOrder : public ::testing::Test {
protected:
    // Builds the same 75 documents for each test from a fixed seed, keeping a Row beside each one
    // as the brute force's copy of the truth. Addresses can only be filled in at the end, once a
    // searcher shows where the documents landed.
    void SetUp() override {
        std::mt19937 rng(5);
        // 1.5 appears twice to make ties likelier; NaN and infinity are there because they are the
        // values an ordering most easily misplaces.
        const double notas[] = {1.5, -2.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 9.25, 1.5,
                                std::numeric_limits<double>::infinity()};
        indexer::IndexWriter writer = MUST(m_index.writer_with_num_threads(1, 15'000'000));
        // Without merges the three commits below stay three segments, which the ordering test
        // asserts before it compares anything.
        writer.set_merge_policy(std::make_shared<indexer::NoMergePolicy>());
        std::uint64_t id = 0;
        for (int segment = 0; segment < 3; ++segment) {
            for (int i = 0; i < 25; ++i, ++id) {
                Row row{id, std::nullopt, std::nullopt, std::nullopt, id % 2 == 0};
                Document doc;
                doc.add(kId, OwnedValue(id));
                if (rng() % 5 != 0) row.price = rng() % 8;  // many ties, some missing
                if (row.price) doc.add(kPrice, OwnedValue(*row.price));
                if (rng() % 6 != 0) row.nota = notas[rng() % std::size(notas)];
                if (row.nota) doc.add(kNota, OwnedValue(*row.nota));
                // Whole seconds from -2 to 2, so there are ties and dates on both sides of the
                // epoch. The cast comes before the subtraction because the generator's result is
                // unsigned and would wrap instead of going negative.
                if (rng() % 4 != 0) row.when = static_cast<std::int64_t>(rng() % 5) * 1'000'000'000 - 2'000'000'000;
                if (row.when) doc.add(kWhen, OwnedValue(DateTime::from_timestamp_nanos(*row.when)));
                doc.add_text(kWord, row.even ? "par" : "impar");
                m_rows.push_back(row);
                MUST(writer.add_document(std::move(doc)));
            }
            MUST(writer.commit());
        }
        // With 25 ids to a segment, 3 falls in the first, 30 and 31 in the second and 74 is the
        // last of the third, so every segment has a deletion and 71 documents stay alive.
        for (const std::uint64_t gone : {3u, 30u, 31u, 74u}) {
            writer.delete_term(Term::from_field_u64(kId, gone));
            m_rows[gone].deleted = true;
        }
        MUST(writer.commit());
        IndexReaderBuilder builder = m_index.reader_builder();
        builder.reload_policy(ReloadPolicy::Manual);
        // The reader is built after the last commit; with manual reloading it would not pick up
        // later deletes by itself.
        m_reader.emplace(MUST(std::move(builder).try_into()));
        const Searcher searcher = m_reader->searcher();
        for (std::uint32_t ord = 0; ord < searcher.segment_readers().size(); ++ord) {
            const SegmentReader& reader = searcher.segment_reader(ord);
            const auto column = MUST(reader.fast_fields()->column<std::uint64_t>("id"));
            // Reading the id column avoids assuming that segments are listed in commit order. The
            // loop runs to max_doc, which still counts deleted documents, so their rows get an
            // address too.
            for (DocId doc = 0; doc < reader.max_doc(); ++doc) m_rows[*column->first(doc)].address = {ord, doc};
        }
    }

    // The ids of the hits, read back from the fast id column of their segments.
    template <typename T>
    std::vector<std::uint64_t> ids_of(const Searcher& searcher, const std::vector<FieldDoc<T>>& hits) {
        std::vector<std::uint64_t> ids;
        for (const FieldDoc<T>& hit : hits) {
            const auto column = MUST(searcher.segment_reader(hit.address.segment_ord).fast_fields()->template column<std::uint64_t>("id"));
            ids.push_back(*column->first(hit.address.doc_id));
        }
        return ids;
    }

    // Computes the expected ids by sorting the live rows on the column that the member pointer
    // selects, then cutting out the page from offset to offset + limit.
    template <typename V>
    std::vector<std::uint64_t> brute(std::optional<V> Row::*member, FieldOrder order, bool only_even,
                                     std::size_t limit, std::size_t offset) {
        std::vector<const Row*> rows;
        for (const Row& r : m_rows)
            if (!r.deleted && (!only_even || r.even)) rows.push_back(&r);
        // Rank class: 0 a number, 1 NaN, 2 no value; then the value in the asked direction; then the address.
        const auto key = [&](const Row* r) {
            const std::optional<V>& v = r->*member;
            int cls = !v ? 2 : 0;
            if constexpr (std::is_floating_point_v<V>) {
                if (v && std::isnan(*v)) cls = 1;
            }
            // Stays 0 for NaN and missing values, so no NaN reaches the comparison, where it would
            // break the strict ordering std::sort needs, and such rows fall back to the address.
            // Descending order negates the value alone: prices 7 and 2 compare as -7 and -2, while
            // the rank class still keeps NaN and missing values last.
            double value = 0.0;
            if (cls == 0) value = order == FieldOrder::Asc ? static_cast<double>(*v) : -static_cast<double>(*v);
            return std::tuple{cls, value, r->address};
        };
        // Addresses are unique, so no two keys are equal and the unstable sort has just one
        // possible result.
        std::sort(rows.begin(), rows.end(), [&](const Row* a, const Row* b) { return key(a) < key(b); });
        std::vector<std::uint64_t> ids;
        // An offset past the end yields nothing: with 71 live rows and offset 100 the bound is 71
        // and the loop never starts.
        for (std::size_t i = offset; i < std::min(rows.size(), limit + offset); ++i) ids.push_back(rows[i]->id);
        return ids;
    }

    Index m_index = Index::create_in_ram(fast_schema());
    std::optional<IndexReader> m_reader;
    std::vector<Row> m_rows;
};

struct OrderCase {
    std::size_t limit, offset;
    FieldOrder order;
    bool only_even;
};

// The pages cover a single hit, an offset within the results, a limit of 200 above all 71 live
// documents, and an offset of 100 beyond them. With only the 36 live even rows, limit 10 and
// offset 20 give places 20 to 29.
const OrderCase kOrderCases[] = {
    {1, 0, FieldOrder::Desc, false}, {5, 0, FieldOrder::Asc, false},  {7, 3, FieldOrder::Desc, true},
    {10, 20, FieldOrder::Asc, true}, {200, 0, FieldOrder::Desc, false}, {3, 100, FieldOrder::Asc, false},
};

std::string case_name(const OrderCase& c) {
    return "limit " + std::to_string(c.limit) + " offset " + std::to_string(c.offset) +
           (c.order == FieldOrder::Asc ? " asc" : " desc") + (c.only_even ? " even" : " all");
}

TEST_F(FastFieldOrder, U64F64AndDateOrdersEqualABruteForceSort) {
    const Searcher searcher = m_reader->searcher();
    ASSERT_EQ(searcher.segment_readers().size(), 3u);
    const AllQuery all;
    const TermQuery even(Term::from_field_text(kWord, "par"), IndexRecordOption::Basic);
    for (const OrderCase& c : kOrderCases) {
        SCOPED_TRACE(case_name(c));
        // The cast gives both branches the common base type, so the reference binds to one of the
        // two queries declared above.
        const Query& query = c.only_even ? static_cast<const Query&>(even) : all;
        const TopScoreCollector base = TopScoreCollector(c.limit).and_offset(c.offset);
        EXPECT_EQ(ids_of(searcher, MUST(searcher.search(query, base.order_by_fast_field<std::uint64_t>("price", c.order)))),
                  brute(&Row::price, c.order, c.only_even, c.limit, c.offset));
        EXPECT_EQ(ids_of(searcher, MUST(searcher.search(query, base.order_by_fast_field<double>("nota", c.order)))),
                  brute(&Row::nota, c.order, c.only_even, c.limit, c.offset));
        EXPECT_EQ(ids_of(searcher, MUST(searcher.search(query, base.order_by_fast_field<columnar::DateTime>("when", c.order)))),
                  brute(&Row::when, c.order, c.only_even, c.limit, c.offset));
    }
}

TEST_F(FastFieldOrder, HitsCarryTheirValues) {
    const Searcher searcher = m_reader->searcher();
    // The limit exceeds the number of live documents, so the values of all of them are checked,
    // the missing ones included.
    const auto hits = MUST(searcher.search(AllQuery(), TopScoreCollector(200).order_by_fast_field<double>("nota", FieldOrder::Desc)));
    const auto ids = ids_of(searcher, hits);
    ASSERT_EQ(hits.size(), ids.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const std::optional<double>& expected = m_rows[ids[i]].nota;
        ASSERT_EQ(hits[i].value.has_value(), expected.has_value());
        // NaN is unequal to itself, so an equality check would fail on a correct hit.
        if (expected && std::isnan(*expected)) {
            EXPECT_TRUE(std::isnan(*hits[i].value));
        } else if (expected) {
            EXPECT_EQ(*hits[i].value, *expected);
        }
    }
}

TEST_F(FastFieldOrder, AFieldThatIsNotFastIsAnError) {
    const Searcher searcher = m_reader->searcher();
    // Building the collector does not fail; the wrong field is reported through the result of the
    // search.
    const auto result =
        searcher.search(AllQuery(), TopScoreCollector(3).order_by_fast_field<std::uint64_t>("body", FieldOrder::Asc));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "An invalid argument was passed: 'Field \"body\" is not configured as fast field'");
}

}  // namespace
}  // namespace fendra
