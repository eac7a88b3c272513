#pragma once
// The commands of the recovery copies: office_recuperacoes (the list the shell offers at start) and
// office_recuperacao {id, recuperar} (opens the copy in an office tab, or lets it go).
namespace qel::despacho {
class Tabela;
}

namespace qel::office {
void registrar_comandos_recuperacao(despacho::Tabela& tabela);
}  // namespace qel::office
