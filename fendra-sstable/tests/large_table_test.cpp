// One large table: many groups of the block address store, offsets past 2^32, and every key and ordinal checked
// against the model through streams, batch lookups and single lookups. A million keys in the long run
// (QEL_TESTES_LONGOS=1); the ordinary run's 250,000 still fill more than three groups of blocks (checked below), and
// their large values are made larger so the offsets still pass 2^32.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fendra-sstable/src/dictionary.hpp"
#include "fendra-sstable/src/writer.hpp"
#include "fendra-sstable/tests/table_fixture.hpp"
#include "tests/comum/longo.hpp"

namespace fendra::sstable {
namespace {

using testing::bytes_of;
using testing::text_of;

const std::size_t kKeys = qel::testes::rodadas<std::size_t>(250'000, 1'000'000);
// One value in a hundred is a range of up to this many bytes.
const std::uint64_t kLargeValue = qel::testes::rodadas<std::uint64_t>(6'400'000, 1'600'000);

struct Model {
    std::vector<std::string> keys;
    std::vector<ByteRange> values;
};

// Random keys over a small alphabet (long shared prefixes) with some 0xFF and arbitrary bytes, sorted and made
// unique; the empty key is among them.
Model make_model() {
    Model m;
    std::mt19937_64 rng(2026);
    const char alphabet[] = {'a', 'b', 'c', 'e', 's', 't', '\xFF', '\0'};
    m.keys.emplace_back();
    // Short keys repeat often: draw until enough distinct ones remain.
    for (std::size_t wanted = kKeys + kKeys / 4; m.keys.size() < kKeys; wanted += kKeys / 4) {
        while (m.keys.size() < wanted) {
            std::string key(3 + rng() % 14, '\0');
            for (char& c : key) c = rng() % 16 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % 8];
            m.keys.push_back(std::move(key));
        }
        std::ranges::sort(m.keys);
        m.keys.erase(std::unique(m.keys.begin(), m.keys.end()), m.keys.end());
    }
    m.keys.resize(kKeys);
    m.values.reserve(kKeys);
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < kKeys; ++i) {
        // Mostly small ranges, some of megabytes: the last offsets pass 2^32.
        const std::uint64_t len = rng() % 100 == 0 ? rng() % kLargeValue : rng() % 40;
        m.values.push_back({offset, offset + len});
        offset += len;
    }
    return m;
}

class LargeTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_model = new Model(make_model());
        VecSink sink;
        SSTableWriter<RangeValueWriter> writer(sink);
        for (std::size_t i = 0; i < kKeys; ++i) MUST(writer.insert(bytes_of(s_model->keys[i]), s_model->values[i]));
        MUST(std::move(writer).finish());
        s_dict = new Dictionary<RangeValueReader>(MUST(Dictionary<RangeValueReader>::from_bytes(sink.take())));
    }
    static void TearDownTestSuite() {
        delete s_dict;
        delete s_model;
    }
    static inline Model* s_model = nullptr;
    static inline Dictionary<RangeValueReader>* s_dict = nullptr;
};

TEST_F(LargeTable, ModelIsStrictlyIncreasing) {
    ASSERT_TRUE(std::ranges::adjacent_find(s_model->keys, std::greater_equal<>{}) == s_model->keys.end());
    EXPECT_GT(s_model->values.back().end, std::uint64_t{1} << 32);
}

TEST_F(LargeTable, WholeStreamIsTheModel) {
    ASSERT_EQ(s_dict->num_terms(), kKeys);
    EXPECT_GT(s_dict->table().index().block_count(), 3 * kGroupLen);
    auto stream = MUST(s_dict->stream());
    std::size_t i = 0;
    while (stream.advance()) {
        ASSERT_LT(i, kKeys);
        ASSERT_EQ(stream.term_ordinal(), i);
        ASSERT_EQ(text_of(stream.key()), s_model->keys[i]);
        ASSERT_EQ(stream.value(), s_model->values[i]);
        ++i;
    }
    EXPECT_FALSE(stream.error().has_value());
    EXPECT_EQ(i, kKeys);
}

