/*
 * Each answer method marks the call answered before passing its content to the back end's hook, so
 * later answers return without sending.
 */
#include "plataforma/chamada.hpp"

namespace plataforma {

void Resposta::json(std::string texto) {
    if (m_respondida) return;
    m_respondida = true;
    enviar_json(std::move(texto));
}

void Resposta::bytes(std::string dados) {
    if (m_respondida) return;
    m_respondida = true;
    enviar_bytes(std::move(dados));
}

void Resposta::erro(std::string texto) {
    if (m_respondida) return;
    m_respondida = true;
    enviar_erro(std::move(texto));
}

}  // namespace plataforma
