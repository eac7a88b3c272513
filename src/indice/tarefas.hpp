#pragma once
// The task set of one call: the call starts tasks (each one HTTP read), takes their results in the order they
// finish, and when the set goes, the tasks not yet taken are abandoned: queued ones never start, running ones see
// the set's cancel flag (their requests give up at curl's next progress call) and their results are dropped.
//
// The tasks run on the runtime's blocking pool, at most `max_em_voo` at a time. A caller that waits for a result
// while tasks are still queued runs one of them itself: the call's own thread (itself on the blocking pool, as
// every async command body is) always makes progress, even when the pool's threads are all taken by calls that
// wait the same way.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/runtime.hpp"
#include "indice/leitura.hpp"

namespace qel::indice {

// Enough to overlap the term ranges of a long query and a search's distinct blocks in a couple of waves, without
// one search holding half of the blocking pool.
inline constexpr std::size_t kMaxEmVoo = 16;

template <typename R>
class GrupoTarefas {
public:
    explicit GrupoTarefas(base::Runtime& runtime, std::size_t max_em_voo = kMaxEmVoo)
        : m_runtime(runtime), m_max(max_em_voo == 0 ? 1 : max_em_voo), m_estado(std::make_shared<Estado>()) {}
    ~GrupoTarefas() { cancelar(); }
    GrupoTarefas(const GrupoTarefas&) = delete;
    GrupoTarefas& operator=(const GrupoTarefas&) = delete;

    // The flag the tasks hand to their requests.
    [[nodiscard]] const Cancelamento& cancelado() const { return m_estado->cancelado; }

    void iniciar(std::function<R()> fn) {
        ++m_iniciadas;
        bool novo_trabalhador = false;
        {
            std::scoped_lock l(m_estado->trava);
            m_estado->fila.push_back(std::move(fn));
            if (m_estado->trabalhadores < m_max) {
                ++m_estado->trabalhadores;
                novo_trabalhador = true;
            }
        }
        if (novo_trabalhador) m_runtime.bloqueante([e = m_estado] { trabalhar(*e); });
    }

    // The next result to finish: the task's value, or an empty inner value when it ended abnormally (threw).
    // Nothing once every started task has been taken.
    [[nodiscard]] std::optional<std::optional<R>> proximo() {
        if (m_tomadas == m_iniciadas) return std::nullopt;
        Estado& e = *m_estado;
        std::unique_lock l(e.trava);
        for (;;) {
            if (!e.prontos.empty()) {
                std::optional<R> r = std::move(e.prontos.front());
                e.prontos.pop_front();
                ++m_tomadas;
                return r;
            }
            if (!e.fila.empty()) {
                auto fn = std::move(e.fila.front());
                e.fila.pop_front();
                l.unlock();
                auto r = rodar(fn);
                l.lock();
                e.prontos.push_back(std::move(r));
                continue;
            }
            e.cv.wait(l);
        }
    }

    // Abandons every task not taken yet (the destructor does it too).
    void cancelar() {
        std::scoped_lock l(m_estado->trava);
        m_estado->fila.clear();
        m_estado->parando = true;
        m_estado->cancelado->store(true);
    }

private:
    struct Estado {
        std::mutex trava;
        std::condition_variable cv;
        std::deque<std::function<R()>> fila;
        std::deque<std::optional<R>> prontos;
        std::size_t trabalhadores = 0;
        bool parando = false;
        Cancelamento cancelado = std::make_shared<std::atomic<bool>>(false);
    };

    static std::optional<R> rodar(const std::function<R()>& fn) noexcept {
        try {
            return fn();
        } catch (...) {
            return std::nullopt;
        }
    }

    // One pool thread's share: tasks from the queue until it is empty or the set is abandoned.
    static void trabalhar(Estado& e) {
        std::unique_lock l(e.trava);
        while (!e.fila.empty() && !e.parando) {
            auto fn = std::move(e.fila.front());
            e.fila.pop_front();
            l.unlock();
            auto r = rodar(fn);
            l.lock();
            if (!e.parando) e.prontos.push_back(std::move(r));
            e.cv.notify_all();
        }
        --e.trabalhadores;
    }

    base::Runtime& m_runtime;
    std::size_t m_max;
    std::shared_ptr<Estado> m_estado;
    std::size_t m_iniciadas = 0;
    std::size_t m_tomadas = 0;
};

}  // namespace qel::indice
