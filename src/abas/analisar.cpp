/*
 * Turns one message text from a tab's page into a `MensagemAba` without acting on it. Two fixed
 * messages are compared whole; anything else goes through a prefix table, whose row gives the kind
 * and event while the text after the prefix becomes the payload. Kinds that carry numbers split
 * that payload further with the strict decimal readers. A message that matches nothing, or a 3D
 * request with a bad field, comes back as a default `MensagemAba`, so callers need to test only
 * `tipo`.
 */
#include "abas/analisar.hpp"

#include <array>
#include <limits>

namespace qel::abas {

namespace {

struct Prefixo {
    std::string_view prefixo;
    MensagemAba::Tipo tipo;
    std::string_view evento;
};

// The prefixes are disjoint, so the order of the tests does not matter.
constexpr std::array<Prefixo, 11> kPrefixos = {{
    {"qel-alvos:", MensagemAba::Tipo::dados, "aba-alvos"},
    {"qel-trad:", MensagemAba::Tipo::dados, "aba-trad"},
    {"qel-texto:", MensagemAba::Tipo::dados, "aba-texto"},
    {"qel-lingua:", MensagemAba::Tipo::dados, "aba-lingua"},
    {"qel-rascunho:", MensagemAba::Tipo::fase, "aba-rascunho"},
    {"qel-chamada:", MensagemAba::Tipo::fase, "aba-chamada"},
    {"qel-rolagem:", MensagemAba::Tipo::rolagem, "aba-rolou"},
    {"qel-3d:", MensagemAba::Tipo::tres_d, ""},
    {"qel-3d-fotos:", MensagemAba::Tipo::tres_d_fotos, ""},
    {"qel-office:", MensagemAba::Tipo::office, ""},
    {"qel-fechar:", MensagemAba::Tipo::fechar, ""},
}};

bool digitos(std::string_view s) noexcept {
    // Refusing empty text here also makes a lone sign fail in both readers, which strip the sign
    // first.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Accumulates a run of digits, false on overflow past `limite`.
bool acumular(std::string_view s, std::uint64_t limite, std::uint64_t& valor) noexcept {
    std::uint64_t v = 0;
    for (char c : s) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so `v` cannot wrap. With limit 4294967295 and `v` 429496729, a
        // digit 5 passes (4294967290 / 10 = 429496729) but a 6 fails (4294967289 / 10 =
        // 429496728). Needs digits only and a limit of at least 9.
        if (v > (limite - d) / 10) return false;
        v = v * 10 + d;
    }
    valor = v;
    return true;
}

}  // namespace

bool ler_i64(std::string_view s, std::int64_t& valor) noexcept {
    bool negativo = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negativo = s.front() == '-';
        s.remove_prefix(1);
    }
    if (!digitos(s)) return false;
    // The negative side reaches one further: 9223372036854775808 is accepted only after a minus.
    const std::uint64_t limite = negativo ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                          : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    std::uint64_t v = 0;
    if (!acumular(s, limite, v)) return false;
    // Negated while unsigned, because the lowest value's magnitude does not fit in a signed 64-bit
    // integer.
    valor = negativo ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
    return true;
}

// A minus is not stripped, so even "-0" fails. On failure `valor` keeps its old value.
bool ler_u32(std::string_view s, std::uint32_t& valor) noexcept {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (!digitos(s)) return false;
    std::uint64_t v = 0;
    if (!acumular(s, std::numeric_limits<std::uint32_t>::max(), v)) return false;
    valor = static_cast<std::uint32_t>(v);
    return true;
}

MensagemAba mensagem_analisar(std::string_view m) noexcept {
    MensagemAba r;
    // These two match only as the whole message.
    if (m == "qel-clique") {
        r.tipo = MensagemAba::Tipo::fase;
        r.evento = "aba-clique";
        return r;
    }
    if (m == "qel-pintou") {
        r.tipo = MensagemAba::Tipo::pintou;
        r.evento = "aba-pronta";
        r.texto = "pintou";
        return r;
    }
    for (const auto& p : kPrefixos) {
        if (!m.starts_with(p.prefixo)) continue;
        const std::string_view resto = m.substr(p.prefixo.size());
        r.evento = p.evento;
        r.texto = resto;
        switch (p.tipo) {
            case MensagemAba::Tipo::rolagem: {
                const auto dois = resto.find(':');
                // Without a ':' this takes the whole rest, so "qel-rolagem:desce" still sets
                // `desce`, with `y` 0.
                r.desce = resto.substr(0, dois) == "desce";
                std::int64_t y = 0;
                if (dois != std::string_view::npos) {
                    const auto campo = resto.substr(dois + 1);
                    // Only the second field counts: a third one makes it no integer.
                    if (!ler_i64(campo, y)) y = 0;
                }
                r.y = y;
                r.tipo = p.tipo;
                return r;
            }
            case MensagemAba::Tipo::tres_d: {
                const auto dois = resto.find(':');
                // Returns a fresh message because `r` already holds the payload. "7:a:b" gives
                // `numero` 7 and `texto` "a:b".
                if (dois == std::string_view::npos || !ler_u32(resto.substr(0, dois), r.numero)) return MensagemAba{};
                r.texto = resto.substr(dois + 1);  // the address keeps any further ':'
                r.tipo = p.tipo;
                return r;
            }
            case MensagemAba::Tipo::tres_d_fotos:
                if (resto != "0" && resto != "1") return MensagemAba{};
                r.numero = resto == "1" ? 1 : 0;
                r.tipo = p.tipo;
                return r;
            default:
                r.tipo = p.tipo;
                return r;
        }
    }
    return r;
}

}  // namespace qel::abas
