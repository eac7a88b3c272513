// Warming: warmers run on every new searcher (in order on the calling thread, or on a pool), failures stop the
// publication, released warmers leave, the cleanup thread hands the living generations to gc on its ticks, and a
// reader with warmers keeps its previous searcher when a reload's warm fails.
#include "fendra/src/reader/warming.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "fendra/src/directory/thread_name.hpp"
#include "fendra/src/reader/index_reader.hpp"
#include "fendra/tests/directory/test_support.hpp"
#include "fendra/tests/query/search_test_support.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;
using directory::testing::LogRecorder;

// Calls of every warmer of a test, in the order they happened (warmers may run on several threads).
class Journal {
public:
    // Warmers on pool threads and the test thread can call this at the same time, so the lock is
    // what keeps the vector intact and gives the lines one definite order.
    void add(std::string line) {
        const std::lock_guard guard(m_lock);
        m_lines.push_back(std::move(line));
    }
    // Returns a copy made under the lock, so a test can compare it while a warmer thread may still
    // be adding lines.
    std::vector<std::string> lines() const {
        const std::lock_guard guard(m_lock);
        return m_lines;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// A warmer that writes down every call: which generation it warmed and on which thread, and what gc was given.
class FakeWarmer final : public Warmer {
public:
    FakeWarmer(std::string name, Journal* journal, bool fails = false)
        : m_name(std::move(name)), m_journal(journal), m_fails(fails) {}

    // The journal line is written before the failure flag is looked at, so a warm that fails is
    // still recorded: in the one-thread test "b.warm(7)" appears although b returns an error. The
    // journal takes and releases its own lock before m_lock is taken here, so the two locks are
    // never held together.
    FendraResult<void> warm(const Searcher& searcher) override {
        m_journal->add(m_name + ".warm(" + std::to_string(searcher.generation().generation_id) + ")");
        const std::lock_guard guard(m_lock);
        m_threads.push_back(directory::current_thread_logical_name());
        if (m_fails) return std::unexpected(FendraError::system_error(m_name + " failed"));
        return {};
    }
    // The throw comes before anything is recorded, so a gc call that threw leaves no entry in
    // m_gc_calls. The ids are sorted so that expectations such as {11, 12} do not depend on the
    // order in which the living generations are handed over.
    void gc(std::span<const std::shared_ptr<const SearcherGeneration>> living) override {
        const std::lock_guard guard(m_lock);
        if (m_gc_throws) throw std::runtime_error("boom");
        std::vector<std::uint64_t> ids;
        for (const auto& g : living) ids.push_back(g->generation_id);
        std::ranges::sort(ids);
        m_gc_calls.push_back(std::move(ids));
    }

    std::vector<std::vector<std::uint64_t>> gc_calls() const {
        const std::lock_guard guard(m_lock);
        return m_gc_calls;
    }
    std::vector<std::string> threads() const {
        const std::lock_guard guard(m_lock);
        return m_threads;
    }
    void set_fails(bool v) {
        const std::lock_guard guard(m_lock);
        m_fails = v;
    }
    void set_gc_throws(bool v) {
        const std::lock_guard guard(m_lock);
        m_gc_throws = v;
    }

private:
    mutable std::mutex m_lock;
    std::string m_name;
    // Not owned: the journal has to outlive every call made to this warmer.
    Journal* m_journal;
    bool m_fails;
    bool m_gc_throws = false;
    std::vector<std::vector<std::uint64_t>> m_gc_calls;
    std::vector<std::string> m_threads;
};

// Ticks of the cleanup loop given by hand, and the threads the registry started, joined at the end.
class Threads {
public:
    // Every registry using this environment must be gone before this runs. Once m_stopped is set,
    // each wait returns at once, so a loop gets its next tick, finds its registry gone and ends;
    // with a registry still alive the loop would keep spinning and join would never return. The
    // lock is released before joining because the ticker needs it to wake up and leave.
    ~Threads() {
        {
            const std::lock_guard guard(m_lock);
            m_stopped = true;
        }
        m_changed.notify_all();
        for (std::thread& t : m_threads) t.join();
    }

    // The returned callbacks hold a bare pointer to this object, so it must outlive whatever keeps
    // them. With spawn_fails set, spawn starts nothing and returns an error, but the requested
    // name is still recorded.
    WarmingEnvironment environment(bool spawn_fails = false) {
        WarmingEnvironment env;
        env.spawn = [this, spawn_fails](std::string name, std::function<void()> body) -> std::expected<void, std::string> {
            const std::lock_guard guard(m_lock);
            m_names.push_back(name);
            if (spawn_fails) return std::unexpected(std::string("Resource temporarily unavailable"));
            // The new thread takes its logical name itself before running the body, since the name
            // is set for the current thread.
            m_threads.emplace_back([name, body = std::move(body)] {
                directory::set_current_thread_name(name);
                body();
            });
            return {};
        };
        // The ticker counts its arrival in m_waiting, wakes a tick() that may be waiting for it,
        // and then blocks until a grant is open. The counters are shared by every ticker made
        // here, so tick() is only exact while a single cleanup loop is running.
        env.make_ticker = [this] {
            return [this] {
                std::unique_lock guard(m_lock);
                ++m_waiting;
                m_changed.notify_all();
                // Comparing counters instead of waiting for a bare signal means that a grant given
                // before the loop gets here is not lost.
                m_changed.wait(guard, [&] { return m_stopped || m_granted > m_taken; });
                ++m_taken;
            };
        };
        return env;
    }

    // Lets one tick through and waits until the loop asks for the next one, so its pass is over. Bounded
    // generously for a loaded machine.
    [[nodiscard]] bool tick() {
        std::unique_lock guard(m_lock);
        // Waits until the loop is parked in its ticker. Without this, a tick given while the
        // thread is still starting would compute a target of 1 from m_waiting 0, and the loop's
        // first arrival would satisfy it before any pass had run.
        if (!m_changed.wait_for(guard, std::chrono::seconds(60), [&] { return m_waiting > m_taken; })) return false;
        // On the first tick the loop has arrived once, so the target is 2. The grant raises
        // m_granted to 1, the loop takes it, makes its pass and asks again; m_waiting reaching 2
        // therefore proves that the pass has ended.
        const int target = m_waiting + 1;
        ++m_granted;
        m_changed.notify_all();
        return m_changed.wait_for(guard, std::chrono::seconds(60), [&] { return m_waiting >= target; });
    }

    std::vector<std::string> names() const {
        const std::lock_guard guard(m_lock);
        return m_names;
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    int m_waiting = 0, m_granted = 0, m_taken = 0;
    bool m_stopped = false;
    std::vector<std::string> m_names;
    std::vector<std::thread> m_threads;
};

// Registries and searchers share m_live, so destroying a searcher made here is what makes its
// generation die in the eyes of the cleanup loop. Tests pick generation ids by hand, independent
// of the index, which holds one committed document.
class Warming : public ::testing::Test {
protected:
    void SetUp() override {
        m_index.add_segment({{"a", "0"}});
        m_index.commit();
    }
    // A searcher of the given generation, tracked in the shared list of living generations.
    Searcher searcher(std::uint64_t generation_id) {
        auto readers = m_index.readers();
        SearcherGeneration generation;
        generation.generation_id = generation_id;
        // The segment map has to be filled before the readers are moved into the searcher below.
        for (const auto& r : readers) generation.segments.emplace(r->segment_id(), r->delete_opstamp());
        return MUST(Searcher::create(m_index.schema(), m_index.directory(),
                                     std::make_shared<const Executor>(Executor::single_thread()), std::move(readers),
                                     m_live->track(std::move(generation)), 10));
    }
    std::shared_ptr<WarmingRegistry> registry(std::size_t threads, std::vector<std::shared_ptr<FakeWarmer>> warmers,
                                              bool spawn_fails = false) {
        // The registry is given only weak pointers, and the vector of shared ones ends with this
        // call. What keeps a warmer alive is the test's own shared_ptr, so resetting that one
        // releases it.
        std::vector<std::weak_ptr<Warmer>> weak(warmers.begin(), warmers.end());
        return WarmingRegistry::create(threads, std::move(weak), m_live, m_threads.environment(spawn_fails));
    }

    Threads m_threads;  // declared first: joined after every registry below is gone
    TestIndex m_index = TestIndex::in_memory();
    std::shared_ptr<SearcherGenerationInventory> m_live = std::make_shared<SearcherGenerationInventory>();
    Journal m_journal;
};

TEST_F(Warming, WithoutWarmersNothingIsRecordedAndNoThreadStarts) {
    auto r = registry(1, {});
    const Searcher s = searcher(4);
    EXPECT_TRUE(r->warm_searcher(s).has_value());
    EXPECT_TRUE(r->warmed_generation_ids().empty());
    EXPECT_FALSE(r->cleanup_thread_started());
    // The spawn callback records a name even when it fails, so an empty list shows that no thread
    // was ever asked for.
    EXPECT_TRUE(m_threads.names().empty());
}

TEST_F(Warming, OneThreadRunsWarmersInOrderAndStopsAtTheFirstFailure) {
    auto a = std::make_shared<FakeWarmer>("a", &m_journal);
    auto b = std::make_shared<FakeWarmer>("b", &m_journal, true);
    auto c = std::make_shared<FakeWarmer>("c", &m_journal);
    auto r = registry(1, {a, b, c});
    const Searcher s = searcher(7);
    // Names the test's own thread, so that the name a warmer records shows that it ran on the
    // caller and not on a new thread.
    directory::set_current_thread_name("caller");
    const auto warmed = r->warm_searcher(s);
    ASSERT_FALSE(warmed);
    EXPECT_EQ(warmed.error().display(), "System error.'b failed'");
    EXPECT_EQ(m_journal.lines(), (std::vector<std::string>{"a.warm(7)", "b.warm(7)"})) << "c is never called";
    EXPECT_EQ(a->threads(), std::vector<std::string>{"caller"});
    // The generation counts as warmed even though b failed, and the cleanup thread has been
    // started as well.
    EXPECT_EQ(r->warmed_generation_ids(), std::vector<std::uint64_t>{7});
    EXPECT_EQ(m_threads.names(), std::vector<std::string>{"fendra-warm-gc"});
}

TEST_F(Warming, SeveralThreadsRunEachWarmerOnThePoolAndOneFailureFailsTheWarm) {
    auto a = std::make_shared<FakeWarmer>("a", &m_journal);
    auto b = std::make_shared<FakeWarmer>("b", &m_journal);
    auto r = registry(4, {a, b});
    const Searcher s = searcher(1);
    ASSERT_TRUE(r->warm_searcher(s).has_value());
    // Only the number of calls is checked, because on a pool either warmer may come first.
    EXPECT_EQ(m_journal.lines().size(), 2u);
    for (const auto& w : {a, b}) {
        ASSERT_EQ(w->threads().size(), 1u);
        // Four threads were asked for, but only the names ending in 0 and 1 are accepted for two
        // warmers. Both may have run on the same thread, so the test does not require different
        // names.
        EXPECT_TRUE(w->threads()[0] == "fendra-warm-0" || w->threads()[0] == "fendra-warm-1") << w->threads()[0];
    }
    // This second registry comes after the thread checks, because it warms a again and would give
    // it a second recorded thread. Only x can fail, so the error is the same whichever warmer runs
    // first.
    auto failing = std::make_shared<FakeWarmer>("x", &m_journal, true);
    auto r2 = registry(4, {a, failing});
    const auto warmed = r2->warm_searcher(s);
    ASSERT_FALSE(warmed);
    EXPECT_EQ(warmed.error().display(), "System error.'x failed'");
}

TEST_F(Warming, AReleasedWarmerIsNeverCalledAgainAndLeavesTheList) {
    auto a = std::make_shared<FakeWarmer>("a", &m_journal);
    auto b = std::make_shared<FakeWarmer>("b", &m_journal);
    auto r = registry(1, {a, b});
    EXPECT_EQ(r->warmer_count(), 2u);
    // Drops the last owner, so the registry's weak pointer to a can no longer be locked.
    a.reset();
    const Searcher s = searcher(2);
    ASSERT_TRUE(r->warm_searcher(s).has_value());
    EXPECT_EQ(m_journal.lines(), std::vector<std::string>{"b.warm(2)"});
    EXPECT_EQ(r->warmer_count(), 1u);
}

TEST_F(Warming, ThreadSpawnFailureIsASystemErrorAndRunsNothing) {
    auto a = std::make_shared<FakeWarmer>("a", &m_journal);
    auto r = registry(1, {a}, true);
    const Searcher s = searcher(3);
    const auto warmed = r->warm_searcher(s);
    ASSERT_FALSE(warmed);
    // The text is the registry's own; the reason returned by the spawn callback does not appear in
    // it. The empty journal and id list below show that a failed spawn ends the call before any
    // warmer runs or the generation is recorded.
    EXPECT_EQ(warmed.error().display(), "System error.'Failed to spawn warmer GC thread'");
    EXPECT_TRUE(m_journal.lines().empty());
    EXPECT_TRUE(r->warmed_generation_ids().empty());
}

TEST_F(Warming, CleanupHandsTheLivingGenerationsToGcOnceAWarmedOneDies) {
    auto a = std::make_shared<FakeWarmer>("a", &m_journal);
    auto b = std::make_shared<FakeWarmer>("b", &m_journal);
    auto r = registry(1, {a, b});
    // Held in an optional so that generation 10 can be ended in the middle of the test.
    std::optional<Searcher> first = searcher(10);
    const Searcher second = searcher(11);
    ASSERT_TRUE(r->warm_searcher(*first).has_value());
    ASSERT_TRUE(r->warm_searcher(second).has_value());
    const Searcher unwarmed = searcher(12);  // alive, never warmed
    // Warmed are 10 and 11, living are 10, 11 and 12. No warmed generation is missing from the
    // living ones, so this pass must not call gc.
    ASSERT_TRUE(m_threads.tick());
    EXPECT_TRUE(a->gc_calls().empty()) << "every warmed generation is alive";
    first.reset();
    // Now 10 is warmed but no longer living, which triggers gc on both warmers with everything
    // that lives, including 12, which was never warmed.
    ASSERT_TRUE(m_threads.tick());
    const std::vector<std::vector<std::uint64_t>> expected = {{11, 12}};
    EXPECT_EQ(a->gc_calls(), expected);
    EXPECT_EQ(b->gc_calls(), expected);
    // After the gc the registry's record is the whole living set, so 12 has joined it. That is why
    // the third tick finds nothing missing and stays quiet.
    EXPECT_EQ(r->warmed_generation_ids(), (std::vector<std::uint64_t>{11, 12}));
    ASSERT_TRUE(m_threads.tick());
    EXPECT_EQ(a->gc_calls().size(), 1u) << "nothing died since";
}

TEST_F(Warming, AFailingGcIsLoggedAndTheLoopGoesOn) {
    LogRecorder log;
    auto a = std::make_shared<FakeWarmer>("a", &m_journal);
    auto r = registry(1, {a});
    std::optional<Searcher> first = searcher(1);
    ASSERT_TRUE(r->warm_searcher(*first).has_value());
    // No generation is alive from here on, so the gc that finally succeeds is given an empty list.
    first.reset();
    a->set_gc_throws(true);
    ASSERT_TRUE(m_threads.tick());
    EXPECT_TRUE(log.has(log::Level::Error, "fendra::reader::warming", "Panic in Warmer GC \"boom\""));
    a->set_gc_throws(false);
    ASSERT_TRUE(m_threads.tick());
    // The expected value is one call with no ids, not zero calls. The throwing call left no entry,
    // and the dead generation must have stayed on record for the second tick to trigger gc again.
    EXPECT_EQ(a->gc_calls(), std::vector<std::vector<std::uint64_t>>{{}}) << "the next tick tries again";
}

TEST(WarmingLoop, EndsAtTheFirstTickAfterItsRegistryIsGone) {
    auto live = std::make_shared<SearcherGenerationInventory>();
    // The only shared_ptr to the registry is a temporary that dies at the end of this statement,
    // so the loop starts with an expired pointer. It runs on the test's own thread and would hang
    // the test if it did not end.
    std::weak_ptr<WarmingRegistry> weak = WarmingRegistry::create(1, {}, live);
    int ticks = 0;
    warming_cleanup_loop(weak, [&] { ++ticks; });
    // Exactly one tick means that the loop waits first and looks for its registry afterwards.
    EXPECT_EQ(ticks, 1);
}

// A reader's searchers go through its warmers: the first one when it is built, then every reload's.
class WarmingReader : public ::testing::Test {
protected:
    void SetUp() override {
        m_index.add_segment({{"a", "0"}});
        m_index.commit();
    }
    FendraResult<IndexReader> build(ReloadPolicy policy) {
        IndexReaderBuilder builder(m_index.directory(), m_index.schema(),
                                   std::make_shared<const Executor>(Executor::single_thread()), m_index.inventory());
        builder.reload_policy(policy).warmers({m_warmer}).warming_environment(m_threads.environment());
        return std::move(builder).try_into();
    }

    // Declared first so that its threads are joined last, after the warmer and the journal are
    // gone. The reader is a local of each test and is destroyed before any of these members.
    Threads m_threads;
    TestIndex m_index = TestIndex::in_memory();
    Journal m_journal;
    std::shared_ptr<FakeWarmer> m_warmer = std::make_shared<FakeWarmer>("w", &m_journal);
};

TEST_F(WarmingReader, AFailedWarmKeepsThePreviousSearcherAndTheNextReloadTriesAgain) {
    const IndexReader reader = MUST(build(ReloadPolicy::Manual));
    // Building the reader already warmed generation 0, the searcher over the first commit.
    EXPECT_EQ(m_journal.lines(), std::vector<std::string>{"w.warm(0)"});
    m_index.add_segment({{"b", "1"}});
    m_index.commit();
    m_warmer->set_fails(true);
    const auto reloaded = reader.reload();
    ASSERT_FALSE(reloaded);
    EXPECT_EQ(reloaded.error().display(), "System error.'w failed'");
    // Still one document and generation 0: the new searcher was opened and offered to the warmer,
    // but it was not published.
    EXPECT_EQ(reader.searcher().num_docs(), 1u);
    EXPECT_EQ(reader.searcher().generation().generation_id, 0u);
    m_warmer->set_fails(false);
    MUST(reader.reload());
    EXPECT_EQ(reader.searcher().num_docs(), 2u);
    // The failed reload used up id 1, so the retry warms generation 2 instead of reusing the
    // number.
    EXPECT_EQ(m_journal.lines(), (std::vector<std::string>{"w.warm(0)", "w.warm(1)", "w.warm(2)"}));
}

TEST_F(WarmingReader, AFirstSearcherThatCannotBeWarmedFailsTheBuilder) {
    m_warmer->set_fails(true);
    const auto reader = build(ReloadPolicy::Manual);
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error().display(), "System error.'w failed'");
}

TEST_F(WarmingReader, AReloadOnCommitWhoseWarmFailsIsLogged) {
    LogRecorder log;
    const IndexReader reader = MUST(build(ReloadPolicy::OnCommit));
    // Set after the build, so the first searcher warms normally, and before the commit, so the
    // reload that the commit causes is the one that fails.
    m_warmer->set_fails(true);
    m_index.add_segment({{"b", "1"}});
    m_index.commit();
    const auto logged = [&] {
        for (const auto& line : log.lines())
            if (line.level == log::Level::Error && line.target == "fendra::reader" &&
                line.message.starts_with("Error while loading searcher after commit was detected. "))
                return true;
        return false;
    };
    // The test does not call reload itself and cannot tell when the commit will be noticed, so it
    // polls the log. The deadline turns a missing message into a failed check instead of an
    // endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!logged() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(logged());
    EXPECT_EQ(reader.searcher().num_docs(), 1u);
}

}  // namespace
}  // namespace fendra
