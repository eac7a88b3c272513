#pragma once
// How much a site tab may make the host do. Every message a site posts becomes an event that runs a script in
// every internal page that listens (the shell page always listens to some), or starts a task: a site that posts
// in a loop could otherwise keep the main thread and the shell page busy and make the queues grow without end.
//
// Three rules:
// - state messages, where only the latest one counts (the targets a request asked for, the scroll position), are
//   coalesced per tab, kind and request value: the first goes at once, and within kIntervaloEstado after it only
//   the latest waits and goes at the end of the interval. At most kChavesEstado such keys are kept per tab;
//   a message of a new key past that is dropped;
// - every message that gets through (state messages when they go) is charged to the tab's budget, a bucket
//   of kMensagensPorSegundo messages and kBytesPorSegundo bytes per second that holds at most kFolga's worth;
//   what finds the bucket empty is dropped. The bucket is small on purpose: each message that goes is a script
//   run in the shell page, and a full bucket spent at once is that many runs in a row, ahead of the user's own;
// - what the tab's budget lets through is charged once more to one budget of all tabs together, of the same rate
//   (kMensagensPorSegundoTodas, kBytesPorSegundoTodos): however many tabs flood, the shell page gets no more than
//   one tab alone may send it. That bucket holds a reserve beyond one tab's bucket (kReservaMensagens,
//   kReservaBytes) that only a quiet tab may spend, one whose own bucket is at least half full: a tab that keeps
//   its bucket low (every message it posts is charged to it, even one the shared budget then drops) cannot take
//   the others' last messages, so their scroll reports and answers still go while another tab floods.
// Drops are logged in one line per tab and second, with how many went.
//
// Thread-safe: messages come on the main thread, coalesced messages go from the clock's timers.
#include "base/relogio.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qel {
struct Aplicacao;
}

namespace qel::abas {

// Measured against the tab's own scripts: scrolling reports at most 10 times a second, a translation posts a
// batch (at most 60 pieces, 6,000 characters) every 15 ms, the hand cursor asks for targets every 300 ms; a
// page's text is at most 60,000 characters. The budget is about three times the busiest of them; none of them
// posts in bursts, and a tenth of a second's worth still holds the longest message a site may post (256 KiB).
inline constexpr std::chrono::milliseconds kIntervaloEstado{50};
inline constexpr std::size_t kChavesEstado = 4;
inline constexpr std::uint32_t kMensagensPorSegundo = 200;
inline constexpr std::size_t kBytesPorSegundo = 4u * 1024 * 1024;
inline constexpr std::chrono::milliseconds kFolga{100};
inline constexpr std::uint32_t kMensagensNaFolga = kMensagensPorSegundo * kFolga.count() / 1000;
inline constexpr std::size_t kBytesNaFolga = kBytesPorSegundo * kFolga.count() / 1000;
// All tabs together: one tab's rate (three tabs flooding the longest messages, each at its own tab's rate, kept the
// shell page from answering for up to half a second, p99 86-319 ms in the flood bench), and a reserve of a quarter
// of a tab's bucket, room for a few scroll reports and an answer of a quiet tab.
inline constexpr std::uint32_t kMensagensPorSegundoTodas = kMensagensPorSegundo;
inline constexpr std::size_t kBytesPorSegundoTodos = kBytesPorSegundo;
inline constexpr std::uint32_t kReservaMensagens = kMensagensNaFolga / 4;
inline constexpr std::size_t kReservaBytes = kBytesNaFolga / 4;
inline constexpr std::chrono::seconds kIntervaloLogDescartes{1};

class LimiteMensagens {
public:
    using Acao = std::function<void()>;
    using Registrar = std::function<void(std::string_view linha)>;
    // `registrar` gets the drop lines (base::log in the application).
    LimiteMensagens(base::Relogio& relogio, Registrar registrar);
    ~LimiteMensagens();
    LimiteMensagens(const LimiteMensagens&) = delete;
    LimiteMensagens& operator=(const LimiteMensagens&) = delete;

    // A state message of the tab under `chave`, `bytes` long: `acao` runs now, later (the latest of its key at
    // the end of the interval) or never.
    void estado(std::string_view rotulo, std::string_view chave, std::size_t bytes, Acao acao);
    // Any other message: `acao` runs before this returns, or never when the tab's budget is spent.
    void contado(std::string_view rotulo, std::size_t bytes, Acao acao);
    // The tab went: what waits for it is dropped.
    void esquecer(std::string_view rotulo);
    // The tab has a new document: the state messages still waiting were the last one's and never go. The budget
    // stays as it was (a page cannot refill it by loading again).
    void documento_novo(std::string_view rotulo);

    struct Contagem {
        // `descartadas` counts every drop, `descartadas_todas` those of the budget of all tabs among them.
        std::uint64_t entregues = 0, substituidas = 0, descartadas = 0, descartadas_todas = 0;
    };
    // What happened to the tab's messages so far (zeros for a tab it does not know).
    [[nodiscard]] Contagem contagem(std::string_view rotulo) const;

private:
    struct Estado;
    std::shared_ptr<Estado> m_estado;
};

// The application's limiter (made on first use), whose drop lines go to the log.
[[nodiscard]] LimiteMensagens& limite_mensagens(Aplicacao& app);

}  // namespace qel::abas
