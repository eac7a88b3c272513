// Finding a site's icon. A page's own <link> addresses come from the site, so they are fetched over http/https
// only, through the internal-address guard on every hop; every body stops at kIconeMaximo bytes while it streams
// in; the host is percent-encoded in the favicon service's query, so a crafted name cannot add parameters.
#include "atalhos/icone.hpp"

#include "atalhos/atalhos.hpp"
#include "atalhos/link.hpp"
#include "base/base64.hpp"
#include "base/enderecos.hpp"
#include "base/http.hpp"
#include "base/http_guardado.hpp"
#include "base/relogio.hpp"
#include "base/texto.hpp"
#include "base/url_curl.hpp"
#include "lib/guarda_endereco.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace qel::atalhos {

namespace {

// Each byte outside the unreserved set becomes %XX: "a&b" gives "a%26b", and a two-byte UTF-8
// letter gives two escapes.
std::string codificar(std::string_view t) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s;
    // The unsigned type matters: a negative char from a byte above 127 would index outside `kHex`.
    for (unsigned char c : t) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
            c == '~') {
            s += static_cast<char>(c);
        } else {
            s += '%';
            s += kHex[c >> 4];
            s += kHex[c & 15];
        }
    }
    return s;
}

// The part of `sizes` before the first "x" or "X", trimmed, as a signed 32-bit decimal with an optional sign.
std::optional<std::int32_t> tamanho_de(std::string_view sizes) {
    // Only the first size counts: "16x16 32x32" gives 16, while "any" has no number and gives
    // none.
    std::string_view t = base::texto::aparar(sizes.substr(0, sizes.find_first_of("xX")));
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    std::int32_t n = 0;
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    // The number must fill the whole piece, so "32px", cut to "32p", is refused.
    if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
    return n;
}

// The lowest rank is tried first. A declared size gives 1000 minus the size, so 192 ranks 808 and
// 32 ranks 968; sizes from 999 up all rank 1, and a link without a usable size ranks 1000. The
// favicon service enters at 2, ahead of links with ordinary sizes.
std::int32_t prioridade_do_link(std::string_view tag, const std::string& rel, const std::string& href) {
    if (rel.find("apple-touch-icon") != std::string::npos) return 0;
    const auto tipo = atalhos_ler_link(tag, "type");
    if (base::texto::minusculas_ascii(href).ends_with(".svg") || (tipo && tipo->find("svg") != std::string::npos)) return 1;
    if (const auto sizes = atalhos_ler_link(tag, "sizes"))
        if (const auto n = tamanho_de(*sizes)) {
            // A very negative size would overflow the 32-bit rank: it saturates (it sorts last among links anyway).
            const std::int64_t p = 1000 - std::int64_t(std::min<std::int32_t>(*n, 999));
            return static_cast<std::int32_t>(std::min<std::int64_t>(p, std::numeric_limits<std::int32_t>::max()));
        }
    return 1000;
}

// An oversized body fails the request, since a cut image is of no use; atalho_icone changes both
// the limit and this choice for the HTML page.
base::PedidoHttp pedido(std::string url, std::chrono::milliseconds tempo) {
    base::PedidoHttp p;
    p.url = std::move(url);
    p.agente_usuario = std::string(kAgenteDesktop);
    p.tempo_total = tempo;
    p.max_bytes_corpo = kIconeMaximo;
    p.corpo_grande = base::CorpoGrande::falhar;
    p.corpo_em_erro = base::CorpoEmErro::descartar;
    return p;
}

std::optional<std::string> buscar_icone(const CandidatoIcone& c) {
    auto p = pedido(c.url, kTempoIcone);
    std::optional<base::RespostaHttp> r;
    if (c.da_pagina) {
        p.guarda = base::GuardaInterna::recusar_internos;
        // The callback adds no rule of its own; refusing internal addresses is left to `p.guarda`,
        // which must be set before `p` is moved.
        auto g = base::url_buscar_guardado(
            std::move(p), [](const base::UrlResolvida&) -> std::expected<void, std::string> { return {}; }, 10);
        if (g) r = std::move(g->resposta);
    } else {
        auto h = base::http_executar(p);
        if (h) r = std::move(*h);
    }
    if (!r || !r->sucesso()) return std::nullopt;
    if (r->corpo.size() < kIconeMinimo || r->corpo.size() > kIconeMaximo) return std::nullopt;
    // The type comes from the bytes, not from the server's header, so an ordinary HTML page sent
    // with a success status is rejected and the next candidate gets its turn.
    const auto tipo = icone_tipo_mime(r->corpo);
    if (!tipo) return std::nullopt;
    return "data:" + *tipo + ";base64," + base::base64_codificar(r->corpo);
}

}  // namespace

