#pragma once
// EstadoDownloads: the process's list of download records, newest first, with the next id and the two tables
// that downloading an address again fills. One lock guards it all, held only for short sections: no engine call,
// event or process start happens under it. Records leave it only as copies.
//
// Saving: the list is serialised under the lock, then written by one writer on the blocking pool, through a
// temporary file that is synced and renamed; when saves come faster than the disk, only the latest state is
// written.
#include "downloads/download.hpp"
#include "plataforma/downloads.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qel::downloads {

inline constexpr std::size_t kMaxRegistros = 500;
// A completed download of the same address this recent, whose file is still there, makes a new one a repeat.
inline constexpr std::int64_t kJanelaRepeticaoMs = 1'799'999;
// How long a permission to download an address again lasts.
inline constexpr std::chrono::seconds kValidadeDeNovo{90};
inline constexpr std::string_view kMotivoFechado = "O app foi fechado no meio do download";

// Whether a file system entry (of any kind, a dangling link included) exists at the path.
[[nodiscard]] bool entrada_existe(const std::string& caminho);

class EstadoDownloads : public std::enable_shared_from_this<EstadoDownloads> {
public:
    using Instante = std::chrono::steady_clock::time_point;
    // Runs work on the blocking pool.
    using Agendar = std::function<void(std::function<void()>)>;

    // Loads downloads.json from `pasta` (an unreadable one is kept as downloads.json.ilegivel) and marks the records
    // a previous run left active as interrupted; the list is saved at once only when that marking (or the cap)
    // changed it.
    [[nodiscard]] static std::shared_ptr<EstadoDownloads> carregar(const std::filesystem::path& pasta, Agendar agendar);

    // ---- a new download ----
    // The stored record the new download of `url` repeats, or none. Drops expired permissions first; a live
    // permission for the address is used up and lets the download through.
    [[nodiscard]] std::optional<Download> repeticao(const std::string& url, std::int64_t agora_ms, Instante agora);
    // Adds a new record at the front under the next id (the list keeps the newest kMaxRegistros); answers a copy.
    [[nodiscard]] Download criar(Download campos);

    // ---- reports of a live download ----
    // Sets the byte counts and, when the report brings a new measure of the speed (the rate over about the last
    // second), the speed; the copy, or none when the record is gone.
    [[nodiscard]] std::optional<Download> progresso(std::uint64_t id, std::int64_t recebidos, std::int64_t total,
                                                    std::optional<double> velocidade);
    struct Mudanca {
        Download copia;
        bool terminou = false;
        // The hidden webview that started the download, to close now that it ended.
        std::optional<std::string> webview_fechar;
    };
    [[nodiscard]] std::optional<Mudanca> mudar(std::uint64_t id, const plataforma::MudancaDownload& m, std::int64_t agora_ms);
    // The application stopped the download for good (the engine reports nothing more): "falhou" with `motivo`;
    // the copy, or none when the record is gone.
    [[nodiscard]] std::optional<Download> parar(std::uint64_t id, std::string_view motivo, std::int64_t agora_ms);

    // ---- the commands ----
    // Newest first; `verificar` computes `existe` of each.
    [[nodiscard]] std::vector<Download> listar(bool verificar = true) const;
    // Drops every record that is not active; answers whether any went.
    bool limpar();
    // Drops the record unless it is active; answers whether it went.
    bool remover(std::uint64_t id);
    // The path of the record's file: "download não encontrado", or the vanished-file text.
    [[nodiscard]] std::expected<std::string, std::string> achar(std::uint64_t id) const;
    [[nodiscard]] std::optional<Download> registro(std::uint64_t id) const;

    // ---- downloading again ----
    void liberar_de_novo(const std::string& url, Instante agora);
    // The first record of the address that is downloading gets the webview to close when it ends; false when
    // there is none.
    bool fechar_ao_terminar(const std::string& url, const std::string& rotulo);

    // ---- the file ----
    // Serialises the list now and hands the write to the writer.
    void salvar();
    // Writes the latest serialised list on the calling thread, if it is not on disk yet (the end of the process).
    void salvar_final();
    // Writes that reached the disk; esperar_gravacoes waits (real time) until at least `n` did.
    [[nodiscard]] std::uint64_t gravacoes() const;
    bool esperar_gravacoes(std::uint64_t n, std::chrono::milliseconds limite) const;
    [[nodiscard]] const std::filesystem::path& arquivo() const { return m_arquivo; }
    [[nodiscard]] std::uint64_t proximo_id() const;

    EstadoDownloads(std::filesystem::path arquivo, std::vector<Download> lista, Agendar agendar);

private:
    void gravar_pendentes();

    const std::filesystem::path m_arquivo;
    const Agendar m_agendar;

    mutable std::mutex m_trava;
    std::vector<Download> m_lista;  // newest first
    std::uint64_t m_proximo_id = 1;
    std::map<std::string, Instante> m_liberados_de_novo;
    std::map<std::uint64_t, std::string> m_webviews_de_novo;

    // The writer's side: the newest serialised list not yet on disk, and whether a writer is at work.
    mutable std::mutex m_trava_gravacao;
    mutable std::condition_variable m_gravou;
    std::optional<std::string> m_pendente;
    bool m_gravando = false;
    std::uint64_t m_gravacoes = 0;
};

}  // namespace qel::downloads
