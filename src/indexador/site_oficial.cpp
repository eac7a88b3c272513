/*
 * Picks words out of a search term and probes the address built from each, one after the other,
 * until one answers. Each piece of the term is reduced to lower-case ASCII letters and digits,
 * filtered, and put in one of two lists that are then joined. The order of the joined list
 * matters: when several addresses would answer, the earliest word wins and the later ones are not
 * requested.
 */
#include "indexador/site_oficial.hpp"

#include "base/http.hpp"
#include "base/texto.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

namespace qel::indexador {

namespace {

constexpr std::array<std::string_view, 44> kPalavrasVaziasSite = {
    "o",    "a",     "os",    "as",    "um",   "uma",  "de",    "da",    "do",  "das",   "dos",      "e",     "ou",   "que",  "quanto",
    "quanta", "custa", "custam", "preco", "precos", "agora", "hoje", "sao", "qual", "quais", "pra",   "para",  "no",  "na",    "nos",
    "nas",  "em",    "com",   "sem",   "por",  "tem",  "valor", "como",  "onde", "quando", "melhor", "melhores", "site", "sites"};

bool palavra_vazia_site(std::string_view p) {
    return std::find(kPalavrasVaziasSite.begin(), kPalavrasVaziasSite.end(), p) != kPalavrasVaziasSite.end();
}

// A capital as typed: an ASCII one, or from U+00C0 on a character Unicode calls upper-case.
bool inicial_maiuscula(std::string_view peca) {
    // A UTF-8 character takes at most four bytes, so this cut holds the whole first one; a later
    // character may be split by it, but just the front one is read.
    const std::vector<char32_t> cs = base::texto::busca_caracteres(peca.substr(0, std::min<std::size_t>(peca.size(), 4)));
    if (cs.empty()) return false;
    const char32_t c = cs.front();
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    return c >= 0xC0 && u_isUUppercase(static_cast<UChar32>(c));
}

}  // namespace

std::vector<std::string> crawler_palavras_site(std::string_view termo) {
    std::vector<std::string> nomes, outras;
    for (const std::string_view peca : base::texto::busca_separar_por_espacos(termo)) {
        std::string palavra;
        for (const char ch : peca)
            if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) palavra += base::texto::minuscula_ascii(ch);
        // Stop words go before the capital is looked at, so "Qual" is dropped like "qual". A piece
        // with no ASCII letter or digit ends up empty here.
        if (palavra.empty() || palavra.size() > kMaxBytesPalavraSite || palavra_vazia_site(palavra)) continue;
        // The test reads the piece as typed, since palavra is already lower-case. A capital also
        // lifts the minimum length: "Xy" stays, "xy" does not.
        if (inicial_maiuscula(peca))
            nomes.push_back(std::move(palavra));
        else if (palavra.size() >= kMinCaracteresPalavraSite)
            outras.push_back(std::move(palavra));
    }
    nomes.insert(nomes.end(), std::make_move_iterator(outras.begin()), std::make_move_iterator(outras.end()));
    // Cutting after the join lets the other words fill just the places the capitalised ones leave.
    if (nomes.size() > kMaxPalavrasSite) nomes.resize(kMaxPalavrasSite);
    return nomes;
}

std::optional<std::string> crawler_site_oficial(std::string_view termo) {
    for (const std::string& palavra : crawler_palavras_site(termo)) {
        base::PedidoHttp pedido;
        pedido.url = "https://" + palavra + ".com";
        pedido.metodo = "HEAD";
        pedido.tempo_total = kTempoSondaSite;
        pedido.tempo_conexao = kTempoSondaSite;
        pedido.corpo_em_erro = base::CorpoEmErro::descartar;
        // The address is made of the user's words and its answer may redirect anywhere: outside hosts only.
        pedido.guarda = base::GuardaInterna::recusar_internos;
        const auto resposta = base::http_executar(pedido);
        // A 404 or 405 still counts as an answer, since it shows a server behind the name; no
        // reply or a 5xx moves on to the next word.
        if (!resposta || resposta->status >= 500) continue;
        return resposta->url_final;
    }
    return std::nullopt;
}

}  // namespace qel::indexador
