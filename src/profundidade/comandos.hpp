#pragma once
// The depth module's commands: profundidade_imagem (the shell page's depth requests), tres_d_modo and
// tres_d_cabeca. tres_d_ajustes and tres_d_definir are the command layer's (nucleo/comandos_camada).

namespace qel::despacho {
class Tabela;
}

namespace qel::profundidade {

void registrar_comandos(despacho::Tabela& tabela);

}  // namespace qel::profundidade
