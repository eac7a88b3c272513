#pragma once
// Window events of the application: what closing or destroying a window does.
namespace qel {

struct Aplicacao;

void janela_evento_instalar(Aplicacao& app);

}  // namespace qel
