/*
 * Turns the raw bytes of one HTTP request into an answer and, for a good delivery, the token it
 * carried. LeitorRequisicao gathers chunks until the head's empty line, takes method, target and
 * body length from the head, then waits for the body. login_rotear takes the finished request,
 * checks its origin and code, and builds the full response text. The reader's state only moves
 * from precisa_mais to pronta or recusada, and stays there.
 */
#include "login_google/requisicao.hpp"

#include "base/http.hpp"
#include "fendra-common/src/utf8.hpp"

#include <charconv>
#include <cstdint>

namespace qel::login_google {

namespace {

constexpr std::string_view kFimCabeca = "\r\n\r\n";
constexpr std::string_view kErroCodigo = "codigo invalido";

bool e_espaco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view aparar(std::string_view s) {
    while (!s.empty() && e_espaco(s.front())) s.remove_prefix(1);
    while (!s.empty() && e_espaco(s.back())) s.remove_suffix(1);
    return s;
}

int valor_hex(char c) {
    // Returns -1 for a character that is no hex digit, which decodificar uses to leave a bad
    // escape alone.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decodificar(std::string_view v) {
    std::string r;
    r.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Needs two characters after the '%': "%41" becomes 4 * 16 + 1 = 65, 'A', while "%4" at
        // the end or "%zz" is copied as it stands. A '+' stays a plus, not a space.
        if (v[i] == '%' && i + 2 < v.size()) {
            const int a = valor_hex(v[i + 1]), b = valor_hex(v[i + 2]);
            if (a >= 0 && b >= 0) {
                r.push_back(static_cast<char>(a * 16 + b));
                i += 2;
                continue;
            }
        }
        r.push_back(v[i]);
    }
    return r;
}

// Only a is folded to lower case, so the second argument must already be in lower case or nothing
// matches.
bool igual_sem_caixa(std::string_view a, std::string_view minusculo) {
    if (a.size() != minusculo.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != minusculo[i]) return false;
    }
    return true;
}

// Every byte is looked at whatever differs, so the time taken tells nothing about how much of a guess was right.
bool igual_tempo_constante(std::string_view a, std::string_view b) {
    // Lengths are compared openly, so only the content of equally long texts is hidden from
    // timing.
    if (a.size() != b.size()) return false;
    unsigned char d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

// Each head line with a colon, as (name, value): the name exactly as written before the first colon.
template <typename F>
void cada_linha(std::string_view cabeca, F&& f) {
    while (!cabeca.empty()) {
        const auto fim = cabeca.find('\n');
        std::string_view linha = cabeca.substr(0, fim);
        cabeca = fim == std::string_view::npos ? std::string_view() : cabeca.substr(fim + 1);
        const auto dois = linha.find(':');
        if (dois == std::string_view::npos) continue;
        // The callback returns true to stop the walk. The value still has its leading blank and
        // the trailing '\r', which callers trim.
        if (f(linha.substr(0, dois), linha.substr(dois + 1))) return;
    }
}

}  // namespace

// Finds a field in "a=1&b=2" text. The name is compared undecoded, and the first match whose
// decoded value is valid UTF-8 wins; an invalid one is passed over and the search goes on to later
// duplicates.
std::optional<std::string> login_requisicao_ler(std::string_view formulario, std::string_view campo) {
    while (true) {
        const auto e = formulario.find('&');
        const std::string_view peca = formulario.substr(0, e);
        const auto igual = peca.find('=');
        if (igual != std::string_view::npos && peca.substr(0, igual) == campo) {
            std::string valor = decodificar(peca.substr(igual + 1));
            if (fendra::is_valid_utf8(valor)) return valor;
        }
        if (e == std::string_view::npos) return std::nullopt;
        formulario.remove_prefix(e + 1);
    }
}

std::string login_resposta_http(std::string_view status, std::string_view tipo, std::string_view corpo) {
    std::string r;
    r.reserve(160 + corpo.size());
    r.append("HTTP/1.1 ").append(status).append("\r\n");
    r.append("Content-Type: ").append(tipo).append("; charset=utf-8\r\n");
    // Counted in bytes, as the header requires, so accented text in the page is measured
    // correctly.
    r.append("Content-Length: ").append(std::to_string(corpo.size())).append("\r\n");
    r.append("Cache-Control: no-store\r\n");
    // Matches servir, which closes the connection once the answer is written.
    r.append("Connection: close\r\n\r\n");
    r.append(corpo);
    return r;
}

std::size_t login_tamanho_corpo(std::string_view cabeca) {
    std::optional<std::size_t> tamanho;
    cada_linha(cabeca, [&](std::string_view nome, std::string_view valor) {
        if (!igual_sem_caixa(nome, "content-length")) return false;
        std::string_view v = aparar(valor);
        // from_chars takes no leading plus, so one is dropped here; "-5" still fails to parse and
        // the line is skipped.
        if (v.starts_with('+')) v.remove_prefix(1);
        if (v.empty()) return false;
        std::uint64_t n = 0;
        const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (ec != std::errc() || p != v.data() + v.size()) return false;
        // A larger announced length is cut to kCorpoMaximo, which bounds how much body the reader
        // waits for and keeps. With no usable header the length is 0.
        tamanho = n > kCorpoMaximo ? kCorpoMaximo : static_cast<std::size_t>(n);
        return true;
    });
    return tamanho.value_or(0);
}

