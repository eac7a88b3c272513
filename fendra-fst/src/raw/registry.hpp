#pragma once
// NodeRegistry: a fixed-size cache of recently written nodes, so that a node equal to one written a moment ago is
// pointed at instead of written again. Which nodes it remembers decides the image bytes, so its hash, bucket count
// and replacement order are part of the format's reproducibility: the same keys always give the same image.
//
// 10,000 buckets of 2 slots; slot 0 of a bucket is the most recently used. A miss overwrites the bucket's last slot.
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "fendra-fst/src/raw/node_encode.hpp"

namespace fendra::fst {

inline constexpr std::size_t kRegistryBuckets = 10'000;
inline constexpr std::size_t kRegistrySlotsPerBucket = 2;

class NodeRegistry {
public:
    struct Found {
        NodeAddress address;
    };
    // A slot that now holds a copy of the node; its address is filled in once the node is written.
    struct Reserved {
        std::size_t slot;
    };
    struct Nothing {};
    using Entry = std::variant<Found, Reserved, Nothing>;

    NodeRegistry(std::size_t buckets, std::size_t slots_per_bucket);

    // 64-bit FNV-1a over whole words: the final flag, the final output, then input, output and target of each
    // transition.
    [[nodiscard]] static std::uint64_t hash(const BuilderNode& node) noexcept;

    [[nodiscard]] Entry entry(const BuilderNode& node);
    void set_address(Reserved slot, NodeAddress address) { m_slots[slot.slot].address = address; }

    // The address held by a bucket's slot (kNoAddress when empty); for tests of the replacement order.
    [[nodiscard]] NodeAddress slot_address(std::size_t bucket, std::size_t slot) const {
        const std::uint32_t first = m_bucket_first[bucket];
        return first == kUntouched ? kNoAddress : m_slots[first + slot].address;
    }
    [[nodiscard]] std::size_t bucket_count() const noexcept { return m_buckets; }

private:
    struct Slot {
        NodeAddress address = kNoAddress;
        BuilderNode node;
    };

    void move_to_front(std::size_t first, std::size_t index);

    static constexpr std::uint32_t kUntouched = 0xFFFFFFFF;

    std::size_t m_buckets;
    std::size_t m_per_bucket;
    // A bucket's slots are made the first time a node hashes to it, so that a builder of a few keys (a term-set
    // query's) does not pay for 20,000 empty slots. Slots never move once made: m_slots only grows.
    std::vector<std::uint32_t> m_bucket_first;
    std::vector<Slot> m_slots;
};

}  // namespace fendra::fst
