/*
 * Searches in two passes: parser and collector pick candidate documents, then a loop reads their
 * stored fields and filters them into results. One searcher serves both, since the addresses found
 * by the first pass hold only for the snapshot that gave them. An empty list means nothing to ask
 * or nothing left; a failure in parsing, searching or loading goes back as an error.
 */
#include "indexador/buscar.hpp"

#include "base/texto.hpp"
#include "busca/adulto.hpp"
#include "fendra/src/collector/top_score_collector.hpp"
#include "fendra/src/query/query.hpp"
#include "fendra/src/query/query_parser/query_parser.hpp"
#include "indexador/estado.hpp"
#include "indexador/paginas.hpp"

#include <array>
#include <algorithm>
#include <unordered_set>
#include <utility>

namespace qel::indexador {

namespace {

// Question words and the like, as the folded query writes them, on top of the keyword choice's stop words.
constexpr std::array<std::string_view, 10> kPalavrasVaziasConsulta = {"eh",   "oq",   "sao",   "oque",      "qual",
                                                                      "quem", "quais", "significa", "definicao", "significado"};
// Hits dropped as adult or repeated rarely leave the list short when three times the limit are collected.
constexpr std::size_t kFatorColeta = 3;

// The comparison is exact, so the word must arrive folded and lower-cased: "São" would not match
// "sao".
bool palavra_vazia_consulta(std::string_view palavra) {
    return palavra_vazia_indice(palavra) ||
           std::find(kPalavrasVaziasConsulta.begin(), kPalavrasVaziasConsulta.end(), palavra) != kPalavrasVaziasConsulta.end();
}

// Gives an empty string when the field has no text value; the search relies on this to recognise a
// page without a title.
std::string primeiro_texto(const fendra::Document& documento, fendra::Field campo) {
    for (const auto& [f, valor] : documento.pairs())
        if (f == campo)
            if (const std::string* texto = valor.as_str()) return *texto;
    return {};
}

// The standard library has no hash for pairs. Multiplying the first hash by 31 before the xor
// makes the order of domain and title count.
struct ParHash {
    std::size_t operator()(const std::pair<std::string, std::string>& p) const noexcept {
        return std::hash<std::string>{}(p.first) * 31 ^ std::hash<std::string>{}(p.second);
    }
};

}  // namespace

std::vector<std::string> indexador_palavras_consulta(std::string_view termo) {
    const std::string dobrado = base::texto::busca_sem_acentos(termo);
    std::vector<std::string> palavras;
    for (const std::string_view peca : base::texto::busca_dividir_por_nao_alfanumericos(dobrado))
        if (!peca.empty() && !palavra_vazia_consulta(peca)) palavras.emplace_back(peca);
    return palavras;
}

fendra::FendraResult<std::vector<busca::ResultadoBusca>> indexador_buscar_no_indice(const Indexador& indexador, std::string_view termo,
                                                                                   std::size_t limite) {
    std::vector<busca::ResultadoBusca> resultados;
    if (limite == 0 || busca::texto_e_adulto(termo)) return resultados;
    const std::vector<std::string> palavras = indexador_palavras_consulta(termo);
    if (palavras.empty()) return resultados;

    const fendra::Searcher buscador = indexador.leitor.searcher();
    fendra::QueryParser analisador(indexador.indice.schema(), {indexador.campos.titulo, indexador.campos.palavras_chave},
                                   indexador.indice.tokenizers());
    analisador.set_conjunction_by_default(true);
    // The words hold only letters and digits by now, so quotes, colons or signs typed in the term
    // cannot act as query syntax.
    auto consulta = analisador.parse_query(base::texto::juntar(palavras, " "));
    if (!consulta) return std::unexpected(fendra::FendraError(consulta.error()));
    // A limit of 12 collects up to 36 hits; if 25 of them are dropped the list comes out short, as
    // no second search follows.
    auto acertos = buscador.search(**consulta, fendra::TopScoreCollector(kFatorColeta * limite));
    if (!acertos) return std::unexpected(std::move(acertos).error());

    std::unordered_set<std::string> chaves;
    std::unordered_set<std::pair<std::string, std::string>, ParHash> titulos;
    for (const fendra::ScoredDoc& acerto : *acertos) {
        auto documento = buscador.doc(acerto.address);
        if (!documento) return std::unexpected(std::move(documento).error());
        busca::ResultadoBusca r;
        r.url = primeiro_texto(*documento, indexador.campos.url);
        r.resumo = primeiro_texto(*documento, indexador.campos.resumo);
        // Tested before the sets are touched, so a dropped page does not claim a key or title that
        // a later hit could use.
        if (busca::texto_e_adulto(r.url) || busca::texto_e_adulto(r.resumo)) continue;
        r.titulo = primeiro_texto(*documento, indexador.campos.titulo);
        r.dominio = primeiro_texto(*documento, indexador.campos.dominio);
        if (!chaves.insert(indexador_normalizar_url(r.url)).second) continue;
        // Untitled pages skip the set, otherwise all but the first of a domain would vanish as
        // repeats.
        if (!r.titulo.empty() && !titulos.emplace(r.dominio, base::texto::minusculas(r.titulo)).second) continue;
        resultados.push_back(std::move(r));
        if (resultados.size() == limite) break;
    }
    return resultados;
}

}  // namespace qel::indexador
