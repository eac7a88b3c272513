#include "login_google/ouvir.hpp"

#include "base/json.hpp"
#include "base/relogio.hpp"
#include "base/thread.hpp"
#include "lib/aplicacao.hpp"
#include "lib/janela_principal.hpp"
#include "login_google/login_google.hpp"
#include "plataforma/plataforma.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <vector>

namespace qel::login_google {

namespace {

std::string erro_sistema(int e) { return std::system_category().message(e); }

// What wakes a task out of its wait: the deadline, the time limit of the connection being served, or the end of
// the process. Timers write one byte to the pipe after setting their flag; the task reads the flags after
// draining it, so no wake-up is lost.
struct Sinal {
    int leitura = -1, escrita = -1;
    std::atomic<bool> vencida{false};   // the listener's deadline passed
    std::atomic<bool> encerrar{false};  // the application is closing
    std::atomic<std::uint64_t> conexao_vencida{0};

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

// Waits until `fd` is ready for `eventos` or the signal fires; false when the wait must end.
bool esperar(const Sinal& s, int fd, short eventos, std::uint64_t conexao) {
    for (;;) {
        if (s.encerrar.load() || (conexao != 0 && s.conexao_vencida.load() == conexao) || (conexao == 0 && s.vencida.load()))
            return false;
        pollfd fds[2] = {{fd, eventos, 0}, {s.leitura, POLLIN, 0}};
        const int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[1].revents) s.esvaziar();
        if (fds[0].revents) {
            if (s.encerrar.load() || (conexao != 0 && s.conexao_vencida.load() == conexao)) return false;
            return true;
        }
    }
}

// Reads one request from the connection; nothing when it is to be closed without an answer.
std::optional<Requisicao> ler(const Sinal& s, int c, std::uint64_t conexao) {
    LeitorRequisicao leitor;
    char buf[kLeituraMaxima];
    for (;;) {
        if (!esperar(s, c, POLLIN, conexao)) return std::nullopt;
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return std::nullopt;
        }
        const auto e = n == 0 ? leitor.fim_da_conexao() : leitor.receber({buf, static_cast<std::size_t>(n)});
        if (e == LeitorRequisicao::Estado::recusada) return std::nullopt;
        if (e == LeitorRequisicao::Estado::pronta) return leitor.requisicao();
    }
}

// Writes the whole response; a peer that stops reading or goes away makes it give up.
void escrever(const Sinal& s, int c, std::string_view texto, std::uint64_t conexao) {
    while (!texto.empty()) {
        const ssize_t n = ::send(c, texto.data(), texto.size(), MSG_NOSIGNAL);
        if (n > 0) {
            texto.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EINTR)) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && esperar(s, c, POLLOUT, conexao)) continue;
        return;
    }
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

void servir(Escuta escuta, Aplicacao& app, const Esperado& esperado, const std::shared_ptr<Sinal>& s) {
    std::uint64_t conexoes = 0;
    while (esperar(*s, escuta.fd(), POLLIN, 0)) {
        const int c = ::accept4(escuta.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) continue;
        const std::uint64_t id = ++conexoes;
        auto limite = app.relogio.depois(kPrazoConexao, [s, id] {
            s->conexao_vencida.store(id);
            s->acordar();
        });
        std::optional<std::string> token;
        if (auto req = ler(*s, c, id)) {
            Resposta r = login_rotear(*req, esperado);
            escrever(*s, c, r.texto, id);
            token = std::move(r.token);
        }
        limite.cancelar();
        ::close(c);
        if (token) {
            // The port closes before the page hears of the token: one delivery, and no second one can follow.
            escuta.fechar();
            entregar(app, *token);
            return;
        }
    }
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
    if (::listen(fd, 8) != 0) return std::unexpected(erro_sistema(errno));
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
