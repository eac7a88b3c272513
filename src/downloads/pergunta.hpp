#pragma once
// Downloads a page starts without the person's gesture. Three hidden frames of one page could download gigabytes,
// one file after another, and nobody asked. As the webview the application was first made for does, a page's
// first download without a gesture goes; each further one waits, with nothing written, for the person's answer to
// one question in the shell page (event `download-pergunta`, answered by the command `download_responder`): yes
// lets the waiting ones and every later one of that page go, no cancels them and refuses the later ones unasked.
// A page is a tab with the site of its document: the same site in another tab, or another site in the same tab,
// asks again. A download with a gesture never waits.
//
// Everything here runs on the main thread (the engine's reports and the synchronous commands arrive there).
#include "plataforma/downloads.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace qel {
struct Aplicacao;
namespace despacho {
class Tabela;
}
}  // namespace qel

namespace qel::downloads {

// A page's downloads that may wait for one answer; past these, its new ones are refused until it is given.
inline constexpr std::size_t kMaxEsperando = 10;
inline constexpr std::string_view kEventoPergunta = "download-pergunta";
inline constexpr std::string_view kErroPerguntaRespondida = "essa pergunta de download já foi respondida";

enum class Julgamento { baixar, esperar, recusar };

// A new download of `d.webview`'s page on `site`, without a gesture: whether it goes now, waits for the answer (the
// question is asked, or the download joins the one already asked), or is refused.
[[nodiscard]] Julgamento pergunta_julgar(Aplicacao& app, const plataforma::DownloadNovo& d, const std::string& site);

// What a download that may go becomes (manipuladores.cpp): its record and its file; the path to write to, or none
// when it was refused there.
[[nodiscard]] std::optional<std::string> download_aceitar(Aplicacao& app, const plataforma::DownloadNovo& d);

// `download_responder` {id, permitir}.
void pergunta_registrar_comando(despacho::Tabela& t);

}  // namespace qel::downloads
