#pragma once
// The download manager: every file a site tab (or a hidden download webview) downloads becomes a record that
// follows its progress and its end, is pushed to the pages as the event `download`, and is kept in
// downloads.json. A download of an address already running, or completed a short while ago with its file still
// there, is refused as a repeat (event `download-repetido`), unless the user asked to download it again.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace qel {
struct Aplicacao;
namespace despacho {
class Tabela;
}
}  // namespace qel

namespace qel::downloads {

class EstadoDownloads;

// At most one progress event per download this often.
inline constexpr std::chrono::milliseconds kIntervaloProgresso{300};
// The speed is the rate over about the last second, measured again at most this often. The engine reports in
// bursts microseconds apart (several reports for what came in one read): taken per report, the bytes over such a
// gap made hundreds of MB/s of a 1 MB/s link. Over a whole second, neither those bursts nor the bytes the engine
// held before it handed the download over (they all come in its first moment) weigh for longer than that second.
inline constexpr std::chrono::milliseconds kPassoVelocidade{250};
inline constexpr std::chrono::seconds kJanelaVelocidade{1};
// The hidden webview of a download started again is looked at this long after it was made.
inline constexpr std::chrono::seconds kEsperaDeNovo{25};
// The hidden download webview's label prefix and geometry (logical pixels, out of sight).
inline constexpr std::string_view kPrefixoDeNovo = "baixar-";
inline constexpr double kDeNovoX = -20000, kDeNovoY = -20000, kDeNovoLargura = 800, kDeNovoAltura = 600;

// Set-up: loads downloads.json from the data folder and makes the state the handlers and commands use.
void downloads_carregar(Aplicacao& app, const std::filesystem::path& pasta_dados);
// The state, or null before downloads_carregar.
[[nodiscard]] std::shared_ptr<EstadoDownloads> estado(Aplicacao& app);
// The end of the process: the last save reaches the disk.
void downloads_salvar_final(Aplicacao& app);

// The platform's download reports go to the manager (installed once by the application's wiring), and the site
// tabs' hook hands their downloads over.
void manipuladores_instalar(Aplicacao& app);

void registrar_comandos(despacho::Tabela& t);

}  // namespace qel::downloads
