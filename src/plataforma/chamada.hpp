#pragma once
// A command call from a page, as the back end hands it to the application, and its one-shot answer.
#include <memory>
#include <string>

namespace plataforma {

// Answers one call, once. A second answer is dropped (the first one counts). May be used from any thread:
// back ends carry the answer to the UI thread themselves.
class Resposta {
public:
    virtual ~Resposta() = default;
    void json(std::string texto);
    void bytes(std::string dados);
    void erro(std::string texto);
    [[nodiscard]] bool respondida() const { return m_respondida; }

protected:
    virtual void enviar_json(std::string texto) = 0;
    virtual void enviar_bytes(std::string dados) = 0;
    virtual void enviar_erro(std::string texto) = 0;

private:
    bool m_respondida = false;
};

struct Chamada {
    std::string nome;
    // The argument body: a JSON text, or raw bytes (which no command accepts).
    std::string corpo;
    bool corpo_bytes = false;
    // The calling webview and whether it is one of ours (an internal page on the qel scheme). Calls from any
    // other page are refused before they reach a command.
    std::string origem;
    bool interna = false;
    std::unique_ptr<Resposta> resposta;
};

}  // namespace plataforma
