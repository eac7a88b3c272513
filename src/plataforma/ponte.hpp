#pragma once
// The command bridge of internal pages, as one text each way, so that neither side builds or parses an object
// per call and a JSON body is parsed once, by whoever uses it.
//
// Page → back end: fields separated by "\n"; the last field runs to the end of the text (a JSON body may hold
// line breaks), so names never hold one (the page refuses such a name before sending):
//   "invocar\n<command>\n<JSON body>"                 a command call, answered as below
//   "emitir\n<event>\n<JSON payload>"                 an event to every internal page
//   "emitir_para\n<window>\n<event>\n<JSON payload>"  an event to the internal pages of one window
//   "janela\n<operation>"                             an operation on the page's own window (janela_ponte.hpp)
//   "ouvir\n<event>"                                  the page listens for the event from now on
//   "operar\n<operation>\n<JSON arguments>"           an operation on a window or webview by label
//                                                     (operacoes_ponte.hpp), answered as a command
// Back end → page: "j<JSON text>" is a JSON answer, "e<text>" an error text and "b<base64>" raw bytes (the page
// hands them on as an ArrayBuffer).
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace plataforma {

struct MensagemPonte {
    enum class Tipo { invocar, emitir, janela, ouvir, operar };
    Tipo tipo = Tipo::invocar;
    std::string nome;                   // the command, event or operation
    std::optional<std::string> janela;  // emitir_para: the window whose pages get the event
    std::string corpo;                  // the JSON body or payload, as the page sent it
};

// "mensagem inválida" for anything that is not one of the forms above.
[[nodiscard]] std::expected<MensagemPonte, std::string> ponte_ler(std::string_view texto);

// The answer texts the page reads.
[[nodiscard]] std::string ponte_resposta_json(std::string_view json);
[[nodiscard]] std::string ponte_resposta_erro(std::string_view texto);
[[nodiscard]] std::string ponte_resposta_bytes(std::string_view dados);

}  // namespace plataforma
