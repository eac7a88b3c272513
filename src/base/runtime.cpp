/*
 * Runs work on two thread pools, each an io_context served by its own threads, and forwards
 * main-thread work to a posting function installed later. Short tasks and expired timers share the
 * first pool, blocking tasks use the second, and each function passes through the same
 * exception-catching wrapper. Work guards keep idle pools alive until parar, which abandons what
 * the first pool has queued but drains the second. The process-wide pointer is set separately, and
 * parar clears it if it still points to the runtime being stopped.
 */
#include "base/runtime.hpp"

#include "base/log.hpp"
#include "base/protegido.hpp"
#include "base/thread.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace base {

namespace {

thread_local std::string t_nome;
std::atomic<Runtime*> g_runtime{nullptr};

void executar_tarefa(const std::function<void()>& fn) noexcept { base::executar_protegido("runtime", "tarefa", fn); }

}  // namespace

using Guarda = asio::executor_work_guard<asio::io_context::executor_type>;

// Serves `contexto` on `n` threads named prefixo-0, prefixo-1, ...; a thread that cannot start stops the process,
// since every later task would wait for it forever.
void servir(asio::io_context& contexto, unsigned n, const std::string& prefixo, std::vector<Thread>& threads) {
    for (unsigned i = 0; i < n; ++i) {
        auto t = Thread::iniciar(prefixo + "-" + std::to_string(i), [&contexto] {
            for (;;) {
                try {
                    // Returns when the context is stopped, or when its guard is gone and no work
                    // is left; either way this thread ends.
                    contexto.run();
                    return;
                } catch (...) {
                    // run() only throws what a handler threw; handlers are wrapped, so this is a stray. Keep serving.
                    log("runtime", "trabalhador morreu e foi reiniciado");
                }
            }
        });
        if (!t) {
            log("runtime", "{}", t.error());
            std::abort();
        }
        threads.push_back(std::move(*t));
    }
}

struct Runtime::Impl {
    asio::io_context trabalho;
    std::optional<Guarda> guarda;
    std::vector<Thread> trabalhadores;
    // Blocking work has its own threads: a worker never waits behind a slow read.
    asio::io_context bloqueantes;
    std::optional<Guarda> guarda_bloqueantes;
    std::vector<Thread> threads_bloqueantes;
    unsigned n_bloqueantes = 1;
    std::mutex trava;
    std::function<void(std::function<void()>)> postar_principal;
    std::atomic<std::thread::id> principal{};
    std::atomic<bool> parado{false};

    explicit Impl(const Opcoes& o) : n_bloqueantes(o.bloqueantes ? o.bloqueantes : 1) {}
};

Runtime::Runtime() : Runtime(Opcoes{}) {}

Runtime::Runtime(Opcoes opcoes) : m_impl(std::make_unique<Impl>(opcoes)) {
    unsigned n = opcoes.trabalhadores;
    // hardware_concurrency may answer 0 when the count is unknown, and the floor covers that too:
    // 0 or 1 gives 2 workers, 8 gives 8.
    if (n == 0) n = std::max(2u, std::thread::hardware_concurrency());
    // The guards must exist before the threads start: run() returns at once on a context without
    // work, and the pool would lose its threads before the first task.
    m_impl->guarda.emplace(m_impl->trabalho.get_executor());
    m_impl->guarda_bloqueantes.emplace(m_impl->bloqueantes.get_executor());
    servir(m_impl->trabalho, n, "qel-trabalhador", m_impl->trabalhadores);
    servir(m_impl->bloqueantes, m_impl->n_bloqueantes, "qel-bloqueante", m_impl->threads_bloqueantes);
}

Runtime::~Runtime() { parar(); }

void Runtime::parar() {
    // Only the first call gets through, so the destructor does nothing more after an explicit
    // parar.
    if (m_impl->parado.exchange(true)) return;
    m_impl->guarda.reset();
    // Makes run() return without taking the tasks still queued or waiting for pending timers; a
    // task already running finishes before its thread is joined.
    m_impl->trabalho.stop();
    for (auto& t : m_impl->trabalhadores) t.juntar();
    // Blocking work already queued still runs to its end (it may be writing a file); nothing new is taken.
    m_impl->guarda_bloqueantes.reset();
    for (auto& t : m_impl->threads_bloqueantes) t.juntar();
    if (g_runtime.load() == this) g_runtime.store(nullptr);
}

void Runtime::tarefa(std::function<void()> fn) {
    asio::post(m_impl->trabalho, [fn = std::move(fn)] { executar_tarefa(fn); });
}

void Runtime::bloqueante(std::function<void()> fn) {
    asio::post(m_impl->bloqueantes, [fn = std::move(fn)] { executar_tarefa(fn); });
}

void Runtime::depois(std::chrono::nanoseconds d, std::function<void()> fn) {
    // The handler holds a share of the timer. Without it the timer would be destroyed when this
    // method returns, which cancels the wait.
    auto timer = std::make_shared<asio::steady_timer>(m_impl->trabalho, d);
    timer->async_wait([timer, fn = std::move(fn)](const std::error_code& ec) {
        if (!ec) executar_tarefa(fn);
    });
}

void Runtime::definir_principal(std::function<void(std::function<void()>)> postar) {
    std::lock_guard t(m_impl->trava);
    m_impl->postar_principal = std::move(postar);
}

void Runtime::marcar_thread_principal() { m_impl->principal.store(std::this_thread::get_id()); }

// Until a thread is marked, the stored id is the default one, which matches no running thread, so
// the answer is false.
bool Runtime::na_principal() const { return m_impl->principal.load() == std::this_thread::get_id(); }

void Runtime::no_principal(std::function<void()> fn) {
    std::function<void(std::function<void()>)> postar;
    {
        std::lock_guard t(m_impl->trava);
        // Copied so that it is called without the lock: a posting function that comes back into
        // no_principal would otherwise deadlock.
        postar = m_impl->postar_principal;
    }
    auto protegido = [fn = std::move(fn)] { executar_tarefa(fn); };
    if (postar)
        postar(std::move(protegido));
    else
        tarefa(std::move(protegido));
}

Runtime& runtime() {
    Runtime* r = g_runtime.load();
    if (!r) {
        std::fprintf(stderr, "[runtime] usado antes de ser criado\n");
        std::abort();
    }
    return *r;
}

// Keeps a bare pointer: the caller still owns the runtime.
void runtime_definir(Runtime* r) { g_runtime.store(r); }

void thread_nomear(std::string_view nome) {
    t_nome.assign(nome);
    // Linux keeps 15 bytes plus the NUL; cut on a UTF-8 boundary.
    std::size_t n = std::min<std::size_t>(nome.size(), 15);
    while (n > 0 && n < nome.size() && (static_cast<unsigned char>(nome[n]) & 0xC0) == 0x80) --n;
    // For example, "qel-trabalhador-0" has 17 bytes, so the system shows "qel-trabalhador" while
    // t_nome keeps the number.
    const std::string curto(nome.substr(0, n));
    pthread_setname_np(pthread_self(), curto.c_str());
}

// The view points into the calling thread's own string: it holds until that thread is renamed or
// ends, and is empty if the thread was never named.
std::string_view thread_nome() { return t_nome; }

}  // namespace base
