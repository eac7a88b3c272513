/*
 * Carries file bytes between an office page and the host through random tokens, each tied to the
 * tab it was opened for. A read is handed out once; a save arrives in consecutive pieces, each
 * reserved, written on the blocking pool and then handed back, until the last one replaces the
 * file. A save that ends leaves its entry behind for a while with its control, so that a late
 * progress or cancel request still learns the outcome. Timers end what sits idle. The registry's
 * lock covers the table and is not held while bytes are written or a cancel waits.
 */
#include "office/transferencias.hpp"

#include <charconv>

#include "abas/endereco.hpp"
#include "abas/teste_log.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/runtime.hpp"
#include "base/uuid.hpp"
#include "lib/aplicacao.hpp"
#include "office/arquivos.hpp"
#include "plataforma/plataforma.hpp"

namespace qel::office {

namespace {

constexpr std::size_t kBytesToken = 16;
// A save's piece is read from the engine and written to the file this much at a time.
constexpr std::size_t kBlocoEscrita = 256 * 1024;

// Each byte gives two digits, high half first: 0xA7 becomes "a7", so 16 bytes make a token of 32
// characters.
std::string token_novo() {
    unsigned char aleatorio[kBytesToken];
    base::bytes_aleatorios(aleatorio, sizeof aleatorio);
    constexpr char kHex[] = "0123456789abcdef";
    std::string t;
    for (const unsigned char b : aleatorio) {
        t += kHex[b >> 4];
        t += kHex[b & 0xF];
    }
    return t;
}

plataforma::RespostaServico resposta_json(int status, const base::Json& corpo) {
    plataforma::RespostaServico r;
    r.status = status;
    r.tipo = "application/json";
    r.corpo = base::json_texto(corpo);
    return r;
}

plataforma::RespostaServico recusa(int status, std::string_view erro) {
    return resposta_json(status, base::Json{{"erro", std::string(erro)}});
}

// The query's first member that is `nome` or begins with "`nome`=".
std::optional<std::string_view> membro_da_consulta(std::string_view consulta, std::string_view nome) {
    // For "de" in "a=1&de=5", "a=1" is cut off and "de=5" returned; "dez=3" does not match, since
    // "=" must follow the name. The result is a view into `consulta` and lives no longer than it.
    while (!consulta.empty()) {
        const auto fim = consulta.find('&');
        const auto membro = consulta.substr(0, fim);
        if (membro == nome || (membro.starts_with(nome) && membro.substr(nome.size()).starts_with('='))) return membro;
        if (fim == std::string_view::npos) break;
        consulta.remove_prefix(fim + 1);
    }
    return std::nullopt;
}

// "de=<digits>" among the query's members; none when absent or not a number.
std::optional<std::uint64_t> consulta_de(std::string_view consulta) {
    const auto membro = membro_da_consulta(consulta, "de");
    // A bare "de" is two characters long and stops here, which keeps substr(3) within range. "de="
    // passes, and from_chars then refuses its empty number.
    if (!membro || membro->size() < 3) return std::nullopt;
    const auto v = membro->substr(3);
    std::uint64_t n = 0;
    const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // The whole value must be digits: "12x" stops before the end, and a number beyond 64 bits sets
    // `ec`.
    if (ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
    return n;
}

// What the page is told of a save it gave up on: the file replaced, or not (and never by this save).
plataforma::RespostaServico resposta_ao_cancelar(const ControleGravacao::Situacao& s) {
    // Any outcome other than `salvo` is told to the page as cancelled.
    if (s.desfecho == ControleGravacao::Desfecho::salvo) {
        return resposta_json(200, base::Json{{"ok", true}, {"original", s.original ? base::Json(*s.original) : base::Json(nullptr)}});
    }
    return resposta_json(200, base::Json{{"cancelado", true}});
}

void anotar_cancelado(std::string_view quando) {
    base::log("office", "salvamento cancelado pela página {}; o arquivo ficou como estava", quando);
    abas::teste_log(fmt::format("office: salvamento cancelado {}; o arquivo ficou como estava", quando));
}

// Writes the piece in the body on; gives how many bytes it held.
std::expected<std::uint64_t, std::string> escrever_pedaco(GravacaoOffice& g, plataforma::CorpoServico* corpo) {
    // A missing body counts as zero bytes. The caller decides whether that is allowed: it is when
    // the save is already complete, as with an empty file.
    if (!corpo) return 0;
    std::string bloco(kBlocoEscrita, '\0');
    std::uint64_t total = 0;
    for (;;) {
        auto n = corpo->ler(bloco);
        if (!n) return std::unexpected("a página parou de enviar o arquivo (" + n.error() + ")");
        if (*n == 0) return total;
        total += *n;
        // Checked before the block is written, so no more than kBytesPorPedaco bytes of a piece
        // reach the file. Blocks written earlier in the piece are not undone, which is why the
        // caller ends the save on any error.
        if (total > kBytesPorPedaco) return std::unexpected(std::string("um pedaço do arquivo veio grande demais"));
        if (auto r = g.escrever(std::string_view(bloco.data(), *n)); !r) return std::unexpected(std::move(r.error()));
    }
}

}  // namespace

// The list is used up as saves are opened, so the flag keeps the fact that it was not empty at the
// start. The flag reads the list, so the list must be declared before it in the class.
TransferenciasOffice::TransferenciasOffice()
    : m_devagar(gravar_devagar_do_ambiente()), m_devagar_ligado(!m_devagar.empty()) {}

std::string TransferenciasOffice::abrir(base::Relogio& relogio, std::string rotulo, std::variant<Leitura, Gravacao> t) {
    auto e = std::make_unique<Entrada>();
    e->rotulo = std::move(rotulo);
    e->t = std::move(t);
    e->ultimo = relogio.agora();
    std::string token = token_novo();
    {
        std::scoped_lock l(m_trava);
        if (auto* g = std::get_if<Gravacao>(&e->t)) {
            // The control is kept beside the save because encerrar moves the save out, while
            // progress and cancel requests still need the control afterwards.
            g->controle = g->gravacao->controle();
            // A hook that was set wins over the delays. Otherwise each save takes one delay from
            // the front of the list: with two in it, the third save runs without any.
            if (m_antes_de_trocar) {
                g->gravacao->antes_de_trocar(m_antes_de_trocar);
            } else if (!m_devagar.empty()) {
                g->gravacao->antes_de_trocar(gravar_devagar_passo(m_devagar.front(), relogio));
                m_devagar.erase(m_devagar.begin());
            }
        }
        m_relogio = &relogio;
        m_entradas.emplace(token, std::move(e));
    }
    // Scheduled after the entry is in the table, so the timer cannot fire for a token not yet
    // registered.
    agendar(relogio, token, kPrazoTransferencia);
    return token;
}

// The weak pointer lets the registry go away while timers are pending. It needs the registry to be
// owned by a shared_ptr: otherwise lock() gives nothing and no transfer would expire. The clock is
// held by reference and must outlive its timers.
void TransferenciasOffice::agendar(base::Relogio& relogio, const std::string& token, base::Duracao espera) {
    relogio.depois(espera, [fraco = weak_from_this(), &relogio, token] {
        if (auto eu = fraco.lock()) eu->vencer(relogio, token);
    });
}

// Each entry has one chain of timers: a firing either schedules the next one or lets the entry go.
// A token no longer in the table, such as a read already taken, ends the chain.
void TransferenciasOffice::vencer(base::Relogio& relogio, const std::string& token) {
    std::unique_ptr<Entrada> vencida;
    std::unique_ptr<GravacaoOffice> parada;
    std::optional<base::Duracao> de_novo;
    {
        std::scoped_lock l(m_trava);
        const auto it = m_entradas.find(token);
        if (it == m_entradas.end()) return;
        Entrada& e = *it->second;
        const auto ociosa = relogio.agora() - e.ultimo;
        auto* g = std::get_if<Gravacao>(&e.t);
        if (e.reservada) {
            // A piece is being written, so the entry is not idle however old `ultimo` is; it is
            // looked at again after a whole `vida`.
            de_novo = e.vida;
        } else if (ociosa < e.vida) {
            // Waits just for what is left: with a `vida` of 60 s and 45 s idle, the next look
            // comes in 15 s.
            de_novo = e.vida - ociosa;
        } else if (g && g->gravacao) {
            // A save nobody came back for is cancelled; a late cancel learns that it never replaced the file.
            (void)g->controle->cancelar();
            // The entry stays in the table with its control; the save object alone is taken out.
            parada = encerrar(e);
            // Must follow encerrar, which has just set `vida` to the time the outcome is kept.
            de_novo = e.vida;
        } else {
            // Reached by a read nobody fetched, or by an ended save whose outcome has been kept
            // long enough.
            vencida = std::move(it->second);
            m_entradas.erase(it);
        }
    }
    if (de_novo) agendar(relogio, token, *de_novo);
    // Dropped outside the lock: a save's temporary file is removed here.
    if (parada) base::log("office", "salvamento parado por {} s, cancelado", kPrazoTransferencia.count());
    if (vencida && std::holds_alternative<Leitura>(vencida->t))
        base::log("office", "transferência parada por {} s, descartada", kPrazoTransferencia.count());
}

// Call it with m_trava held and on a save's entry, since std::get throws for a read. The caller
// must keep the returned object until the lock is released. The null `gravacao` left behind is the
// mark by which the other methods know the save has ended.
std::unique_ptr<GravacaoOffice> TransferenciasOffice::encerrar(Entrada& e) {
    auto& g = std::get<Gravacao>(e.t);
    e.reservada = false;
    e.vida = kGuardaDoDesfecho;
    if (m_relogio) e.ultimo = m_relogio->agora();
    return std::move(g.gravacao);
}

// The entry leaves the table under the lock, so two requests cannot both get the file. A request
// from another tab gets nothing and leaves the entry in place.
std::optional<ArquivoAberto> TransferenciasOffice::tomar_leitura(std::string_view token, std::string_view rotulo) {
    std::unique_ptr<Entrada> e;
    {
        std::scoped_lock l(m_trava);
        const auto it = m_entradas.find(token);
        if (it == m_entradas.end() || it->second->rotulo != rotulo || !std::holds_alternative<Leitura>(it->second->t))
            return std::nullopt;
        e = std::move(it->second);
        m_entradas.erase(it);
    }
    return std::move(std::get<Leitura>(e->t).arquivo);
}

// On success the caller alone works on the save until devolver or terminar. The pointer stays good
// outside the lock because the entry lives on the heap, and vencer and cancelar leave a reserved
// entry where it is.
std::expected<TransferenciasOffice::Gravacao*, TransferenciasOffice::Recusa> TransferenciasOffice::reservar_gravacao(
    std::string_view token, std::string_view rotulo, std::uint64_t de) {
    std::unique_ptr<GravacaoOffice> quebrada;  // dropped outside the lock
    {
        std::scoped_lock l(m_trava);
        const auto it = m_entradas.find(token);
        if (it == m_entradas.end() || it->second->rotulo != rotulo || !std::holds_alternative<Gravacao>(it->second->t))
            return std::unexpected(Recusa::desconhecida);
        Entrada& e = *it->second;
        auto& g = std::get<Gravacao>(e.t);
        if (!g.gravacao) return std::unexpected(Recusa::desconhecida);
        // Comes before recebidos() is read: while the entry is reserved, another thread is writing
        // to the save without this lock.
        if (e.reservada) return std::unexpected(Recusa::ocupada);
        // Ends a save that was cancelled but whose object is still held here.
        if (!g.controle->em_curso()) {
            quebrada = encerrar(e);
            return std::unexpected(Recusa::desconhecida);
        }
        // A piece must start exactly where the last one ended: with 4096 bytes received, nothing
        // but de=4096 is taken. Any other position ends the whole save, not just the piece.
        if (g.gravacao->recebidos() == de) {
            e.reservada = true;
            if (m_relogio) e.ultimo = m_relogio->agora();
            return &g;
        }
        quebrada = encerrar(e);
    }
    return std::unexpected(Recusa::fora_de_ordem);
}

// Used between two pieces. The idle time counts from now, so the time spent writing is not held
// against the page.
void TransferenciasOffice::devolver(std::string_view token) {
    std::scoped_lock l(m_trava);
    if (const auto it = m_entradas.find(token); it != m_entradas.end()) {
        it->second->reservada = false;
        if (m_relogio) it->second->ultimo = m_relogio->agora();
    }
}

// Serves success, failure and cancel alike. The entry remains for the outcome's sake and vencer
// removes it later.
void TransferenciasOffice::terminar(std::string_view token) {
    // Dropped outside the lock: a save's temporary file is removed with it.
    std::unique_ptr<GravacaoOffice> g;
    {
        std::scoped_lock l(m_trava);
        const auto it = m_entradas.find(token);
        if (it == m_entradas.end() || !std::holds_alternative<Gravacao>(it->second->t)) return;
        g = encerrar(*it->second);
    }
}

// The shared pointer can be used after the lock is released, and even after the entry is gone. It
// is also given for an ended save still in the table; a read has none.
std::shared_ptr<ControleGravacao> TransferenciasOffice::controle(std::string_view token, std::string_view rotulo) const {
    std::scoped_lock l(m_trava);
    const auto it = m_entradas.find(token);
    if (it == m_entradas.end() || it->second->rotulo != rotulo) return nullptr;
    const auto* g = std::get_if<Gravacao>(&it->second->t);
    return g ? g->controle : nullptr;
}

// The control is cancelled first, so that a piece being written finds the save no longer under way
// and ends it itself. The outcome returned may be `salvo`, when the file had already been
// replaced.
std::optional<ControleGravacao::Situacao> TransferenciasOffice::cancelar(std::string_view token, std::string_view rotulo) {
    const auto c = controle(token, rotulo);
    if (!c) return std::nullopt;
    // Outside the registry's lock: this waits for a rename under way.
    const auto situacao = c->cancelar();
    // A save between two pieces ends now; one in the middle of a piece ends when its piece is written.
    std::unique_ptr<GravacaoOffice> parada;
    {
        std::scoped_lock l(m_trava);
        // Looked up again because the entry may have ended or gone while the cancel waited. A
        // reserved one is left to the task that holds it.
        if (const auto it = m_entradas.find(token); it != m_entradas.end() && !it->second->reservada) {
            if (auto* g = std::get_if<Gravacao>(&it->second->t); g && g->gravacao) parada = encerrar(*it->second);
        }
    }
    return situacao;
}

// Ended saves kept for their outcome are not counted: one read, one open save and one ended save
// give 2.
std::size_t TransferenciasOffice::pendentes() const {
    std::scoped_lock l(m_trava);
    std::size_t n = 0;
    for (const auto& [token, e] : m_entradas) {
        const auto* g = std::get_if<Gravacao>(&e->t);
        n += !g || g->gravacao != nullptr;
    }
    return n;
}

base::Duracao TransferenciasOffice::prazo_da_pagina() const {
    if (m_devagar_ligado) return kPrazoDeTeste;
    return kPrazoTransferencia;
}

// Takes effect for saves opened from now on; abrir hands it to each one.
void TransferenciasOffice::antes_de_trocar(AntesDeTrocar gancho) {
    std::scoped_lock l(m_trava);
    m_antes_de_trocar = std::move(gancho);
}

TransferenciasOffice& transferencias(Aplicacao& app) { return *app.estados.obter_ou_criar<TransferenciasOffice>(); }

std::string office_endereco_transferencia(std::string_view token) { return std::string(kCaminhoTransferencia) + std::string(token); }

// Progress and cancel are told apart by the query before the plain GET and POST, which share their
// methods. Each path answers once and returns. Work that may block goes to the pool, taking copies
// of the token and label because `token` is a view into `pedido`.
void office_servico(Aplicacao& app, plataforma::PedidoServico pedido, plataforma::ResponderServico responder) {
    // The tab that asks must show one of our office pages now: an address that leaked to a site does nothing there,
    // and a tab sent on to a site stops reaching its transfers.
    const auto url = pedido.rotulo.empty() ? std::nullopt : app.plataforma.webviews().url(pedido.rotulo);
    // A path without the prefix gives an empty token, which is refused just below with the same
    // 404 as an unknown one.
    const std::string_view token = std::string_view(pedido.caminho).substr(
        pedido.caminho.starts_with(kCaminhoTransferencia) ? kCaminhoTransferencia.size() : pedido.caminho.size());
    if (!url || !url->starts_with(abas::kPaginasOffice) || token.empty()) {
        responder(recusa(404, kTransferenciaDesconhecida));
        return;
    }
    auto& reg = transferencias(app);
    // Must come before the plain GET, which would take a read out of the table. It asks the
    // control alone, so it can answer while a piece is being written.
    if (pedido.metodo == "GET" && membro_da_consulta(pedido.consulta, "progresso")) {
        const auto c = reg.controle(token, pedido.rotulo);
        responder(c ? resposta_json(200, base::Json{{"progresso", c->progresso()}}) : recusa(404, kTransferenciaDesconhecida));
        return;
    }
    // Must come before the handling of pieces, which would answer 400 for the missing position.
    if (pedido.metodo == "POST" && membro_da_consulta(pedido.consulta, "cancelar")) {
        // On the blocking pool: the cancel waits for a rename under way.
        app.runtime.bloqueante([&app, t = std::string(token), rotulo = pedido.rotulo, responder = std::move(responder)] {
            const auto s = transferencias(app).cancelar(t, rotulo);
            if (!s) {
                responder(recusa(404, kTransferenciaDesconhecida));
                return;
            }
            if (s->desfecho == ControleGravacao::Desfecho::cancelado) abas::teste_log("office: a página cancelou o salvamento");
            responder(resposta_ao_cancelar(*s));
        });
        return;
    }
    if (pedido.metodo == "GET") {
        auto arquivo = reg.tomar_leitura(token, pedido.rotulo);
        if (!arquivo) {
            responder(recusa(404, kTransferenciaDesconhecida));
            return;
        }
        // Above the limit the open descriptor and its size are passed on instead of the bytes, so
        // the file is not held in memory.
        if (arquivo->tamanho > kLerNaMemoriaMaximo) {
            plataforma::RespostaServico r;
            r.tipo = "application/octet-stream";
            r.tamanho = arquivo->tamanho;
            r.arquivo = std::move(arquivo->fd);
            responder(std::move(r));
            return;
        }
        // The shared pointer makes copies of the task share the one open file.
        app.runtime.bloqueante([a = std::make_shared<ArquivoAberto>(std::move(*arquivo)), responder = std::move(responder)] {
            auto bytes = office_ler_inteiro(*a);
            if (!bytes) {
                responder(recusa(500, bytes.error()));
                return;
            }
            plataforma::RespostaServico r;
            r.tipo = "application/octet-stream";
            r.corpo = std::move(*bytes);
            responder(std::move(r));
        });
        return;
    }
    if (pedido.metodo != "POST") {
        responder(recusa(405, "método não aceito"));
        return;
    }
    const auto de = consulta_de(pedido.consulta);
    if (!de) {
        responder(recusa(400, "falta a posição do pedaço"));
        return;
    }
    // Reserved before the task is queued, so that a second piece arriving while this one waits for
    // the pool is refused as busy.
    auto reservada = reg.reservar_gravacao(token, pedido.rotulo, *de);
    if (!reservada) {
        // After an out-of-order piece the save has already ended, so sending the piece again gets
        // the 404.
        switch (reservada.error()) {
            case TransferenciasOffice::Recusa::desconhecida: responder(recusa(404, kTransferenciaDesconhecida)); break;
            case TransferenciasOffice::Recusa::ocupada:
                responder(recusa(409, "um pedaço deste arquivo ainda está sendo gravado"));
                break;
            case TransferenciasOffice::Recusa::fora_de_ordem:
                responder(recusa(409, "um pedaço do arquivo veio fora de ordem"));
                break;
        }
        return;
    }
    app.runtime.bloqueante([&app, g = *reservada, t = std::string(token), corpo = std::shared_ptr(std::move(pedido.corpo)),
                            responder = std::move(responder)] {
        // `g` is this piece's until terminar or devolver hands it back.
        auto& reg = transferencias(app);
        // Copied first because it is used after terminar, when the entry is no longer reserved and
        // may be removed.
        const auto controle = g->controle;
        auto escrito = escrever_pedaco(*g->gravacao, corpo.get());
        // Part of the piece may already be in the file, so the save cannot go on from a known
        // position and is ended.
        if (!escrito) {
            reg.terminar(t);
            responder(recusa(500, escrito.error()));
            return;
        }
        // A cancel that came during the piece left the entry alone because it was reserved; it is
        // ended here.
        if (!controle->em_curso()) {
            reg.terminar(t);
            anotar_cancelado("no meio do envio");
            responder(recusa(409, kSalvamentoCancelado));
            return;
        }
        // With a size of 10 and pieces of 4, 4 and 2, the first two are answered with 4 and 8 and
        // the third goes on to conclude. For an empty file 0 < 0 is false, so one empty piece
        // completes it.
        if (g->gravacao->recebidos() < g->gravacao->tamanho()) {
            const auto recebidos = g->gravacao->recebidos();
            if (*escrito == 0) {
                // Every piece but the last carries bytes: an empty one would leave the save waiting for ever.
                reg.terminar(t);
                responder(recusa(400, "um pedaço do arquivo veio vazio"));
                return;
            }
            // `recebidos` was read before this: once handed back, the save may be reserved by the
            // next piece.
            reg.devolver(t);
            responder(resposta_json(200, base::Json{{"recebidos", recebidos}}));
            return;
        }
        const auto trava = arquivos_liberados(app).trava_de_gravacao(g->canonico);
        auto r = g->gravacao->concluir(g->guardar_original, *trava);
        // From here on `g->gravacao` is null; the lines below use `r` and `controle`.
        reg.terminar(t);
        if (!r) {
            // A cancel can still arrive between the check above and the replacement, and concluir
            // then fails. The control tells it from a real error: 409 for the cancel, 500 for the
            // rest.
            const bool cancelado = controle->situacao().desfecho == ControleGravacao::Desfecho::cancelado;
            if (cancelado) anotar_cancelado("antes de trocar o arquivo");
            responder(recusa(cancelado ? 409 : 500, r.error()));
            return;
        }
        // The same answer resposta_ao_cancelar gives for a saved file, so a page that cancelled
        // too late reads the result in the same way. "original" is null when there is none to
        // name.
        responder(resposta_json(200, base::Json{{"ok", true}, {"original", *r ? base::Json(**r) : base::Json(nullptr)}}));
    });
}

}  // namespace qel::office
