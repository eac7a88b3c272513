#include "fendra/src/directory/spare_threads.hpp"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace fendra::directory {

struct SpareThreads::Handle::Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

namespace {

// How long a thread without a job waits before it ends.
constexpr std::chrono::seconds kIdleWait{5};

struct Job {
    std::move_only_function<void()> run;
    std::shared_ptr<SpareThreads::Handle::Done> done;
};

void finish(Job& job) {
    job.run = nullptr;  // the job's captures go before anyone is told it is done
    {
        std::lock_guard lock(job.done->mutex);
        job.done->done = true;
    }
    job.done->cv.notify_all();
    job.done.reset();
}

}  // namespace

struct SpareThreads::Pool {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Job> jobs;
    std::size_t idle = 0;
    std::size_t max_idle = 0;
};

namespace {

void serve(SpareThreads::Pool* p, Job first) {
    first.run();
    finish(first);
    std::unique_lock lock(p->mutex);
    for (;;) {
        if (p->jobs.empty()) {
            if (p->idle >= p->max_idle) return;
            ++p->idle;
            const bool woken = p->cv.wait_for(lock, kIdleWait, [&] { return !p->jobs.empty(); });
            --p->idle;
            if (!woken) return;
        }
        Job job = std::move(p->jobs.front());
        p->jobs.pop_front();
        lock.unlock();
        job.run();
        finish(job);
        lock.lock();
    }
}

}  // namespace

namespace {

std::mutex g_sets_mutex;
std::vector<SpareThreads*>* g_sets = nullptr;

}  // namespace

SpareThreads::Pool& SpareThreads::pool() const { return *m_pool; }

// Sets are never destroyed: idle threads may still wait on them while the process exits.
SpareThreads& SpareThreads::make(std::size_t max_idle) {
    static std::once_flag once;
    std::call_once(once, [] {
        g_sets = new std::vector<SpareThreads*>();
        ::pthread_atfork(nullptr, nullptr, reset_after_fork);
    });
    auto* set = new SpareThreads(max_idle);
    set->m_pool = new Pool{.max_idle = max_idle};
    std::lock_guard lock(g_sets_mutex);
    g_sets->push_back(set);
    return *set;
}

// A child made by fork has none of the parent's threads: every set starts over with an empty pool (the parent's
// may have been locked at the fork, so they are left alone, as is the registry's lock).
void SpareThreads::reset_after_fork() {
    new (&g_sets_mutex) std::mutex();
    for (SpareThreads* set : *g_sets) set->m_pool = new Pool{.max_idle = set->m_max_idle};
}

void SpareThreads::Handle::join() {
    if (!m_done) return;
    std::unique_lock lock(m_done->mutex);
    m_done->cv.wait(lock, [&] { return m_done->done; });
    lock.unlock();
    m_done.reset();
}

SpareThreads::Handle SpareThreads::run(std::move_only_function<void()> job) {
    auto done = std::make_shared<Handle::Done>();
    Pool& p = pool();
    {
        std::lock_guard lock(p.mutex);
        // An idle thread takes it; one job queued per idle thread at most, so none waits behind a busy one.
        if (p.idle > p.jobs.size()) {
            p.jobs.push_back({std::move(job), done});
            p.cv.notify_one();
            return Handle(std::move(done));
        }
    }
    std::thread(serve, &p, Job{std::move(job), done}).detach();
    return Handle(std::move(done));
}

std::size_t SpareThreads::idle_count() const {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    return p.idle;
}

}  // namespace fendra::directory
