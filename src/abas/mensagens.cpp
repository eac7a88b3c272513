#include "abas/mensagens.hpp"

#include "abas/teste_log.hpp"
#include "lib/aplicacao.hpp"
#include "plataforma/plataforma.hpp"

#include <string>

namespace qel::abas {

void mensagens_instalar(Aplicacao& app) {
    app.plataforma.webviews().ao_mensagem([&app](std::string_view rotulo, std::string_view texto) { mensagem_tratar(app, rotulo, texto); });
}

void mensagem_tratar(Aplicacao&, std::string_view rotulo, std::string_view texto) {
    constexpr std::string_view kTeste = "qel-teste:";
    if (texto.substr(0, kTeste.size()) == kTeste) {
        teste_log(std::string(rotulo) + " " + std::string(texto.substr(kTeste.size())));
        return;
    }
    teste_log(std::string(rotulo) + " mensagem: " + std::string(texto.substr(0, 200)));
}

}  // namespace qel::abas
