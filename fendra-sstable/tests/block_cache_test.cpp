// Single lookups through the decoded-block cache: the same answers as a scan at every cache size, the byte bound,
// and damage found when a block is first decoded.
#include "fendra-sstable/src/block_cache.hpp"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "fendra-sstable/src/dictionary.hpp"
#include "fendra-sstable/tests/table_fixture.hpp"
#include "tests/comum/longo.hpp"

namespace fendra::sstable {
namespace {

using testing::build_table;
using testing::Bytes;
using testing::bytes_of;
using testing::text_of;

std::map<std::string, NoValue> keys(std::size_t n) {
    std::map<std::string, NoValue> model;
    for (std::size_t i = 0; i < n; ++i) model.emplace("key/" + std::to_string(i * 7919 % 100'003) + std::string(i % 13, 'x'), NoValue{});
    return model;
}

// 20,000 keys in the long run (QEL_TESTES_LONGOS=1); the ordinary run's 5,000 still span a dozen blocks, decoded
// about three times what the 20,000-byte cache holds.
TEST(BlockCache, LookupsAgreeWithTheTableAtEveryCacheSize) {
    const auto model = keys(qel::testes::rodadas<std::size_t>(5'000, 20'000));
    const Bytes table = build_table<VoidValueWriter>(model);
    for (const std::size_t capacity : {std::size_t{0}, std::size_t{20'000}, kDefaultBlockCacheBytes}) {
        SCOPED_TRACE(capacity);
        const auto dict = MUST(Dictionary<VoidValueReader>::open(FileSlice::from_vector(table), capacity));
        ASSERT_GE(dict.table().index().block_count(), 10u);
        std::uint64_t ordinal = 0;
        std::vector<std::uint8_t> term;
        for (const auto& [key, value] : model) {
            ASSERT_EQ(MUST(dict.term_ord(bytes_of(key))), ordinal);
            ASSERT_EQ(MUST(dict.term_ord(bytes_of(key + '\0'))), std::nullopt);
            ASSERT_TRUE(MUST(dict.ord_to_term(ordinal, term)));
            ASSERT_EQ(text_of(term), key);
            ++ordinal;
        }
        EXPECT_EQ(MUST(dict.term_ord(bytes_of(std::string("a")))), std::nullopt);  // below every key
        EXPECT_LE(dict.cached_bytes(), capacity);
        if (capacity == kDefaultBlockCacheBytes) { EXPECT_GT(dict.cached_bytes(), 0u); }
    }
}

TEST(BlockCache, ThreadsShareOneCache) {
    const auto model = keys(5'000);
    const auto dict = MUST(Dictionary<VoidValueReader>::from_bytes(build_table<VoidValueWriter>(model)));
    std::vector<std::string> list;
    for (const auto& [k, v] : model) list.push_back(k);
    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t i = static_cast<std::size_t>(t); i < list.size(); i += 3) {
                const auto o = dict.term_ord(bytes_of(list[i]));
                if (!o || *o != i) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(BlockCache, DamageIsFoundWhenABlockIsDecoded) {
    const auto model = keys(3);
    Bytes table = build_table<VoidValueWriter>(model);
    // The first block is stored as is (small): its first key record is at byte 5. A keep of 3 there shares bytes
    // with a key that does not exist.
    table[5] = 0x13;
    const auto dict = MUST(Dictionary<VoidValueReader>::from_bytes(table));
    const auto found = dict.term_ord(bytes_of(model.begin()->first));
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error().kind(), IoErrorKind::InvalidData);
    std::vector<std::uint8_t> term;
    EXPECT_FALSE(dict.ord_to_term(0, term).has_value());
}

}  // namespace
}  // namespace fendra::sstable
