#pragma once
// Messages that site tabs post to the host: text strings with a "qel-" prefix naming the kind.
#include <string_view>

namespace qel {
struct Aplicacao;
}

namespace qel::abas {

void mensagens_instalar(Aplicacao& app);

// Handles one message from the tab `rotulo`. Kinds not built yet only reach the test log.
void mensagem_tratar(Aplicacao& app, std::string_view rotulo, std::string_view texto);

}  // namespace qel::abas
