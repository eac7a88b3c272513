#pragma once
// The language model's commands in the command table (motor_baixar and sob_demanda_soltar are the command
// layer's, in nucleo/comandos_camada).
namespace qel::despacho {
class Tabela;
}

namespace qel::motor {

void registrar_comandos(despacho::Tabela& tabela);

}  // namespace qel::motor
