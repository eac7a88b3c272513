// The update check and installer on the fake platform, against a TLS fake of the product site on 127.0.0.1 (a
// certificate of the test CA): which manifests offer an update, what the page is answered, and every way an
// install is refused before anything reaches the system's installer.
#include "atualizacao/atualizacao.hpp"

#include <httplib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "../comum/app_falsa.hpp"
#include "base/enderecos.hpp"
#include "base/http_testes.hpp"
#include "base/json.hpp"
#include "base/sha256.hpp"
#include "tests/comum/caminhos.hpp"

namespace qel::atualizacao {
namespace {

using plataforma::falsa::Recebido;

// ---- version texts ----

TEST(VersaoEmNumeros, TextosComoNumeros) {
    // A text never fails to read as a version: a piece that is not a whole number counts as 0 and
    // keeps its place. Callers therefore get at least one number, even for an empty text.
    struct Caso {
        const char* nome;
        std::string texto;
        std::vector<std::uint64_t> numeros;
    };
    // Blanks at both ends go first, Unicode ones included, then the leading small v's, and the
    // rest is split at the dots. A piece may carry one plus sign, but anything else beside the
    // digits makes it 0, so "0.3.0-beta" gives 0, 3, 0 and not 0, 3. A piece above the u64 range
    // spoils itself alone: the 1 after it is still read.
    const Caso casos[] = {
        {"três números", "0.2.5", {0, 2, 5}},                                 // valid
        {"brancos e v minúsculo", "  v0.2.5\t", {0, 2, 5}},                    // valid
        {"dois v", "vv1.2", {1, 2}},                                           // valid
        {"brancos Unicode", "\u00a0\u20031.2\u3000", {1, 2}},                  // valid
        {"V maiúsculo fica", "V1.0.0", {0, 0, 0}},                             // invalid piece
        {"sufixo depois do número", "0.3.0-beta", {0, 3, 0}},                  // invalid piece
        {"pedaços vazios contam", ".1..2.", {0, 1, 0, 2, 0}},                  // boundary
        {"um + na frente", "+3.+04", {3, 4}},                                  // valid
        {"+ ou - sozinhos", "+.-.-1", {0, 0, 0}},                              // invalid
        {"dois +", "++1", {0}},                                                // invalid
        {"maior u64", "18446744073709551615", {18446744073709551615ull}},      // boundary
        {"passa do u64", "18446744073709551616.1", {0, 1}},                    // boundary
        {"vazio", "", {0}},                                                    // boundary
        {"v no meio fica", "1.v2", {1, 0}},                                    // invalid piece
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(versao_em_numeros(c.texto), c.numeros);
    }
}

TEST(VersaoMaisNova, Ordem) {
    struct Caso {
        const char* candidata;
        const char* atual;
        bool mais_nova;
    };
    const Caso casos[] = {
        {"0.2.6", "0.2.5", true},     {"0.2.5", "0.2.5", false},   {"0.2.4", "0.2.5", false},
        {"0.10.0", "0.9.9", true},    {"0.9.9", "0.10.0", false},  {"0.2.5.0", "0.2.5", true},
        {"0.2.5", "0.2.5.0", false},  {" v0.2.6 ", "0.2.5", true}, {"V1.0.0", "0.9.0", false},
        {"0.3.0-beta", "0.3.0", false}, {"0.3.0-beta", "0.2.9", true}, {"1", "0.99.99", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.candidata) + " contra " + c.atual);
        EXPECT_EQ(versao_mais_nova(c.candidata, c.atual), c.mais_nova);
    }
}

// The cases of ManifestoOfereceSoVersaoMaisNova are built from this version, and adding ".0" to it
// must make a newer one. The second check keeps the application from being offered the version it
// already runs.
TEST(VersaoDoApp, TresNumerosDoProjeto) {
    const auto numeros = versao_em_numeros(versao_do_app());
    EXPECT_EQ(numeros.size(), 3u) << versao_do_app();
    EXPECT_FALSE(versao_mais_nova(versao_do_app(), versao_do_app()));
}

TEST(NomeInstalador, SoLetrasDigitosEPontos) {
    EXPECT_EQ(nome_instalador("0.2.6", "-setup.exe"), "Qel-0.2.6-setup.exe");
    // Blank and slashes dropped: the name can never leave the folder it is written to.
    EXPECT_EQ(nome_instalador("1.2.3 beta/../x", "-setup.exe"), "Qel-1.2.3beta..x-setup.exe");
    // A version with no allowed character leaves an empty middle part, not an error: the name is
    // then the fixed start and the suffix. The ç goes too, so letters here means ASCII letters.
    EXPECT_EQ(nome_instalador("ç/\\\n", ".deb"), "Qel-.deb");
}

TEST(TextoStatusHttp, FrasePadraoOuDesconhecida) {
    EXPECT_EQ(texto_status_http(404), "HTTP 404 Not Found");
    EXPECT_EQ(texto_status_http(500), "HTTP 500 Internal Server Error");
    EXPECT_EQ(texto_status_http(304), "HTTP 304 Not Modified");
    // A status without a standard phrase still gives a full text, so the error shown for a failed
    // download is never empty.
    EXPECT_EQ(texto_status_http(599), "HTTP <unknown status code>");
}

TEST(PrefixoSite, SempreHttpsComBarra) {
    base::Enderecos e;
    e.definir(base::Endereco::site_produto, "http://qel.teste");
    EXPECT_EQ(prefixo_site(e), "https://qel.teste/");
    e.definir(base::Endereco::site_produto, "https://qel.teste:8443");
    EXPECT_EQ(prefixo_site(e), "https://qel.teste:8443/");
}

TEST(VersaoSiteJson, LeituraEEscrita) {
    // Upper-case digits go in and lower-case ones must come out, so a digest written either way in
    // the manifest compares equal as text later.
    const std::string resumo(64, 'A');
    auto v = VersaoSite::ler_json(base::Json::parse(
        R"({"outra": 1, "url": "https://qel.teste/q.exe", "versao": "0.2.6", "sha256": ")" + resumo + R"(", "tamanho": 1200000})"));
    ASSERT_TRUE(v.has_value()) << v.error();
    EXPECT_EQ(v->versao, "0.2.6");
    EXPECT_EQ(v->url, "https://qel.teste/q.exe");
    EXPECT_EQ(v->sha256, std::string(64, 'a'));
    EXPECT_EQ(v->tamanho, 1200000u);
    // Writing uses a fixed key order whatever the order read, and the unknown key "outra" is gone.
    // Other tests compare whole dumped texts and depend on this.
    EXPECT_EQ(base::Json(*v).dump(), R"({"versao":"0.2.6","url":"https://qel.teste/q.exe","sha256":")" + std::string(64, 'a') + R"(","tamanho":1200000})");
    // Absent optional fields leave no key at all, rather than a null.
    EXPECT_EQ(base::Json(VersaoSite{"1", "u", {}, {}}).dump(), R"({"versao":"1","url":"u"})");

    // versao and url are both required and must be strings, and the value must be an object.
    // Anything else fails the whole record, unlike a bad digest or size, which is dropped alone.
    for (const char* ruim : {R"({"versao": "1"})", R"({"url": "u"})", R"({"versao": 1, "url": "u"})", R"([1])", R"("0.2.6")"}) {
        SCOPED_TRACE(ruim);
        EXPECT_FALSE(VersaoSite::ler_json(base::Json::parse(ruim)).has_value());
    }
    // A digest that is not 64 hexadecimal digits, or a size that is not a natural number, reads as absent.
    auto sem = VersaoSite::ler_json(base::Json::parse(R"({"versao": "1", "url": "u", "sha256": "abc", "tamanho": -5})"));
    ASSERT_TRUE(sem.has_value());
    EXPECT_FALSE(sem->sha256.has_value());
    EXPECT_FALSE(sem->tamanho.has_value());
}

// ---- against the fake site ----

// An installer of `n` bytes that starts with `cabecalho` (the fake system's "MZ" by default).
std::string instalador(std::size_t n, std::string_view cabecalho = "MZ") {
    std::string s(n, '\0');
    // Fills the body with a pattern that runs through all 256 byte values before it repeats: 7,
    // 138, 13 and so on, since 2 * 131 + 7 = 269 and 269 - 256 = 13. Zero bytes and line ends are
    // therefore in it, and a download that altered or cut them would not compare equal.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131u + 7u) & 0xFF);
    // The header overwrites as many bytes as it has, so the total stays n. The tests at the
    // 1,000,000-byte limit rely on that exact length.
    s.replace(0, cabecalho.size(), cabecalho);
    return s;
}

// A header that was not sent reads as an empty text, so the comparison in the test fails with a
// message instead of reading past the end of the map.
std::string cabecalho(const httplib::Headers& h, const std::string& nome) {
    const auto it = h.find(nome);
    return it == h.end() ? std::string() : it->second;
}

// Each test gets its own application and its own HTTPS server on a free port. The server's
// handlers run on other threads and answer from the fields below, which the test changes between
// calls; the commands themselves go through chamar, as the page's calls do.
struct Atualizacao : testes::AppFalsa {
    // Must stay declared before servidor, whose initialiser builds the certificate paths from it;
    // members are initialised in the order of their declaration.
    const std::string pasta_tls = ::qel::testes::fonte() + "/tests/falsos/tls/";
    httplib::SSLServer servidor{(pasta_tls + "servidor.pem").c_str(), (pasta_tls + "servidor-chave.pem").c_str()};
    std::thread thread;
    int porta = 0;

    // Guards the answers and the recorded headers below, which the test's thread and the server's
    // handlers both touch. Hold it for any new access from a test.
    std::mutex trava;
    int status_manifesto = 200;
    std::string manifesto;
    std::string tipo_manifesto = "application/json";
    int status_instalador = 200;
    std::string corpo_instalador;
    std::vector<httplib::Headers> pedidos_manifesto;
    // Atomic because the tests read it without taking the lock.
    std::atomic<int> pedidos_instalador{0};

    // The order matters: handlers are registered before the server listens, the port is bound
    // before the thread starts so that site() can name it, and the product address is set last
    // because it holds that port.
    void SetUp() override {
        AppFalsa::SetUp();
        ASSERT_TRUE(servidor.is_valid());
        servidor.Get("/desktop-version.json", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard t(trava);
            pedidos_manifesto.push_back(req.headers);
            res.status = status_manifesto;
            res.set_content(manifesto, tipo_manifesto);
        });
        servidor.Get(R"(/baixar/.*)", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard t(trava);
            ++pedidos_instalador;
            res.status = status_instalador;
            res.set_content(corpo_instalador, "application/octet-stream");
        });
        // Binding here, not in the thread, makes the port known at once and lets a failure stop
        // the test before anything waits for the server.
        porta = servidor.bind_to_any_port("127.0.0.1");
        ASSERT_GT(porta, 0);
        thread = std::thread([this] { servidor.listen_after_bind(); });
        while (!servidor.is_running()) std::this_thread::yield();
        // The server's certificate is signed by the test CA, so without this extra authority the
        // client would refuse the connection and each check would look like a site that is down.
        base::http_testes::ca_extra(pasta_tls + "ca.pem");
        enderecos_app().definir(base::Endereco::site_produto, site());
    }
    void TearDown() override {
        base::http_testes::limpar();
        // Ends listen_after_bind in the thread; joining before this call would wait for ever. One
        // test has already stopped the server by itself, so this must also work on a stopped one.
        servidor.stop();
        // SetUp can fail before the thread is started, and TearDown runs even then, so there may
        // be nothing to join. A running thread must be joined, as destroying it unjoined ends the
        // whole test program.
        if (thread.joinable()) thread.join();
        AppFalsa::TearDown();
    }

    std::string site() const { return "https://127.0.0.1:" + std::to_string(porta); }
    std::string url_instalador() const { return site() + "/baixar/Qel-9.9.9-setup.exe"; }
    void servir_manifesto(int status, std::string corpo, std::string tipo = "application/json") {
        std::lock_guard t(trava);
        status_manifesto = status;
        manifesto = std::move(corpo);
        tipo_manifesto = std::move(tipo);
    }
    void servir_instalador(int status, std::string corpo) {
        std::lock_guard t(trava);
        status_instalador = status;
        corpo_instalador = std::move(corpo);
    }
    Recebido verificar() { return chamar("atualizacao_verificar", "{}"); }
    Recebido instalar(const base::Json& versao) { return chamar("atualizacao_instalar", base::Json{{"versao", versao}}.dump()); }
    // The digest is that of the body passed in, not of what the server will send, so a test can
    // make the two disagree. The size is left out, and tests that need it add tamanho themselves.
    // An empty url means the usual installer address.
    base::Json versao_com(const std::string& corpo, std::string url = "") {
        return base::Json{{"versao", "9.9.9"}, {"url", url.empty() ? url_instalador() : url}, {"sha256", base::sha256_hex(corpo)}};
    }
    // The default name is the one nome_instalador makes from version 9.9.9, the version versao_com
    // puts in its records; change them together.
    std::filesystem::path arquivo(const std::string& nome = "Qel-9.9.9-setup.exe") const { return dir / kPastaAtualizacao / nome; }
    static std::string ler(const std::filesystem::path& p) {
        // Binary mode keeps the bytes as they are on disk. A missing file reads as an empty text,
        // which no installer body equals.
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Nothing reached the system's installer and the application goes on.
    void nada_instalado() {
        EXPECT_TRUE(plat.sistema_falso().instalados.empty());
        EXPECT_FALSE(plat.codigo_saida().has_value());
    }
};

TEST_F(Atualizacao, ManifestoOfereceSoVersaoMaisNova) {
    const std::string url = site() + "/baixar/q.exe";
    struct Caso {
        const char* nome;
        std::string versao;
        bool oferece;
    };
    // The version is compared by its numbers but handed on as written. The case with v and blanks
    // reads as the running version and is not offered, although the texts differ.
    const Caso casos[] = {
        {"mais nova", "99.0.0", true},
        {"a mesma", std::string(versao_do_app()), false},
        {"mais velha", "0.0.1", false},
        {"a mesma com v e brancos", " v" + std::string(versao_do_app()) + " ", false},
        {"a mesma com um .0", std::string(versao_do_app()) + ".0", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The keys are given in another order and with an extra one, while the expected answer
        // holds versao and url alone: the page gets the record as read, not the manifest's own
        // text.
        servir_manifesto(200, base::Json{{"url", url}, {"versao", c.versao}, {"extra", true}}.dump());
        const Recebido r = verificar();
        ASSERT_EQ(r.tipo, Recebido::Tipo::json) << r.texto;
        if (c.oferece)
            EXPECT_EQ(r.texto, (base::Json{{"versao", c.versao}, {"url", url}}.dump()));
        else
            EXPECT_EQ(r.texto, "null");
    }
    // Every check goes to the network, with no-cache and the site's user agent, and no Accept of our own (the
    // client's default stays).
    std::lock_guard t(trava);
    // One request per case, so an answer kept from an earlier check would show up here as a
    // smaller count. The lock above is needed because the handlers fill this list.
    ASSERT_EQ(pedidos_manifesto.size(), std::size(casos));
    for (const auto& h : pedidos_manifesto) {
        EXPECT_EQ(cabecalho(h, "Cache-Control"), "no-cache");
        EXPECT_EQ(cabecalho(h, "User-Agent"), "QelBrowser/1.0 (+" + site() + ")");
        EXPECT_NE(cabecalho(h, "Accept"), "application/json");
    }
}

TEST_F(Atualizacao, ManifestoComDefeitoDaNull) {
    const std::string boa = site() + "/baixar/q.exe";
    struct Caso {
        const char* nome;
        int status;
        std::string corpo;
    };
    // Apart from the defect named, the cases offer version 99.0.0 on the right site, so nothing
    // but that defect can explain the null. With site() + "0" the extra digit lengthens the port,
    // which a comparison without the closing slash would let through. The last body is valid JSON
    // of more than 70 * 1024 = 71,680 bytes, above the limit of 65,536.
    const Caso casos[] = {
        {"304", 304, base::Json{{"versao", "99.0.0"}, {"url", boa}}.dump()},
        {"500", 500, base::Json{{"versao", "99.0.0"}, {"url", boa}}.dump()},
        {"JSON quebrado", 200, R"({"versao": "99.0.0", "url": )"},
        {"texto depois do valor", 200, base::Json{{"versao", "99.0.0"}, {"url", boa}}.dump() + " x"},
        {"falta url", 200, R"({"versao": "99.0.0"})"},
        {"versao número", 200, base::Json{{"versao", 99}, {"url", boa}}.dump()},
        {"outro host", 200, base::Json{{"versao", "99.0.0"}, {"url", "https://outro.teste/q.exe"}}.dump()},
        {"o site por http", 200, base::Json{{"versao", "99.0.0"}, {"url", "http://127.0.0.1:" + std::to_string(porta) + "/q.exe"}}.dump()},
        {"host que só começa igual", 200, base::Json{{"versao", "99.0.0"}, {"url", site() + "0/q.exe"}}.dump()},
        // The manifest is a few dozen bytes: a body past 64 KiB is not one and is not held.
        {"grande demais", 200, R"({"versao": "99.0.0", "url": ")" + boa + R"(", "x": ")" + std::string(70 * 1024, 'x') + R"("})"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        servir_manifesto(c.status, c.corpo);
        const Recebido r = verificar();
        // A defect is answered as a JSON null and not as an error, so the page sees the same as
        // when there is no newer version.
        EXPECT_EQ(r.tipo, Recebido::Tipo::json);
        EXPECT_EQ(r.texto, "null");
    }
}

TEST_F(Atualizacao, ManifestoDecodificadoPeloCharsetDeclarado) {
    // ISO-8859-1 reads as windows-1252: the byte E7 is a c with cedilla, kept in the record as UTF-8.
    servir_manifesto(200, "{\"versao\": \"99.0.0\", \"url\": \"" + site() + "/baixar/a\xe7\xe3o.exe\"}",
                     "application/json; charset=ISO-8859-1");
    const Recebido r = verificar();
    // Bytes E7 and E3 are not valid UTF-8 in this place, so a reader that ignored the declared
    // charset could not produce this text.
    EXPECT_EQ(r.texto, (base::Json{{"versao", "99.0.0"}, {"url", site() + "/baixar/ação.exe"}}.dump()));
}

TEST_F(Atualizacao, SiteForaDoArDaNull) {
    // The configured address still names the port that has just closed, so the request fails to
    // connect. That too must end in null, not in an error.
    servidor.stop();
    EXPECT_EQ(verificar().texto, "null");
}

TEST_F(Atualizacao, InstalarBaixaConfereGuardaEntregaESai) {
    // Comfortably above the 1,000,000 bytes an installer needs to be accepted.
    const std::string corpo = instalador(1'200'000);
    servir_instalador(200, corpo);
    // A file of the same name from an earlier try is replaced.
    std::filesystem::create_directories(arquivo().parent_path());
    std::ofstream(arquivo()) << "velho";
    base::Json versao = versao_com(corpo);
    // The announced size is optional; here it equals the body, so this is the path where size,
    // header and digest are all checked and agree.
    versao["tamanho"] = corpo.size();
    const Recebido r = instalar(versao);
    ASSERT_EQ(r.tipo, Recebido::Tipo::json) << r.texto;
    EXPECT_EQ(r.texto, "null");
    EXPECT_EQ(ler(arquivo()), corpo);
    // The fake system records the file's path, a blank and the path of the running program, which
    // the real call receives as its second argument.
    EXPECT_EQ(plat.sistema_falso().instalados, std::vector<std::string>{arquivo().string() + " /opt/qel/qel"});
    // An exit code is present once the application has been told to end, so 0 here means both that
    // it was asked to leave and that it leaves as a success.
    EXPECT_EQ(plat.codigo_saida(), 0);
}

TEST_F(Atualizacao, InstaladorRecusadoAntesDeChegarAoSistema) {
    const std::string bom = instalador(1'000'000);
    struct Caso {
        const char* nome;
        int status;
        std::string corpo;
        base::Json versao;  // null: the record for `corpo` on the site
        std::string erro;
        // Tells whether the request should reach the server. It is false for refusals that the
        // record alone decides: no digest, or an address off the site.
        bool baixou;
    };
    // Longer than 1,000,000 bytes on purpose: the size check passes and the missing "MZ" is what
    // refuses the page.
    const std::string html = "<!doctype html><html>" + std::string(1'100'000, ' ') + "</html>";
    base::Json resumo_errado = versao_com(bom);
    // A well-formed digest of other content. A malformed one would read as absent and give the
    // error for a missing digest instead.
    resumo_errado["sha256"] = base::sha256_hex("outra coisa");
    base::Json sem_resumo = versao_com(bom);
    sem_resumo.erase("sha256");
    base::Json tamanho_menor = versao_com(bom);
    // The body has 1,000,000 bytes. Announcing 900,000 makes it too long and stops the download;
    // announcing 1,000,001 lets it finish one byte short, and the finished file is refused. The
    // two give different error texts.
    tamanho_menor["tamanho"] = 900'000;
    base::Json tamanho_maior = versao_com(bom);
    tamanho_maior["tamanho"] = 1'000'001;
    // Where the last fields hold no record, the digest is right for the body sent, so the refusal
    // comes from the length, the header or the status. 999,999 bytes is one below the accepted
    // minimum. The 404 sends a good installer, which shows that the status alone is enough to
    // refuse it.
    const Caso casos[] = {
        {"999.999 bytes com MZ", 200, instalador(999'999), nullptr, std::string(kErroNaoInstalador), true},
        {"página HTML com 200", 200, html, nullptr, std::string(kErroNaoInstalador), true},
        {"sem o cabeçalho do sistema", 200, instalador(1'000'000, "ZM"), nullptr, std::string(kErroNaoInstalador), true},
        {"404", 404, bom, nullptr, "HTTP 404 Not Found", true},
        {"SHA-256 errado", 200, bom, resumo_errado, std::string(kErroResumo), true},
        {"sem SHA-256", 200, bom, sem_resumo, std::string(kErroSemResumo), false},
        {"fora do site", 200, bom, versao_com(bom, "https://outro.teste/q.exe"), std::string(kErroForaDoSite), false},
        {"o site por http", 200, bom, versao_com(bom, "http://127.0.0.1:" + std::to_string(porta) + "/baixar/q.exe"),
         std::string(kErroForaDoSite), false},
        // The server sends more than the manifest announced: the download stops one byte past it.
        {"maior que o tamanho do manifesto", 200, bom, tamanho_menor, "a resposta passou do tamanho permitido", true},
        {"menor que o tamanho do manifesto", 200, bom, tamanho_maior, std::string(kErroNaoInstalador), true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        servir_instalador(c.status, c.corpo);
        // The counter runs on through the whole table, so each case looks at the difference.
        const int antes = pedidos_instalador.load();
        const Recebido r = instalar(c.versao.is_null() ? versao_com(c.corpo) : c.versao);
        EXPECT_EQ(r.tipo, Recebido::Tipo::erro);
        EXPECT_EQ(r.texto, c.erro);
        EXPECT_EQ(pedidos_instalador.load() - antes, c.baixou ? 1 : 0);
        // The path is the one a successful install would use, so a refused download must not leave
        // a file there that could be taken for a checked one.
        EXPECT_FALSE(std::filesystem::exists(arquivo()));
        nada_instalado();
    }
}

TEST_F(Atualizacao, FalhasDepoisDoDownloadNaoEncerramOApp) {
    const std::string corpo = instalador(1'000'000);
    servir_instalador(200, corpo);
    // Without the path of the running program there is nothing to give the installer as its second
    // argument. The install must end with its own error before the system is called.
    plat.ajustar([](auto& s) { s.executavel.reset(); });
    Recebido r = instalar(versao_com(corpo));
    EXPECT_EQ(r.texto, kErroExecutavel);
    nada_instalado();

    // Restores the path so that this second try gets as far as the system's installer, which now
    // refuses. Its text must reach the page unchanged, and the application must stay open because
    // it leaves only after the installer has accepted the file.
    plat.ajustar([](auto& s) {
        s.executavel = "/opt/qel/qel";
        s.instalar_recusa = "nenhum instalador de pacotes";
    });
    r = instalar(versao_com(corpo));
    EXPECT_EQ(r.tipo, Recebido::Tipo::erro);
    EXPECT_EQ(r.texto, "nenhum instalador de pacotes");
    EXPECT_FALSE(plat.codigo_saida().has_value());
    // The checked file stays for a later try.
    EXPECT_EQ(ler(arquivo()), corpo);
}

TEST_F(Atualizacao, FormatoDoSistemaDecideCabecalhoENome) {
    const std::string corpo = instalador(1'000'000, std::string_view("!<arch>\ndebian-binary"));
    servir_instalador(200, corpo);
    // The pair gives the bytes a package must start with and the ending of its file name; both
    // checks below follow from it and not from the platform the test runs on.
    plat.ajustar([](auto& s) { s.formato_pacote = {"!<arch>\ndebian-binary", ".deb"}; });
    const Recebido r = instalar(versao_com(corpo));
    EXPECT_EQ(r.texto, "null");
    EXPECT_EQ(ler(arquivo("Qel-9.9.9.deb")), corpo);
    // A Windows installer is not this system's package.
    servir_instalador(200, instalador(1'000'000));
    // The digest matches the body served, so the "MZ" start is the one thing wrong with it.
    EXPECT_EQ(instalar(versao_com(instalador(1'000'000))).texto, kErroNaoInstalador);
}

TEST_F(Atualizacao, ArgumentoQueNaoEVersaoSiteRecusadoSemRede) {
    // In turn: no argument, a text in place of the record, a record without url, and a url that is
    // a number.
    for (const char* corpo : {R"({})", R"({"versao": "9.9.9"})", R"({"versao": {"versao": "9.9.9"}})",
                              R"({"versao": {"versao": "9.9.9", "url": 3}})"}) {
        SCOPED_TRACE(corpo);
        const Recebido r = chamar("atualizacao_instalar", corpo);
        EXPECT_EQ(r.tipo, Recebido::Tipo::erro);
    }
    // The argument is read before any download starts, so a bad one costs no request.
    EXPECT_EQ(pedidos_instalador.load(), 0);
    nada_instalado();
}

// Checks the fake itself: the other tests take an empty list as proof that nothing was installed,
// which holds only if the fake records what it accepts and nothing it refuses.
TEST_F(Atualizacao, SistemaFalsoGuardaOQueRecebeu) {
    const auto comum = dir / "pacote.deb";
    std::ofstream(comum) << "x";
    // dir is a folder, so it stands for a path that is not a regular file.
    EXPECT_FALSE(plat.sistema().instalar_pacote(dir, "/opt/qel/qel").has_value());
    EXPECT_TRUE(plat.sistema_falso().instalados.empty());
    EXPECT_TRUE(plat.sistema().instalar_pacote(comum, "/opt/qel/qel").has_value());
    EXPECT_EQ(plat.sistema_falso().instalados, std::vector<std::string>{comum.string() + " /opt/qel/qel"});
}

}  // namespace
}  // namespace qel::atualizacao
