// The node registry: it must answer exactly as a plain most-recently-used cache of whole nodes would, since its
// answers decide the image bytes; and registries kept between builds must start every build empty.
#include "fendra-fst/src/raw/registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <variant>

#include "fendra-fst/src/raw/build.hpp"
#include "fendra-fst/tests/test_util.hpp"

namespace fendra::fst {
namespace {

// The registry's contract spelled out the slow way: per bucket, a list of (address, node), front = most recent.
class ModelRegistry {
public:
    ModelRegistry(std::size_t buckets, std::size_t per_bucket)
        : m_per_bucket(buckets == 0 ? 0 : per_bucket), m_buckets(per_bucket == 0 ? 0 : buckets, Bucket(per_bucket)) {}

    NodeRegistry::Entry entry(const BuilderNode& node) {
        if (m_buckets.empty()) return NodeRegistry::Nothing{};
        const std::size_t b = NodeRegistry::hash(node) % m_buckets.size();
        Bucket& bucket = m_buckets[b];
        for (std::size_t i = 0; i < bucket.size(); ++i) {
            if (bucket[i].address != kNoAddress && bucket[i].node == node) {
                const NodeAddress address = bucket[i].address;
                std::rotate(bucket.begin(), bucket.begin() + static_cast<std::ptrdiff_t>(i),
                            bucket.begin() + static_cast<std::ptrdiff_t>(i + 1));
                return NodeRegistry::Found{address};
            }
        }
        bucket.pop_back();
        bucket.insert(bucket.begin(), Slot{kNoAddress, node});
        return NodeRegistry::Reserved{b * m_per_bucket};
    }
    void set_address(std::size_t bucket, NodeAddress address) { m_buckets[bucket][0].address = address; }
    [[nodiscard]] NodeAddress slot_address(std::size_t bucket, std::size_t slot) const {
        return m_buckets[bucket][slot].address;
    }
    void clear() {
        for (Bucket& b : m_buckets) std::fill(b.begin(), b.end(), Slot{});
    }

private:
    struct Slot {
        NodeAddress address = kNoAddress;
        BuilderNode node;
    };
    using Bucket = std::vector<Slot>;
    std::size_t m_per_bucket;
    std::vector<Bucket> m_buckets;
};

// Nodes drawn from a small pool, so that equal nodes come back often; sizes 0, 1, 2, 3 and 40 transitions, finals
// with and without outputs, and near-twins that differ in a single field.
std::vector<BuilderNode> node_pool(std::mt19937_64& rng) {
    std::vector<BuilderNode> pool;
    for (int i = 0; i < 60; ++i) {
        BuilderNode n;
        n.is_final = rng() % 3 == 0;
        n.final_output = n.is_final && rng() % 2 ? rng() % 1000 : 0;
        const std::size_t count = std::array<std::size_t, 6>{0, 1, 1, 2, 3, 40}[rng() % 6];
        for (std::size_t t = 0; t < count; ++t) {
            const auto input = static_cast<std::uint8_t>(t * 5 + rng() % 5);
            n.transitions.push_back({input, rng() % 4 == 0 ? rng() % 100 : 0, 2 + rng() % 500});
        }
        pool.push_back(n);
        BuilderNode twin = n;
        switch (rng() % 4) {
            case 0: twin.is_final = !twin.is_final; break;
            case 1: twin.final_output += 1; break;
            case 2:
                if (!twin.transitions.empty()) twin.transitions.back().target += 1;
                break;
            default:
                if (!twin.transitions.empty()) twin.transitions.front().output += 1;
                break;
        }
        pool.push_back(twin);
    }
    return pool;
}

TEST(NodeRegistry, AnswersLikeAPlainMostRecentlyUsedCache) {
    struct Shape {
        std::size_t buckets, per_bucket;
    };
    const Shape shapes[] = {{1, 1}, {1, 2}, {3, 2}, {7, 3}, {64, 2}, {kRegistryBuckets, kRegistrySlotsPerBucket}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(::testing::Message() << shape.buckets << " x " << shape.per_bucket);
        std::mt19937_64 rng(shape.buckets * 31 + shape.per_bucket);
        const std::vector<BuilderNode> pool = node_pool(rng);
        NodeRegistry reg(shape.buckets, shape.per_bucket);
        ModelRegistry model(shape.buckets, shape.per_bucket);
        NodeAddress next_address = 1000;
        for (int step = 0; step < 20'000; ++step) {
            if (step % 5'000 == 4'999) {
                reg.clear();
                model.clear();
            }
            const BuilderNode& node = pool[rng() % pool.size()];
            const NodeRegistry::Entry got = reg.entry(node);
            const NodeRegistry::Entry want = model.entry(node);
            ASSERT_EQ(got.index(), want.index()) << "step " << step;
            if (const auto* f = std::get_if<NodeRegistry::Found>(&got)) {
                ASSERT_EQ(f->address, std::get<NodeRegistry::Found>(want).address) << "step " << step;
            } else if (const auto* r = std::get_if<NodeRegistry::Reserved>(&got)) {
                const std::size_t bucket = NodeRegistry::hash(node) % shape.buckets;
                // Now and then the node's write fails and its slot is never given an address.
                if (rng() % 16 != 0) {
                    reg.set_address(*r, next_address);
                    model.set_address(bucket, next_address);
                    ++next_address;
                }
            }
        }
        if (shape.buckets <= 64) {
            for (std::size_t b = 0; b < shape.buckets; ++b) {
                for (std::size_t s = 0; s < shape.per_bucket; ++s) {
                    EXPECT_EQ(reg.slot_address(b, s), model.slot_address(b, s)) << b << "/" << s;
                }
            }
        }
    }
}

TEST(NodeRegistry, ClearForgetsEveryNode) {
    NodeRegistry reg(4, 2);
    BuilderNode n;
    n.transitions.push_back({'a', 0, 77});
    reg.set_address(std::get<NodeRegistry::Reserved>(reg.entry(n)), 500);
    ASSERT_TRUE(std::holds_alternative<NodeRegistry::Found>(reg.entry(n)));
    reg.clear();
    for (std::size_t b = 0; b < 4; ++b) EXPECT_EQ(reg.slot_address(b, 0), kNoAddress);
    EXPECT_TRUE(std::holds_alternative<NodeRegistry::Reserved>(reg.entry(n)));
}

TEST(RegistryPool, AGivenBackRegistryIsTakenAgainEmpty) {
    BuilderNode n;
    n.is_final = true;
    n.transitions.push_back({'z', 9, 1234});
    NodeRegistry* first = nullptr;
    {
        RegistryPool::Handle reg = RegistryPool::take();
        ASSERT_EQ(reg->bucket_count(), kRegistryBuckets);
        ASSERT_EQ(reg->slots_per_bucket(), kRegistrySlotsPerBucket);
        reg->set_address(std::get<NodeRegistry::Reserved>(reg->entry(n)), 4321);
        first = reg.get();
    }
    ASSERT_GE(RegistryPool::idle_count(), 1u);
    // Two at once: the second cannot be the first one again.
    RegistryPool::Handle a = RegistryPool::take();
    RegistryPool::Handle b = RegistryPool::take();
    EXPECT_NE(a.get(), b.get());
    EXPECT_TRUE(a.get() == first || b.get() == first);
    EXPECT_TRUE(std::holds_alternative<NodeRegistry::Reserved>(a->entry(n)));
    EXPECT_TRUE(std::holds_alternative<NodeRegistry::Reserved>(b->entry(n)));
}

// A dictionary-like key set: words over a skewed alphabet, many sharing prefixes and suffixes, sorted and unique.
testing::Entries generated_dictionary(std::uint64_t seed, bool ordinal_outputs) {
    std::mt19937_64 rng(seed);
    const std::string alphabet = "aaaeeeiooosrnmtcdlupvgbfhçãáéíóõúzjxq";
    const std::vector<std::string> endings = {"ção", "mente", "ando", "endo", "idade", "os", "as", "ar", "er", "ir", ""};
    std::set<std::string> words;
    while (words.size() < 6'000) {
        std::string w;
        const std::size_t len = 1 + rng() % 7;
        for (std::size_t i = 0; i < len; ++i) w += alphabet[rng() % alphabet.size()];
        w += endings[rng() % endings.size()];
        words.insert(w);
    }
    testing::Entries e;
    std::uint64_t ordinal = 0;
    for (const std::string& w : words) e.emplace_back(w, ordinal_outputs ? ordinal++ : rng() % 50);
    return e;
}

TEST(RegistryPool, OnlyTheRegistriesOfSmallBuildsAreKept) {
    // Holding the idle ones as handles empties the pool, so each build below starts from a registry of its own.
    std::vector<RegistryPool::Handle> held;
    while (RegistryPool::idle_count() > 0) held.push_back(RegistryPool::take());
    const testing::Entries small = {{"casa", 0}, {"casas", 1}, {"caso", 2}};
    (void)testing::image_of(small);
    EXPECT_EQ(RegistryPool::idle_count(), 1u);
    held.push_back(RegistryPool::take());
    ASSERT_EQ(RegistryPool::idle_count(), 0u);
    // Thousands of distinct nodes: megabytes of slots, given back to the heap rather than kept.
    (void)testing::image_of(generated_dictionary(9, true));
    EXPECT_EQ(RegistryPool::idle_count(), 0u);
}

std::uint64_t fnv_digest(const testing::Bytes& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ULL;
    return h;
}

TEST(FstImage, BytesOfGeneratedDictionariesArePinned) {
    // Which nodes get shared decides the bytes; these digests were taken from the builder before the registry's
    // storage was reorganised, so any change in what the registry finds shows here. Each image is built three
    // times in a row, so the later builds run on registries given back by the earlier ones.
    struct Case {
        const char* name;
        std::uint64_t seed;
        bool ordinal_outputs;
        std::size_t size;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {"ordinal outputs, like a term dictionary", 7, true, 46552, 0xbba171ef4db4f707ULL},
        {"small repeated outputs", 8, false, 46790, 0xfd2b86f90bc4fffdULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::Entries entries = generated_dictionary(c.seed, c.ordinal_outputs);
        for (int round = 0; round < 3; ++round) {
            const testing::Bytes img = testing::image_of(entries);
            EXPECT_EQ(img.size(), c.size) << "round " << round;
            EXPECT_EQ(fnv_digest(img), c.digest) << "round " << round;
        }
        const Fst fst = MUST(Fst::open(testing::image_of(entries)));
        for (std::size_t i = 0; i < entries.size(); i += 97) EXPECT_EQ(fst.get(entries[i].first), entries[i].second);
    }
}

}  // namespace
}  // namespace fendra::fst
