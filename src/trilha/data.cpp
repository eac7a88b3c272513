#include "trilha/data.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace qel::trilha {
namespace {

constexpr std::array<std::string_view, 12> kMeses = {"jan.", "fev.", "mar.", "abr.", "maio", "jun.",
                                                     "jul.", "ago.", "set.", "out.", "nov.", "dez."};

constexpr std::array<std::pair<std::uint64_t, std::string_view>, 13> kRomanos = {{
    {1000, "M"},
    {900, "CM"},
    {500, "D"},
    {400, "CD"},
    {100, "C"},
    {90, "XC"},
    {50, "L"},
    {40, "XL"},
    {10, "X"},
    {9, "IX"},
    {5, "V"},
    {4, "IV"},
    {1, "I"},
}};

// Each thousand of a century number is one more "M". A time text may carry any year up to the 64-bit range,
// which would make tens of trillions of them; past this century (a hundred "M"s, far beyond any dated claim)
// the number is written in decimal instead.
constexpr std::uint64_t kMaiorSeculoRomano = 100'000;

constexpr std::string_view kAntesDeCristo = " a.C.";

// The whole piece as a decimal number of type T; nothing when it is empty, holds any other character or overflows.
template <typename T>
std::optional<T> numero(std::string_view peca) {
    if (peca.empty()) return std::nullopt;
    T valor{};
    const auto [fim, erro] = std::from_chars(peca.data(), peca.data() + peca.size(), valor, 10);
    if (erro != std::errc{} || fim != peca.data() + peca.size()) return std::nullopt;
    return valor;
}

bool so_digitos(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The month's abbreviation. A month above 12 is not a valid Wikidata time; it is written as its number so the
// text still shows what the source said instead of failing the date.
std::string mes_texto(std::uint64_t mes) {
    if (mes >= 1 && mes <= kMeses.size()) return std::string(kMeses[mes - 1]);
    return std::to_string(mes);
}

std::string romanos(std::uint64_t n) {
    if (n > kMaiorSeculoRomano) return std::to_string(n);
    std::string saida;
    for (const auto& [valor, simbolo] : kRomanos) {
        while (n >= valor) {
            saida += simbolo;
            n -= valor;
        }
    }
    return saida;
}

std::uint64_t seculo(std::int64_t ano) {
    // Both branches stay within the 64-bit range: the year is never below -INT64_MAX (the text holds its absolute
    // value as a signed number).
    if (ano >= 1) return static_cast<std::uint64_t>((ano - 1) / 100 + 1);
    return static_cast<std::uint64_t>((-ano - 1) / 100 + 1);
}

}  // namespace

std::string trilha_inteiro_texto(__int128 valor) {
    const bool negativo = valor < 0;
    unsigned __int128 resto = negativo ? static_cast<unsigned __int128>(-(valor + 1)) + 1 : static_cast<unsigned __int128>(valor);
    std::string digitos;
    do {
        digitos.insert(digitos.begin(), static_cast<char>('0' + static_cast<int>(resto % 10)));
        resto /= 10;
    } while (resto != 0);
    return negativo ? "-" + digitos : digitos;
}

__int128 trilha_decada(std::int64_t ano) {
    const std::int64_t resto = ((ano % 10) + 10) % 10;
    return static_cast<__int128>(ano) - resto;
}

std::string trilha_ano_texto(std::int64_t ano) {
    if (ano >= 0) return std::to_string(ano);
    return trilha_inteiro_texto(-static_cast<__int128>(ano)) + std::string(kAntesDeCristo);
}

std::optional<DataTrilha> trilha_data_com_precisao(std::string_view tempo, std::int64_t precisao) {
    const bool antes_de_cristo = tempo.starts_with('-');
    while (!tempo.empty() && (tempo.front() == '+' || tempo.front() == '-')) tempo.remove_prefix(1);

    std::array<std::string_view, 3> pecas{};
    std::size_t n = 0;
    std::size_t inicio = 0;
    for (std::size_t i = 0; i <= tempo.size() && n < pecas.size(); ++i) {
        if (i == tempo.size() || tempo[i] == 'T' || tempo[i] == '-') {
            pecas[n++] = tempo.substr(inicio, i - inicio);
            inicio = i + 1;
        }
    }
    // A piece with a sign or blank is no number, though from_chars would skip neither; only digits make a year.
    if (!so_digitos(pecas[0])) return std::nullopt;
    const std::optional<std::int64_t> valor_ano = numero<std::int64_t>(pecas[0]);
    if (!valor_ano) return std::nullopt;
    const std::int64_t ano = antes_de_cristo ? -*valor_ano : *valor_ano;
    const std::uint64_t mes = n > 1 ? numero<std::uint64_t>(pecas[1]).value_or(0) : 0;
    const std::uint32_t dia = n > 2 ? numero<std::uint32_t>(pecas[2]).value_or(0) : 0;

    DataTrilha d;
    d.ano = ano;
    if (precisao >= kPrecisaoDia && mes >= 1 && dia >= 1) {
        d.quando = std::to_string(dia) + " " + mes_texto(mes) + " " + trilha_ano_texto(ano);
    } else if (precisao == kPrecisaoMes && mes >= 1) {
        d.quando = mes_texto(mes) + " " + trilha_ano_texto(ano);
    } else if (precisao == kPrecisaoAno) {
        d.quando = trilha_ano_texto(ano);
    } else if (precisao == kPrecisaoDecada) {
        const __int128 decada = trilha_decada(ano);
        d.quando = "década de " +
                   (decada < 0 ? trilha_inteiro_texto(-decada) + std::string(kAntesDeCristo) : trilha_inteiro_texto(decada));
        d.duvida = std::string(kNotaDecada);
    } else if (precisao == kPrecisaoSeculo) {
        d.quando = "século " + romanos(seculo(ano)) + (antes_de_cristo ? std::string(kAntesDeCristo) : std::string());
        d.duvida = std::string(kNotaSeculo);
    } else {
        d.quando = "por volta de " + trilha_ano_texto(ano);
        d.duvida = std::string(kNotaAproximada);
    }
    // The month enters as read, also where the text does not name it; the year and month fraction are summed
    // first, then the day fraction, so the figures match the ones stored elsewhere bit for bit.
    const std::uint64_t m = mes == 0 ? 1 : mes;
    d.ordem = (static_cast<double>(ano) + static_cast<double>(m - 1) / 12.0) + static_cast<double>(dia) / 400.0;
    return d;
}

std::optional<DataTrilha> trilha_ler_data_wikidata(const nlohmann::ordered_json& valor) {
    if (!valor.is_object()) return std::nullopt;
    const auto tempo = valor.find("time");
    if (tempo == valor.end() || !tempo->is_string()) return std::nullopt;
    std::int64_t precisao = kPrecisaoAno;
    if (const auto p = valor.find("precision"); p != valor.end()) {
        if (p->is_number_integer() && !p->is_number_unsigned()) {
            precisao = p->get<std::int64_t>();
        } else if (p->is_number_unsigned() &&
                   p->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            precisao = static_cast<std::int64_t>(p->get<std::uint64_t>());
        }
    }
    return trilha_data_com_precisao(tempo->get_ref<const std::string&>(), precisao);
}

}  // namespace qel::trilha
