#pragma once
// The main window `main` and its page: 900 × 620 logical pixels, title "Qel", created hidden, showing the
// shell page index.html from the embedded assets with the command bridge. The page may be loaded a moment after the
// window is made (a start with a page on the command line shows that page first).
#include <functional>
#include <string>
#include <string_view>

namespace base {
class Enderecos;
}
namespace plataforma {
class Plataforma;
}

namespace qel {

struct Aplicacao;

inline constexpr std::string_view kJanelaPrincipal = "main";
inline constexpr double kLarguraPrincipal = 900;
inline constexpr double kAlturaPrincipal = 620;

// `carregar` false leaves the page's webview to pagina_principal_carregar, which makes it with its page: the engine
// starts a web process for a webview as soon as it is made. `antes_da_pagina` runs once the window exists, before
// the page's webview is made or left for later (the start's first tab).
[[nodiscard]] bool janela_principal_criar(Aplicacao& app, bool carregar = true, const std::function<void()>& antes_da_pagina = {});
// Loads the shell page into the main window's webview made without it. Once: later calls do nothing. Main thread.
void pagina_principal_carregar(Aplicacao& app);
// The page's feature flags (a JSON object): barraTarefasFixavel, reservaMemoria, registroTeste, temaTeste under the
// test log, and the services the page talks to, from `enderecos`: enderecosBusca (the search box's destinations, by
// their table names), icones, servidorProduto, servidorChat and traducao.
[[nodiscard]] std::string capacidades_da_pagina(plataforma::Plataforma& plat, const base::Enderecos& enderecos);

}  // namespace qel
