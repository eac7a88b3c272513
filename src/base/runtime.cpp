#include "base/runtime.hpp"

#include "base/log.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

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

void executar_protegido(const std::function<void()>& fn) noexcept {
    try {
        fn();
    } catch (const std::exception& e) {
        log("runtime", "tarefa morreu: {}", e.what());
    } catch (...) {
        log("runtime", "tarefa morreu: exceção desconhecida");
    }
}

}  // namespace

struct Runtime::Impl {
    asio::io_context trabalho;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guarda;
    std::vector<std::thread> trabalhadores;
    asio::thread_pool bloqueantes;
    std::mutex trava;
    std::function<void(std::function<void()>)> postar_principal;
    std::atomic<std::thread::id> principal{};
    std::atomic<bool> parado{false};

    explicit Impl(const Opcoes& o) : bloqueantes(o.bloqueantes ? o.bloqueantes : 1) {}
};

Runtime::Runtime() : Runtime(Opcoes{}) {}

Runtime::Runtime(Opcoes opcoes) : m_impl(std::make_unique<Impl>(opcoes)) {
    unsigned n = opcoes.trabalhadores;
    if (n == 0) n = std::max(2u, std::thread::hardware_concurrency());
    m_impl->guarda.emplace(m_impl->trabalho.get_executor());
    for (unsigned i = 0; i < n; ++i) {
        m_impl->trabalhadores.emplace_back([this, i] {
            thread_nomear("qel-trabalhador-" + std::to_string(i));
            for (;;) {
                try {
                    m_impl->trabalho.run();
                    return;
                } catch (...) {
                    // run() only throws what a handler threw; handlers are wrapped, so this is a stray. Keep serving.
                    log("runtime", "trabalhador morreu e foi reiniciado");
                }
            }
        });
    }
}

Runtime::~Runtime() { parar(); }

void Runtime::parar() {
    if (m_impl->parado.exchange(true)) return;
    m_impl->guarda.reset();
    m_impl->trabalho.stop();
    for (auto& t : m_impl->trabalhadores)
        if (t.joinable()) t.join();
    m_impl->bloqueantes.join();
    if (g_runtime.load() == this) g_runtime.store(nullptr);
}

void Runtime::tarefa(std::function<void()> fn) {
    asio::post(m_impl->trabalho, [fn = std::move(fn)] { executar_protegido(fn); });
}

void Runtime::bloqueante(std::function<void()> fn) {
    asio::post(m_impl->bloqueantes, [fn = std::move(fn)] { executar_protegido(fn); });
}

void Runtime::depois(std::chrono::nanoseconds d, std::function<void()> fn) {
    auto timer = std::make_shared<asio::steady_timer>(m_impl->trabalho, d);
    timer->async_wait([timer, fn = std::move(fn)](const std::error_code& ec) {
        if (!ec) executar_protegido(fn);
    });
}

void Runtime::definir_principal(std::function<void(std::function<void()>)> postar) {
    std::lock_guard t(m_impl->trava);
    m_impl->postar_principal = std::move(postar);
}

void Runtime::marcar_thread_principal() { m_impl->principal.store(std::this_thread::get_id()); }

bool Runtime::na_principal() const { return m_impl->principal.load() == std::this_thread::get_id(); }

void Runtime::no_principal(std::function<void()> fn) {
    std::function<void(std::function<void()>)> postar;
    {
        std::lock_guard t(m_impl->trava);
        postar = m_impl->postar_principal;
    }
    auto protegido = [fn = std::move(fn)] { executar_protegido(fn); };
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

void runtime_definir(Runtime* r) { g_runtime.store(r); }

void thread_nomear(std::string_view nome) {
    t_nome.assign(nome);
    // Linux keeps 15 bytes plus the NUL; cut on a UTF-8 boundary.
    std::size_t n = std::min<std::size_t>(nome.size(), 15);
    while (n > 0 && n < nome.size() && (static_cast<unsigned char>(nome[n]) & 0xC0) == 0x80) --n;
    const std::string curto(nome.substr(0, n));
    pthread_setname_np(pthread_self(), curto.c_str());
}

std::string_view thread_nome() { return t_nome; }

}  // namespace base
