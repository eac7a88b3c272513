/*
 * Recognises arithmetic in a search text and works it out with a small recursive-descent
 * evaluator. The typed text is first rewritten to the evaluator's symbols and number form, then
 * parsed and computed in a single pass, without building a tree. A failure anywhere travels up as
 * an empty optional, so the caller gets either a complete result or nothing. The recognising test
 * looks only at characters, and the evaluator alone judges the syntax.
 */
#include "busca/calculadora.hpp"

#include <cmath>
#include <string>

#include "base/texto.hpp"
#include "busca/numeros.hpp"

namespace qel::busca {

using namespace base::texto;
namespace {

// Nesting deeper than this (parentheses, chained minus signs, powers) is refused instead of recursing without
// bound on text typed by the user; no real calculation comes near it.
constexpr int kProfundidadeMaxima = 200;

std::string trocar(std::string texto, std::string_view de, std::string_view para) {
    trocar_todos(texto, de, para);
    return texto;
}

// Only the lower-case «x» is a multiplication sign. The caller picks what « de » turns into;
// either way «10% de 50» multiplies 0.1 by 50 and gives 5.
std::string reescrever(std::string_view texto, std::string_view troca_de) {
    std::string s = trocar(std::string(texto), "x", "*");
    s = trocar(std::move(s), "\u00D7", "*");
    s = trocar(std::move(s), "\u00F7", "/");
    return trocar(std::move(s), " de ", troca_de);
}

// Serves one text, once: the cursor only moves forward, and the depth count is not restored when
// the limit is hit. It keeps a view, so the text must outlive it. Precedence comes from the call
// chain: expressao calls termo, termo calls potencia, potencia calls unario, and the deeper method
// binds tighter.
class Avaliador {
public:
    explicit Avaliador(std::string_view texto) : m_texto(texto) {}

    std::optional<double> avaliar() {
        const std::optional<double> valor = expressao();
        if (!valor) return std::nullopt;
        pular_brancos();
        // Text left over is an error: «2 3» reads the 2 and stops before the 3.
        if (m_pos != m_texto.size()) return std::nullopt;
        return valor;
    }

private:
    void pular_brancos() {
        while (m_pos < m_texto.size() && m_texto[m_pos] == ' ') ++m_pos;
    }

    bool consumir(char c) {
        pular_brancos();
        if (m_pos < m_texto.size() && m_texto[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // The loop groups from the left: «10-4-3» is 6, then 3. Recursing for the right side would
    // give 9.
    std::optional<double> expressao() {
        std::optional<double> valor = termo();
        while (valor) {
            if (consumir('+')) {
                const auto direita = termo();
                if (!direita) return std::nullopt;
                *valor += *direita;
            } else if (consumir('-')) {
                const auto direita = termo();
                if (!direita) return std::nullopt;
                *valor -= *direita;
            } else {
                break;
            }
        }
        return valor;
    }

    std::optional<double> termo() {
        std::optional<double> valor = potencia();
        while (valor) {
            if (consumir('*')) {
                const auto direita = potencia();
                if (!direita) return std::nullopt;
                *valor *= *direita;
            } else if (consumir('/')) {
                const auto direita = potencia();
                if (!direita || *direita == 0.0) return std::nullopt;
                *valor /= *direita;
            } else {
                break;
            }
        }
        return valor;
    }

    // Calls itself for the exponent, so powers group from the right: «2^3^2» is 2^9 = 512. The
    // exponent may carry a sign: «2^-1» is 0.5.
    std::optional<double> potencia() {
        // The count is shared with unario, so one pair of parentheses costs two levels and a minus
        // sign or a chained power costs one: 99 nested pairs around a number reach exactly 200 and
        // pass, 100 are refused.
        if (++m_profundidade > kProfundidadeMaxima) return std::nullopt;
        std::optional<double> base = unario();
        if (base && consumir('^')) {
            const auto expoente = potencia();
            base = expoente ? std::optional<double>(std::pow(*base, *expoente)) : std::nullopt;
        }
        --m_profundidade;
        return base;
    }

    std::optional<double> unario() {
        if (++m_profundidade > kProfundidadeMaxima) return std::nullopt;
        std::optional<double> valor;
        if (consumir('-')) {
            valor = unario();
            if (valor) valor = -*valor;
        } else if (consumir('(')) {
            valor = expressao();
            if (valor && !consumir(')')) valor.reset();
            if (valor) valor = porcento(*valor);
        } else {
            valor = numero();
            if (valor) valor = porcento(*valor);
        }
        --m_profundidade;
        return valor;
    }

    // Takes one sign at most and divides by 100 whatever stands to the left: «200+10%» is 200.1,
    // and «(20+30)%» is 0.5.
    double porcento(double valor) { return consumir('%') ? valor / 100.0 : valor; }

    // The scan also lets through several dots or no character at all; ler_decimal decides whether
    // the slice is a number, and its empty answer ends the calculation.
    std::optional<double> numero() {
        pular_brancos();
        const std::size_t inicio = m_pos;
        while (m_pos < m_texto.size() && ((m_texto[m_pos] >= '0' && m_texto[m_pos] <= '9') || m_texto[m_pos] == '.')) {
            ++m_pos;
        }
        return ler_decimal(m_texto.substr(inicio, m_pos - inicio));
    }

    std::string_view m_texto;
    std::size_t m_pos = 0;
    int m_profundidade = 0;
};

}  // namespace

// Asking for both a digit and an operator keeps out a plain «2024». Balance is not checked: «(1+2»
// passes here and is refused by the evaluator.
bool busca_eh_calculo(std::string_view texto) {
    const std::string s = reescrever(texto, "*");
    bool digito = false;
    bool operador = false;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            digito = true;
        } else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '^' || c == '%') {
            operador = true;
        } else if (c != ' ' && c != '.' && c != ',' && c != '(' && c != ')') {
            return false;
        }
    }
    return digito && operador;
}

std::optional<double> calcular_expressao(std::string_view expressao) {
    const std::optional<double> valor = Avaliador(expressao).avaliar();
    // Powers can leave the range of a double or have no real value: «10^400» gives infinity and
    // «(-8)^0.5» gives NaN.
    if (!valor || !std::isfinite(*valor)) return std::nullopt;
    return valor;
}

// Does not call busca_eh_calculo, so a caller that wants the character test makes it first. The
// title keeps the user's own signs, not the rewritten ones.
std::optional<RespostaInstantanea> busca_calcular(std::string_view texto) {
    const std::string expressao = busca_ler_numero(reescrever(texto, " * "));
    const std::optional<double> valor = calcular_expressao(expressao);
    if (!valor) return std::nullopt;
    return RespostaInstantanea{
        .tipo = "calculo",
        .titulo = std::string(aparar(texto)),
        .valor = busca_formatar_numero(*valor, 10),
        .detalhe = "",
        .fonte = "Calculado neste computador",
    };
}

}  // namespace qel::busca
