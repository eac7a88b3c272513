/*
 * Switches the taskbar to auto-hide and back, and looks for the application among the pinned
 * shortcuts. Observing records the state found, in the file and in `BarraWindows`, and then sets
 * the auto-hide bit; restoring applies the remembered state and removes the file. If a run ends
 * between the two, the start-up reader applies the number left in the file. Observing and
 * restoring share the lock and flag in `BarraWindows`, so repeating either one changes nothing.
 */
#include "lib/barra_windows.hpp"

#include "base/arquivo_privado.hpp"
#include "base/texto.hpp"
#include "lib/perfil_ler.hpp"
#include "lib/segundo_plano.hpp"
#include "plataforma/plataforma.hpp"

#include <fcntl.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

namespace qel {

std::optional<std::uint32_t> barra_ler_numero(std::string_view t) {
    const auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!t.empty() && branco(t.front())) t.remove_prefix(1);
    while (!t.empty() && branco(t.back())) t.remove_suffix(1);
    if (t.starts_with('+')) t.remove_prefix(1);
    // Refuses an empty text, a second sign and a space after the plus: " +2\n" gives 2, while
    // "+-2" and "+ 2" give none.
    if (t.empty() || t.front() < '0' || t.front() > '9') return std::nullopt;
    std::uint32_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // Both tests are needed: 4294967296 sets the error code, while "2x" parses as 2 but stops
    // before the end.
    if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
    return v;
}

void barra_windows_ler(plataforma::Sistema& sistema, const std::filesystem::path& pasta) {
    // The earlier state is consumed: a number is applied, and the file goes either way (an unreadable one, a folder
    // or a FIFO under the name, is set aside instead, so it neither holds set-up nor stays for the next start).
    const auto lido = perfil_carregar(pasta, perfil::kBarraWindows, "lib", [&sistema](std::string texto) {
        if (auto v = barra_ler_numero(texto)) sistema.barra_aplicar(*v);
        // True even when the text is no number, so the file counts as used and is removed below
        // rather than kept for another start.
        return true;
    });
    if (lido != LidoDoPerfil::usado) return;
    std::error_code ec;
    std::filesystem::remove(pasta / kArquivoBarra, ec);
}

void barra_windows_observar(BarraWindows& b, plataforma::Sistema& sistema, const std::filesystem::path& pasta) {
    std::lock_guard t(b.trava);
    if (b.alterada) return;
    const auto estado = sistema.barra_estado();
    // With auto-hide already on, nothing is recorded and `alterada` stays false, so a later
    // restore leaves the user's own choice alone.
    if (!estado || (*estado & kBarraAutoEsconder)) return;
    // Recorded before the taskbar changes, so a run that ends right after the switch still leaves
    // the number to go back to. A state of 2 is written as "2" and 3 is applied.
    if (const int fd = perfil_abrir_para_gravar(pasta, perfil::kBarraWindows, "lib", O_CREAT | O_TRUNC); fd >= 0) {
        const std::string texto = std::to_string(static_cast<unsigned long>(*estado));
        [[maybe_unused]] const auto n = ::write(fd, texto.data(), texto.size());
        ::close(fd);
    }
    b.alterada = true;
    b.estado_original = *estado;
    sistema.barra_aplicar(*estado | kBarraAutoEsconder);
}

void barra_windows_restaurar(BarraWindows& b, plataforma::Sistema& sistema, const std::filesystem::path& pasta) {
    std::lock_guard t(b.trava);
    if (!b.alterada) return;
    b.alterada = false;
    // Applied before the file goes: ending between the two steps leaves the file, and the next
    // start only applies the same state again.
    sistema.barra_aplicar(b.estado_original);
    std::error_code ec;
    std::filesystem::remove(pasta / kArquivoBarra, ec);
}

// Searches the raw bytes of each shortcut for the lower-cased path instead of parsing the format,
// first as they are and then decoded as UTF-16. A folder that cannot be opened gives false, and a
// file that cannot be opened is passed over.
bool esta_fixada_na_barra(std::string_view executavel, const std::filesystem::path& pasta_fixados) {
    const std::string alvo = base::texto::minusculas(executavel);
    std::error_code ec;
    std::filesystem::directory_iterator it(pasta_fixados, ec);
    if (ec) return false;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto& p = it->path();
        if (p.extension() != ".lnk") continue;
        std::ifstream f(p, std::ios::binary);
        if (!f) continue;
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (base::texto::minusculas(bytes).find(alvo) != std::string::npos) return true;
        // The same bytes as little-endian UTF-16 units; an odd last byte is dropped.
        icu::UnicodeString u16;
        // The low byte comes first: 0x43 0x00 becomes U+0043. Going through unsigned char keeps
        // bytes from 0x80 up from being sign-extended into the other half of the unit.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            u16.append(
                static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        std::string texto;
        // The root locale keeps the lower-casing independent of the user's language.
        u16.toLower(icu::Locale::getRoot()).toUTF8String(texto);
        if (texto.find(alvo) != std::string::npos) return true;
    }
    return false;
}

bool barra_fixada(plataforma::Sistema& sistema) {
    const auto executavel = sistema.executavel();
    const char* appdata = std::getenv("APPDATA");
    if (!executavel || !appdata) return false;
    return esta_fixada_na_barra(*executavel, std::filesystem::path(appdata) / "Microsoft" / "Internet Explorer" / "Quick Launch" /
                                                 "User Pinned" / "TaskBar");
}

}  // namespace qel
