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
// kPrazoTransferencia is dropped (a save is cancelled, its temporary file dropped). Every refusal and failure is {erro: sentence}
// with a status other than 200.
//
// A save's last piece can take long to answer (a large file written out to slow storage), and the page waits only
// so long. Two more requests on a save's address keep the two sides agreed on what happened:
//   GET  …?progresso  {progresso: n}, the save's headway (ControleGravacao): while n grows the page keeps waiting;
//   POST …?cancelar   the page gave up: the save is cancelled unless it already replaced the file, and the answer
//                     says which: {ok: true, original} (it did), or {cancelado: true} (it did not, and never will).
// A save that is over keeps its outcome under its address for kGuardaDoDesfecho, for a cancel that comes late.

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
#include <vector>

#include "base/relogio.hpp"
#include "office/arquivo_ponte.hpp"
#include "office/gravar_devagar.hpp"
#include "plataforma/servico.hpp"

namespace qel {
struct Aplicacao;
}

namespace qel::office {

inline constexpr std::string_view kCaminhoTransferencia = "/servico/office/";
// How long a transfer may wait for the page's next request before it is dropped (a save: cancelled); and, given to
// the page with a save's address, how long the page waits for a step of the save without seeing headway.
inline constexpr std::chrono::seconds kPrazoTransferencia{60};
// How long the outcome of a save that is over stays known: longer than the page waits for a step and then for its
// cancel's answer.
inline constexpr std::chrono::seconds kGuardaDoDesfecho{5 * 60};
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
        std::unique_ptr<GravacaoOffice> gravacao;  // none once the save is over
        bool guardar_original = false;
        std::shared_ptr<ControleGravacao> controle;  // the save's (abrir sets it)
    };

    // Reads the test switch (gravar_devagar.hpp).
    TransferenciasOffice();

    // A new transfer for the tab `rotulo`: its token.
    [[nodiscard]] std::string abrir(base::Relogio& relogio, std::string rotulo, std::variant<Leitura, Gravacao> t);

    // A read's file, taken (a read's address works once); none for an unknown token or another tab.
    [[nodiscard]] std::optional<ArquivoAberto> tomar_leitura(std::string_view token, std::string_view rotulo);

    // A save's piece may go on at byte `de`: the save, reserved for the caller until it hands it back (devolver)
    // or ends it (terminar); no one else ends it meanwhile. A save that is not at `de` ends (its order is broken:
    // nothing half-made is kept), and so does one that was cancelled.
    enum class Recusa { desconhecida, ocupada, fora_de_ordem };
    [[nodiscard]] std::expected<Gravacao*, Recusa> reservar_gravacao(std::string_view token, std::string_view rotulo,
                                                                     std::uint64_t de);
    void devolver(std::string_view token);
    // The save is over, whichever way: its temporary file goes, its outcome stays for kGuardaDoDesfecho.
    void terminar(std::string_view token);

    // A save of the tab `rotulo`, going on or over: what it shares with the requests about it; none for an unknown
    // token, a read's or another tab's.
    [[nodiscard]] std::shared_ptr<ControleGravacao> controle(std::string_view token, std::string_view rotulo) const;
    // The page gives the save up (ControleGravacao::cancelar): how it is now. A save between two pieces ends at
    // once. May wait for a rename under way: not on the main thread.
    [[nodiscard]] std::optional<ControleGravacao::Situacao> cancelar(std::string_view token, std::string_view rotulo);

    // Transfers still going (a save that is over is not counted).
    [[nodiscard]] std::size_t pendentes() const;

    // How long the page waits for a step of a save without seeing headway: kPrazoTransferencia, or the test
    // switch's.
    [[nodiscard]] base::Duracao prazo_da_pagina() const;

    // Given to every save opened from now on (GravacaoOffice::antes_de_trocar), in place of the test switch's: a
    // test's own step.
    void antes_de_trocar(AntesDeTrocar gancho);

private:
    struct Entrada {
        std::string rotulo;
        std::variant<Leitura, Gravacao> t;
        base::Instante ultimo{};
        base::Duracao vida = kPrazoTransferencia;  // idle for this long, it goes
        bool reservada = false;
    };
    void agendar(base::Relogio& relogio, const std::string& token, base::Duracao espera);
    void vencer(base::Relogio& relogio, const std::string& token);
    // Under the lock: a save's entry kept as its outcome only; gives what the caller drops outside the lock.
    std::unique_ptr<GravacaoOffice> encerrar(Entrada& e);

    mutable std::mutex m_trava;
    std::map<std::string, std::unique_ptr<Entrada>, std::less<>> m_entradas;
    base::Relogio* m_relogio = nullptr;  // the application's, from the first transfer on
    AntesDeTrocar m_antes_de_trocar;
    std::vector<ModoDevagar> m_devagar;  // the test switch's ways, one per save to come
    bool m_devagar_ligado = false;
};

[[nodiscard]] TransferenciasOffice& transferencias(Aplicacao& app);

// The address the page fetches for a token.
[[nodiscard]] std::string office_endereco_transferencia(std::string_view token);

// A request of a page for an address under kCaminhoTransferencia. Main thread; a save's piece is written on the
// blocking pool.
void office_servico(Aplicacao& app, plataforma::PedidoServico pedido, plataforma::ResponderServico responder);

}  // namespace qel::office
