#pragma once
// Warming: objects (warmers) that prepare every new searcher of a reader before it is published, and that are told,
// once a second, which searcher generations are still alive so they can drop what they keep for the others.
//
// The registry holds its warmers weakly: whoever registers a warmer keeps it alive, and a warmer its owner released
// leaves the registry by itself. One mutex guards the registry and is held across a whole warm and a whole cleanup
// pass, so the two never overlap; a warmer must not call back into the registry from warm or gc.
//
// Threads: the first warm that finds a live warmer starts the cleanup thread "fendra-warm-gc", which holds the
// registry weakly, ticks every kWarmerGcInterval and ends at the first tick after the registry is gone. With two or
// more warmers and warming threads, one warm runs them on a pool of threads "fendra-warm-<i>" that lives only for
// that call; otherwise they run in registration order on the calling thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "fendra/src/core/searcher_generation.hpp"
#include "fendra/src/error/fendra_error.hpp"

namespace fendra {

class Searcher;

class Warmer {
public:
    virtual ~Warmer() = default;
    // Prepares what the warmer keeps for the new searcher. May run on a pool thread beside other warmers.
    [[nodiscard]] virtual FendraResult<void> warm(const Searcher& searcher) = 0;
    // Releases what the warmer keeps for any generation not in the list.
    virtual void gc(std::span<const std::shared_ptr<const SearcherGeneration>> living) = 0;
};

inline constexpr std::chrono::milliseconds kWarmerGcInterval{1000};
inline constexpr const char* kWarmerGcThreadName = "fendra-warm-gc";
inline constexpr const char* kWarmerThreadPrefix = "fendra-warm-";

// Starts a thread with that logical name running the body, detached; the system's refusal as text.
using ThreadSpawner = std::function<std::expected<void, std::string>(std::string logical_name, std::function<void()> body)>;
[[nodiscard]] ThreadSpawner detached_thread_spawner();

// What the registry needs of the world besides its warmers; tests replace both.
struct WarmingEnvironment {
    ThreadSpawner spawn = detached_thread_spawner();
    // Blocks until the cleanup loop's next tick. Called on the cleanup thread; the default ticks every
    // kWarmerGcInterval, the first one an interval after the thread starts.
    std::function<std::function<void()>()> make_ticker;
};

class WarmingRegistry {
public:
    [[nodiscard]] static std::shared_ptr<WarmingRegistry> create(
        std::size_t num_warming_threads, std::vector<std::weak_ptr<Warmer>> warmers,
        std::shared_ptr<const SearcherGenerationInventory> live_generations, WarmingEnvironment environment = {});

    // Runs every live warmer on the new searcher and records its generation as warmed; the first failure is
    // returned (the caller then does not publish the searcher). Without a live warmer it does nothing at all.
    [[nodiscard]] FendraResult<void> warm_searcher(const Searcher& searcher);

    // One cleanup pass: when a warmed generation is no longer alive, every live warmer's gc gets the living
    // generations, and the warmed set becomes their ids.
    void cleanup();

    // For tests and diagnostics.
    [[nodiscard]] std::vector<std::uint64_t> warmed_generation_ids() const;
    [[nodiscard]] std::size_t warmer_count() const;
    [[nodiscard]] bool cleanup_thread_started() const;

private:
    WarmingRegistry(std::size_t num_warming_threads, std::vector<std::weak_ptr<Warmer>> warmers,
                    std::shared_ptr<const SearcherGenerationInventory> live_generations, WarmingEnvironment environment)
        : m_num_warming_threads(num_warming_threads),
          m_warmers(std::move(warmers)),
          m_live_generations(std::move(live_generations)),
          m_environment(std::move(environment)) {}

    // The warmers still alive, in registration order; the list is rebuilt from them. Requires the lock.
    [[nodiscard]] std::vector<std::shared_ptr<Warmer>> live_warmers();
    [[nodiscard]] FendraResult<void> start_cleanup_thread();

    std::weak_ptr<WarmingRegistry> m_self;
    mutable std::mutex m_lock;
    std::size_t m_num_warming_threads;
    std::vector<std::weak_ptr<Warmer>> m_warmers;
    std::unordered_set<std::uint64_t> m_warmed_generation_ids;
    std::shared_ptr<const SearcherGenerationInventory> m_live_generations;
    WarmingEnvironment m_environment;
    bool m_cleanup_thread = false;
};

// Body of the cleanup thread: on every tick, one cleanup pass of the registry if it still exists (a failure inside
// is logged as "Panic in Warmer GC ..." under "fendra::reader::warming" and the loop goes on); returns at the first
// tick that finds the registry gone.
void warming_cleanup_loop(std::weak_ptr<WarmingRegistry> registry, const std::function<void()>& wait_tick);

}  // namespace fendra
