/*
 * Turns doubles into text and text back into doubles, without using the locale. One pair faces the
 * reader: busca_formatar_numero writes the Brazilian style, and busca_ler_numero rewrites that
 * style with decimal points inside a longer text, without converting it. The other pair faces
 * machines: busca_numero_curto writes plain decimals, and ler_decimal accepts only unsigned ones.
 * The functions share no state, and a conversion that cannot be done shows up as an empty string
 * or an absent value.
 */
#include "busca/numeros.hpp"

#include <charconv>
#include <cmath>
#include <vector>

namespace qel::busca {

std::string busca_formatar_numero(double valor, std::uint16_t decimais) {
    // Infinities and NaN leave here because the digit grouping below expects a plain decimal.
    if (!std::isfinite(valor)) return std::isnan(valor) ? "NaN" : (valor < 0 ? "-inf" : "inf");
    // The largest double has 309 integer digits; sign, point and the decimals come on top.
    std::vector<char> buf(320 + static_cast<std::size_t>(decimais));
    const auto [fim, erro] =
        std::to_chars(buf.data(), buf.data() + buf.size(), valor, std::chars_format::fixed, static_cast<int>(decimais));
    if (erro != std::errc{}) return {};
    std::string_view escrito(buf.data(), static_cast<std::size_t>(fim - buf.data()));

    // The sign is set apart so that it is not counted as a digit: with it, -123 would have four
    // characters and come out as «-.123».
    std::string_view sinal;
    if (!escrito.empty() && escrito.front() == '-') {
        sinal = "-";
        escrito.remove_prefix(1);
    }
    std::string_view inteira = escrito;
    std::string_view fracao;
    if (const std::size_t ponto = escrito.find('.'); ponto != std::string_view::npos) {
        inteira = escrito.substr(0, ponto);
        fracao = escrito.substr(ponto + 1);
        while (!fracao.empty() && fracao.back() == '0') fracao.remove_suffix(1);
    }
    std::string saida(sinal);
    for (std::size_t i = 0; i < inteira.size(); ++i) {
        // A point goes in wherever the digits still to write are a multiple of three: 1234567 has
        // seven, so points fall at i = 1 (six left) and i = 4 (three left).
        if (i > 0 && (inteira.size() - i) % 3 == 0) saida += '.';
        saida += inteira[i];
    }
    if (!fracao.empty()) {
        saida += ',';
        saida += fracao;
    }
    return saida;
}

std::string busca_ler_numero(std::string_view texto) {
    auto e_do_numero = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == ','; };
    std::string saida;
    saida.reserve(texto.size());
    std::size_t i = 0;
    while (i < texto.size()) {
        if (!e_do_numero(texto[i])) {
            saida += texto[i++];
            continue;
        }
        std::size_t fim = i;
        while (fim < texto.size() && e_do_numero(texto[fim])) ++fim;
        const std::string_view corrida = texto.substr(i, fim - i);
        if (corrida.find(',') == std::string_view::npos) {
            saida += corrida;
        } else {
            // «1,2,3» becomes «1.2.3», which ler_decimal then refuses for its two points.
            for (char c : corrida) {
                if (c == ',') {
                    saida += '.';
                } else if (c != '.') {
                    saida += c;
                }
            }
        }
        i = fim;
    }
    return saida;
}

std::string busca_numero_curto(double valor) {
    // The longest values need 309 integer digits or somewhat over 320 decimals, so 400 characters
    // hold them.
    char buf[400];
    const auto [fim, erro] = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::fixed);
    if (erro != std::errc{}) return {};
    return std::string(buf, fim);
}

std::optional<double> ler_decimal(std::string_view texto) {
    std::size_t digitos = 0;
    std::size_t pontos = 0;
    // Checked by hand because from_chars would also take a minus sign, «inf» or «nan», none of
    // which is allowed here.
    for (char c : texto) {
        if (c >= '0' && c <= '9') {
            ++digitos;
        } else if (c == '.') {
            ++pontos;
        } else {
            return std::nullopt;
        }
    }
    if (digitos == 0 || pontos > 1) return std::nullopt;
    // from_chars has no locale and reads «5.» and «.5» as strtod does.
    double valor = 0;
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor, std::chars_format::fixed);
    if (fim != texto.data() + texto.size()) return std::nullopt;
    if (erro == std::errc::result_out_of_range) {
        // Too large when a non-zero digit stands before the point; otherwise too small to be told from zero.
        const std::string_view inteira = texto.substr(0, texto.find('.'));
        return inteira.find_first_not_of('0') != std::string_view::npos ? HUGE_VAL : 0.0;
    }
    if (erro != std::errc{}) return std::nullopt;
    return valor;
}

}  // namespace qel::busca
