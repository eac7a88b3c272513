#pragma once
// Shared by the GTK back end's tests: a platform that passes every call to the real one and records the events the
// application emits, and a script run on its own thread while the GTK loop runs on the test's thread.
#include "plataforma/plataforma.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qel::testes {

// Records every event the application emits ("<name> <payload>"), and passes it on.
class EventosEspia final : public plataforma::Eventos {
public:
    explicit EventosEspia(plataforma::Eventos& real) : m_real(real) {}
    void emitir(std::string_view nome, std::string payload, std::optional<std::string> janela) override {
        {
            std::lock_guard t(m_trava);
            m_vistos.push_back(std::string(nome) + " " + payload);
        }
        m_real.emitir(nome, std::move(payload), std::move(janela));
    }
    std::vector<std::string> vistos() const {
        std::lock_guard t(m_trava);
        return m_vistos;
    }

private:
    plataforma::Eventos& m_real;
    mutable std::mutex m_trava;
    std::vector<std::string> m_vistos;
};

class PlataformaEspia final : public plataforma::Plataforma {
public:
    explicit PlataformaEspia(plataforma::Plataforma& p) : m_p(p), m_eventos(p.eventos()) {}
    plataforma::App& app() override { return m_p.app(); }
    plataforma::Janelas& janelas() override { return m_p.janelas(); }
    plataforma::Webviews& webviews() override { return m_p.webviews(); }
    plataforma::Eventos& eventos() override { return m_eventos; }
    plataforma::Sistema& sistema() override { return m_p.sistema(); }
    plataforma::Downloads& downloads() override { return m_p.downloads(); }
    plataforma::Entrada& entrada() override { return m_p.entrada(); }
    EventosEspia& espia() { return m_eventos; }

private:
    plataforma::Plataforma& m_p;
    EventosEspia m_eventos;
};

// Runs `corpo` on a thread of its own while the loop runs here, then ends the loop; past `limite` the loop ends
// with 2. Answers the loop's exit code (0 when the script finished in time).
inline int rodar_roteiro(plataforma::Plataforma& plat, const std::function<void()>& corpo, std::chrono::seconds limite) {
    std::atomic<bool> acabou{false};
    std::thread roteiro([&] {
        corpo();
        acabou = true;
        plat.app().sair(0);
    });
    std::thread vigia([&] {
        const auto prazo = std::chrono::steady_clock::now() + limite;
        while (!acabou && std::chrono::steady_clock::now() < prazo) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!acabou) plat.app().sair(2);
    });
    const int codigo = plat.app().rodar();
    roteiro.join();
    vigia.join();
    return codigo;
}

}  // namespace qel::testes
