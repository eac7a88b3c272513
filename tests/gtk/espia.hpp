#pragma once
// Shared by the GTK back end's tests: a platform that passes every call to the real one and records the events the
// application emits, and the GTK loop run on the test's thread under a time limit, with or without a script on a
// thread of its own.
#include "plataforma/plataforma.hpp"

#include <chrono>
#include <condition_variable>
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
    bool ouvido(std::string_view nome) const override { return m_real.ouvido(nome); }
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

// Runs the main loop until the test quits it or `limite` passes; then the loop is quit with code 2, which the tests
// read as "time ran out". Returns the loop's code. The watchdog wakes as soon as the loop ends.
inline int rodar_com_limite(plataforma::Plataforma& plat, std::chrono::milliseconds limite) {
    std::mutex trava;
    std::condition_variable acordar;
    bool acabou = false;
    std::thread vigia([&] {
        std::unique_lock t(trava);
        if (!acordar.wait_for(t, limite, [&] { return acabou; })) plat.app().postar([&plat] { plat.app().sair(2); });
    });
    const int codigo = plat.app().rodar();
    {
        std::lock_guard t(trava);
        acabou = true;
    }
    acordar.notify_all();
    vigia.join();
    return codigo;
}

// Runs `corpo` on a thread of its own while the loop runs here, then ends the loop; past `limite` the loop ends
// with 2. Answers the loop's exit code (0 when the script finished in time).
inline int rodar_roteiro(plataforma::Plataforma& plat, const std::function<void()>& corpo, std::chrono::seconds limite) {
    std::thread roteiro([&] {
        corpo();
        plat.app().sair(0);
    });
    const int codigo = rodar_com_limite(plat, limite);
    roteiro.join();
    return codigo;
}

}  // namespace qel::testes
