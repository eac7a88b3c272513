#pragma once
// The bridge's two file operations on a registered file: opening it to be read whole, and replacing it whole
// through a temporary file beside it, written in pieces as they arrive. Blocking: run on the blocking pool.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "office/controle_gravacao.hpp"
#include "plataforma/servico.hpp"

namespace base {
class Sha256;
}

namespace qel::office {

// The end of the temporary name a save gives its new file beside the file, for the instant before it is renamed
// over it (or, where the file system has no unnamed files, for the whole save): the whole file name, a random part
// and this ("relatorio.docx" → "relatorio.docx.3f9a0c1b2d4e.qel-salvando").
inline constexpr std::string_view kExtensaoSalvando = "qel-salvando";

// The largest office file the bridge carries, either way. The page holds a file several times over while it opens
// or saves it (the bytes, the package read from them, the package it writes), so past this a tab would run out of
// memory long before the bridge did; the page checks it too, before it sends anything.
inline constexpr std::uint64_t kTamanhoMaximoOffice = 256ull * 1024 * 1024;

// "256 MB": a size in whole megabytes, rounded up, for the person to read.
[[nodiscard]] std::string office_megabytes(std::uint64_t bytes);

// A registered file opened for reading: its descriptor at offset 0, its size when opened and its name (the last
// component, as text).
struct ArquivoAberto {
    plataforma::DescritorServico fd;
    std::uint64_t tamanho = 0;
    std::string nome;
};

// Opens the file: a regular file of at most kTamanhoMaximoOffice, else a sentence saying why not; the system's
// description of the failure when it cannot be opened.
[[nodiscard]] std::expected<ArquivoAberto, std::string> office_abrir_para_ler(const std::filesystem::path& canonico);

// The whole content of an opened file, from its current offset: exactly its size when opened; a file that
// changed size since fails with a sentence saying so.
[[nodiscard]] std::expected<std::string, std::string> office_ler_inteiro(ArquivoAberto& arquivo);

// The name the original is kept under beside the file, the n-th try (from 1): "relatorio (original).docx", then
// "relatorio (original 2).docx" and so on; a name near the folder's limit is cut, between two characters, before
// the mark.
[[nodiscard]] std::string office_nome_do_original(const std::filesystem::path& canonico, int tentativa);

// One save of a file: a temporary file of this save's own in the file's folder, without a name until the last step
// (O_TMPFILE; a locked named one where the file system has none), with the file's permission bits and owner set on
// it explicitly (whatever the process's umask), filled with exactly `tamanho` bytes whose SHA-256 is `resumo` (64
// lower-case hex digits, as the page computed it over what it sent), and then renamed over the file. The file is
// either the old one or the new one, never half-written nor different from what the page sent, whatever other
// saves run at the same time. A save dropped before it is concluded, or one that fails, leaves no file of its own
// and the file untouched; one whose process dies leaves nothing, or a temporary file (killed in the instant the new
// file has a name, or without unnamed files) that the next save into the same folder removes, and the next start
// too (office_sobras_anotadas_limpar).
class GravacaoOffice {
public:
    [[nodiscard]] static std::expected<std::unique_ptr<GravacaoOffice>, std::string> comecar(
        const std::filesystem::path& canonico, std::uint64_t tamanho, std::string resumo);
    ~GravacaoOffice();
    GravacaoOffice(const GravacaoOffice&) = delete;
    GravacaoOffice& operator=(const GravacaoOffice&) = delete;

    // Appends bytes; more than `tamanho` in all fails.
    [[nodiscard]] std::expected<void, std::string> escrever(std::string_view bytes);
    [[nodiscard]] std::uint64_t recebidos() const { return m_recebidos; }
    [[nodiscard]] std::uint64_t tamanho() const { return m_tamanho; }
    // What the requests about this save share with it: its headway, and the cancel that its rename agrees with.
    [[nodiscard]] const std::shared_ptr<ControleGravacao>& controle() const { return m_controle; }
    // Runs `gancho` in the last step, right before the rename.
    void antes_de_trocar(AntesDeTrocar gancho) { m_antes_de_trocar = std::move(gancho); }

    // With every byte written: syncs the new file; when `guardar_original`, keeps the file as it is now beside it
    // under office_nome_do_original (never over an earlier kept copy), and fails, replacing nothing, when that
    // cannot be done; renames the new file over the file and syncs the folder. `trava` serialises this last step
    // among saves of one file, so the last one wins whole. Gives the kept copy's name, if one was kept. A save
    // cancelled (controle) before its rename fails with kSalvamentoCancelado and replaces nothing; every other
    // end but the rename is recorded there as a failure. Each piece of the work counts as headway.
    [[nodiscard]] std::expected<std::optional<std::string>, std::string> concluir(bool guardar_original, std::mutex& trava);

private:
    [[nodiscard]] std::expected<std::optional<std::string>, std::string> concluir_agora(bool guardar_original, std::mutex& trava);
    GravacaoOffice(std::filesystem::path canonico, std::filesystem::path temporario, int fd, std::uint64_t tamanho,
                   std::string resumo);
    std::filesystem::path m_canonico;
    std::filesystem::path m_temporario;
    int m_fd;  // -1 once closed
    std::uint64_t m_tamanho;
    std::string m_resumo;
    std::unique_ptr<base::Sha256> m_sha;
    std::shared_ptr<ControleGravacao> m_controle;
    AntesDeTrocar m_antes_de_trocar;
    std::uint64_t m_recebidos = 0;
    bool m_concluida = false;
    bool m_sem_nome = false;  // m_fd is an unnamed file; m_temporario is empty until concluir names it
};

// True for 64 lower-case hexadecimal digits, the form of `resumo`.
[[nodiscard]] bool office_resumo_valido(std::string_view resumo);

// Where saves note the temporary names they give (a folder of the profile), so that a start after a process died
// between naming a temporary file and renaming it finds it wherever it lies; none (the default) keeps no notes.
void office_notas_definir(std::optional<std::filesystem::path> pasta);
// At start: removes every temporary file the notes name that no live save holds, and the notes. Blocking.
void office_sobras_anotadas_limpar();

// A whole new content in one go: comecar (with the content's own SHA-256), escrever and concluir.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> office_gravar_arquivo(
    const std::filesystem::path& canonico, std::string_view bytes, std::mutex& trava, bool guardar_original = false);

}  // namespace qel::office
