#pragma once
// The bytes of a registered file travel between the host and the office page apart from the page messages: a
// message can carry only so much (what a site may post is limited, and office pages post through the same path),
// and a whole file as base64 text costs its size four thirds over, several times, in both processes.
//
// A `ler` or `gravar` request through the bridge opens a transfer and answers its address, on our own scheme,
// under kCaminhoTransferencia and a token of 128 random bits. The page then fetches that address (a read, GET,
// answered with the file's raw bytes: a small file read whole, a large one streamed from the open file) or posts the new content to it in pieces
// of at most kBytesPorPedaco (a save, POST …?de=<bytes sent before>, each piece answered {recebidos}, the last one,
// once the file is on disk, {ok: true, original}). An address is answered only for the tab that opened the
// transfer while its page is still an office page of ours; a read's address works once. A transfer idle for
// kPrazoTransferencia is dropped (a save's temporary file with it). Every refusal and failure is {erro: sentence}
// with a status other than 200.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/relogio.hpp"
#include "office/arquivo_ponte.hpp"
#include "plataforma/servico.hpp"

namespace qel {
struct Aplicacao;
}

namespace qel::office {

inline constexpr std::string_view kCaminhoTransferencia = "/servico/office/";
// How long a transfer may wait for the page's next request before it is dropped.
inline constexpr std::chrono::seconds kPrazoTransferencia{60};
// The most one piece of a save carries: the page sends at most this much per request, so a piece costs the
// engine's processes this much at a time whatever the file's size.
inline constexpr std::size_t kBytesPorPedaco = 8 * 1024 * 1024;
inline constexpr std::string_view kTransferenciaDesconhecida = "transferência desconhecida ou vencida";
// A read of a file up to this size is answered from memory, read whole on the blocking pool; a larger one is read
// by the engine from the open file as it goes, holding only a little of it at a time. The engine's reads of a file
// go through a worker each and start slowly (about 300 ms measured here), which is most of the time of a small
// file's read; for a large one the transfer to the page's process is what counts.
inline constexpr std::uint64_t kLerNaMemoriaMaximo = 8 * 1024 * 1024;

// The transfers waiting for their page: one lock, held only to look up, insert, reserve or remove.
class TransferenciasOffice : public std::enable_shared_from_this<TransferenciasOffice> {
public:
    struct Leitura {
        ArquivoAberto arquivo;
    };
    struct Gravacao {
        std::filesystem::path canonico;
        std::unique_ptr<GravacaoOffice> gravacao;
        bool guardar_original = false;
    };

    // A new transfer for the tab `rotulo`: its token.
    [[nodiscard]] std::string abrir(base::Relogio& relogio, std::string rotulo, std::variant<Leitura, Gravacao> t);

    // A read's file, taken (a read's address works once); none for an unknown token or another tab.
    [[nodiscard]] std::optional<ArquivoAberto> tomar_leitura(std::string_view token, std::string_view rotulo);

    // A save's piece may go on at byte `de`: the save, reserved for the caller until it hands it back (devolver)
    // or drops it (descartar); no one else drops it meanwhile. A save that is not at `de` is dropped (its order is
    // broken: nothing half-made is kept).
    enum class Recusa { desconhecida, ocupada, fora_de_ordem };
    [[nodiscard]] std::expected<Gravacao*, Recusa> reservar_gravacao(std::string_view token, std::string_view rotulo,
                                                                     std::uint64_t de);
    void devolver(std::string_view token);
    void descartar(std::string_view token);

    [[nodiscard]] std::size_t pendentes() const;

    // Given to every save opened from now on (GravacaoOffice::antes_de_trocar): a test's own step.
    void antes_de_trocar(AntesDeTrocar gancho);

private:
    struct Entrada {
        std::string rotulo;
        std::variant<Leitura, Gravacao> t;
        base::Instante ultimo{};
        bool reservada = false;
    };
    void agendar(base::Relogio& relogio, const std::string& token, base::Duracao espera);
    void vencer(base::Relogio& relogio, const std::string& token);

    mutable std::mutex m_trava;
    std::map<std::string, std::unique_ptr<Entrada>, std::less<>> m_entradas;
    base::Relogio* m_relogio = nullptr;  // the application's, from the first transfer on
    AntesDeTrocar m_antes_de_trocar;
};

[[nodiscard]] TransferenciasOffice& transferencias(Aplicacao& app);

// The address the page fetches for a token.
[[nodiscard]] std::string office_endereco_transferencia(std::string_view token);

// A request of a page for an address under kCaminhoTransferencia. Main thread; a save's piece is written on the
// blocking pool.
void office_servico(Aplicacao& app, plataforma::PedidoServico pedido, plataforma::ResponderServico responder);

}  // namespace qel::office
