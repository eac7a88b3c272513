/*
 * Runs queued functions on a fixed group of threads, taken in the order they were queued. rodar
 * adds to the queue and laco, the body of each thread, drains it; one mutex guards both the queue
 * and the stop flag. Destruction refuses new work but finishes what is already queued before the
 * joins complete.
 */
#include "busca/pool_rede.hpp"

#include "base/log.hpp"

namespace qel::busca {

PoolRede::PoolRede(std::string nome, std::size_t threads) {
    m_threads.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        auto t = base::Thread::iniciar(nome + "-" + std::to_string(i), [this] { laco(); });
        // A thread that cannot start only makes the pool smaller; with none at all, rodar refuses
        // work that nobody would run.
        if (t) m_threads.push_back(std::move(*t));
    }
}

PoolRede::~PoolRede() {
    {
        std::scoped_lock l(m_trava);
        m_parando = true;
    }
    m_cv.notify_all();
    m_threads.clear();  // joins each
}

bool PoolRede::rodar(std::function<void()> fn) {
    {
        std::scoped_lock l(m_trava);
        if (m_parando || m_threads.empty()) return false;
        m_fila.push_back(std::move(fn));
    }
    m_cv.notify_one();
    return true;
}

void PoolRede::laco() {
    while (true) {
        std::function<void()> fn;
        {
            std::unique_lock l(m_trava);
            m_cv.wait(l, [this] { return m_parando || !m_fila.empty(); });
            // Leaving only on an empty queue is what lets accepted work run even after m_parando
            // is set.
            if (m_fila.empty()) return;
            fn = std::move(m_fila.front());
            m_fila.pop_front();
        }
        // One failing piece of work must not take a thread of the pool with it.
        try {
            fn();
        } catch (const std::exception& e) {
            base::log_linha("busca", std::string("[rede] tarefa morreu: ") + e.what());
        } catch (...) {
            base::log_linha("busca", "[rede] tarefa morreu");
        }
    }
}

}  // namespace qel::busca
