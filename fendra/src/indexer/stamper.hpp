#pragma once
// Stamper: the one counter that numbers every change made through an index writer (adds, deletes, commits and the
// merges of uncommitted segments). Opstamps alone decide which documents a delete removes, so the counter must
// never hand out a value twice: `stamp` is one atomic fetch-and-add. Copies share the counter.
#include <atomic>
#include <cstdint>
#include <memory>

namespace fendra::indexer {

class Stamper {
public:
    explicit Stamper(std::uint64_t first) : m_counter(std::make_shared<std::atomic<std::uint64_t>>(first)) {}

    // The current value; the counter moves on by one.
    [[nodiscard]] std::uint64_t stamp() const noexcept { return m_counter->fetch_add(1); }
    // The next `stamp` gives `to`. Only the writer's delete-all calls it, with the opstamp of the last commit: that
    // commit contained every stamp below it, so no stamp handed out since can be seen again by a reader.
    void revert(std::uint64_t to) const noexcept { m_counter->exchange(to); }

private:
    std::shared_ptr<std::atomic<std::uint64_t>> m_counter;
};

}  // namespace fendra::indexer
