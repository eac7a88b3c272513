/*
 * Prepares the search text and tries the kinds of answer from the cheapest to recognise as a sum
 * to the weather, handing the same folded text to each. A text recognised as a calculation, a time
 * question or a weather question is settled by that branch, even when it yields nothing; only a
 * currency conversion without a card lets the later kinds try. The currency card is built here
 * from one request, and every value taken from the service is checked before it is put into the
 * card.
 */
#include "busca/instantanea.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <vector>

#include "base/enderecos.hpp"
#include "base/texto.hpp"
#include "busca/calculadora.hpp"
#include "busca/frases.hpp"
#include "busca/lugar_tempo.hpp"
#include "busca/moedas.hpp"
#include "busca/numeros.hpp"
#include "busca/obter_json.hpp"

namespace qel::busca {

using namespace base::texto;

std::string busca_preparar_instantanea(std::string_view termo) {
    // Blanks are trimmed once, before the loop: "2+2=?" loses both marks, while a blank that stood
    // before the "?" is still there when the text is folded.
    std::string_view t = aparar(termo);
    while (!t.empty() && (t.back() == '?' || t.back() == '=')) t.remove_suffix(1);
    return busca_sem_acentos(t);
}

namespace {

// The service's answer goes onto a card as text: a date must be a calendar date "AAAA-MM-DD" (markup or any
// other text in its place gives no card), and an amount a positive finite number small enough to print in full.
constexpr double kMaiorValorCambio = 1e15;

bool data_valida(std::string_view d) {
    // The length is tested first because the fixed positions below are read without further
    // checks. "2024-5-17" fails here, "2024-13-01" on its month.
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (d[i] < '0' || d[i] > '9') return false;
    const int mes = (d[5] - '0') * 10 + (d[6] - '0');
    const int dia = (d[8] - '0') * 10 + (d[9] - '0');
    return mes >= 1 && mes <= 12 && dia >= 1 && dia <= 31;
}

bool valor_valido(double v) { return std::isfinite(v) && v > 0 && v <= kMaiorValorCambio; }

}  // namespace

std::optional<RespostaInstantanea> busca_resposta_cambio(const base::Enderecos& enderecos, std::string_view texto) {
    const std::vector<std::string> codigos = busca_moedas_no_texto(texto);
    if (codigos.empty()) return std::nullopt;
    const std::string& origem = codigos[0];
    // The first currency is the source and the second the target. One alone is converted to BRL,
    // so BRL alone meets itself and gives no card, without a request.
    const std::string destino = codigos.size() >= 2 ? codigos[1] : "BRL";
    if (origem == destino) return std::nullopt;
    const double quantia = busca_quantia_no_texto(texto);

    const auto url = busca_url_com_parametros(enderecos.endereco(base::Endereco::cambio) + "/latest",
                                              {{"amount", busca_numero_curto(quantia)}, {"from", origem}, {"to", destino}});
    if (!url) return std::nullopt;
    const auto resposta = busca_obter_json(enderecos, *url);
    if (!resposta || !resposta->is_object()) return std::nullopt;
    const auto taxas = resposta->find("rates");
    if (taxas == resposta->end() || !taxas->is_object()) return std::nullopt;
    // The rate is looked up under the very code sent as "to". As "amount" went along, the value is
    // the converted amount and is not multiplied again.
    const auto convertido = taxas->find(destino);
    if (convertido == taxas->end() || !convertido->is_number()) return std::nullopt;
    const double valor = convertido->get<double>();
    if (!valor_valido(valor)) return std::nullopt;
    std::string data;
    if (const auto d = resposta->find("date"); d != resposta->end() && !d->is_null()) {
        // An absent date leaves the detail without one; a date that is not a date gives no card.
        if (!d->is_string() || !data_valida(d->get_ref<const std::string&>())) return std::nullopt;
        data = d->get<std::string>();
    }

    std::string data_invertida;
    const auto pecas = busca_dividir_por_caractere(data, U'-');
    for (auto it = pecas.rbegin(); it != pecas.rend(); ++it) {
        // Puts a slash before each piece but the first, turning "2024-05-17" into "17/05/2024".
        if (!data_invertida.empty() || it != pecas.rbegin()) data_invertida += '/';
        data_invertida += *it;
    }
    // Splitting an empty text may still give a piece, so the result is emptied explicitly when
    // there was no date.
    if (data.empty()) data_invertida.clear();

    RespostaInstantanea r;
    r.tipo = "cambio";
    r.titulo =
        busca_formatar_numero(quantia, 2) + " " + busca_nome_moeda(origem, quantia) + " em " + busca_nome_moeda(destino, 2.0);
    r.valor = destino == "BRL" ? "R$ " + busca_formatar_numero(valor, 2) : busca_formatar_numero(valor, 2) + " " + destino;
    r.detalhe = "Cotação de referência de " + data_invertida;
    r.fonte = "Frankfurter (Banco Central Europeu)";
    return r;
}

std::optional<RespostaInstantanea> busca_resposta_instantanea(const base::Enderecos& enderecos, std::string_view termo,
                                                              std::int64_t agora_unix_ms) {
    const std::string texto = busca_preparar_instantanea(termo);
    // Comes first and is final: a sum never reaches the web services.
    if (busca_eh_calculo(texto)) return busca_calcular(texto);
    if (busca_eh_conversao(texto)) {
        // No card is not the end here: a text taken for a conversion may still ask for the time or
        // the weather.
        if (auto cambio = busca_resposta_cambio(enderecos, texto)) return cambio;
    }
    // Some phrases end in a blank, such as "hora em ", and a text ending in "hora em" can hold
    // them only with a blank added. The place is still cut out of `texto`, without it.
    const std::string com_branco = texto + ' ';
    // Time goes before weather, so a text with phrases of both kinds gets the time.
    if (busca_contem_frase(com_branco, frases::kFrasesHora)) return busca_resposta_hora(enderecos, texto, agora_unix_ms);
    if (busca_contem_frase(com_branco, frases::kFrasesClima)) return busca_resposta_clima(enderecos, texto);
    return std::nullopt;
}

}  // namespace qel::busca
