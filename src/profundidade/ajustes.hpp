#pragma once
// The 3D-photo settings: four process-wide values (kept in Processo: the feature switch, the strength, whether
// the person has chosen, the 3D mode), the file ajustes.json that keeps the first three across restarts, the
// record the pages receive, and the pushing of that record and of the head position into the pages.
//
// ajustes.json, in <data folder>/profundidade: one compact JSON object with exactly the keys "forca" (integer
// 0..100) and "ligado" (boolean), in that (alphabetical) order, e.g. {"forca":60,"ligado":true}. The mode is
// never stored: every start begins outside 3D mode.
#include "base/json.hpp"
#include "lib/perfil_arquivos.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qel {
struct Aplicacao;
struct Processo;
}  // namespace qel

namespace qel::profundidade {

inline constexpr std::string_view kArquivoAjustes = perfil::perfil_nome(perfil::kAjustes3d);
inline constexpr std::uint8_t kForcaPadrao = 50;
inline constexpr std::uint8_t kForcaMaxima = 100;
// With QEL_DEPURAR present, every 30th head position goes to the freeze log.
inline constexpr std::uint64_t kCabecaACada = 30;

struct AjustesTresD {
    bool ligado = false;    // the feature is enabled in the settings
    int forca = 0;          // 0..100
    bool definido = false;  // read from ajustes.json or stored by the person since start
    bool modo = false;      // the mode is on now (only while the feature is enabled)
    bool depurar = false;   // QEL_TESTE_LOG is present: site tabs report the 3D script's steps
    bool cabeca_falsa = false;  // the head is made up, not read from the camera (cabeca_falsa.hpp)
};
// Keys in the order ligado, forca, definido, modo, depurar, then cabecaFalsa (true) only when the head is made up.
void to_json(base::Json& j, const AjustesTresD& a);
// From the process-wide 3D values, read one after the other without a lock; QEL_TESTE_LOG (and, in a test build,
// QEL_3D_CABECA_FALSA) is read each time.
[[nodiscard]] AjustesTresD tres_d_ajustes(const Processo& processo);
// The record as compact JSON ("null" if it cannot be written), for the pages.
[[nodiscard]] std::string ajustes_tres_d_serializar(const Processo& processo);

// Set-up: the initial values (available, 50, not chosen, mode off), the mode on when QEL_3D_LIGADO is present,
// then ajustes.json when it reads as JSON: "ligado" when boolean (else true), "forca" when a non-negative integer
// (capped at 100, else 50), and chosen. A missing or broken file keeps the initial values; a broken one (no JSON,
// a folder, past its cap) is set aside as ajustes.json.ilegivel first. Never throws.
void tres_d_ler_ajustes(Processo& processo, const std::filesystem::path& pasta);

// Stores the person's choice (the values change even when the file then fails) and writes ajustes.json through a
// temporary file and a rename; the error is the file system's text.
[[nodiscard]] std::expected<void, std::string> tres_d_ajustes_salvar(Processo& processo, const std::filesystem::path& pasta,
                                                                     bool ligado, std::uint8_t forca);

// "window.__qel3dAjustes && window.__qel3dAjustes(<record>)".
[[nodiscard]] std::string script_ajustes(const Processo& processo);
// "window.__qel3dCabeca && window.__qel3dCabeca(<x>, <y>)" with 4 decimals each.
[[nodiscard]] std::string script_cabeca(float x, float y);

// Pushes the current record into every webview, the shell page included; errors are ignored. Main thread.
void tres_d_aplicar_ajustes(Aplicacao& app);
// Site tabs are labelled with this prefix (popups with "janela-site-").
inline constexpr std::string_view kPrefixoAbaSite = "site-";
// Pushes the head position into the site tabs on screen (Webviews::na_tela) that show a 3D photo
// (fotos_nas_abas.hpp), only while the 3D mode is on; with
// QEL_DEPURAR present every 30th call also appends "cabeca x=<x> y=<y>" (3 decimals) to the freeze log of the data
// folder. Main thread.
void tres_d_cabeca(Aplicacao& app, float x, float y);

}  // namespace qel::profundidade
