/*
 * Records the input calls an application makes as the records Windows would receive, without
 * sending any. Text becomes UTF-16 units, each pressed and released; clicks and the wheel become
 * flags. The cursor is read and moved through the two functions given to the constructor, which
 * are called without m_trava held, as they may take locks of their own.
 */
#include "plataforma/falsa/entrada_falsa.hpp"
#include "base/texto.hpp"

#include <string_view>

namespace plataforma::falsa {

namespace {

std::uint16_t codigo_virtual(Entrada::Tecla t) {
    switch (t) {
        case Entrada::Tecla::tab:
            return 0x09;
        case Entrada::Tecla::enter:
            return 0x0D;
        case Entrada::Tecla::apagar:
            return 0x08;
        case Entrada::Tecla::direita:
            return 0x27;
        case Entrada::Tecla::esquerda:
            return 0x25;
    }
    return 0;
}

// UTF-8 to UTF-16 code units; a byte that starts no valid sequence becomes U+FFFD, as a Windows conversion does.
std::vector<std::uint16_t> utf16(std::string_view s) {
    std::vector<std::uint16_t> r;
    for (char32_t cp : base::texto::busca_caracteres(s)) {
        if (cp >= 0x10000) {
            // A character above U+FFFF becomes two units. U+1F600 leaves 0xF600 here: its high
            // part 0x3D gives 0xD83D, its low ten bits 0x200 give 0xDE00.
            cp -= 0x10000;
            r.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            r.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            r.push_back(static_cast<std::uint16_t>(cp));
        }
    }
    return r;
}

}  // namespace

void EntradaFalsa::anotar(ChamadaEntrada c) {
    std::lock_guard t(m_trava);
    m_chamadas.push_back(std::move(c));
}

std::optional<PontoTela> EntradaFalsa::cursor() {
    // Read first, so the record holds the result, also when the read failed.
    auto p = m_ler();
    anotar({.tipo = ChamadaEntrada::Tipo::cursor_ler, .ponto = p});
    return p;
}

void EntradaFalsa::cursor_mover(PontoTela p) {
    anotar({.tipo = ChamadaEntrada::Tipo::cursor_mover, .ponto = p});
    m_mover(p);
}

void EntradaFalsa::clicar(Botao b) {
    const bool d = b == Botao::direito;
    anotar({.tipo = ChamadaEntrada::Tipo::mouse, .flags = d ? kMouseDireitoDesce : kMouseEsquerdoDesce});
    anotar({.tipo = ChamadaEntrada::Tipo::mouse, .flags = d ? kMouseDireitoSobe : kMouseEsquerdoSobe});
}

void EntradaFalsa::rolar(std::int32_t delta) {
    anotar({.tipo = ChamadaEntrada::Tipo::mouse, .flags = kMouseRoda, .dados = delta});
}

void EntradaFalsa::teclar(std::string_view texto, std::optional<Tecla> tecla) {
    std::vector<RegistroTeclado> lote;
    // Press and release go in pairs per unit, so a character of two units takes four records.
    for (const auto u : utf16(texto)) {
        lote.push_back({0, u, kTeclaUnicode});
        lote.push_back({0, u, kTeclaUnicode | kTeclaSoltar});
    }
    // The key follows the text in the same batch: "a" with enter gives four records, the last
    // being the release of enter.
    if (tecla) {
        lote.push_back({codigo_virtual(*tecla), 0, 0});
        lote.push_back({codigo_virtual(*tecla), 0, kTeclaSoltar});
    }
    // An empty batch is never sent.
    if (!lote.empty()) anotar({.tipo = ChamadaEntrada::Tipo::teclado, .lote = std::move(lote)});
}

std::vector<ChamadaEntrada> EntradaFalsa::chamadas() const {
    std::lock_guard t(m_trava);
    return m_chamadas;
}

void EntradaFalsa::esquecer() {
    std::lock_guard t(m_trava);
    m_chamadas.clear();
}

}  // namespace plataforma::falsa
