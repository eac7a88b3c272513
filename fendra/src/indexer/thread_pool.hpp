#pragma once
// ThreadPool: a fixed number of named threads running submitted jobs in submission order (with one thread, one at a
// time). Jobs are plain functions that catch what they throw; an exception escaping one is logged and the thread
// goes on with the next job. `shutdown` runs what is queued, then joins; jobs submitted after it are dropped
// (dropping a job releases what it holds, so a FutureResult waiting on it gets its failure text).
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fendra/src/error/fendra_error.hpp"

namespace fendra::indexer {

class ThreadPool {
public:
    // Thread i gets the logical name `name_prefix` + i, or `name_prefix` alone without number_names.
    // SystemError `spawn_failure` when a thread cannot be started (the ones already started are stopped).
    [[nodiscard]] static FendraResult<std::unique_ptr<ThreadPool>> create(std::size_t num_threads,
                                                                         std::string name_prefix, bool number_names,
                                                                         const std::string& spawn_failure);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;

    // False (the job dropped) once the pool is shut down.
    bool submit(std::function<void()> job);
    void shutdown();

    // The queue, shared with the threads so that a thread let go by `shutdown` never outlives it.
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::function<void()>> jobs;
        bool closed = false;
    };

private:
    ThreadPool() : m_state(std::make_shared<State>()) {}
    static void run(const std::shared_ptr<State>& state, const std::string& name);

    std::shared_ptr<State> m_state;
    std::vector<std::thread> m_threads;
};

}  // namespace fendra::indexer
