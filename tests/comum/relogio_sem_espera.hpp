#pragma once
// A clock whose pauses pass at once: dormir() moves the fake clock it wraps by the pause, so a task's retries and
// waits run on the test's thread without waiting.
#include <functional>

#include "base/relogio.hpp"

namespace qel::testes {

struct RelogioSemEspera final : base::Relogio {
    base::RelogioFalso& falso;
    explicit RelogioSemEspera(base::RelogioFalso& f) : falso(f) {}
    base::Instante agora() const override { return falso.agora(); }
    std::int64_t agora_unix_ms() const override { return falso.agora_unix_ms(); }
    base::Temporizador depois(base::Duracao d, std::function<void()> fn) override { return falso.depois(d, std::move(fn)); }
    void dormir(base::Duracao d) override { falso.avancar(d); }
};

}  // namespace qel::testes
