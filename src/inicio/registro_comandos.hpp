#pragma once
// Fills the command table with every body the application has. Each module keeps its bodies in its own
// comandos*.cpp and exposes one registration function; this is the one place that calls them all.

namespace qel::despacho {
class Tabela;
}

namespace qel {

void registrar_comandos(despacho::Tabela& tabela);

}  // namespace qel