TEST_F(LargeTable, EveryKeyAndEveryOrdinalIsFound) {
    std::vector<std::span<const std::uint8_t>> keys;
    keys.reserve(kKeys);
    for (const auto& k : s_model->keys) keys.push_back(bytes_of(k));
    std::size_t calls = 0;
    MUST(s_dict->sorted_terms_to_ords(keys, [&](std::size_t i, std::optional<std::uint64_t> ordinal) {
        ASSERT_EQ(ordinal, std::optional<std::uint64_t>(i));
        ++calls;
    }));
    EXPECT_EQ(calls, kKeys);

    std::vector<std::uint64_t> ordinals(kKeys);
    for (std::size_t i = 0; i < kKeys; ++i) ordinals[i] = i;
    calls = 0;
    EXPECT_TRUE(MUST(s_dict->sorted_ords_to_terms(ordinals, [&](std::uint64_t ordinal, std::span<const std::uint8_t> key) {
        ASSERT_EQ(text_of(key), s_model->keys[ordinal]);
        ++calls;
    })));
    EXPECT_EQ(calls, kKeys);
}

TEST_F(LargeTable, AbsentKeysAreNotFound) {
    // Between each sampled key and its successor: the key followed by a zero byte, unless that is the successor.
    std::vector<std::string> absent;
    for (std::size_t i = 0; i < kKeys; i += 7) {
        std::string k = s_model->keys[i] + '\0';
        if (i + 1 < kKeys && s_model->keys[i + 1] == k) continue;
        absent.push_back(std::move(k));
    }
    absent.push_back(s_model->keys.back() + 'x');
    std::vector<std::span<const std::uint8_t>> keys;
    for (const auto& k : absent) keys.push_back(bytes_of(k));
    MUST(s_dict->sorted_terms_to_ords(keys, [&](std::size_t i, std::optional<std::uint64_t> ordinal) {
        ASSERT_EQ(ordinal, std::nullopt) << "key " << i;
    }));
}

TEST_F(LargeTable, SingleLookupsAtBlockEdgesAndAcrossTheTable) {
    const SSTableIndex& index = s_dict->table().index();
    std::vector<std::uint64_t> sample;
    // Each block's first key and the key before it (the previous block's last), and a stride over the table.
    for (std::uint64_t b = 0; b < index.block_count(); ++b) {
        const std::uint64_t first = index.get_block(b)->first_ordinal;
        sample.push_back(first);
        if (first > 0) sample.push_back(first - 1);
    }
    for (std::uint64_t i = 0; i < kKeys; i += 9973) sample.push_back(i);
    std::vector<std::uint8_t> term;
    for (const std::uint64_t ordinal : sample) {
        SCOPED_TRACE(ordinal);
        const std::string& key = s_model->keys[ordinal];
        ASSERT_EQ(MUST(s_dict->term_ord(bytes_of(key))), ordinal);
        ASSERT_EQ(MUST(s_dict->get(bytes_of(key))), s_model->values[ordinal]);
        ASSERT_TRUE(MUST(s_dict->ord_to_term(ordinal, term)));
        ASSERT_EQ(text_of(term), key);
    }
}

TEST_F(LargeTable, RandomRangesStreamTheModelsSlices) {
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        const std::size_t from = rng() % kKeys;
        const std::size_t to = std::min(kKeys - 1, from + rng() % 20'000);
        SCOPED_TRACE("keys " + std::to_string(from) + ".." + std::to_string(to));
        // Included lower, excluded upper; the upper key is left out.
        auto stream = MUST(s_dict->range()
                               .ge(bytes_of(s_model->keys[from]))
                               .lt(bytes_of(s_model->keys[to]))
                               .into_stream());
        std::size_t i = from;
        while (stream.advance()) {
            ASSERT_LT(i, to);
            ASSERT_EQ(stream.term_ordinal(), i);
            ASSERT_EQ(text_of(stream.key()), s_model->keys[i]);
            ++i;
        }
        EXPECT_FALSE(stream.error().has_value());
        EXPECT_EQ(i, to);
    }
}

}  // namespace
}  // namespace fendra::sstable
