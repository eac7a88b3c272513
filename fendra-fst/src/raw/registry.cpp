#include "fendra-fst/src/raw/registry.hpp"

#include <algorithm>

namespace fendra::fst {

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

bool same_node(const BuilderNode& a, const BuilderNode& b) noexcept {
    if (a.is_final != b.is_final || a.final_output != b.final_output ||
        a.transitions.size() != b.transitions.size()) {
        return false;
    }
    return std::equal(a.transitions.begin(), a.transitions.end(), b.transitions.begin());
}

}  // namespace

NodeRegistry::NodeRegistry(std::size_t buckets, std::size_t slots_per_bucket)
    : m_buckets(buckets), m_per_bucket(slots_per_bucket), m_bucket_first(buckets, kUntouched) {}

std::uint64_t NodeRegistry::hash(const BuilderNode& node) noexcept {
    std::uint64_t h = kFnvOffset;
    const auto mix = [&h](std::uint64_t w) { h = (h ^ w) * kFnvPrime; };
    mix(node.is_final ? 1 : 0);
    mix(node.final_output);
    for (const FstTransition& t : node.transitions) {
        mix(t.input);
        mix(t.output);
        mix(t.target);
    }
    return h;
}

void NodeRegistry::move_to_front(std::size_t first, std::size_t index) {
    std::rotate(m_slots.begin() + static_cast<std::ptrdiff_t>(first),
                m_slots.begin() + static_cast<std::ptrdiff_t>(index),
                m_slots.begin() + static_cast<std::ptrdiff_t>(index + 1));
}

NodeRegistry::Entry NodeRegistry::entry(const BuilderNode& node) {
    if (m_buckets == 0 || m_per_bucket == 0) return Nothing{};
    std::uint32_t& bucket_first = m_bucket_first[hash(node) % m_buckets];
    if (bucket_first == kUntouched) {
        bucket_first = static_cast<std::uint32_t>(m_slots.size());
        m_slots.resize(m_slots.size() + m_per_bucket);
    }
    const std::size_t first = bucket_first;
    for (std::size_t i = 0; i < m_per_bucket; ++i) {
        const Slot& slot = m_slots[first + i];
        if (slot.address != kNoAddress && same_node(slot.node, node)) {
            const NodeAddress address = slot.address;
            move_to_front(first, first + i);
            return Found{address};
        }
    }
    const std::size_t last = first + m_per_bucket - 1;
    Slot& victim = m_slots[last];
    victim.address = kNoAddress;
    victim.node.is_final = node.is_final;
    victim.node.final_output = node.final_output;
    victim.node.transitions.assign(node.transitions.begin(), node.transitions.end());
    move_to_front(first, last);
    return Reserved{first};
}

}  // namespace fendra::fst
