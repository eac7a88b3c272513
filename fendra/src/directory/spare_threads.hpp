#pragma once
// SpareThreads: threads kept for the engine's short-lived jobs. A job runs on an idle thread of its set when there
// is one, else on a new thread; once the job is done (its function object destroyed) the thread waits a few
// seconds for another job before it ends. Writing one document per commit otherwise made and ended a thread per
// segment for the document store's compressor and one per commit for the indexing worker.
//
// Each kind of job has a set of its own, made once by its user with `make` and never destroyed, and keeps few
// idle threads: every thread that frees memory holds a malloc arena, which keeps what was freed in it, so a job
// that comes back to the thread of the same kind of job reuses that memory instead of filling another arena.
//
// A job that lets an exception out ends the process, as a std::thread would.
#include <cstddef>
#include <functional>
#include <memory>

namespace fendra::directory {

class SpareThreads {
public:
    // One job's completion.
    class Handle {
    public:
        Handle() = default;
        // Waits until the job has returned and its function object is destroyed; once only.
        void join();
        [[nodiscard]] bool joinable() const noexcept { return m_done != nullptr; }

        // The shared completion flag (defined with the pool).
        struct Done;

    private:
        friend class SpareThreads;
        explicit Handle(std::shared_ptr<Done> done) : m_done(std::move(done)) {}
        std::shared_ptr<Done> m_done;
    };

    // A new set that keeps up to `max_idle` idle threads; it lives as long as the process.
    static SpareThreads& make(std::size_t max_idle);

    // Runs the job on a spare thread; throws std::system_error, as std::thread does, when no thread can be made.
    Handle run(std::move_only_function<void()> job);

    // Threads of this set waiting for a job now (for tests).
    [[nodiscard]] std::size_t idle_count() const;

    struct Pool;

private:
    explicit SpareThreads(std::size_t max_idle) : m_max_idle(max_idle) {}
    Pool& pool() const;
    static void reset_after_fork();

    std::size_t m_max_idle;
    mutable Pool* m_pool = nullptr;
};

}  // namespace fendra::directory
