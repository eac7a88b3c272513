#include "fendra-stacker/src/shared_arena_hashmap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace fendra::stacker {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Adds 1 to the key's counter, creating it at 1.
Addr count(ArenaHashMap& map, const std::string& key) {
    return map.mutate_or_create<std::uint32_t>(bytes_of(key),
                                               [](std::optional<std::uint32_t> v) { return v.value_or(0) + 1; });
}

TEST(MurmurHash2, SeededHashesOfSmallKeys) {
    struct Case {
        std::string key;
        std::uint32_t hash;
    };
    const Case cases[] = {
        {"", 0xd883a4e0u},  {"a", 0x1b292f1du},     {"ab", 0x91eaec4au},
        {"abc", 0x7b292b52u}, {"abcd", 0x9a4a761au}, {"abcde", 0xb223e56eu},
        {"hello world", 0x6c171617u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(murmurhash2(bytes_of(c.key)), c.hash);
    }
}

TEST(ArenaHashMap, WithCapacityTakesTheLargestPowerOfTwoBelow) {
    EXPECT_EQ(ArenaHashMap::with_capacity(1000).capacity(), 512u);
    EXPECT_EQ(ArenaHashMap::with_capacity(1024).capacity(), 1024u);
    EXPECT_EQ(ArenaHashMap().capacity(), 4u);
    EXPECT_EQ(SharedArenaHashMap().capacity(), 4u);
}

TEST(ArenaHashMapDeathTest, WithCapacityZeroIsAFault) {
    EXPECT_DEATH((void)ArenaHashMap::with_capacity(0), "assertion failed: n > 0");
}

TEST(ArenaHashMap, OneSlotTableInsertsThenResizesToEight) {
    ArenaHashMap map = ArenaHashMap::with_capacity(1);
    EXPECT_EQ(map.capacity(), 1u);
    count(map, "a");
    EXPECT_EQ(map.capacity(), 1u);
    // The table is full now: a lookup of another key still ends.
    EXPECT_EQ(map.get<std::uint32_t>(bytes_of("b")), std::nullopt);
    count(map, "b");
    EXPECT_EQ(map.capacity(), 8u);
    EXPECT_EQ(map.get<std::uint32_t>(bytes_of("a")), 1u);
    EXPECT_EQ(map.get<std::uint32_t>(bytes_of("b")), 1u);
}

TEST(ArenaHashMap, ThirdCallOnFourSlotsResizesEvenForAPresentKey) {
    ArenaHashMap map;
    count(map, "x");
    count(map, "y");
    EXPECT_EQ(map.capacity(), 4u);
    count(map, "x");  // 2 × 2 ≥ 4: resize before probing
    EXPECT_EQ(map.capacity(), 8u);
    EXPECT_EQ(map.len(), 2u);
    EXPECT_EQ(map.get<std::uint32_t>(bytes_of("x")), 2u);
    EXPECT_EQ(map.mem_usage(), 8 * 8 + kPageSize);
}

TEST(ArenaHashMap, KeysEqualUpToTheCutAreOneKey) {
    ArenaHashMap map;
    std::string a(70000, 'k');
    std::string b = a;
    a[65535] = 'a';
    b[65535] = 'b';
    count(map, a);
    count(map, b);
    EXPECT_EQ(map.len(), 1u);
    EXPECT_EQ(map.get<std::uint32_t>(bytes_of(b)), 2u);
    // The stored key is the cut one; a key one byte shorter than the cut is another key.
    map.for_each([](std::span<const std::uint8_t> key, Addr) { EXPECT_EQ(key.size(), kMaxKeyLen); });
    EXPECT_EQ(map.get<std::uint32_t>(bytes_of(a.substr(0, 65534))), std::nullopt);
}

TEST(ArenaHashMap, EntryIsLengthKeyValueInTheArena) {
    ArenaHashMap map;
    const Addr value = map.mutate_or_create<std::uint32_t>(bytes_of("abc"),
                                                           [](std::optional<std::uint32_t>) { return 0x11223344u; });
    EXPECT_EQ(value, 2u + 3u);
    const auto entry = map.arena().slice(0, 2 + 3 + 4);
    const std::vector<std::uint8_t> expected = {3, 0, 'a', 'b', 'c', 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(std::vector<std::uint8_t>(entry.begin(), entry.end()), expected);
}

TEST(ArenaHashMap, UpdateStepSeesNoneOnlyForANewKey) {
    ArenaHashMap map;
    std::vector<std::optional<std::uint32_t>> seen;
    auto step = [&](std::optional<std::uint32_t> v) {
        seen.push_back(v);
        return v.value_or(10) * 2;
    };
    map.mutate_or_create<std::uint32_t>(bytes_of(""), step);
    map.mutate_or_create<std::uint32_t>(bytes_of(""), step);
    EXPECT_EQ(seen, (std::vector<std::optional<std::uint32_t>>{std::nullopt, 20u}));
    EXPECT_EQ(map.get<std::uint32_t>(bytes_of("")), 40u);
}

TEST(ArenaHashMap, ManyKeysAgreeWithAModel) {
    struct Value {
        std::uint32_t count;
        std::uint16_t tag;
        std::uint8_t pad;
    };
    ArenaHashMap map = ArenaHashMap::with_capacity(16);
    std::map<std::string, std::uint32_t> model;
    std::mt19937 rng(3);
    for (int i = 0; i < 60000; ++i) {
        const std::string key = "t" + std::to_string(rng() % 20000) + std::string(rng() % 5, 'z');
        map.mutate_or_create<Value>(bytes_of(key), [&](std::optional<Value> v) {
            Value out = v.value_or(Value{0, static_cast<std::uint16_t>(key.size()), 0});
            out.count += 1;
            return out;
        });
        model[key] += 1;
    }
    EXPECT_EQ(map.len(), model.size());
    EXPECT_LT(map.len() * 2, map.capacity() + 2);
    std::map<std::string, std::uint32_t> seen;
    map.for_each([&](std::span<const std::uint8_t> key, Addr value_addr) {
        const Value v = map.read<Value>(value_addr);
        const std::string k(key.begin(), key.end());
        EXPECT_EQ(v.tag, k.size());
        seen[k] = v.count;
    });
    EXPECT_EQ(seen, model);
    EXPECT_EQ(map.iter().size(), model.size());
    for (const auto& [key, n] : model) ASSERT_EQ(map.get<Value>(bytes_of(key))->count, n);
    EXPECT_EQ(map.get<Value>(bytes_of("absent")), std::nullopt);
}

TEST(SharedArenaHashMap, SeveralMapsShareOneArena) {
    MemoryArena arena;
    SharedArenaHashMap first;
    SharedArenaHashMap second;
    auto set = [](std::uint32_t x) { return [x](std::optional<std::uint32_t>) { return x; }; };
    first.mutate_or_create<std::uint32_t>(arena, bytes_of("k"), set(1));
    second.mutate_or_create<std::uint32_t>(arena, bytes_of("k"), set(2));
    EXPECT_EQ(first.get<std::uint32_t>(arena, bytes_of("k")), 1u);
    EXPECT_EQ(second.get<std::uint32_t>(arena, bytes_of("k")), 2u);
    EXPECT_EQ(first.mem_usage(), 4u * 8u);
}

}  // namespace
}  // namespace fendra::stacker
