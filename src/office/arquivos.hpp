#pragma once
// The office files the person opened with the application: only these may be read or written by the office page's
// bridge. Files named on a command line (at start-up or at a second launch) are registered here and announced to
// the shell page with `office-abrir-arquivo`, which opens an office tab on each.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qel {
struct Aplicacao;
}

namespace qel::office {

inline constexpr std::string_view kArquivoNaoLiberado = "arquivo não liberado";
inline constexpr std::string_view kEventoAbrirArquivo = "office-abrir-arquivo";
// How long after start-up the files of the process's own command line are opened: the shell page must be
// listening for the event by then.
inline constexpr std::chrono::seconds kEsperaArquivosDaLinha{3};
// A start-up slower than that (a loaded machine) may not have the shell page listening yet, and an event sent then
// is lost: the announcement waits for a listener, looking every kPassoOuvinteOffice, for at most
// kEsperaMaximaOuvinteOffice more.
inline constexpr std::chrono::milliseconds kPassoOuvinteOffice{250};
inline constexpr std::chrono::seconds kEsperaMaximaOuvinteOffice{120};

// The office page's kind for a file, by the extension of its last component alone (ASCII case ignored): "doc" for
// docx, "planilha" for xlsx, "apresentacao" for pptx; nothing for any other name, for a name whose only dot is
// its first character, and for "..".
[[nodiscard]] std::optional<std::string_view> office_tipo_do_arquivo(const std::filesystem::path& caminho);

// The canonical absolute path (links and relative parts resolved), or the path as given when that fails (a
// file deleted since still matches the text the page received).
[[nodiscard]] std::filesystem::path office_canonico(const std::filesystem::path& caminho);

// The registry: created empty with the application, only ever added to, one lock held for one lookup or one
// insertion. Saves to one file are serialised by a lock of that file's own, so the last one wins whole.
class ArquivosLiberados {
public:
    void liberar(const std::filesystem::path& canonico);
    [[nodiscard]] bool contem(const std::filesystem::path& canonico) const;
    [[nodiscard]] std::shared_ptr<std::mutex> trava_de_gravacao(const std::filesystem::path& canonico);

private:
    mutable std::mutex m_trava;
    std::set<std::filesystem::path> m_caminhos;
    std::map<std::filesystem::path, std::shared_ptr<std::mutex>> m_gravacoes;
};

[[nodiscard]] ArquivosLiberados& arquivos_liberados(Aplicacao& app);

// The canonical form of a path the page sent, when the registry holds it. The file's content is not touched.
[[nodiscard]] std::optional<std::filesystem::path> office_arquivo_ler(Aplicacao& app, std::string_view caminho);

// For each argument after the program's own path: quotes at both ends dropped, an office extension, an existing
// regular file (links followed); registered in canonical form and announced with {caminho, tipo}, every time,
// also for a file already registered.
void office_abrir_arquivos_da_linha(Aplicacao& app, const std::vector<std::string>& argumentos);

// Set-up's task for the process's own command line: kEsperaArquivosDaLinha later, on the application's clock, and
// once an internal page listens for kEventoAbrirArquivo (see above), office_abrir_arquivos_da_linha runs once with
// these arguments on the blocking pool (it checks files).
void tarefa_abrir_arquivos(Aplicacao& app, std::vector<std::string> argumentos);

}  // namespace qel::office
