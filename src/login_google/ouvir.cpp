#include "login_google/ouvir.hpp"

#include "base/json.hpp"
#include "base/log.hpp"
#include "base/relogio.hpp"
#include "base/thread.hpp"
#include "lib/aplicacao.hpp"
#include "lib/janela_principal.hpp"
#include "login_google/dono.hpp"
#include "login_google/login_google.hpp"
#include "plataforma/plataforma.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <vector>

namespace qel::login_google {

namespace {

std::string erro_sistema(int e) { return std::system_category().message(e); }

// What wakes a task out of its wait: the deadline, the time limit of a connection, or the end of the process.
// Timers write one byte to the pipe after setting their flag; the task reads the flags after draining it, so no
// wake-up is lost.
struct Sinal {
    int leitura = -1, escrita = -1;
    std::atomic<bool> vencida{false};   // the listener's deadline passed
    std::atomic<bool> encerrar{false};  // the application is closing

    Sinal() {
        int p[2];
        if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) == 0) leitura = p[0], escrita = p[1];
    }
    ~Sinal() {
        if (leitura >= 0) ::close(leitura);
        if (escrita >= 0) ::close(escrita);
    }
    void acordar() const {
        const char b = 1;
        [[maybe_unused]] const auto n = ::write(escrita, &b, 1);  // a full pipe already wakes the task
    }
    void esvaziar() const {
        char b[64];
        while (::read(leitura, b, sizeof b) > 0) {
        }
    }
};

// One connection being served: its request as it arrives, then its answer as it leaves.
struct Conexao {
    int fd = -1;
    LeitorRequisicao leitor;
    std::string saida;                 // the whole answer, once routed
    std::size_t escrito = 0;           // how much of it went
    bool respondendo = false;          // routed: writing from now on
    std::optional<std::string> token;  // a good delivery, handed on once its answer is written (or given up)
    std::shared_ptr<std::atomic<bool>> vencida = std::make_shared<std::atomic<bool>>(false);
    base::Temporizador limite;

    Conexao() = default;
    Conexao(const Conexao&) = delete;
    Conexao& operator=(const Conexao&) = delete;
    ~Conexao() {
        limite.cancelar();
        if (fd >= 0) ::close(fd);
    }
};

enum class Passo { segue, fechar };

// Reads what arrived; routes the request once it is whole. Closed without an answer: a read error, the peer
// gone before the head ended, a head too long or without method and target.
Passo ler(Conexao& c, const Esperado& esperado) {
    char buf[kLeituraMaxima];
    for (;;) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? Passo::segue : Passo::fechar;
        }
        const auto e = n == 0 ? c.leitor.fim_da_conexao() : c.leitor.receber({buf, static_cast<std::size_t>(n)});
        if (e == LeitorRequisicao::Estado::recusada) return Passo::fechar;
        if (e == LeitorRequisicao::Estado::pronta) {
            Resposta r = login_rotear(c.leitor.requisicao(), esperado);
            c.saida = std::move(r.texto);
            c.token = std::move(r.token);
            c.respondendo = true;
            return Passo::segue;
        }
        if (n == 0) return Passo::fechar;
    }
}

