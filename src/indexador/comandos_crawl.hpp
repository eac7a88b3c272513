#pragma once
// The crawl commands and the quick answer (async), registered into the command table.

namespace qel::despacho {
class Tabela;
}

namespace qel::indexador {

void registrar_comandos_crawl(despacho::Tabela& tabela);

}  // namespace qel::indexador
