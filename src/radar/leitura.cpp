/*
 * Finds a site's news sitemaps and reads the news out of them. The robots text is reduced to at
 * most two sitemap addresses, and a later conditional read walks those kept in the Fonte,
 * following sitemap indexes to their children within limits on requests and text. What the read
 * learns (validators, weight, time, whether the maps still serve) goes back to the caller in the
 * Fonte inside the Leitura.
 */
#include "radar/leitura.hpp"

#include "base/http.hpp"
#include "base/texto.hpp"
#include "radar/sitemap.hpp"

#include <algorithm>

namespace qel::radar {

namespace {

base::PedidoHttp pedido_de(const ClienteRadar& cliente, std::string url) {
    base::PedidoHttp p;
    p.url = std::move(url);
    p.agente_usuario = cliente.agente_usuario;
    p.tempo_total = cliente.tempo;
    // Connecting gets at most 10 s of the whole allowance: with 30 s in total it may take 10, with
    // 4 s it may take all 4.
    p.tempo_conexao = std::min(cliente.tempo, std::chrono::milliseconds(10000));
    p.conexoes = cliente.conexoes;
    p.guarda = base::GuardaInterna::recusar_internos;
    return p;
}

std::optional<std::string> validador(const std::optional<std::string_view>& v) {
    if (!v || !radar_validador_aceitavel(*v)) return std::nullopt;
    // Copied, since the view passed in points into a response that the caller drops at the end of
    // its loop round.
    return std::string(*v);
}

}  // namespace

// Accepts a line only when its address starts with "http", mentions news or noticia in any case,
// and mentions neither video nor image: a news-video map is refused. The address is returned with
// its original case; the lowercase copy serves the search alone.
std::optional<std::string> radar_linha_sitemap(std::string_view linha) {
    linha = base::texto::aparar(linha);
    if (!base::texto::comeca_sem_caixa_ascii(linha, "sitemap:")) return std::nullopt;
    // 8 is the length of "sitemap:".
    const std::string_view url = base::texto::aparar(linha.substr(8));
    if (!url.starts_with("http")) return std::nullopt;
    const std::string m = base::texto::minusculas_ascii(url);
    const bool noticias = m.find("news") != std::string::npos || m.find("noticia") != std::string::npos;
    if (!noticias || m.find("video") != std::string::npos || m.find("image") != std::string::npos) return std::nullopt;
    return std::string(url);
}

std::vector<std::string> radar_mapas_do_robots(std::string_view texto) {
    std::vector<std::string> mapas;
    while (!texto.empty() && mapas.size() < 2) {
        // A last line without a newline gives npos: substr then takes all the rest, and the text
        // becomes empty, which ends the loop.
        const auto nl = texto.find('\n');
        std::string_view linha = texto.substr(0, nl);
        texto = nl == std::string_view::npos ? std::string_view() : texto.substr(nl + 1);
        if (linha.ends_with('\r')) linha.remove_suffix(1);
        if (auto m = radar_linha_sitemap(linha)) mapas.push_back(std::move(*m));
    }
    return mapas;
}

std::string radar_ler_robots(const ClienteRadar& cliente, const std::string& dominio) {
    auto p = pedido_de(cliente, "https://" + dominio + "/robots.txt");
    // A robots file is small; a huge one is cut rather than read whole.
    p.max_bytes_corpo = kMaxBytesRobots;
    p.corpo_grande = base::CorpoGrande::truncar;
    p.corpo_em_erro = base::CorpoEmErro::descartar;
    const auto r = base::http_executar(p);
    // A failed request and an error status read like an empty robots file, so the caller gets no
    // sitemaps from either.
    if (!r || !r->sucesso()) return {};
    return base::http_texto(*r);
}

bool radar_acumular(std::string& buffer, std::string_view pedaco) {
    // The piece is appended whole before the size is tested, so the buffer can end past
    // kCorteCorpo by part of one piece.
    buffer.append(pedaco);
    return buffer.size() < kCorteCorpo;
}

// Printable ASCII and tab only. CR and LF fail, so an accepted value stays within its own header
// line when sent back. An empty value passes.
bool radar_validador_aceitavel(std::string_view valor) {
    return std::all_of(valor.begin(), valor.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 0x20 && u <= 0x7E) || u == '\t';
    });
}

