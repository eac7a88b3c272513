#pragma once
// The one answer of engine work that completes later (a snapshot, a clearing of data): whoever holds a copy may
// deliver, the first delivery wins and later ones are dropped, and when the last copy goes without a delivery the
// receiver hears "nothing" (std::nullopt), so a waiting caller never depends on the engine calling back.
// Copies share the answer; safe from any thread. The receiver runs outside the lock, on the delivering thread.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace plataforma {

template <typename T>
class Entrega {
public:
    using Receptor = std::function<void(std::optional<T>)>;
    explicit Entrega(Receptor receptor) : m_estado(std::make_shared<Estado>(std::move(receptor))) {}

    // True when this call delivered; false when an answer was delivered already.
    bool entregar(T valor) const { return m_estado->entregar(std::optional<T>(std::move(valor))); }
    bool nada() const { return m_estado->entregar(std::nullopt); }
    [[nodiscard]] bool entregue() const {
        std::lock_guard t(m_estado->trava);
        return !m_estado->receptor;
    }

private:
    struct Estado {
        explicit Estado(Receptor r) : receptor(std::move(r)) {}
        ~Estado() {
            if (receptor) receptor(std::nullopt);
        }
        bool entregar(std::optional<T> v) {
            Receptor r;
            {
                std::lock_guard t(trava);
                r = std::move(receptor);
                receptor = nullptr;
            }
            if (!r) return false;
            r(std::move(v));
            return true;
        }
        std::mutex trava;
        Receptor receptor;
    };
    std::shared_ptr<Estado> m_estado;
};

}  // namespace plataforma
