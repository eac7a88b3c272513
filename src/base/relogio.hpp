#pragma once
// The injectable clock. Every delay in the application goes through one (named constants for the durations), so
// tests run on RelogioFalso in milliseconds while a separate test checks the constants themselves.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace base {

class Runtime;

using Duracao = std::chrono::nanoseconds;
using Instante = std::chrono::steady_clock::time_point;

// A scheduled call. Dropping the handle does not cancel it; cancelar() does (a call already running finishes).
class Temporizador {
public:
    Temporizador() = default;
    explicit Temporizador(std::shared_ptr<std::atomic<bool>> cancelado) : m_cancelado(std::move(cancelado)) {}
    void cancelar() {
        if (m_cancelado) m_cancelado->store(true);
    }

private:
    std::shared_ptr<std::atomic<bool>> m_cancelado;
};

class Relogio {
public:
    virtual ~Relogio() = default;
    // Monotonic time, for intervals and idle checks.
    [[nodiscard]] virtual Instante agora() const = 0;
    // Wall-clock time in milliseconds since 1970, for stamps shown to people or written to files.
    [[nodiscard]] virtual std::int64_t agora_unix_ms() const = 0;
    // Runs fn after d: on the runtime's workers (real clock) or inside avancar() (fake clock).
    virtual Temporizador depois(Duracao d, std::function<void()> fn) = 0;
    // Blocks the calling thread for d. Never call it on the main thread.
    virtual void dormir(Duracao d) = 0;
    // Blocks like dormir, but ends early once `acordar` is set and acordar_todos() is called (a person asking
    // again for what a task waits to retry). A clock that cannot be woken sleeps the whole d unless the flag is
    // already set.
    virtual void dormir_ate(Duracao d, const std::atomic<bool>& acordar) {
        if (!acordar.load()) dormir(d);
    }
    // Ends every dormir_ate whose flag is set now.
    virtual void acordar_todos() {}
    // True once the program is ending: a task that pauses between attempts stops instead of trying again.
    [[nodiscard]] virtual bool encerrado() const { return false; }
};

class RelogioReal final : public Relogio {
public:
    explicit RelogioReal(Runtime& runtime) : m_runtime(runtime) {}
    Instante agora() const override;
    std::int64_t agora_unix_ms() const override;
    Temporizador depois(Duracao d, std::function<void()> fn) override;
    // Ends at d, or at once when the program is ending (encerrar).
    void dormir(Duracao d) override;
    void dormir_ate(Duracao d, const std::atomic<bool>& acordar) override;
    void acordar_todos() override;
    [[nodiscard]] bool encerrado() const override;
    // The program is ending: every pause ends now, and later ones at once. Called before the runtime is stopped,
    // which waits for the blocking tasks (a download's retry pause would otherwise hold the exit for minutes).
    void encerrar();

private:
    Runtime& m_runtime;
    mutable std::mutex m_trava;
    std::condition_variable m_acordar;
    bool m_encerrado = false;  // under m_trava
};

// Time stands still until a test moves it. Timers due by the new time run inside avancar(), in due order;
// threads blocked in dormir() wake when their deadline is passed.
class RelogioFalso final : public Relogio {
public:
    RelogioFalso();
    ~RelogioFalso() override;
    Instante agora() const override;
    std::int64_t agora_unix_ms() const override;
    Temporizador depois(Duracao d, std::function<void()> fn) override;
    void dormir(Duracao d) override;
    // Ends when the clock is moved past d, or when acordar_todos() finds the flag set.
    void dormir_ate(Duracao d, const std::atomic<bool>& acordar) override;
    void acordar_todos() override;

    void avancar(Duracao d);
    void definir_unix_ms(std::int64_t ms);
    [[nodiscard]] std::size_t temporizadores_pendentes() const;
    // Number of threads currently blocked in dormir(): lets a test wait until a worker has gone to sleep.
    [[nodiscard]] std::size_t dormindo() const;

private:
    struct Estado;
    std::unique_ptr<Estado> m_estado;
};

}  // namespace base
