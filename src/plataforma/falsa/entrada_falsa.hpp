#pragma once
// The fake operating-system input: it records each call in the form the Windows input API takes (UTF-16 keyboard
// records with their flags, mouse_event flags and data, cursor reads and moves), so tests check exactly what a
// gesture would send. The cursor itself is the fake system's (SistemaFalso::cursor).
#include "plataforma/plataforma.hpp"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace plataforma::falsa {

// One INPUT_KEYBOARD record: virtual-key code, scan code (the UTF-16 unit for Unicode records), flags.
struct RegistroTeclado {
    std::uint16_t vk = 0;
    std::uint16_t scan = 0;
    std::uint32_t flags = 0;
    friend bool operator==(const RegistroTeclado&, const RegistroTeclado&) = default;
};

inline constexpr std::uint32_t kTeclaSoltar = 0x0002;   // KEYEVENTF_KEYUP
inline constexpr std::uint32_t kTeclaUnicode = 0x0004;  // KEYEVENTF_UNICODE
inline constexpr std::uint32_t kMouseEsquerdoDesce = 0x0002, kMouseEsquerdoSobe = 0x0004;
inline constexpr std::uint32_t kMouseDireitoDesce = 0x0008, kMouseDireitoSobe = 0x0010;
inline constexpr std::uint32_t kMouseRoda = 0x0800;

struct ChamadaEntrada {
    enum class Tipo { teclado, mouse, cursor_ler, cursor_mover } tipo = Tipo::teclado;
    std::vector<RegistroTeclado> lote;  // teclado: one batch, sent at once
    std::uint32_t flags = 0;            // mouse
    std::int32_t dados = 0;             // mouse: the wheel's delta
    std::optional<PontoTela> ponto;     // cursor_mover: where; cursor_ler: what was read (none: failed)
};

class EntradaFalsa final : public Entrada {
public:
    using LerCursor = std::function<std::optional<PontoTela>()>;
    using MoverCursor = std::function<void(PontoTela)>;
    EntradaFalsa(LerCursor ler, MoverCursor mover) : m_ler(std::move(ler)), m_mover(std::move(mover)) {}

    std::optional<PontoTela> cursor() override;
    void cursor_mover(PontoTela p) override;
    void clicar(Botao b) override;
    void rolar(std::int32_t delta) override;
    void teclar(std::string_view texto, std::optional<Tecla> tecla) override;

    [[nodiscard]] std::vector<ChamadaEntrada> chamadas() const;
    void esquecer();

private:
    void anotar(ChamadaEntrada c);
    LerCursor m_ler;
    MoverCursor m_mover;
    mutable std::mutex m_trava;
    std::vector<ChamadaEntrada> m_chamadas;
};

}  // namespace plataforma::falsa
