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

// Hashing a head word and a tail apart gives the hash of the two side by side, for every head and tail length it
// takes; the head word's bytes above its length do not count, and the tail is read only inside its n bytes (each
// tail is its own allocation of exactly n bytes, so a read past it is caught by the address checker).
TEST(MurmurHash2, AJoinedHeadAndTailHashLikeTheirConcatenation) {
    std::mt19937_64 rng(3);
    for (std::size_t head_len = 1; head_len <= kJoinedHeadMax; ++head_len) {
        for (std::size_t n = 0; n <= kJoinedTailMax; ++n) {
            for (int round = 0; round < 40; ++round) {
                SCOPED_TRACE(testing::Message() << head_len << " + " << n << ", round " << round);
                const std::uint64_t head = rng();
                std::vector<std::uint8_t> tail(n);
                for (std::uint8_t& b : tail) b = static_cast<std::uint8_t>(round < 2 ? 0xFF * round : rng());
                std::vector<std::uint8_t> joined;
                for (std::size_t i = 0; i < head_len; ++i) joined.push_back(static_cast<std::uint8_t>(head >> (8 * i)));
                joined.insert(joined.end(), tail.begin(), tail.end());
                ASSERT_EQ(murmurhash2_joined(head, head_len, tail.data(), n), murmurhash2(joined));
            }
        }
    }
}

// find_or_create_hashed makes a value only for a new key and leaves an existing one to its caller, at the same
// address, also across resizes.
TEST(ArenaHashMap, FindOrCreateMakesAValueOnlyForANewKey) {
    ArenaHashMap map;
    std::map<std::string, Addr> addresses;
    int made = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 100; ++i) {
            const std::string key = "k" + std::to_string(i);
            bool created = round != 0;  // the opposite of the answer: the call must set it either way
            const Addr addr = map.find_or_create_hashed<std::uint32_t>(
                bytes_of(key), SharedArenaHashMap::hash_key(bytes_of(key)),
                [&] {
                    ++made;
                    return static_cast<std::uint32_t>(1000 + i);
                },
                created);
            EXPECT_EQ(created, round == 0) << key;
            if (round == 0) {
                addresses[key] = addr;
            } else {
                EXPECT_EQ(addr, addresses[key]) << key;
            }
            EXPECT_EQ(map.read<std::uint32_t>(addr), static_cast<std::uint32_t>(1000 + i));
        }
    }
    EXPECT_EQ(made, 100);
    EXPECT_EQ(map.len(), 100u);
    EXPECT_EQ(map.get<std::uint32_t>(bytes_of("k42")), 1042u);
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

// A first probe lands one past the hash; these keys' first probe is the table's last slot.
std::vector<std::string> keys_probing_last_slot(std::size_t table_len, std::size_t n) {
    std::vector<std::string> out;
    for (std::uint32_t i = 0; out.size() < n; ++i) {
        const std::string key = "w" + std::to_string(i);
        if (((murmurhash2(bytes_of(key)) + 1) & (table_len - 1)) == table_len - 1) out.push_back(key);
    }
    return out;
}

TEST(ArenaHashMap, ALargeSparseTableFindsAndWalksEveryKeyIncludingOnesThatWrapAround) {
    // Large enough to be mapped from the kernel; the walk skips runs of slots that never held an entry, so the
    // keys sit in the first run, the last run and the middle.
    constexpr std::size_t kLen = std::size_t{1} << 17;
    ArenaHashMap map = ArenaHashMap::with_capacity(kLen);
    ASSERT_EQ(map.capacity(), kLen);
    std::vector<std::string> keys = keys_probing_last_slot(kLen, 3);  // last slot, then slots 0 and 1
    for (int i = 0; i < 40; ++i) keys.push_back("m" + std::to_string(i));
    for (const std::string& key : keys) count(map, key);
    count(map, keys.front());
    std::map<std::string, std::uint32_t> seen;
    map.for_each([&](std::span<const std::uint8_t> key, Addr value_addr) {
        seen[std::string(key.begin(), key.end())] += map.read<std::uint32_t>(value_addr);
    });
    ASSERT_EQ(seen.size(), keys.size());
    for (const std::string& key : keys) {
        EXPECT_EQ(seen[key], key == keys.front() ? 2u : 1u) << key;
        EXPECT_EQ(map.get<std::uint32_t>(bytes_of(key)), key == keys.front() ? 2u : 1u) << key;
    }
    EXPECT_EQ(map.get<std::uint32_t>(bytes_of("absent")), std::nullopt);
    // The walk is in table order: the keys that wrapped around to slots 0 and 1 come first, the last slot's last.
    std::vector<std::string> order;
    map.for_each([&](std::span<const std::uint8_t> key, Addr) { order.emplace_back(key.begin(), key.end()); });
    EXPECT_EQ(order.front(), keys[1]);
    EXPECT_EQ(order[1], keys[2]);
    EXPECT_EQ(order.back(), keys[0]);
    // Memory counts the whole table, touched or not.
    EXPECT_EQ(map.mem_usage(), kLen * 8 + kPageSize);
}

TEST(ArenaHashMap, GrowingThroughLargeTablesKeepsEveryKeyAndMovedMapsStayUsable) {
    ArenaHashMap map;
    std::vector<std::string> keys;
    for (int i = 0; i < 100000; ++i) keys.push_back("g" + std::to_string(i * 7919));
    for (const std::string& key : keys) count(map, key);
    EXPECT_EQ(map.capacity(), std::size_t{1} << 18);
    ArenaHashMap moved = std::move(map);
    for (const std::string& key : keys) ASSERT_EQ(moved.get<std::uint32_t>(bytes_of(key)), 1u) << key;
    std::size_t walked = 0;
    moved.for_each([&](std::span<const std::uint8_t>, Addr) { ++walked; });
    EXPECT_EQ(walked, keys.size());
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