std::vector<CandidatoIcone> atalhos_candidatos_links(std::string_view html, std::string_view base) {
    std::vector<CandidatoIcone> saida;
    // ASCII lower-casing keeps the length, so positions found in `baixo` are valid in `html`, from
    // which the tag is cut with its case intact.
    const std::string baixo = base::texto::minusculas_ascii(html);
    std::size_t de = 0;
    for (;;) {
        const auto inicio = baixo.find("<link", de);
        if (inicio == std::string::npos) break;
        const auto fim = baixo.find('>', inicio);
        if (fim == std::string::npos) break;
        // Moving on before the checks below lets each `continue` resume after this tag instead of
        // finding it again.
        de = fim;
        const std::string_view tag = html.substr(inicio, fim - inicio);
        const std::string rel = base::texto::minusculas_ascii(atalhos_ler_link(tag, "rel").value_or(""));
        // A substring test, so "shortcut icon" and "apple-touch-icon" both pass.
        if (rel.find("icon") == std::string::npos) continue;
        const auto href = atalhos_ler_link(tag, "href");
        if (!href) continue;
        const auto resolvido = base::url_resolver(base, base::texto::aparar(*href));
        if (!resolvido) continue;
        saida.push_back({prioridade_do_link(tag, rel, *href), resolvido->texto, true});
    }
    return saida;
}

std::string atalhos_url_servico(const base::Enderecos& enderecos, std::string_view host, int tamanho) {
    return enderecos.endereco(base::Endereco::favicons) + "/s2/favicons?domain=" + codificar(host) + "&sz=" + std::to_string(tamanho);
}

std::vector<CandidatoIcone> atalhos_candidatos(const base::Enderecos& enderecos, std::string_view html, std::string_view base) {
    auto c = atalhos_candidatos_links(html, base);
    // Resolving is used here to get the host; a base without one yields no service candidate.
    const auto partes = base::url_resolver("", base);
    if (partes && !partes->partes.host.empty()) c.push_back({2, atalhos_url_servico(enderecos, partes->partes.host, 128), false});
    // Stability keeps equal ranks in document order, and the service, added last, falls behind a
    // link of the same rank.
    std::stable_sort(c.begin(), c.end(),
                     [](const CandidatoIcone& a, const CandidatoIcone& b) { return a.prioridade < b.prioridade; });
    // Added after the sort because 9999 is not the highest possible rank: a declared size of -9000
    // ranks 10000.
    if (const auto fav = base::url_resolver(base, "/favicon.ico")) c.push_back({9999, fav->texto, false});
    return c;
}

std::expected<std::string, std::string> atalho_icone(const base::Enderecos& enderecos, const std::string& endereco) {
    // A malformed address ends here, before any request.
    if (auto u = url_analisar(endereco); !u) return std::unexpected(u.error());
    std::string base = endereco;
    std::string html;
    auto p = pedido(endereco, kTempoIcone);
    p.max_bytes_corpo = 16u << 20;
    // A page over 16 MiB is cut rather than refused, as the links found in the part received are
    // still usable.
    p.corpo_grande = base::CorpoGrande::truncar;
    // A failed page request is not an error: with empty HTML, the service and /favicon.ico are
    // still tried. After redirects the final address becomes the base, even when the status is an
    // error.
    if (const auto r = base::http_executar(p)) {
        if (!r->url_final.empty()) base = r->url_final;
        if (r->sucesso()) html = base::http_texto(*r);
    }
    const auto candidatos = atalhos_candidatos(enderecos, html, base);
    // The cap covers the whole ordered list, so a page with six or more better-ranked candidates
    // never gets to /favicon.ico.
    for (std::size_t i = 0; i < candidatos.size() && i < kCandidatosTentados; ++i)
        if (auto icone = buscar_icone(candidatos[i])) return *icone;
    return std::unexpected(std::string(kErroSemIcone));
}

void atalhos_baixar_icone(EstadoAtalhos& estado, base::Relogio& relogio, const base::Enderecos& enderecos,
                          const std::vector<std::string>& dominios) {
    static constexpr std::string_view kPng{"\x89PNG\r\n\x1a\n", 8};
    for (const auto& d : dominios) {
        // The pause comes before every request, the first included, which spaces out the calls to
        // the service.
        relogio.dormir(kPausaBaixarIcone);
        const auto r = base::http_executar(pedido(atalhos_url_servico(enderecos, d, 32), kTempoBaixarIcone));
        // Only PNG bytes go into the map, because the menu hands them over as `icone_png`. A
        // domain that fails is skipped and the rest go on.
        if (!r || !r->sucesso() || !r->corpo.starts_with(kPng)) continue;
        estado.icone_guardar(d, r->corpo);
    }
}

}  // namespace qel::atalhos
