#pragma once
// The async runtime: a worker pool for short tasks and timers, a blocking pool for work that waits (network,
// disk, models, the index), and a way to reach the main thread (the UI loop), which the platform back end installs.
//
// Every task runs inside a catch-all: an exception never leaves a thread; it is logged as "[runtime] tarefa morreu: ...".
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>

namespace base {

class Runtime {
public:
    struct Opcoes {
        unsigned trabalhadores = 0;  // 0: one per core, at least 2
        unsigned bloqueantes = 32;
    };
    Runtime();
    explicit Runtime(Opcoes opcoes);
    ~Runtime();  // stops and joins every thread
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // A short task on the worker pool: it must not block for long.
    void tarefa(std::function<void()> fn);
    // Work that may block (I/O, inference, file and index work).
    void bloqueante(std::function<void()> fn);
    // Calls fn on a worker after d. Prefer Relogio::depois, which tests can drive.
    void depois(std::chrono::nanoseconds d, std::function<void()> fn);

    // The main thread: the back end installs how to post to it and says which thread it is.
    void definir_principal(std::function<void(std::function<void()>)> postar);
    void marcar_thread_principal();
    [[nodiscard]] bool na_principal() const;
    // Posts fn to the main thread; before a back end is installed, runs it on a worker (tools and tests).
    void no_principal(std::function<void()> fn);

    // Stops accepting work and joins the threads (the destructor does it too).
    void parar();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// The process-wide runtime, set by start-up (and by tools and tests that need one).
Runtime& runtime();
void runtime_definir(Runtime* r);

// Names the calling thread: the full name for logs, cut to the 15 bytes Linux keeps for the OS.
void thread_nomear(std::string_view nome);
[[nodiscard]] std::string_view thread_nome();

}  // namespace base
