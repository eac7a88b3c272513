#pragma once
// The main window `main` and its page: 900 × 620 logical pixels, title "Qel", created hidden, showing the
// shell page index.html from the embedded assets with the command bridge.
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

[[nodiscard]] bool janela_principal_criar(Aplicacao& app);
// The page's feature flags (a JSON object): barraTarefasFixavel, registroTeste, temaTeste under the test log, and
// the services the page talks to, from `enderecos`: enderecosBusca (the search box's destinations, by their table
// names), icones, servidorProduto, servidorChat and traducao.
[[nodiscard]] std::string capacidades_da_pagina(plataforma::Plataforma& plat, const base::Enderecos& enderecos);

}  // namespace qel
