#pragma once
// The office page's bridge on the host side. The page posts "qel-office:" and the JSON text of a request
// {id, op, ...}; the tab module passes on only what an office page of the application's own origin posts. Each
// request runs as a task of its own and gets exactly one final answer {id, dados} or {id, erro}, delivered by a
// script run in that same tab: window.__qelOffice(answer). Besides the AI requests, whose own tasks are all
// they need:
//   {op: "ler", caminho}                          → {nome, tamanho, endereco}
//   {op: "gravar", caminho, tamanho, sha256, guardarOriginal} → {endereco, pedaco, prazo}
//   and the tab's recovery copy: recuperacao_gravar, recuperacao_apagar, recuperacao_ler (ponte.cpp).
// where `endereco` is a transfer that carries the file's bytes (transferencias.hpp): a save is done, and the file on
// disk, only when the last piece posted there is answered {ok: true}, or, for a page that stopped waiting for that
// answer, when its cancel there is. `prazo` (ms) is how long the page waits for a step of the save without seeing
// the save's headway grow before it cancels it.

#include <string>
#include <string_view>

#include "base/json.hpp"

namespace qel {
struct Aplicacao;
}

namespace qel::office {

inline constexpr std::string_view kOperacaoDesconhecida = "operação desconhecida: ";
inline constexpr std::string_view kTamanhoInvalido = "tamanho inválido";

// The script that hands `resposta` to the office page; it does nothing where the page defines no handler.
[[nodiscard]] std::string office_script_resposta(const base::Json& resposta);

// Runs `resposta`'s script in the tab `rotulo` on the main thread; a tab that is gone, or a script that cannot
// start, is ignored.
void office_responder(Aplicacao& app, const std::string& rotulo, const base::Json& resposta);

// One request of the tab `rotulo`, `texto` being the JSON text behind the prefix (already known to parse). Runs
// the operation and answers; a tab gone before the task starts gets nothing. Blocking: run it on the blocking pool.
void office_tarefa(Aplicacao& app, const std::string& rotulo, std::string_view texto);

}  // namespace qel::office
