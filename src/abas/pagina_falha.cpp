/*
 * Builds, as one HTML string, the page that takes the place of a site that failed to load. The
 * failure's motive picks the heading and the explanation, its address supplies the name shown, the
 * port and the retry link, and the engine's detail goes into a collapsed box. Each text taken from
 * the failure goes through the escaper once before it joins the markup, so the helper that writes
 * the explanation needs its arguments escaped already. The functions share no state: the result
 * depends on the failure alone.
 */
#include "abas/pagina_falha.hpp"

#include "abas/endereco.hpp"
#include "lib/guarda_endereco.hpp"

#include <string_view>

namespace qel::abas {

namespace {

using Motivo = plataforma::FalhaCarregamento::Motivo;

// Covers the characters that could open a tag or an entity or close a quoted attribute, so one
// result serves both between tags and inside the link's href. It works byte by byte: the bytes of
// a multi-byte UTF-8 character are all 0x80 or above, match no case and pass through unchanged.
// Output is not read again, but a second call would escape the ampersands of the first, turning
// "&amp;" into "&amp;amp;".
std::string escapar(std::string_view texto) {
    std::string out;
    // A lower bound: escaping never shortens the text, and the string grows by itself when
    // something is replaced.
    out.reserve(texto.size());
    for (const char c : texto) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// What happened and what the user can do about it, in the user's words; `quem` is the host (or the address when it
// has none) and `porta` the address's port, both already escaped.
std::string explicacao(Motivo motivo, const std::string& quem, const std::string& porta) {
    // There is no default case: a motive without a sentence of its own leaves the switch and gets
    // the general one at the end.
    switch (motivo) {
        case Motivo::nome_desconhecido:
            return "Não foi possível achar o endereço de <b>" + quem +
                   "</b>. Confira se o nome está escrito certo e se há conexão com a internet.";
        case Motivo::recusada:
            return "<b>" + quem + "</b> não aceitou a conexão. O site pode estar fora do ar agora.";
        case Motivo::tempo_esgotado:
            return "<b>" + quem + "</b> não respondeu a tempo. O site ou a conexão podem estar lentos.";
        case Motivo::sem_rede:
            return "Não há caminho até <b>" + quem + "</b>. Confira o Wi-Fi ou o cabo de rede.";
        case Motivo::seguranca:
            return "A conexão com <b>" + quem +
                   "</b> não pôde ser confirmada como segura (o certificado do site não foi aceito), por isso a página "
                   "não foi aberta.";
        case Motivo::endereco:
            return "A Qel não consegue abrir este endereço.";
        case Motivo::pagina_encerrada:
            return "A página de <b>" + quem +
                   "</b> parou de repente (por falta de memória ou por um erro dela). Tentar de novo a abre outra vez.";
        case Motivo::memoria:
            return "A página de <b>" + quem +
                   "</b> passou do limite de memória que cada página pode usar, e a Qel a parou para o computador não "
                   "ficar sem memória. Tentar de novo a abre outra vez.";
        case Motivo::porta_bloqueada:
            return "O endereço pede a porta <b>" + porta +
                   "</b>, que a Qel bloqueia por segurança: ela é de outros serviços da rede, não de sites, e uma página "
                   "poderia usá-la para mandar a eles o que quisesse.";
        case Motivo::outra:
            break;
    }
    return "Algo deu errado ao abrir <b>" + quem + "</b>.";
}

}  // namespace

std::string pagina_falha_titulo(Motivo motivo) {
    switch (motivo) {
        case Motivo::nome_desconhecido: return "Site não encontrado";
        case Motivo::recusada: return "O site recusou a conexão";
        case Motivo::tempo_esgotado: return "O site demorou demais para responder";
        case Motivo::sem_rede: return "Sem conexão com a internet";
        case Motivo::seguranca: return "Conexão não segura";
        case Motivo::endereco: return "Endereço que não abre";
        case Motivo::pagina_encerrada: return "A página parou de funcionar";
        case Motivo::memoria: return "Esta página usou memória demais e foi parada";
        case Motivo::porta_bloqueada: return "Porta bloqueada por segurança";
        case Motivo::outra: break;
    }
    return "Não foi possível abrir a página";
}

std::string pagina_falha_html(const plataforma::FalhaCarregamento& falha) {
    const std::string esquema = esquema_de(falha.url);
    const bool web = esquema == "http" || esquema == "https";
    std::string host;
    std::string porta;
    if (web)
        if (auto u = url_analisar(falha.url)) {
            // Copied out because the parsed address ends with this block. When parsing fails both
            // strings stay empty, and the whole address then stands in for the host.
            host = u->host;
            porta = std::to_string(u->porta);
        }
    const std::string quem = escapar(host.empty() ? falha.url : host);
    const std::string url = escapar(falha.url);
    std::string html;
    // An estimate, not a limit: room for the fixed markup, the address twice (its paragraph and
    // the link) and the detail. An address of 100 bytes with a detail of 50 reserves 2298.
    html.reserve(2048 + falha.url.size() * 2 + falha.detalhe.size());
    html += "<!doctype html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\">";
    html += "<meta name=\"viewport\" content=\"width=device-width\">";
    // The tab keeps showing the site's name, as it does while the site loads.
    html += "<title>" + quem + "</title>";
    // Canvas and CanvasText are system colours that follow color-scheme, so light and dark need no
    // separate rules. The address breaks at any character, since a long one may have no spaces to
    // wrap at.
    html +=
        "<style>"
        ":root{color-scheme:light dark}"
        "body{margin:0;font:15px/1.5 system-ui,sans-serif;background:Canvas;color:CanvasText}"
        "main{max-width:560px;margin:12vh auto 0;padding:0 28px}"
        "h1{font-size:24px;font-weight:600;margin:0 0 12px}"
        "p{margin:0 0 12px}"
        ".endereco{font-size:13px;opacity:.75;word-break:break-all}"
        "details{font-size:12px;opacity:.6;margin:0 0 12px}"
        "summary{cursor:pointer}"
        ".detalhe{margin:6px 0 0;word-break:break-word}"
        "a.tentar{display:inline-block;margin-top:8px;padding:8px 18px;border-radius:8px;background:#1a73e8;"
        "color:#fff;text-decoration:none;font-weight:600}"
        "</style></head><body><main>";
    html += "<h1>" + escapar(pagina_falha_titulo(falha.motivo)) + "</h1>";
    // The explanation goes in unescaped because it carries its own bold tags; escaping it here
    // would show them as text. That is why the name and the port are escaped before the call.
    html += "<p class=\"explicacao\">" + explicacao(falha.motivo, quem, escapar(porta)) + "</p>";
    html += "<p class=\"endereco\">" + url + "</p>";
    // The engine's own words (often English, and for people who know what they mean) wait behind a closed box.
    if (!falha.detalhe.empty())
        html += "<details><summary>Detalhes técnicos</summary><p class=\"detalhe\">" + escapar(falha.detalhe) + "</p></details>";
    // A blocked port is blocked again on a retry.
    if (web && falha.motivo != Motivo::porta_bloqueada)
        html += "<a class=\"tentar\" href=\"" + url + "\">Tentar de novo</a>";
    html += "</main></body></html>";
    return html;
}

}  // namespace qel::abas
