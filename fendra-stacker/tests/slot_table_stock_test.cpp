// Tables handed from one map to the next: a map over a cleared table must behave exactly as one over a new table
// (the walk order decides nothing on disk by itself, but the term order is sorted from it and a stale slot would
// resurrect a term), and the stock hands out only tables of the size asked for.
#include "fendra-stacker/src/slot_table_stock.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fendra::stacker {
namespace {

std::span<const std::uint8_t> key_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void count_all(ArenaHashMap& map, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        map.mutate_or_create<std::uint32_t>(key_bytes(key), [](std::optional<std::uint32_t> v) { return v.value_or(0) + 1; });
    }
}

std::vector<std::pair<std::string, std::uint32_t>> walk(const ArenaHashMap& map) {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    map.for_each([&](std::span<const std::uint8_t> key, Addr value) {
        out.emplace_back(std::string(key.begin(), key.end()), map.read<std::uint32_t>(value));
    });
    return out;
}

std::vector<std::string> keys_named(const std::string& prefix, int n) {
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) keys.push_back(prefix + std::to_string(i * 131));
    return keys;
}

TEST(SlotTableStock, AMapOverAClearedTableActsAsOneOverANewTable) {
    struct Case {
        const char* name;
        std::size_t len;
        int before, after;  // keys in the first map, then in the map over its table
    };
    const Case cases[] = {
        {"heap table, a few keys each time", 64, 10, 12},
        {"mapped table, the first map far fuller", std::size_t{1} << 16, 20'000, 30},
        {"mapped table, the second map fuller", std::size_t{1} << 16, 30, 20'000},
        {"mapped table, the first map empty", std::size_t{1} << 16, 0, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaHashMap first = ArenaHashMap::with_capacity(c.len);
        count_all(first, keys_named("a", c.before));
        SlotTable table = first.take_table();
        ASSERT_EQ(table.size(), c.len);
        EXPECT_EQ(first.capacity(), 4u);
        EXPECT_EQ(first.len(), 0u);
        std::size_t occupied = 0;
        table.for_each_occupied([&](const HashSlot&) { ++occupied; });
        EXPECT_EQ(occupied, 0u);

        const std::vector<std::string> second_keys = keys_named("b", c.after);
        ArenaHashMap reused = ArenaHashMap::with_table(std::move(table));
        ArenaHashMap fresh = ArenaHashMap::with_capacity(c.len);
        count_all(reused, second_keys);
        count_all(fresh, second_keys);
        count_all(reused, {second_keys.empty() ? "x" : second_keys.front()});
        count_all(fresh, {second_keys.empty() ? "x" : second_keys.front()});
        EXPECT_EQ(reused.capacity(), fresh.capacity());
        EXPECT_EQ(reused.mem_usage(), fresh.mem_usage());
        EXPECT_EQ(walk(reused), walk(fresh));
        // No key of the first map is found through the reused table.
        for (const std::string& key : keys_named("a", std::min(c.before, 200))) {
            EXPECT_EQ(reused.get<std::uint32_t>(key_bytes(key)), std::nullopt) << key;
        }
    }
}

TEST(SlotTableStock, GivesOnlyTablesOfTheAskedSizeAndHoldsAtMostItsLimit) {
    SlotTableStock stock(2);
    EXPECT_EQ(stock.take(1024), std::nullopt);
    stock.give(SlotTable(1024));
    stock.give(SlotTable(2048));
    stock.give(SlotTable(1024));  // over the limit: freed
    EXPECT_EQ(stock.idle_count(), 2u);
    EXPECT_EQ(stock.take(4096), std::nullopt);
    const std::optional<SlotTable> t = stock.take(1024);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->size(), 1024u);
    EXPECT_EQ(stock.take(1024), std::nullopt);
    const std::optional<SlotTable> u = stock.take(2048);
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->size(), 2048u);
    EXPECT_EQ(stock.idle_count(), 0u);
}

}  // namespace
}  // namespace fendra::stacker
