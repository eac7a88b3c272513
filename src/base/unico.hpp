#pragma once
// A one-shot reply slot: one side sets the value once (later sets are refused), the other waits for it,
// with or without a time limit. Cheap to copy: copies share the slot.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace base {

template <typename T>
class Unico {
public:
    Unico() : m_estado(std::make_shared<Estado>()) {}

    // True if this call set the value; false if it was already set.
    bool definir(T valor) const {
        {
            std::lock_guard t(m_estado->trava);
            if (m_estado->valor) return false;
            m_estado->valor.emplace(std::move(valor));
        }
        m_estado->pronto.notify_all();
        return true;
    }

    [[nodiscard]] bool definido() const {
        std::lock_guard t(m_estado->trava);
        return m_estado->valor.has_value();
    }

    // Waits and takes the value.
    T esperar() const {
        std::unique_lock t(m_estado->trava);
        m_estado->pronto.wait(t, [&] { return m_estado->valor.has_value(); });
        return std::move(*m_estado->valor);
    }

    // Waits at most d (real time: for tests and shutdown paths only); nullopt when the time ran out.
    std::optional<T> esperar_por(std::chrono::nanoseconds d) const {
        std::unique_lock t(m_estado->trava);
        if (!m_estado->pronto.wait_for(t, d, [&] { return m_estado->valor.has_value(); })) return std::nullopt;
        return std::move(*m_estado->valor);
    }

private:
    struct Estado {
        std::mutex trava;
        std::condition_variable pronto;
        std::optional<T> valor;
    };
    std::shared_ptr<Estado> m_estado;
};

}  // namespace base
