/*
 * Runs the warmers on each new searcher and has a background thread tell them when warmed
 * generations have died. warm_searcher records the generation id and starts that thread on first
 * need; the thread runs warming_cleanup_loop, whose cleanup() compares the recorded ids with the
 * living ones. Both sides meet only under the registry's mutex. A registry has to come from
 * create(), which sets the weak self pointer the thread depends on.
 */
#include "fendra/src/reader/warming.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

#include "fendra-common/src/debug_text.hpp"
#include "fendra/src/core/executor.hpp"
#include "fendra/src/core/searcher.hpp"
#include "fendra/src/directory/thread_name.hpp"
#include "fendra/src/log/log.hpp"

namespace fendra {

namespace {

// Each deadline is computed from the previous one, not from the wake-up time, so ticks do not
// drift. After a start at 0 ms they fall at 1000, 2000 and 3000; a pass lasting from 1000 to 3500
// makes the next two waits return at once. The deadline sits behind a shared_ptr, so copies of the
// ticker advance the same one.
std::function<void()> interval_ticker() {
    auto next = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    return [next] {
        *next += kWarmerGcInterval;
        std::this_thread::sleep_until(*next);
    };
}

// Rethrows the stored exception, the standard way to get at its type; one not derived from
// std::exception has no text to give.
std::string panic_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

}  // namespace

// Nobody joins the thread, so the name and body are moved into it and the body must own or weakly
// hold what it uses. An exception that leaves the body ends the process.
ThreadSpawner detached_thread_spawner() {
    return [](std::string logical_name, std::function<void()> body) -> std::expected<void, std::string> {
        try {
            std::thread([name = std::move(logical_name), body = std::move(body)] {
                directory::set_current_thread_name(name);
                body();
            }).detach();
            return {};
        } catch (const std::system_error& e) {
            return std::unexpected(std::string(e.what()));
        }
    };
}

std::shared_ptr<WarmingRegistry> WarmingRegistry::create(std::size_t num_warming_threads,
                                                         std::vector<std::weak_ptr<Warmer>> warmers,
                                                         std::shared_ptr<const SearcherGenerationInventory> live_generations,
                                                         WarmingEnvironment environment) {
    // make_ticker has no default in the struct, so an environment left alone arrives here with it
    // empty.
    if (!environment.make_ticker) environment.make_ticker = interval_ticker;
    if (!environment.spawn) environment.spawn = detached_thread_spawner();
    std::shared_ptr<WarmingRegistry> registry(new WarmingRegistry(num_warming_threads, std::move(warmers),
                                                                  std::move(live_generations), std::move(environment)));
    // Weak on purpose: a strong pointer to itself would keep the registry alive for good, and the
    // cleanup thread with it.
    registry->m_self = registry;
    return registry;
}

// Returns strong pointers, so a warmer whose owner lets go during a warm or gc stays alive until
// the pass is over.
std::vector<std::shared_ptr<Warmer>> WarmingRegistry::live_warmers() {
    std::vector<std::shared_ptr<Warmer>> live;
    for (const std::weak_ptr<Warmer>& weak : m_warmers)
        if (auto strong = weak.lock()) live.push_back(std::move(strong));
    m_warmers.assign(live.begin(), live.end());
    return live;
}

FendraResult<void> WarmingRegistry::start_cleanup_thread() {
    if (m_cleanup_thread) return {};
    // Captures a weak pointer and a copy of make_ticker, so the thread touches no member of a
    // registry that may be gone.
    auto spawned = m_environment.spawn(kWarmerGcThreadName, [weak = m_self, make_ticker = m_environment.make_ticker] {
        const std::function<void()> wait_tick = make_ticker();
        warming_cleanup_loop(weak, wait_tick);
    });
    if (!spawned) return std::unexpected(FendraError::system_error("Failed to spawn warmer GC thread"));
    // Set only after a successful spawn; after a refusal the next warm tries again.
    m_cleanup_thread = true;
    return {};
}

FendraResult<void> WarmingRegistry::warm_searcher(const Searcher& searcher) {
    const std::lock_guard guard(m_lock);
    const std::vector<std::shared_ptr<Warmer>> warmers = live_warmers();
    if (warmers.empty()) return {};
    if (auto started = start_cleanup_thread(); !started) return started;
    // Recorded before the warmers run: if one fails, the searcher is dropped and its generation
    // dies, and a later cleanup still finds the id and lets the others release what they prepared.
    m_warmed_generation_ids.insert(searcher.generation().generation_id);
    // Three warmers with eight threads give a pool of 3, five with two give 2; a single warmer or
    // a thread count of 0 or 1 falls through to the plain loop.
    const std::size_t n = std::min(warmers.size(), m_num_warming_threads);
    if (n >= 2) {
        // A pool made for this call only; its threads end before it returns. A warmer that throws leaves its
        // slot empty, which the executor reports as "One of the mapped execution failed.".
        const Executor pool = Executor::thread_pool(n, kWarmerThreadPrefix);
        std::vector<std::size_t> positions(warmers.size());
        for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
        auto done = pool.map<bool>([&](std::size_t i) -> FendraResult<bool> {
            auto warmed = warmers[i]->warm(searcher);
            if (!warmed) return std::unexpected(std::move(warmed).error());
            return true;
        }, positions);
        if (!done) return std::unexpected(std::move(done).error());
        return {};
    }
    for (const std::shared_ptr<Warmer>& warmer : warmers) {
        // Without a pool a throwing warmer would unwind into the caller, so the exception becomes
        // an error result here; the warmers after it are not run.
        try {
            if (auto warmed = warmer->warm(searcher); !warmed) return warmed;
        } catch (...) {
            return std::unexpected(FendraError::internal_error(panic_text(std::current_exception())));
        }
    }
    return {};
}

void WarmingRegistry::cleanup() {
    const std::lock_guard guard(m_lock);
    const std::vector<std::shared_ptr<const SearcherGeneration>> living = m_live_generations->list();
    std::unordered_set<std::uint64_t> living_ids;
    for (const auto& generation : living) living_ids.insert(generation->generation_id);
    // True for an empty set, so nothing happens before the first warm. With 3 and 4 warmed and 4
    // and 5 living, 3 is gone: the warmers get 4 and 5, which also become the new set.
    const bool all_alive = std::ranges::all_of(m_warmed_generation_ids,
                                               [&](std::uint64_t id) { return living_ids.contains(id); });
    if (all_alive) return;
    for (const std::shared_ptr<Warmer>& warmer : live_warmers()) warmer->gc(living);
    // Comes after the gc calls, so if one throws, the old set stays and the next tick tries again.
    m_warmed_generation_ids = std::move(living_ids);
}

std::vector<std::uint64_t> WarmingRegistry::warmed_generation_ids() const {
    const std::lock_guard guard(m_lock);
    std::vector<std::uint64_t> ids(m_warmed_generation_ids.begin(), m_warmed_generation_ids.end());
    // The set has no order of its own; sorting gives callers a stable result.
    std::ranges::sort(ids);
    return ids;
}

// May include warmers already released, since the list is pruned only by a warm or by a cleanup
// pass that reaches gc.
std::size_t WarmingRegistry::warmer_count() const {
    const std::lock_guard guard(m_lock);
    return m_warmers.size();
}

bool WarmingRegistry::cleanup_thread_started() const {
    const std::lock_guard guard(m_lock);
    return m_cleanup_thread;
}

void warming_cleanup_loop(std::weak_ptr<WarmingRegistry> registry, const std::function<void()>& wait_tick) {
    for (;;) {
        wait_tick();
        // The strong pointer lasts for one pass and is released before the next wait; held across
        // the wait, it would keep the registry from ever going away.
        const std::shared_ptr<WarmingRegistry> strong = registry.lock();
        // A registry that is gone never comes back: nothing is left to tick for.
        if (!strong) return;
        try {
            strong->cleanup();
        } catch (...) {
            const std::string text = panic_text(std::current_exception());
            log::emit(log::Level::Error, "fendra::reader::warming", [&] { return "Panic in Warmer GC " + debug_quoted(text); });
        }
    }
}

}  // namespace fendra
