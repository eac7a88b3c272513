/*
 * Implements the clock twice behind one interface: over the system clocks and the runtime's
 * timers, and over a stored time that moves when told to. In both, a timer shares an atomic flag
 * with its handle and tests it just before calling, so cancelling leaves the queued entry in
 * place. Sleepers wait on a condition variable under the clock's mutex and recheck their deadline
 * or flags after each wake. The simulated clock keeps its times, timer queue and sleeper count
 * under one mutex, released while a timer's function runs.
 */
#include "base/relogio.hpp"

#include "base/runtime.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace base {

Instante RelogioReal::agora() const { return std::chrono::steady_clock::now(); }

std::int64_t RelogioReal::agora_unix_ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Temporizador RelogioReal::depois(Duracao d, std::function<void()> fn) {
    auto cancelado = std::make_shared<std::atomic<bool>>(false);
    m_runtime.depois(d, [cancelado, fn = std::move(fn)] {
        if (!cancelado->load()) fn();
    });
    return Temporizador(cancelado);
}

void RelogioReal::dormir(Duracao d) {
    std::unique_lock t(m_trava);
    // acordar_todos wakes this sleeper too, but the predicate sends it back to wait: only
    // m_encerrado or the end of d lets it go. With m_encerrado already set it returns without
    // waiting.
    m_acordar.wait_for(t, d, [this] { return m_encerrado; });
}

void RelogioReal::dormir_ate(Duracao d, const std::atomic<bool>& acordar) {
    std::unique_lock t(m_trava);
    m_acordar.wait_for(t, d, [&] { return m_encerrado || acordar.load(); });
}

void RelogioReal::acordar_todos() {
    // Taken and let go so that a sleeper that has just tested its flag is waiting by the time it is notified.
    { std::lock_guard t(m_trava); }
    m_acordar.notify_all();
}

bool RelogioReal::encerrado() const {
    std::lock_guard t(m_trava);
    return m_encerrado;
}

void RelogioReal::encerrar() {
    {
        // Set under the lock, so a sleeper cannot test the old value and then miss the
        // notification.
        std::lock_guard t(m_trava);
        m_encerrado = true;
    }
    m_acordar.notify_all();
}

struct RelogioFalso::Estado {
    mutable std::mutex trava;
    std::condition_variable mudou;
    Instante agora{std::chrono::hours(1)};     // not zero, so "never" (a zero instant) is always in the past
    std::int64_t unix_ms = 1'767'225'600'000;  // 2026-01-01T00:00:00Z
    // Part of the queue's key: without it, emplace would drop the second of two timers due at the
    // same instant.
    std::uint64_t sequencia = 0;
    // Ordered by due time, then by the order scheduled.
    std::map<std::pair<Instante, std::uint64_t>, std::pair<std::shared_ptr<std::atomic<bool>>, std::function<void()>>> fila;
    std::size_t dormindo = 0;
};

RelogioFalso::RelogioFalso() : m_estado(std::make_unique<Estado>()) {}
// Defined here, where Estado is complete, because the unique_ptr has to delete it.
RelogioFalso::~RelogioFalso() = default;

Instante RelogioFalso::agora() const {
    std::lock_guard t(m_estado->trava);
    return m_estado->agora;
}

std::int64_t RelogioFalso::agora_unix_ms() const {
    std::lock_guard t(m_estado->trava);
    return m_estado->unix_ms;
}

Temporizador RelogioFalso::depois(Duracao d, std::function<void()> fn) {
    auto cancelado = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard t(m_estado->trava);
    m_estado->fila.emplace(std::pair{m_estado->agora + d, m_estado->sequencia++}, std::pair{cancelado, std::move(fn)});
    return Temporizador(cancelado);
}

void RelogioFalso::dormir(Duracao d) {
    std::unique_lock t(m_estado->trava);
    const Instante prazo = m_estado->agora + d;
    // Counted under the lock that wait releases, so once another thread sees this sleeper in
    // dormindo(), its deadline is already fixed and avancar can end the sleep.
    ++m_estado->dormindo;
    m_estado->mudou.notify_all();
    m_estado->mudou.wait(t, [&] { return m_estado->agora >= prazo; });
    --m_estado->dormindo;
}

void RelogioFalso::dormir_ate(Duracao d, const std::atomic<bool>& acordar) {
    std::unique_lock t(m_estado->trava);
    const Instante prazo = m_estado->agora + d;
    ++m_estado->dormindo;
    m_estado->mudou.notify_all();
    m_estado->mudou.wait(t, [&] { return m_estado->agora >= prazo || acordar.load(); });
    --m_estado->dormindo;
}

void RelogioFalso::acordar_todos() {
    std::lock_guard t(m_estado->trava);
    m_estado->mudou.notify_all();
}

// Runs the due functions on the calling thread. For example, with a timer due in 10 ms that
// schedules itself again, avancar(25 ms) stops at 10 and 20 ms to run it, leaves the next one
// queued for 30, and moves the last 5 ms after the loop.
void RelogioFalso::avancar(Duracao d) {
    std::unique_lock t(m_estado->trava);
    const Instante alvo = m_estado->agora + d;
    // Fire due timers one at a time with the clock set to each one's due time, so a timer that schedules
    // another (a repeating task) sees consistent time and its follow-up fires too if it is due.
    while (!m_estado->fila.empty() && m_estado->fila.begin()->first.first <= alvo) {
        auto no = m_estado->fila.extract(m_estado->fila.begin());
        const auto passo = no.key().first - m_estado->agora;
        m_estado->agora = no.key().first;
        m_estado->unix_ms += std::chrono::duration_cast<std::chrono::milliseconds>(passo).count();
        m_estado->mudou.notify_all();
        auto [cancelado, fn] = std::move(no.mapped());
        // The function may call agora or depois on this clock, which lock the same mutex. Its
        // entry has already left the queue, so the loop can start again from the new first entry.
        t.unlock();
        if (!cancelado->load()) fn();
        t.lock();
    }
    const auto passo = alvo - m_estado->agora;
    m_estado->agora = alvo;
    m_estado->unix_ms += std::chrono::duration_cast<std::chrono::milliseconds>(passo).count();
    m_estado->mudou.notify_all();
}

// Moves the wall time alone: no timer fires, and avancar adds its later steps to the new value.
void RelogioFalso::definir_unix_ms(std::int64_t ms) {
    std::lock_guard t(m_estado->trava);
    m_estado->unix_ms = ms;
}

std::size_t RelogioFalso::temporizadores_pendentes() const {
    std::lock_guard t(m_estado->trava);
    std::size_t n = 0;
    // Cancelled timers stay queued until their due time, so the size of the queue would count too
    // many.
    for (const auto& [chave, valor] : m_estado->fila)
        if (!valor.first->load()) ++n;
    return n;
}

std::size_t RelogioFalso::dormindo() const {
    std::lock_guard t(m_estado->trava);
    return m_estado->dormindo;
}

}  // namespace base
