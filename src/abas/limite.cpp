#include "abas/limite.hpp"

#include "plataforma/plataforma.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace qel::abas {

static_assert(kBytesNaFolga >= plataforma::kMensagemSiteMaxima, "a full bucket holds the longest message a site may post");
static_assert(kReservaBytes >= 4096 && kReservaMensagens >= 1, "the reserve holds a quiet tab's small messages");

namespace {

using Instante = base::Instante;
using Segundos = std::chrono::duration<double>;

// A key's state message: when one last went, and the latest that waits for the end of the interval.
struct Chave {
    std::optional<Instante> ultima;  // none: nothing went yet
    std::optional<LimiteMensagens::Acao> pendente;
    std::size_t bytes_pendente = 0;
    bool armada = false;  // a timer will deliver `pendente`
    base::Temporizador temporizador;
};

// A bucket of messages and bytes that fills at a rate per second up to its size; full at first.
struct Balde {
    double mensagens = 0, bytes = 0;
    Instante cheio_em{};

    void encher(Instante agora, double mensagens_por_segundo, double bytes_por_segundo, double max_mensagens, double max_bytes) {
        const double passou = std::max(0.0, Segundos(agora - cheio_em).count());
        cheio_em = agora;
        mensagens = std::min(max_mensagens, mensagens + passou * mensagens_por_segundo);
        bytes = std::min(max_bytes, bytes + passou * bytes_por_segundo);
    }
    [[nodiscard]] bool cabe(std::size_t n, double sobra_mensagens = 0, double sobra_bytes = 0) const {
        return mensagens - 1.0 >= sobra_mensagens && bytes - static_cast<double>(n) >= sobra_bytes;
    }
    void tirar(std::size_t n) {
        mensagens -= 1.0;
        bytes -= static_cast<double>(n);
    }
};

constexpr double kMaxMensagensAba = kMensagensNaFolga;
constexpr double kMaxBytesAba = static_cast<double>(kBytesNaFolga);
constexpr double kMaxMensagensTodas = kMensagensNaFolga + kReservaMensagens;
constexpr double kMaxBytesTodas = static_cast<double>(kBytesNaFolga + kReservaBytes);

struct Aba {
    std::uint64_t id = 0;  // tells a tab from a later one of the same label, for the timers of the earlier one
    Balde balde{kMaxMensagensAba, kMaxBytesAba};
    std::map<std::string, Chave, std::less<>> chaves;
    std::uint64_t descartes_no_intervalo = 0;
    bool log_armado = false;
    base::Temporizador temporizador_log;
    LimiteMensagens::Contagem contagem;
};

}  // namespace

struct LimiteMensagens::Estado : std::enable_shared_from_this<Estado> {
    Estado(base::Relogio& r, Registrar reg) : relogio(r), registrar(std::move(reg)) {}

    base::Relogio& relogio;
    Registrar registrar;
    mutable std::mutex trava;
    std::map<std::string, Aba, std::less<>> abas;
    std::uint64_t proximo_id = 1;
    Balde todas{kMaxMensagensTodas, kMaxBytesTodas, relogio.agora()};

    Aba& aba(std::string_view rotulo, Instante agora) {
        auto it = abas.find(rotulo);
        if (it == abas.end()) {
            it = abas.emplace(std::string(rotulo), Aba{}).first;
            it->second.id = proximo_id++;
            it->second.balde.cheio_em = agora;
        }
        return it->second;
    }

    // Takes one message of `n` bytes from the tab's bucket and from the one of all tabs, after filling both for
    // the time gone by. A message the tab's budget lets through is charged to it even when the shared budget
    // drops it: a tab that keeps posting into a full host keeps its own bucket low, and with it its claim on the
    // reserve.
    bool cobrar(Aba& a, std::size_t n, Instante agora) {
        a.balde.encher(agora, kMensagensPorSegundo, static_cast<double>(kBytesPorSegundo), kMaxMensagensAba, kMaxBytesAba);
        todas.encher(agora, kMensagensPorSegundoTodas, static_cast<double>(kBytesPorSegundoTodos), kMaxMensagensTodas, kMaxBytesTodas);
        if (!a.balde.cabe(n)) return false;
        const bool quieta = a.balde.mensagens >= kMaxMensagensAba / 2 && a.balde.bytes >= kMaxBytesAba / 2;
        a.balde.tirar(n);
        if (!todas.cabe(n, quieta ? 0.0 : kReservaMensagens, quieta ? 0.0 : static_cast<double>(kReservaBytes))) {
            ++a.contagem.descartadas_todas;
            return false;
        }
        todas.tirar(n);
        return true;
    }

    // Counts a drop; the first of an interval arms the line that tells how many went in it.
    void descartar(const std::string& rotulo, Aba& a) {
        ++a.contagem.descartadas;
        ++a.descartes_no_intervalo;
        if (a.log_armado) return;
        a.log_armado = true;
        a.temporizador_log = relogio.depois(kIntervaloLogDescartes, [fraco = weak_from_this(), rotulo, id = a.id] {
            if (auto e = fraco.lock()) e->contar_descartes(rotulo, id);
        });
    }

    void contar_descartes(const std::string& rotulo, std::uint64_t id) {
        std::uint64_t n = 0;
        {
            std::lock_guard t(trava);
            auto it = abas.find(rotulo);
            if (it == abas.end() || it->second.id != id) return;
            n = std::exchange(it->second.descartes_no_intervalo, 0);
            it->second.log_armado = false;
        }
        if (registrar) registrar(linha(rotulo, n));
    }