Leitura radar_buscar_condicional(const ClienteRadar& cliente, const std::string& dominio, Fonte fonte, std::int64_t agora) {
    Leitura l{.dominio = dominio, .fonte = std::move(fonte)};
    // A reference into the result: each change below is already in what is returned.
    Fonte& f = l.fonte;
    f.lido_em = agora;
    std::vector<std::string> pendentes = f.mapas;  // the last one is read next
    bool primeiro = true, nao_modificado = false;
    // Validators read back from the file are sent only when they pass the same rule as on intake.
    const auto etag = f.etag && radar_validador_aceitavel(*f.etag) ? f.etag : std::nullopt;
    const auto modificado = f.modificado && radar_validador_aceitavel(*f.modificado) ? f.modificado : std::nullopt;
    while (!pendentes.empty()) {
        std::string url = std::move(pendentes.back());
        pendentes.pop_back();
        // Tested before each request, not during one, so the last body read may carry the total
        // past kMaxTextoPorSite.
        if (l.pedidos >= kMaxPedidosPorSite || l.total > kMaxTextoPorSite) break;
        ++l.pedidos;
        auto p = pedido_de(cliente, url);
        if (primeiro) {
            if (etag) p.cabecalhos.emplace_back("If-None-Match", *etag);
            if (modificado) p.cabecalhos.emplace_back("If-Modified-Since", *modificado);
        }
        std::string corpo;
        p.corpo_em_erro = base::CorpoEmErro::descartar;
        p.corpo_grande = base::CorpoGrande::truncar;
        p.receber_pedaco = [&corpo](std::string_view pedaco) { return radar_acumular(corpo, pedaco); };
        const auto r = base::http_executar(p);
        if (!r) continue;
        if (r->status == 304) {
            // The stored validators stay as they were, and the maps still pending are asked for
            // without them.
            if (primeiro) nao_modificado = true;
            primeiro = false;
            continue;
        }
        if (!r->sucesso()) continue;
        if (primeiro) {
            // Replaced even when the response has no such header: an old validator must not
            // outlive the content it described.
            f.etag = validador(r->cabecalho("etag"));
            f.modificado = validador(r->cabecalho("last-modified"));
            primeiro = false;
        }
        if (corpo.empty()) continue;
        const std::string texto = base::utf8_com_substitutos(corpo);
        // Counts the text after invalid UTF-8 has been replaced, which can differ from the bytes
        // received.
        l.total += texto.size();
        if (texto.find("<sitemapindex") == std::string::npos) {
            auto itens = radar_sitemap_itens(texto, dominio, agora);
            l.noticias.insert(l.noticias.end(), std::make_move_iterator(itens.begin()), std::make_move_iterator(itens.end()));
            continue;
        }
        std::vector<std::string> filhos;
        for (const auto bloco : radar_blocos(texto, "sitemap")) {
            if (auto loc = radar_texto_da_tag(bloco, "loc")) filhos.push_back(std::move(*loc));
            // Only blocks with a loc count towards the limit; the list grows by at most one per
            // block, so the equality cannot be jumped over.
            if (filhos.size() == kFilhosDoIndice) break;
        }
        // Pushed so that the first child is popped next, before anything already pending.
        for (auto it = filhos.rbegin(); it != filhos.rend(); ++it) pendentes.push_back(std::move(*it));
    }
    f.pesada = l.total > kPesada;
    // Maps that were asked for and gave no news are forgotten. A 304 to the conditional request
    // brings no news either, but shows the map still answers, so the list is kept.
    if (l.noticias.empty() && !nao_modificado && l.pedidos != 0) f.mapas.clear();
    return l;
}

}  // namespace qel::radar
