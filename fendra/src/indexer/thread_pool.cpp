/*
 * Runs queued closures on worker threads that share one State: submit pushes under its mutex and
 * wakes one worker, and run pops from the front and executes with the mutex released. Shutdown
 * sets closed, which refuses new jobs but lets the workers drain the queue before they end. A
 * second shutdown, as from the destructor, skips threads already joined or detached.
 */
#include "fendra/src/indexer/thread_pool.hpp"

#include <exception>

#include "fendra/src/directory/thread_name.hpp"
#include "fendra/src/log/log.hpp"

namespace fendra::indexer {

FendraResult<std::unique_ptr<ThreadPool>> ThreadPool::create(std::size_t num_threads, std::string name_prefix,
                                                            bool number_names, const std::string& spawn_failure) {
    std::unique_ptr<ThreadPool> pool(new ThreadPool());
    for (std::size_t i = 0; i < num_threads; ++i) {
        std::string name = number_names ? name_prefix + std::to_string(i) : name_prefix;
        try {
            // The thread captures the shared state and its own name, not the pool, so it can go on
            // after a detach when the pool is gone.
            pool->m_threads.emplace_back([state = pool->m_state, name = std::move(name)] { run(state, name); });
        } catch (...) {
            pool->shutdown();
            return std::unexpected(FendraError::system_error(spawn_failure));
        }
    }
    return pool;
}

ThreadPool::~ThreadPool() { shutdown(); }

bool ThreadPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->closed) return false;
        m_state->jobs.push_back(std::move(job));
    }
    m_state->ready.notify_one();
    return true;
}

void ThreadPool::shutdown() {
    {
        std::lock_guard lock(m_state->mutex);
        // Set under the mutex: a worker between testing the condition and going to sleep would
        // otherwise miss the notify_all, and join would wait for ever.
        m_state->closed = true;
    }
    m_state->ready.notify_all();
    for (std::thread& thread : m_threads) {
        if (!thread.joinable()) continue;
        // The last handle of whoever owns the pool may go inside one of its own jobs: that thread cannot join
        // itself, so it is let go; it ends once the queue is empty.
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
}

void ThreadPool::run(const std::shared_ptr<State>& state, const std::string& name) {
    directory::set_current_thread_name(name);
    for (;;) {
        // Declared inside the loop so that a finished job and its captures are released before the
        // thread waits again.
        std::function<void()> job;
        {
            std::unique_lock lock(state->mutex);
            state->ready.wait(lock, [&] { return state->closed || !state->jobs.empty(); });
            // An empty queue here means closed was set; a closed pool with jobs left keeps running
            // them.
            if (state->jobs.empty()) return;
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
        }
        try {
            job();
        } catch (const std::exception& e) {
            log::emit(log::Level::Error, "fendra::indexer::thread_pool",
                      [&] { return name + ": a job ended abnormally: " + e.what(); });
        } catch (...) {
            log::emit(log::Level::Error, "fendra::indexer::thread_pool",
                      [&] { return name + ": a job ended abnormally"; });
        }
    }
}

}  // namespace fendra::indexer