std::optional<std::string> login_cabecalho(std::string_view cabeca, std::string_view nome) {
    std::optional<std::string> achado;
    cada_linha(cabeca, [&](std::string_view n, std::string_view valor) {
        if (!igual_sem_caixa(n, nome)) return false;
        achado = std::string(aparar(valor));
        return true;
    });
    return achado;
}

LeitorRequisicao::Estado LeitorRequisicao::receber(std::string_view pedaco) {
    // Once pronta or recusada, later bytes are ignored; ver_corpo relies on this after it empties
    // the buffer.
    if (m_estado != Estado::precisa_mais) return m_estado;
    const std::size_t antes = m_buffer.size();
    m_buffer.append(pedaco);
    // Zero means the end of the head has not been found; a real value is at least 4, the length of
    // the empty-line mark.
    if (m_fim_cabeca == 0) {
        // The empty line may straddle two reads: look again from three bytes before the new ones.
        const auto pos = m_buffer.find(kFimCabeca, antes >= 3 ? antes - 3 : 0);
        if (pos == std::string::npos) {
            if (m_buffer.size() > kCabecaMaxima) m_estado = Estado::recusada;
            return m_estado;
        }
        m_fim_cabeca = pos + kFimCabeca.size();
        // The limit is checked again because one chunk can bring both an overlong head and its
        // end.
        if (m_fim_cabeca > kCabecaMaxima) return m_estado = Estado::recusada;
        if (ler_cabeca() == Estado::recusada) return m_estado;
    }
    // Body bytes may have come in the same chunk as the head, so the body is checked at once.
    return ver_corpo(false);
}

// The peer will send no more: without a complete head the request is refused, otherwise the body
// is taken as far as it came.
LeitorRequisicao::Estado LeitorRequisicao::fim_da_conexao() {
    if (m_estado != Estado::precisa_mais) return m_estado;
    if (m_fim_cabeca == 0) return m_estado = Estado::recusada;
    return ver_corpo(true);
}

LeitorRequisicao::Estado LeitorRequisicao::ler_cabeca() {
    m_req.cabeca = base::utf8_com_substitutos(std::string_view(m_buffer).substr(0, m_fim_cabeca));
    std::string_view primeira(m_req.cabeca);
    primeira = primeira.substr(0, primeira.find('\n'));
    std::string_view palavras[2];
    std::size_t n = 0;
    while (n < 2) {
        while (!primeira.empty() && e_espaco(primeira.front())) primeira.remove_prefix(1);
        if (primeira.empty()) break;
        std::size_t k = 0;
        while (k < primeira.size() && !e_espaco(primeira[k])) ++k;
        palavras[n++] = primeira.substr(0, k);
        primeira.remove_prefix(k);
    }
    // Method and target are enough; the HTTP version is not looked at.
    if (n < 2) return m_estado = Estado::recusada;
    m_req.metodo = std::string(palavras[0]);
    m_req.alvo = std::string(palavras[1]);
    m_corpo_esperado = login_tamanho_corpo(m_req.cabeca);
    return m_estado;
}

// With 100 bytes expected and 40 received it keeps waiting, unless fim is true, when those 40
// become the body. Bytes beyond the expected length are dropped.
LeitorRequisicao::Estado LeitorRequisicao::ver_corpo(bool fim) {
    // m_fim_cabeca is an offset into the raw buffer, not into the converted m_req.cabeca, whose
    // length may differ.
    const std::size_t tem = m_buffer.size() - m_fim_cabeca;
    if (tem < m_corpo_esperado && !fim) return m_estado;
    const std::size_t n = tem < m_corpo_esperado ? tem : m_corpo_esperado;
    m_req.corpo = base::utf8_com_substitutos(std::string_view(m_buffer).substr(m_fim_cabeca, n));
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    return m_estado = Estado::pronta;
}

std::string login_origem(std::string_view endereco) {
    const auto esquema = endereco.find("://");
    if (esquema == std::string_view::npos || esquema == 0) return {};
    const auto fim = endereco.find_first_of("/?#", esquema + 3);
    return std::string(endereco.substr(0, fim));
}

Resposta login_rotear(const Requisicao& req, const Esperado& esperado) {
    if (req.metodo == "GET" && req.alvo.starts_with("/retorno"))
        return {login_resposta_http("200 OK", "text/html", login_pagina_retorno()), std::nullopt};
    if (req.metodo == "POST" && req.alvo == "/entregar") {
        // A page of another origin may send this request too (a plain-text POST needs no permission), so only
        // the return page's own origin and the product site's may deliver. Browsers name the origin of every
        // POST, the same origin's included: a request without one comes from no browser and is refused.
        const auto origem = login_cabecalho(req.cabeca, "origin");
        // login_origem gives an empty text for an address without a scheme; the emptiness test
        // keeps an empty Origin header from matching it.
        const bool origem_ok =
            origem && (*origem == esperado.origem_propria || (!esperado.origem_site.empty() && *origem == esperado.origem_site));
        auto token = login_requisicao_ler(req.corpo, "token");
        const auto estado = login_requisicao_ler(req.corpo, "estado");
        if (origem_ok && token && !token->empty() && estado && igual_tempo_constante(*estado, esperado.estado))
            return {login_resposta_http("200 OK", "text/plain", "ok"), std::move(token)};
        // A wrong origin, a missing field and a wrong code get the same answer and no token, so
        // the listener goes on waiting.
        return {login_resposta_http("403 Forbidden", "text/plain", kErroCodigo), std::nullopt};
    }
    return {login_resposta_http("404 Not Found", "text/plain", ""), std::nullopt};
}

}  // namespace qel::login_google