// Writes what the peer takes now; done (or given up, when the peer stopped reading or went away) closes.
Passo escrever(Conexao& c) {
    while (c.escrito < c.saida.size()) {
        const ssize_t n = ::send(c.fd, c.saida.data() + c.escrito, c.saida.size() - c.escrito, MSG_NOSIGNAL);
        if (n > 0) {
            c.escrito += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Passo::segue;
        return Passo::fechar;
    }
    return Passo::fechar;
}

void trazer_para_frente(Aplicacao& app) {
    app.plataforma.app().postar([&app] {
        auto& janelas = app.plataforma.janelas();
        if (!janelas.existe(kJanelaPrincipal)) return;
        janelas.desminimizar(kJanelaPrincipal);
        janelas.focar(kJanelaPrincipal);
    });
}

void entregar(Aplicacao& app, const std::string& token) {
    base::Json payload = base::Json::object();
    payload["token"] = token;
    app.plataforma.eventos().emitir(kEventoLogin, base::json_texto(payload));
    trazer_para_frente(app);
}

// Every connection is served at once, each under its own time limit, so a client that connects and sends
// nothing (or sends slowly) keeps no other out. Only connections of the expected account (this process's) are served.
void servir(Escuta escuta, Aplicacao& app, const Esperado& esperado, const std::shared_ptr<Sinal>& s) {
    std::vector<std::unique_ptr<Conexao>> conexoes;
    const std::uint32_t meu_uid = esperado.conta.value_or(::getuid());
    std::optional<std::string> entregue;   // the delivery's token, once routed: no other connection is taken
    const Conexao* entregadora = nullptr;  // the connection that brought it, the only one served from then on
    for (;;) {
        if (s->encerrar.load() || (!entregue && s->vencida.load())) return;
        std::erase_if(conexoes, [](const auto& c) { return c->vencida->load(); });
        if (entregue && conexoes.empty()) break;
        std::vector<pollfd> fds;
        fds.push_back({s->leitura, POLLIN, 0});
        if (!entregue) fds.push_back({escuta.fd(), POLLIN, 0});
        const std::size_t primeira = fds.size();
        for (const auto& c : conexoes) fds.push_back({c->fd, static_cast<short>(c->respondendo ? POLLOUT : POLLIN), 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) s->esvaziar();
        // Served before new ones are taken: the vector's order is the fds' order.
        std::vector<std::size_t> fechar;
        for (std::size_t i = 0; i < conexoes.size(); ++i) {
            auto& c = *conexoes[i];
            if (!fds[primeira + i].revents || c.vencida->load() || (entregadora && &c != entregadora)) continue;
            const bool estava_lendo = !c.respondendo;
            Passo p = estava_lendo ? ler(c, esperado) : escrever(c);
            if (estava_lendo && c.respondendo && p == Passo::segue) {
                if (c.token && !entregue) {
                    // One delivery: the port closes now and the other connections are let go.
                    entregue = c.token;
                    entregadora = &c;
                    escuta.fechar();
                    for (std::size_t j = 0; j < conexoes.size(); ++j)
                        if (j != i) fechar.push_back(j);
                }
                p = escrever(c);
            }
            if (p == Passo::fechar) fechar.push_back(i);
        }
        std::sort(fechar.begin(), fechar.end());
        fechar.erase(std::unique(fechar.begin(), fechar.end()), fechar.end());
        for (auto it = fechar.rbegin(); it != fechar.rend(); ++it)
            conexoes.erase(conexoes.begin() + static_cast<std::ptrdiff_t>(*it));
        if (entregue) continue;
        if (fds[1].revents) {
            // A bounded batch per round: peers that keep connecting must not keep the loop from its deadline.
            for (std::size_t k = 0; k < kConexoesMaximas; ++k) {
                const int fd = ::accept4(escuta.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) break;  // none left (or a failed accept, ignored)
                auto c = std::make_unique<Conexao>();
                c->fd = fd;
                const auto dono = login_dono_da_conexao(fd);
                if (!dono || *dono != meu_uid) {
                    base::log("login", "conexão de outra conta no ouvinte de entrada: fechada");
                    continue;
                }
                // A full house lets its oldest connection go, so connections that hold on cannot keep a new one out.
                if (conexoes.size() >= kConexoesMaximas) conexoes.erase(conexoes.begin());
                c->limite = app.relogio.depois(kPrazoConexao, [v = c->vencida, s] {
                    v->store(true);
                    s->acordar();
                });
                conexoes.push_back(std::move(c));
            }
        }
    }
    entregar(app, *entregue);
}

}  // namespace

// The listeners still running, so the end of the process can stop them instead of waiting out their deadlines.
struct EscutasLogin {
    struct Viva {
        std::shared_ptr<Sinal> sinal;
        std::shared_ptr<std::atomic<bool>> terminou;
        base::Thread thread;
    };
    std::mutex trava;
    std::vector<Viva> vivas;
    bool encerrado = false;
};

Escuta::~Escuta() { fechar(); }

void Escuta::fechar() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

std::expected<Escuta, std::string> Escuta::abrir() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::unexpected(erro_sistema(errno));
    Escuta e(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return std::unexpected(erro_sistema(errno));
    if (::listen(fd, 64) != 0) return std::unexpected(erro_sistema(errno));
    socklen_t n = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return std::unexpected(erro_sistema(errno));
    e.m_porta = ntohs(a.sin_port);
    return e;
}

std::expected<void, std::string> login_ouvir(Escuta escuta, Aplicacao& app, Esperado esperado) {
    auto s = std::make_shared<Sinal>();
    if (s->leitura < 0) return std::unexpected(erro_sistema(errno));
    auto registro = app.estados.obter_ou_criar<EscutasLogin>();
    std::lock_guard t(registro->trava);
    if (registro->encerrado) return std::unexpected("o app está fechando");
    // Listeners that ended are joined here (they are done, so it takes no time).
    std::erase_if(registro->vivas, [](const EscutasLogin::Viva& v) { return v.terminou->load(); });
    auto prazo = app.relogio.depois(kPrazoEscuta, [s] {
        s->vencida.store(true);
        s->acordar();
    });
    auto terminou = std::make_shared<std::atomic<bool>>(false);
    auto thread = base::Thread::iniciar("qel-login-" + std::to_string(escuta.porta()),
                                        [escuta = std::make_shared<Escuta>(std::move(escuta)), &app,
                                         esperado = std::move(esperado), s, terminou, prazo]() mutable {
                                            servir(std::move(*escuta), app, esperado, s);
                                            prazo.cancelar();
                                            terminou->store(true);
                                        });
    if (!thread) {
        prazo.cancelar();
        return std::unexpected(thread.error());
    }
    registro->vivas.push_back({s, terminou, std::move(*thread)});
    return {};
}

void login_parar_escutas(Aplicacao& app) {
    auto registro = app.estados.obter<EscutasLogin>();
    if (!registro) return;
    std::vector<EscutasLogin::Viva> vivas;
    {
        std::lock_guard t(registro->trava);
        registro->encerrado = true;
        vivas.swap(registro->vivas);
    }
    for (auto& v : vivas) {
        v.sinal->encerrar.store(true);
        v.sinal->acordar();
    }
    for (auto& v : vivas) v.thread.juntar();
}

}  // namespace qel::login_google
