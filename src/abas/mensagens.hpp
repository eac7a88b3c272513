#pragma once
// The tab's handlers: what site tabs post to the host, what happens in their webviews, the keys they see first
// and the windows they ask for, turned into the `aba-` events for the shell page.
#include <optional>
#include <string>
#include <string_view>

namespace plataforma {
struct EventoWebview;
struct FalhaCarregamento;
struct JanelaPopup;
struct MensagemSite;
struct PedidoNavegacao;
struct PedidoNovaJanela;
struct TeclaWebview;
}  // namespace plataforma
namespace qel {
struct Aplicacao;
}

namespace qel::abas {

// Installs every handler below on the platform's webviews (once, at start-up).
void mensagens_instalar(Aplicacao& app);

// A message from a webview: acted on only when it comes from a site tab this module created.
void aba_mensagem(Aplicacao& app, const plataforma::MensagemSite& m);
void aba_evento(Aplicacao& app, const plataforma::EventoWebview& e);
// Seven browser shortcuts are caught in site tabs and reported as `atalho-da-aba`; true keeps the key from the page.
[[nodiscard]] bool aba_tecla_atalho(Aplicacao& app, const plataforma::TeclaWebview& t);
// The word of a shortcut, or none for a key the page keeps.
[[nodiscard]] std::optional<std::string_view> atalho_da_tecla(const plataforma::TeclaWebview& t);
[[nodiscard]] std::optional<plataforma::JanelaPopup> aba_nova_janela(Aplicacao& app, const plataforma::PedidoNovaJanela& p);
// Whether a site page (a tab's, a popup's, in any of its frames) may go to an address. The engine lets a local
// page go to any other local file; here a file address goes only to a file a launch handed over (with whatever
// query or fragment its page adds). Everything else is left to the engine's rules, which keep the web from files.
[[nodiscard]] bool aba_navegacao(Aplicacao& app, const plataforma::PedidoNavegacao& p);
// A site tab whose load failed, or whose page's process ended on its own, shows the application's failure page
// (pagina_falha.hpp); other webviews keep the engine's handling.
[[nodiscard]] std::optional<std::string> aba_falha(Aplicacao& app, const plataforma::FalhaCarregamento& f);

// The office bridge's request of a tab: acted on only when the tab shows the application's office pages and the
// message itself came from one of them (`origem`, the posting document's own address).
void office_pedido_da_pagina(Aplicacao& app, std::string_view rotulo, std::string_view origem, std::string_view resto);

// An office page's word on a close it was asked about ("qel-fechar:"): passed on only from an office page of ours.
void office_fechar_da_pagina(Aplicacao& app, const std::string& rotulo, std::string_view origem, std::string_view palavra);

// Event payloads, keys in the order the shell page reads them.
[[nodiscard]] std::string payload_fase(std::string_view rotulo, std::string_view fase);
[[nodiscard]] std::string payload_dados(std::string_view rotulo, std::string_view dados);

}  // namespace qel::abas
