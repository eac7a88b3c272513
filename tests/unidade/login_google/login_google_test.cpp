// The command login_google and its listener over a real socket on 127.0.0.1, on the fake platform: the browser
// is opened at the right address, a good delivery emits the event once and brings the main window forward, and
// wrong, oversize, malformed or silent peers leave it waiting until its deadline (through the fake clock).
#include "login_google/login_google.hpp"
#include "login_google/ouvir.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "../comum/app_falsa.hpp"
#include "base/enderecos.hpp"
#include "base/json.hpp"

namespace qel::login_google {
namespace {

using namespace std::chrono_literals;
constexpr const char* kEstado = "Zx9-_aB3cD4eF5gH6iJ7kL8mN0pQrStU";  // 32 characters of the base64url alphabet

// A blocking client connection; every wait is bounded so a fault fails the test instead of hanging it.
struct Cliente {
    int fd = -1;
    bool conectou = false;
    explicit Cliente(std::uint16_t porta) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(porta);
        conectou = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Cliente() {
        if (fd >= 0) ::close(fd);
    }
    bool enviar(std::string_view s) {
        while (!s.empty()) {
            const ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            s.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    void fechar_escrita() { ::shutdown(fd, SHUT_WR); }
    // Everything until the listener closes the connection.
    std::string ler_tudo() {
        std::string r;
        char buf[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) {
                ADD_FAILURE() << "o ouvinte não fechou a conexão";
                return r;
            }
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return r;
            r.append(buf, static_cast<std::size_t>(n));
        }
    }
};

std::string origem_de(std::uint16_t porta) { return "http://127.0.0.1:" + std::to_string(porta); }

// The return page's POST, as a browser sends it: with the listener's own origin.
std::string post_entregar(std::uint16_t porta, std::string_view corpo, std::string_view alvo = "/entregar") {
    return std::string("POST ") + std::string(alvo) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + origem_de(porta) +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\n\r\n" + std::string(corpo);
}

std::string pedir(std::uint16_t porta, std::string_view requisicao) {
    Cliente c(porta);
    EXPECT_TRUE(c.conectou);
    c.enviar(requisicao);
    return c.ler_tudo();
}

struct LoginGoogle : testes::AppFalsa {
    void SetUp() override {
        AppFalsa::SetUp();
        enderecos_app().definir(base::Endereco::site_produto, "https://site.qel.example");
        criar_principal();
    }
    void TearDown() override {
        login_parar_escutas(app);
        AppFalsa::TearDown();
    }
    // The port of the n-th browser opening (0 first), read back from the address the command built.
    std::uint16_t porta(std::size_t n = 0) {
        const auto abertos = plat.sistema_falso().navegador;
        if (abertos.size() <= n) {
            ADD_FAILURE() << "navegador não aberto";
            return 0;
        }
        const std::string& e = abertos[n];
        const auto i = e.find("?porta=") + 7;
        return static_cast<std::uint16_t>(std::stoi(e.substr(i, e.find('&') - i)));
    }
    std::vector<plataforma::falsa::EventoEmitido> eventos_login() {
        std::vector<plataforma::falsa::EventoEmitido> r;
        for (auto& e : plat.eventos_emitidos())
            if (e.nome == kEventoLogin) r.push_back(e);
        return r;
    }
    // Waits for a condition, serving the main thread meanwhile (bounded, not a fixed pause).
    template <typename F>
    bool esperar(F&& condicao) {
        const auto fim = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < fim) {
            plat.processar();
            if (condicao()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    bool esperar_eventos(std::size_t n) {
        return esperar([&] { return eventos_login().size() >= n; });
    }
    // Waits until connecting to the port is refused: the listener's socket is closed.
    bool esperar_fechada(std::uint16_t p) {
        const auto fim = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < fim) {
            if (!Cliente(p).conectou) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    plataforma::falsa::Recebido entrar(const std::string& estado = kEstado) {
        return chamar("login_google", base::json_texto(base::Json{{"estado", estado}}));
    }
};

using Tipo = plataforma::falsa::Recebido::Tipo;

TEST_F(LoginGoogle, EstadoConferidoAntesDeAbrirQualquerCoisa) {
    struct Caso {
        const char* nome;
        std::string estado;
        bool aceito;
    };
    const Caso casos[] = {
        {"15 caracteres", "abcdefghijklmno", false}, {"16 caracteres", "abcdefghijklmnop", true},
        {"16 com mais", "abcdefghijklmno+", false},  {"16 com igual", "abcdefghijklmno=", false},
        {"com espaço", "abcdefgh ijklmnop", false},  {"com e comercial", "abcdefghijklmnop&porta=1", false},
        {"acento", "abcdefghijklmnoé", false},       {"vazio", "", false},
        {"32 do alfabeto base64url", kEstado, true},
    };
    std::size_t abertos = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = entrar(c.estado);
        if (c.aceito) {
            EXPECT_EQ(r.tipo, Tipo::json);
            EXPECT_EQ(r.texto, "null");
            ++abertos;
        } else {
            EXPECT_EQ(r.tipo, Tipo::erro);
            EXPECT_EQ(r.texto, kErroEstado);
        }
        EXPECT_EQ(plat.sistema_falso().navegador.size(), abertos);
    }
    const auto sem = chamar("login_google", "{}");
    EXPECT_EQ(sem.tipo, Tipo::erro);
    EXPECT_NE(sem.texto.find("`estado`"), std::string::npos) << sem.texto;
}

TEST_F(LoginGoogle, AbreONavegadorNoSiteComPortaEEstado) {
    ASSERT_EQ(entrar().tipo, Tipo::json);
    const std::uint16_t p = porta();
    EXPECT_EQ(plat.sistema_falso().navegador.at(0),
              "https://site.qel.example/entrar-desktop.html?porta=" + std::to_string(p) + "&estado=" + kEstado);
    EXPECT_GT(p, 0);
    // The listener answers on that port, on 127.0.0.1.
    const std::string r = pedir(p, "GET /retorno HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(r, login_resposta_http("200 OK", "text/html", login_pagina_retorno()));
}

TEST_F(LoginGoogle, EntregaBoaEmiteUmaVezTrazAJanelaEFechaAPorta) {
    plat.janelas().minimizar("main");
    ASSERT_EQ(entrar().tipo, Tipo::json);
    const std::uint16_t p = porta();
    // Wrong code, empty token, wrong path, a bad origin: all refused, the listener keeps waiting.
    EXPECT_TRUE(pedir(p, post_entregar(p, "token=t&estado=errado")).starts_with("HTTP/1.1 403 Forbidden\r\n"));
    EXPECT_TRUE(pedir(p, post_entregar(p, std::string("token=&estado=") + kEstado)).starts_with("HTTP/1.1 403 Forbidden\r\n"));
    EXPECT_TRUE(pedir(p, post_entregar(p, std::string("token=t&estado=") + kEstado, "/entregar/")).starts_with("HTTP/1.1 404"));
    EXPECT_TRUE(pedir(p, "POST /entregar HTTP/1.1\r\nOrigin: https://mal.example\r\nContent-Length: 48\r\n\r\ntoken=t&estado=" +
                             std::string(kEstado) + "x")
                    .starts_with("HTTP/1.1 403 Forbidden\r\n"));
    EXPECT_TRUE(pedir(p, "POST /entregar HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 403"));  // no Content-Length: no body
    // The right code from a client that names no origin (no browser does that) or another port's: refused.
    const std::string bom = std::string("token=outro&estado=") + kEstado;
    EXPECT_TRUE(pedir(p, "POST /entregar HTTP/1.1\r\nContent-Length: " + std::to_string(bom.size()) + "\r\n\r\n" + bom)
                    .starts_with("HTTP/1.1 403 Forbidden\r\n"));
    EXPECT_TRUE(pedir(p, post_entregar(static_cast<std::uint16_t>(p + 1), bom)).starts_with("HTTP/1.1 403 Forbidden\r\n"));
    EXPECT_TRUE(eventos_login().empty());

    const std::string r = pedir(p, post_entregar(p, std::string("estado=") + kEstado + "&token=eyJ.a%2Eb.c"));
    EXPECT_EQ(r, login_resposta_http("200 OK", "text/plain", "ok"));
    ASSERT_TRUE(esperar_eventos(1));
    const auto ev = eventos_login();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload, R"({"token":"eyJ.a.b.c"})");
    EXPECT_FALSE(ev[0].janela.has_value());
    EXPECT_TRUE(esperar_fechada(p));
    plat.processar();
    const auto janela = plat.janela("main");
    ASSERT_TRUE(janela);
    EXPECT_FALSE(janela->minimizada);
    EXPECT_TRUE(janela->focada);
    // Restored, then focused, in that order.
    const auto reg = plat.registro();
    const auto des = std::find(reg.rbegin(), reg.rend(), "janela.desminimizar main");
    const auto foc = std::find(reg.rbegin(), reg.rend(), "janela.focar main");
    ASSERT_NE(des, reg.rend());
    ASSERT_NE(foc, reg.rend());
    EXPECT_LT(foc - reg.rbegin(), des - reg.rbegin());
    EXPECT_EQ(eventos_login().size(), 1u);
}

TEST_F(LoginGoogle, SemJanelaPrincipalAEntregaValeDoMesmoJeito) {
    ASSERT_TRUE(plat.janelas().destruir("main"));
    ASSERT_EQ(entrar().tipo, Tipo::json);
    EXPECT_EQ(pedir(porta(), post_entregar(porta(), std::string("token=x&estado=") + kEstado)),
              login_resposta_http("200 OK", "text/plain", "ok"));
    EXPECT_TRUE(esperar_eventos(1));
    EXPECT_TRUE(esperar_fechada(porta()));
}

TEST_F(LoginGoogle, PedidosRuinsFechamSemResposta) {
    ASSERT_EQ(entrar().tipo, Tipo::json);
    const std::uint16_t p = porta();
    {
        // 70,000 bytes without an empty line: disconnected without an answer.
        Cliente c(p);
        ASSERT_TRUE(c.conectou);
        c.enviar(std::string(70000, 'a'));
        EXPECT_EQ(c.ler_tudo(), "");
    }
    {
        Cliente c(p);  // no method and target
        c.enviar("GET\r\n\r\n");
        EXPECT_EQ(c.ler_tudo(), "");
    }
    {
        Cliente c(p);  // the peer closes before the head ends
        c.enviar("POST /entregar HTTP/1.1\r\n");
        c.fechar_escrita();
        EXPECT_EQ(c.ler_tudo(), "");
    }
    {
        Cliente c(p);  // a body cut short by the peer is what the body is
        c.enviar("POST /entregar HTTP/1.1\r\nOrigin: " + origem_de(p) + "\r\nContent-Length: 500\r\n\r\ntoken=curto&estado=" + kEstado);
        c.fechar_escrita();
        EXPECT_EQ(c.ler_tudo(), login_resposta_http("200 OK", "text/plain", "ok"));
    }
    EXPECT_TRUE(esperar_eventos(1));
    EXPECT_EQ(eventos_login().at(0).payload, R"({"token":"curto"})");
}

TEST_F(LoginGoogle, ParesCaladosNaoSeguramOsOutros) {
    ASSERT_EQ(entrar().tipo, Tipo::json);
    const std::uint16_t p = porta();
    // Regression: connections were served one after another, so a peer that connected and sent nothing held the
    // listener for its whole time limit, and one that kept reconnecting kept the browser's delivery out.
    Cliente calado(p);
    ASSERT_TRUE(calado.conectou);
    calado.enviar("GET /ret");
    std::vector<std::unique_ptr<Cliente>> mudos;  // more than the listener serves at once
    for (std::size_t i = 0; i < kConexoesMaximas + 4; ++i) {
        mudos.push_back(std::make_unique<Cliente>(p));
        ASSERT_TRUE(mudos.back()->conectou);
    }
    // Answered while all of them hold on, with no clock moved.
    EXPECT_TRUE(pedir(p, "GET / HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 404 Not Found\r\n"));
    // The first silent one was let go for the later ones; the rest go at their time limit.
    EXPECT_EQ(calado.ler_tudo(), "");
    relogio.avancar(kPrazoConexao);
    for (auto& m : mudos) EXPECT_EQ(m->ler_tudo(), "");
    Cliente outro_calado(p);
    ASSERT_TRUE(outro_calado.conectou);
    Cliente seguinte(p);
    ASSERT_TRUE(seguinte.conectou);
    seguinte.enviar(post_entregar(p, std::string("token=depois&estado=") + kEstado));
    EXPECT_EQ(seguinte.ler_tudo(), login_resposta_http("200 OK", "text/plain", "ok"));
    EXPECT_TRUE(esperar_eventos(1));
    // The delivery ends the listener: the silent connection still open goes with it.
    EXPECT_EQ(outro_calado.ler_tudo(), "");
    EXPECT_TRUE(esperar_fechada(p));
}

TEST_F(LoginGoogle, ConexaoDeOutraContaFechaSemResposta) {
    // Regression: the code travels in the address the browser is opened at, which every local account can read,
    // and any of them could connect and deliver a token of its own. Here the listener serves another account than
    // this test's, so this test's connection is what another account's would be.
    auto escuta = Escuta::abrir();
    ASSERT_TRUE(escuta) << escuta.error();
    const std::uint16_t p = escuta->porta();
    const Esperado de_outra_conta{kEstado, origem_de(p), "", static_cast<std::uint32_t>(::getuid()) + 1};
    ASSERT_TRUE(login_ouvir(std::move(*escuta), app, de_outra_conta));
    EXPECT_EQ(pedir(p, post_entregar(p, std::string("token=alheio&estado=") + kEstado)), "");
    EXPECT_TRUE(Cliente(p).conectou) << "the listener keeps waiting for the real delivery";
    for (int i = 0; i < 20; ++i) plat.processar();
    EXPECT_TRUE(eventos_login().empty());
}

TEST_F(LoginGoogle, PrazoDe600SegundosEncerraEmSilencio) {
    ASSERT_EQ(entrar().tipo, Tipo::json);
    const std::uint16_t p = porta();
    relogio.avancar(kPrazoEscuta - 1s);
    EXPECT_TRUE(pedir(p, "GET / HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 404 Not Found\r\n"));
    relogio.avancar(1s);
    EXPECT_TRUE(esperar_fechada(p));
    EXPECT_TRUE(eventos_login().empty());
}

TEST_F(LoginGoogle, DuasChamadasDuasPortasEAPrimeiraAindaEntrega) {
    ASSERT_EQ(entrar().tipo, Tipo::json);
    const std::string outro = "0123456789abcdefOUTRO";
    ASSERT_EQ(entrar(outro).tipo, Tipo::json);
    const std::uint16_t p1 = porta(0), p2 = porta(1);
    EXPECT_NE(p1, p2);
    // Each listener knows only its own code.
    EXPECT_TRUE(pedir(p2, post_entregar(p2, std::string("token=a&estado=") + kEstado)).starts_with("HTTP/1.1 403"));
    EXPECT_TRUE(pedir(p1, post_entregar(p1, "token=primeiro&estado=" + outro)).starts_with("HTTP/1.1 403"));
    EXPECT_EQ(pedir(p1, post_entregar(p1, std::string("token=primeiro&estado=") + kEstado)),
              login_resposta_http("200 OK", "text/plain", "ok"));
    ASSERT_TRUE(esperar_eventos(1));
    EXPECT_TRUE(esperar_fechada(p1));
    EXPECT_TRUE(Cliente(p2).conectou);
    EXPECT_EQ(pedir(p2, post_entregar(p2, "token=segundo&estado=" + outro)), login_resposta_http("200 OK", "text/plain", "ok"));
    ASSERT_TRUE(esperar_eventos(2));
    EXPECT_EQ(eventos_login().at(1).payload, R"({"token":"segundo"})");
}

TEST_F(LoginGoogle, NavegadorQueNaoAbreFalhaMasOOuvinteEspera) {
    plat.ajustar([](auto& s) { s.navegador_recusa = "Arquivo ou diretório inexistente"; });
    const auto r = entrar();
    EXPECT_EQ(r.tipo, Tipo::erro);
    EXPECT_EQ(r.texto, std::string(kErroNavegador) + "Arquivo ou diretório inexistente");
    // The address was asked for: the listener behind it still takes a delivery.
    std::uint16_t p = 0;
    for (const auto& l : plat.registro())
        if (l.starts_with("sistema.navegador ")) p = static_cast<std::uint16_t>(std::stoi(l.substr(l.find("?porta=") + 7)));
    ASSERT_GT(p, 0);
    EXPECT_EQ(pedir(p, post_entregar(p, std::string("token=t&estado=") + kEstado)),
              login_resposta_http("200 OK", "text/plain", "ok"));
    EXPECT_TRUE(esperar_eventos(1));
}

TEST_F(LoginGoogle, FimDoAppEncerraOuvintesSemEsperarOPrazo) {
    ASSERT_EQ(entrar().tipo, Tipo::json);
    const std::uint16_t p = porta();
    Cliente calado(p);  // even one held by a silent peer
    calado.enviar("GET");
    login_parar_escutas(app);
    EXPECT_TRUE(esperar_fechada(p));
    const auto r = entrar();
    EXPECT_EQ(r.tipo, Tipo::erro);
    EXPECT_TRUE(eventos_login().empty());
}

TEST_F(LoginGoogle, SoEnderecosDaWebChegamAoNavegador) {
    // A site address that is no web address (a test file could set one) never reaches the desktop's handler.
    enderecos_app().definir(base::Endereco::site_produto, "file:///tmp");
    const auto r = entrar();
    EXPECT_EQ(r.tipo, Tipo::erro);
    EXPECT_EQ(r.texto, std::string(kErroNavegador) + "só endereços http ou https abrem no navegador");
    EXPECT_TRUE(plat.sistema_falso().navegador.empty());
}

TEST(LoginPrazos, Padroes) {
    EXPECT_EQ(kPrazoEscuta, std::chrono::seconds(600));
    EXPECT_EQ(kPrazoConexao, std::chrono::seconds(10));
    EXPECT_EQ(kConexoesMaximas, 16u);
}

}  // namespace
}  // namespace qel::login_google
