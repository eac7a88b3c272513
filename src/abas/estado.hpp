#pragma once
// What the tab module keeps for the process: the site tabs it created (with what their handlers need), the
// primed tabs, the popup counter and the popups open, the depth requests in flight, and the hook points where the history, the
// block list, the downloads, the depth model and the office bridge plug in.
#include "abas/tres_d.hpp"
#include "plataforma/plataforma.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qel {
struct Aplicacao;
}

namespace qel::abas {

// The handler context of a site tab.
struct ContextoAba {
    bool anonima = false;
    std::optional<plataforma::CorFundo> cor;
};

// Filled by the modules that build these steps; an empty hook is skipped.
struct Ganchos {
    std::function<void(std::string_view tipo, std::string_view url, std::string_view titulo)> historico_registrar;
    std::function<void(std::string_view url, std::string_view titulo)> historico_titular;
    std::function<void(const std::string& rotulo, const std::string& url)> bloqueio_instalar;
    std::function<void(const std::string& rotulo)> download_instalar;
    // Answers a depth request of a tab's page; `terminou` must be called once, whatever happens.
    std::function<void(Aplicacao& app, std::string rotulo, std::string url, std::uint32_t numero, std::function<void()> terminou)>
        tres_d_responder;
    // The depth estimate the answer above calls (the depth model's module plugs it in).
    EstimarProfundidade profundidade_estimar;
    // An office request of a tab on the application's office pages: the JSON text behind the prefix.
    std::function<void(Aplicacao& app, std::string rotulo, std::string pedido)> office;
    // An office page's word on a close it was asked about (main thread).
    std::function<void(Aplicacao& app, const std::string& rotulo, std::string_view palavra)> office_fechar;
};

class EstadoAbas {
public:
    void registrar(const std::string& rotulo, ContextoAba c);
    void esquecer(std::string_view rotulo);
    [[nodiscard]] std::optional<ContextoAba> contexto(std::string_view rotulo) const;

    // Where each tab's current document was last reported scrolled to (CSS pixels from the top), so a tab woken
    // from sleep comes back there; forgotten when a new document arrives, and with the tab.
    void rolagem_anotar(std::string_view rotulo, std::int64_t y);
    void rolagem_esquecer(std::string_view rotulo);
    [[nodiscard]] std::optional<std::int64_t> rolagem(std::string_view rotulo) const;

    // The primed tabs (ENGATILHADAS): a label is held at most once.
    void engatilhadas_marcar(std::string_view rotulo, bool engatilhada);
    [[nodiscard]] bool eh_engatilhada(std::string_view rotulo) const;

    // The next popup window's number: 0 for the first of the process.
    [[nodiscard]] std::uint64_t proximo_popup() { return m_popups.fetch_add(1); }
    // The popup windows open now (their window and their page share the label).
    void popup_registrar(const std::string& rotulo);
    void popup_esquecer(std::string_view rotulo);
    [[nodiscard]] bool eh_popup(std::string_view rotulo) const;

    // A tab's page may have at most kTresDPorAba depth requests running.
    [[nodiscard]] bool tres_d_reservar(std::string_view rotulo);
    void tres_d_liberar(std::string_view rotulo);

    void ganchos_alterar(const std::function<void(Ganchos&)>& fn);
    [[nodiscard]] Ganchos ganchos() const;

private:
    mutable std::mutex m_trava;
    std::map<std::string, ContextoAba, std::less<>> m_abas;
    std::map<std::string, int, std::less<>> m_tres_d;
    std::map<std::string, std::int64_t, std::less<>> m_rolagens;
    std::set<std::string, std::less<>> m_popups_abertos;
    Ganchos m_ganchos;
    mutable std::mutex m_trava_engatilhadas;
    std::vector<std::string> m_engatilhadas;
    std::atomic<std::uint64_t> m_popups{0};
};

inline constexpr int kTresDPorAba = 2;

// The tab module's state of this application, made on first use.
[[nodiscard]] EstadoAbas& estado(Aplicacao& app);

}  // namespace qel::abas
