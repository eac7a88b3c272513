#pragma once
// What a browser does in every site tab by itself, which the engine here leaves to its host: the keys that reload,
// find, zoom, print, go back and forward and open the developer tools, the mouse's side buttons and Ctrl with the
// wheel; find in page with its count ("2 de 7") for the shell page's find bar, and the zoom kept per site for the
// session. The seven shortcuts the tab catches for the shell page (eventos.cpp) are not among these keys.
//
// Events for the shell page:
//   aba-busca {rotulo, aberta, texto, atual, total}  a find's state: aberta false once it was closed; atual is the
//                                                     match shown (1-based, 0 when none), total how many there are
//                                                     (kBuscaMaxima + 1 meaning more than kBuscaMaxima)
//   aba-zoom {rotulo, nivel}                          the tab's new zoom, in percent
//   aba-historico {rotulo, voltar, avancar}           whether the tab can go back and forward now
//   atalho-da-aba {rotulo, atalho: "buscar"}          the shell page opens its find bar for the tab
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace plataforma {
struct EventoWebview;
struct PonteiroWebview;
struct ResultadoBusca;
struct TeclaWebview;
}  // namespace plataforma
namespace qel {
struct Aplicacao;
}
namespace qel::despacho {
class Tabela;
}

namespace qel::abas {

enum class AcaoAba {
    recarregar,
    recarregar_sem_cache,
    voltar,
    avancar,
    buscar,  // open the find bar
    buscar_proxima,
    buscar_anterior,
    buscar_fechar,
    zoom_mais,
    zoom_menos,
    zoom_padrao,
    imprimir,
    ferramentas,
};

// The zoom levels a step goes through, as a desktop browser has them; 1 is 100 %.
inline constexpr std::array<double, 17> kNiveisZoom = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                                       1.25, 1.5,  1.75, 2.0, 2.5,  3.0, 4.0, 5.0};

// The action of a key-down a site's page left unused, or none: the key stays the page's. `busca_aberta`: the tab's
// find bar is open (F3 and Ctrl+G then step, and Esc closes it).
[[nodiscard]] std::optional<AcaoAba> acao_da_tecla_livre(const plataforma::TeclaWebview& t, bool busca_aberta);
// The keys taken before the page sees them: Alt with the left or right arrow (the engine never hands arrows back).
[[nodiscard]] std::optional<AcaoAba> acao_da_tecla_antes(const plataforma::TeclaWebview& t);
// The zoom level `passos` steps of kNiveisZoom from `atual` (positive: larger), held at both ends.
[[nodiscard]] double zoom_passo(double atual, int passos);
// The action named by the page's word ("recarregar", "recarregar-sem-cache", "zoom-mais", "zoom-menos",
// "zoom-padrao", "imprimir"), for the shell page's own keys while a site is shown.
[[nodiscard]] std::optional<AcaoAba> acao_da_palavra(std::string_view palavra);

// Does the action in the site tab; "aba não encontrada" when there is no such site tab. Main thread.
[[nodiscard]] std::expected<void, std::string> aba_agir(Aplicacao& app, std::string_view rotulo, AcaoAba acao);
// Find `texto` in the tab: a new text searches anew, the same text with a direction steps through it; an empty text
// takes the marks off and counts nothing. The answer comes as aba-busca. Main thread.
enum class PassoBusca { nenhum, proxima, anterior };
[[nodiscard]] std::expected<void, std::string> aba_buscar(Aplicacao& app, std::string_view rotulo, const std::string& texto,
                                                          PassoBusca passo);
// Takes the marks off and forgets the tab's find; aba-busca with aberta false.
[[nodiscard]] std::expected<void, std::string> aba_buscar_fechar(Aplicacao& app, std::string_view rotulo);

// The platform's handlers, wired in by mensagens_instalar. Main thread.
[[nodiscard]] bool navegador_tecla_antes(Aplicacao& app, const plataforma::TeclaWebview& t);
[[nodiscard]] bool navegador_tecla_livre(Aplicacao& app, const plataforma::TeclaWebview& t);
[[nodiscard]] bool navegador_ponteiro(Aplicacao& app, const plataforma::PonteiroWebview& p);
void navegador_busca(Aplicacao& app, const plataforma::ResultadoBusca& r);
void navegador_evento(Aplicacao& app, const plataforma::EventoWebview& e);

// aba_acao {rotulo, acao}, aba_buscar {rotulo, texto, passo?: "proxima" | "anterior"}, aba_buscar_fechar {rotulo}.
void registrar_comandos_navegador(despacho::Tabela& tabela);

}  // namespace qel::abas