    static std::string linha(std::string_view rotulo, std::uint64_t n) {
        return fmt::format("{}: {} mensagens do site descartadas (limite por aba: {} mensagens e {} KiB por segundo; de todas as "
                           "abas juntas: {} mensagens e {} KiB por segundo)",
                           rotulo, n, kMensagensPorSegundo, kBytesPorSegundo / 1024, kMensagensPorSegundoTodas,
                           kBytesPorSegundoTodos / 1024);
    }

    // The end of a key's interval: its latest message goes, if the budget allows.
    void disparar(const std::string& rotulo, const std::string& chave, std::uint64_t id) {
        std::optional<Acao> acao;
        {
            std::lock_guard t(trava);
            auto it = abas.find(rotulo);
            if (it == abas.end() || it->second.id != id) return;
            Aba& a = it->second;
            auto c = a.chaves.find(chave);
            if (c == a.chaves.end()) return;
            c->second.armada = false;
            if (!c->second.pendente) return;
            const Instante agora = relogio.agora();
            if (cobrar(a, c->second.bytes_pendente, agora)) {
                acao = std::move(c->second.pendente);
                c->second.ultima = agora;
                ++a.contagem.entregues;
            } else {
                descartar(rotulo, a);
            }
            c->second.pendente.reset();
        }
        if (acao) (*acao)();
    }
};

LimiteMensagens::LimiteMensagens(base::Relogio& relogio, Registrar registrar)
    : m_estado(std::make_shared<Estado>(relogio, std::move(registrar))) {}

LimiteMensagens::~LimiteMensagens() {
    std::lock_guard t(m_estado->trava);
    for (auto& [rotulo, a] : m_estado->abas) {
        a.temporizador_log.cancelar();
        for (auto& [nome, c] : a.chaves) c.temporizador.cancelar();
    }
}

void LimiteMensagens::estado(std::string_view rotulo, std::string_view chave, std::size_t bytes, Acao acao) {
    auto& e = *m_estado;
    bool agora_vai = false;
    {
        std::lock_guard t(e.trava);
        const Instante agora = e.relogio.agora();
        Aba& a = e.aba(rotulo, agora);
        auto c = a.chaves.find(chave);
        if (c == a.chaves.end()) {
            // A key that is neither waiting nor inside its interval holds nothing: it makes room for a new one.
            if (a.chaves.size() >= kChavesEstado)
                std::erase_if(a.chaves, [&](const auto& par) {
                    const Chave& k = par.second;
                    return !k.armada && !k.pendente && (!k.ultima || agora - *k.ultima >= kIntervaloEstado);
                });
            if (a.chaves.size() >= kChavesEstado) return e.descartar(std::string(rotulo), a);
            c = a.chaves.emplace(std::string(chave), Chave{}).first;
        }
        Chave& k = c->second;
        if (!k.armada && (!k.ultima || agora - *k.ultima >= kIntervaloEstado)) {
            if (!e.cobrar(a, bytes, agora)) return e.descartar(std::string(rotulo), a);
            k.ultima = agora;
            ++a.contagem.entregues;
            agora_vai = true;
        } else {
            if (k.pendente) ++a.contagem.substituidas;
            k.pendente = std::move(acao);
            k.bytes_pendente = bytes;
            if (!k.armada) {
                k.armada = true;
                const auto espera = *k.ultima + kIntervaloEstado - agora;
                k.temporizador = e.relogio.depois(
                    espera, [fraco = e.weak_from_this(), r = std::string(rotulo), ch = std::string(chave), id = a.id] {
                        if (auto est = fraco.lock()) est->disparar(r, ch, id);
                    });
            }
        }
    }
    if (agora_vai) acao();
}

void LimiteMensagens::contado(std::string_view rotulo, std::size_t bytes, Acao acao) {
    auto& e = *m_estado;
    {
        std::lock_guard t(e.trava);
        const Instante agora = e.relogio.agora();
        Aba& a = e.aba(rotulo, agora);
        if (!e.cobrar(a, bytes, agora)) return e.descartar(std::string(rotulo), a);
        ++a.contagem.entregues;
    }
    acao();
}

void LimiteMensagens::esquecer(std::string_view rotulo) {
    std::uint64_t descartes = 0;
    {
        std::lock_guard t(m_estado->trava);
        auto it = m_estado->abas.find(rotulo);
        if (it == m_estado->abas.end()) return;
        it->second.temporizador_log.cancelar();
        for (auto& [nome, c] : it->second.chaves) c.temporizador.cancelar();
        descartes = it->second.descartes_no_intervalo;
        m_estado->abas.erase(it);
    }
    // The drops of the tab's last interval are told now, as its line's timer was just cancelled.
    if (descartes > 0 && m_estado->registrar) m_estado->registrar(m_estado->linha(rotulo, descartes));
}

void LimiteMensagens::documento_novo(std::string_view rotulo) {
    std::lock_guard t(m_estado->trava);
    auto it = m_estado->abas.find(rotulo);
    if (it == m_estado->abas.end()) return;
    // The timers stay: one that fires finds nothing waiting, and the key's interval goes on as it was.
    for (auto& [nome, c] : it->second.chaves) c.pendente.reset();
}

LimiteMensagens::Contagem LimiteMensagens::contagem(std::string_view rotulo) const {
    std::lock_guard t(m_estado->trava);
    auto it = m_estado->abas.find(rotulo);
    return it == m_estado->abas.end() ? Contagem{} : it->second.contagem;
}

}  // namespace qel::abas
