#pragma once
// File downloads that webviews start. The engine decides nothing on its own: each new download is handed to the
// application, which either refuses it or names the file it goes to; its progress and its end then arrive as
// reports. Every call and report here is on the main thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plataforma {

// Why a download stopped without finishing. An engine reports the kinds it can tell apart (WebKitGTK: a network
// failure, a failure to write the file, the user's cancel); any other value may arrive and must be tolerated.
enum class MotivoParada : std::uint32_t {
    nenhum = 0,
    arquivo_falhou = 1,
    arquivo_acesso_negado = 2,
    arquivo_sem_espaco = 3,
    arquivo_nome_longo = 4,
    arquivo_grande_demais = 5,
    arquivo_malicioso = 6,
    arquivo_falha_passageira = 7,
    arquivo_bloqueado_politica = 8,
    arquivo_verificacao_falhou = 9,
    arquivo_curto = 10,
    arquivo_diferente = 11,
    rede_falhou = 12,
    rede_demorou = 13,
    rede_desconectada = 14,
    rede_servidor_parou = 15,
    rede_pedido_invalido = 16,
    servidor_falhou = 17,
    servidor_sem_intervalo = 18,
    servidor_conteudo_invalido = 19,
    servidor_exige_login = 20,
    servidor_certificado = 21,
    servidor_negou = 22,
    servidor_resposta_inesperada = 23,
    servidor_tamanho_errado = 24,
    servidor_redirecionou = 25,
    usuario_cancelou = 26,
    usuario_desligou = 27,
    usuario_pausou = 28,
    processo_travou = 29,
};

// While a download runs, a back end may write it under its final name with a suffix of up to this many bytes, and
// rename it at the end (WebKitGTK adds ".wkdownload"): a name the file system takes must leave room for it.
inline constexpr std::size_t kSufixoDownloadEmCurso = 11;

// A click or a key in a webview asks for what its page downloads this soon after, as a page's script may start a
// download only this long after the person's gesture in the webview the application was first made for. One
// gesture is one download: the next one needs a gesture of its own.
inline constexpr std::chrono::seconds kJanelaGesto{5};

// A download a webview started, before anything is written.
struct DownloadNovo {
    std::uint64_t operacao = 0;  // the back end's number for this live download, unique for the process
    std::string webview;         // the label of the webview that started it
    std::string url;
    std::string mime;         // as the response says; may be empty
    std::int64_t total = -1;  // the response's length; -1 when it does not say
    // The file name the server (Content-Disposition) or the address suggests: outside text, never a path to trust.
    std::string nome_sugerido;
    // The person clicked or typed in the webview within kJanelaGesto before the download began, and no earlier
    // download took that gesture; always for a save-as.
    bool gesto = false;
    // A save-as the person started ("Salvar imagem como"): the file they chose in the save dialog, which the
    // application writes to as it stands (the dialog asked before replacing a file that exists).
    std::optional<std::string> escolhido;
};

// The application's answer to a new download: the absolute path to write it to, none to cancel it, or to wait
// (nothing is written) until it answers through Downloads::decidir.
struct DestinoDownload {
    std::optional<std::string> caminho;
    bool esperar = false;
    DestinoDownload(std::optional<std::string> c = std::nullopt) : caminho(std::move(c)) {}  // NOLINT: an answer given now
    [[nodiscard]] static DestinoDownload depois() {
        DestinoDownload d;
        d.esperar = true;
        return d;
    }
};

enum class FaseDownload { andamento, concluido, interrompido };

// A change of a live download's state.
struct MudancaDownload {
    std::uint64_t operacao = 0;
    FaseDownload fase = FaseDownload::andamento;
    MotivoParada motivo = MotivoParada::nenhum;  // for `interrompido`
    bool pode_retomar = false;
    std::string caminho;  // where the file ended up, empty when the engine does not say
    // At its end (`concluido`, or `interrompido` for good): the bytes its file holds on disk, 0 when the engine
    // removed it; -1 when the back end cannot tell. A server that closes the connection early over HTTP/1.0 ends
    // the body there, and the engine calls that a completed download: only this count against the announced
    // length tells it was cut short.
    std::int64_t recebidos = -1;
};

enum class AcaoDownload { pausar, retomar, cancelar };

class Downloads {
public:
    virtual ~Downloads() = default;

    // From now on the downloads this webview starts are handed to ao_iniciar. Downloads of webviews never handed
    // over (internal pages, popups) are cancelled before anything is written.
    virtual void instalar(std::string_view webview) = 0;
    // Whether the engine can pause and resume a download. When it cannot, pausar and retomar do nothing.
    [[nodiscard]] virtual bool pausa_suportada() const = 0;
    // Applies the action to a live download; false when there is no such operation or the engine cannot apply it.
    // The outcome arrives later as a report, never as this answer.
    virtual bool controlar(std::uint64_t operacao, AcaoDownload acao) = 0;
    // The application no longer follows the operation: the back end lets go of it.
    virtual void soltar(std::uint64_t operacao) = 0;
    // The later answer to a download the application let wait: the path to write it to, or none to cancel it.
    // An operation that is gone meanwhile (its page went) is ignored.
    virtual void decidir(std::uint64_t operacao, std::optional<std::string> caminho) = 0;
    // Stops a live download for good, keeping in its file what arrived so far; no report of its end follows, and
    // the back end lets go of it.
    virtual void interromper(std::uint64_t operacao) = 0;
    // The user's download folder.
    [[nodiscard]] virtual std::filesystem::path pasta() const = 0;
    // The content type of a file as the system's type database guesses it from its name and first bytes; empty
    // when it cannot tell.
    [[nodiscard]] virtual std::string tipo_conteudo(const std::filesystem::path& arquivo) = 0;
    // Opens the file with the desktop's default handler for its type (never through a shell). The error is the
    // system's text.
    [[nodiscard]] virtual std::expected<void, std::string> abrir(const std::filesystem::path& arquivo) = 0;
    // Shows the file selected in the file manager, else opens its folder. Does not wait for the file manager;
    // the error is the system's text when neither could even be asked.
    [[nodiscard]] virtual std::expected<void, std::string> mostrar(const std::filesystem::path& arquivo) = 0;

    using AoIniciar = std::function<DestinoDownload(const DownloadNovo&)>;
    using AoProgresso = std::function<void(std::uint64_t operacao, std::int64_t recebidos, std::int64_t total)>;
    using AoMudar = std::function<void(const MudancaDownload&)>;
    void ao_iniciar(AoIniciar fn) { m_ao_iniciar = std::move(fn); }
    void ao_progresso(AoProgresso fn) { m_ao_progresso = std::move(fn); }
    void ao_mudar(AoMudar fn) { m_ao_mudar = std::move(fn); }

protected:
    // For back ends. Without a handler a new download is cancelled and reports are dropped.
    [[nodiscard]] DestinoDownload pedir_destino(const DownloadNovo& d) const {
        return m_ao_iniciar ? m_ao_iniciar(d) : DestinoDownload{};
    }
    void entregar_progresso(std::uint64_t operacao, std::int64_t recebidos, std::int64_t total) const {
        if (m_ao_progresso) m_ao_progresso(operacao, recebidos, total);
    }
    void entregar_mudanca(const MudancaDownload& m) const {
        if (m_ao_mudar) m_ao_mudar(m);
    }

private:
    AoIniciar m_ao_iniciar;
    AoProgresso m_ao_progresso;
    AoMudar m_ao_mudar;
};

}  // namespace plataforma
