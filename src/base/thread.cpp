/*
 * Runs a function on a named pthread and ties the thread to a movable handle. Handle and running
 * thread share one reference-counted state with the id, the name and the body, so either side can
 * let go first. Starting passes a heap-allocated reference to the new thread, which names itself
 * and runs the body; destroying the handle or assigning over it goes through the same join as an
 * explicit call.
 */
#include "base/thread.hpp"

#include "base/log.hpp"
#include "base/protegido.hpp"
#include "base/runtime.hpp"

#include <pthread.h>

#include <cstring>
#include <memory>

namespace base {

struct Thread::Impl {
    pthread_t id{};
    std::string nome;
    std::function<void()> corpo;
};

namespace {

void* entrada(void* dados) {
    // The thread holds its own reference, so a handle that lets it go (detached) never frees what it runs.
    const std::unique_ptr<std::shared_ptr<Thread::Impl>> dono(static_cast<std::shared_ptr<Thread::Impl>*>(dados));
    Thread::Impl* impl = dono->get();
    thread_nomear(impl->nome);
    executar_protegido("thread", impl->nome, impl->corpo);
    // The body's captures go with the thread that used them, not with whoever joins it.
    impl->corpo = nullptr;
    return nullptr;
}

}  // namespace

std::expected<Thread, std::string> Thread::iniciar(std::string nome, std::function<void()> corpo) {
    return iniciar(std::move(nome), std::move(corpo), Opcoes{});
}

std::expected<Thread, std::string> Thread::iniciar(std::string nome, std::function<void()> corpo, Opcoes opcoes) {
    auto impl = std::make_shared<Impl>();
    impl->nome = std::move(nome);
    impl->corpo = std::move(corpo);
    pthread_attr_t attr;
    if (const int r = pthread_attr_init(&attr); r != 0)
        return std::unexpected(fmt::format("thread {}: {}", impl->nome, std::strerror(r)));
    int r = opcoes.pilha ? pthread_attr_setstacksize(&attr, opcoes.pilha) : 0;
    auto* dono = new std::shared_ptr<Impl>(impl);
    if (r == 0) r = pthread_create(&impl->id, &attr, entrada, dono);
    pthread_attr_destroy(&attr);
    // Only a thread that started takes over `dono`; on failure it is still owned here.
    if (r != 0) delete dono;
    if (r != 0) return std::unexpected(fmt::format("não consegui iniciar a thread {}: {}", impl->nome, std::strerror(r)));
    Thread t;
    t.m_impl = std::move(impl);
    return t;
}

Thread::Thread(Thread&&) noexcept = default;

Thread& Thread::operator=(Thread&& outra) noexcept {
    if (this != &outra) {
        // Waits for the thread held so far before replacing it, so an assignment can block.
        juntar();
        m_impl = std::move(outra.m_impl);
    }
    return *this;
}

Thread::~Thread() { juntar(); }

void Thread::juntar() {
    if (!m_impl) return;
    if (pthread_equal(m_impl->id, pthread_self()))
        pthread_detach(m_impl->id);
    else
        pthread_join(m_impl->id, nullptr);
    // An id may be joined or detached only once; the empty handle makes a second call return at
    // once.
    m_impl.reset();
}

}  // namespace base
