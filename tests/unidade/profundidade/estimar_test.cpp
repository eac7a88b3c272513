// The estimate and the request path with ONNX Runtime and the tiny networks: the session's life (loaded by the
// first estimate, released by the idle watchdog unless an estimate runs, released on demand), the fetch as a
// browser would make it, one model download for concurrent first requests, `ms` without the download, and the
// guard on a redirect.
#include "tests/comum/pasta_temporaria.hpp"
#include "tests/comum/png_teste.hpp"

#include "../../falsos/servidor_local.hpp"
#include "base/arquivos_modelos.hpp"
#include "base/enderecos.hpp"
#include "base/http_testes.hpp"
#include "base/log.hpp"
#include "base/relogio.hpp"
#include "base/sha256.hpp"
#include "lib/processo.hpp"
#include "plataforma/falsa/falsa.hpp"
#include "profundidade/estimar.hpp"
#include "profundidade/profundidade.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include "tests/comum/caminhos.hpp"

namespace qel::profundidade {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path modelos_profundidade() { return ::qel::testes::caminho_do_ambiente("QEL_MODELO_PROFUNDIDADE"); }

std::string ler_bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(ProfundidadeConstantes, Padroes) {
    EXPECT_EQ(kIntervaloSoltar, 500ms);
    EXPECT_EQ(kOciosoSoltar, 3s);
    EXPECT_EQ(kTempoPedido, 12s);
    EXPECT_EQ(kMaxBytesImagem, 15'728'640u);
    EXPECT_EQ(kThreadsIntra, 2);
    EXPECT_EQ(base::arquivo_modelo_padrao(base::ArquivoModelo::profundidade_modelo).tamanho, 27'258'801u);
    EXPECT_EQ(base::arquivo_modelo_padrao(base::ArquivoModelo::profundidade_modelo).caminho,
              "/onnx-community/depth-anything-v2-small/resolve/main/onnx/model_quantized.onnx");
}

TEST(ProfundidadeTamanhos, PhotoAndMap) {
    struct Caso {
        std::uint32_t w, h;
        Tamanho foto, mapa;
    };
    const Caso casos[] = {
        {100, 80, {1600, 1280}, {512, 410}},  // enlarged
        {4000, 3000, {1600, 1200}, {512, 384}},
        {1600, 1600, {1600, 1600}, {512, 512}},
        {1, 10000, {1, 1600}, {1, 512}},  // a side never rounds to 0
        {3, 2, {1600, 1067}, {512, 341}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.w << " × " << c.h);
        const auto f = tamanho_foto(c.w, c.h);
        EXPECT_EQ(f, c.foto);
        EXPECT_EQ(tamanho_mapa(f.largura, f.altura), c.mapa);
    }
    EXPECT_EQ(tamanho_mapa(300, 200), (Tamanho{300, 200}));  // never enlarged
}

TEST(ProfundidadeMapa, QuantisedOverTheFiniteRange) {
    std::vector<float> v(kValoresRede, 2.0f);
    v[0] = 1.0f;
    v[1] = 3.0f;
    v[2] = std::numeric_limits<float>::quiet_NaN();
    v[3] = 1.5f;  // a quarter of the range: 63.75 rounds to 64
    const Imagem m = mapa_quantizar(v);
    ASSERT_EQ(m.largura, kLadoRede);
    ASSERT_EQ(m.canais, 1);
    EXPECT_EQ(m.pixels[0], 0);
    EXPECT_EQ(m.pixels[1], 255);
    EXPECT_EQ(m.pixels[2], 0);  // NaN
    EXPECT_EQ(m.pixels[3], 64);
    EXPECT_EQ(m.pixels[4], 128);  // 127.5 rounds away from zero
    // A constant output: the range is taken as 1e-6 and every value maps to 0.
    const Imagem c = mapa_quantizar(std::vector<float>(kValoresRede, 7.25f));
    EXPECT_EQ(std::count(c.pixels.begin(), c.pixels.end(), 0), static_cast<long>(kValoresRede));
}

TEST(ProfundidadeEntrada, NormalisedPlanes) {
    Imagem o{10, 7, 3, {}};
    for (int i = 0; i < 70; ++i) o.pixels.insert(o.pixels.end(), {255, 0, 51});
    const auto v = entrada_rede(o);
    ASSERT_EQ(v.size(), 3 * kValoresRede);
    EXPECT_FLOAT_EQ(v[0], (1.0f - 0.485f) / 0.229f);
    EXPECT_FLOAT_EQ(v[kValoresRede + 17], (0.0f - 0.456f) / 0.224f);
    EXPECT_FLOAT_EQ(v[2 * kValoresRede + kValoresRede - 1], (51.0f / 255.0f - 0.406f) / 0.225f);
}

TEST(ProfundidadeFoto, AlphaBelow245RefusesThePhoto) {
    for (auto [alfa, aceita] : {std::pair<std::uint8_t, bool>{244, false}, {245, true}, {0, false}}) {
        SCOPED_TRACE(int(alfa));
        Imagem o{1600, 2, 4, std::vector<std::uint8_t>(1600 * 2 * 4, 255)};
        o.pixels[(1600 + 900) * 4 + 3] = alfa;
        const auto r = foto_preparar(o);
        ASSERT_EQ(r.has_value(), aceita);
        if (aceita) EXPECT_EQ(r->canais, 3);
        else EXPECT_EQ(r.error(), "imagem transparente");
    }
}

struct Prof : ::testing::Test {
    plataforma::falsa::PlataformaFalsa plat;
    base::RelogioFalso relogio;
    fs::path programa = fs::read_symlink("/proc/self/exe").parent_path();
    testes::PastaTemporaria temporaria{"qel-prof"};
    std::shared_ptr<Processo> processo = std::make_shared<Processo>();
    std::shared_ptr<Profundidade> p;
    std::mutex trava_linhas;
    std::vector<std::string> linhas;

    void SetUp() override {
        plat.ajustar([this](auto& s) { s.executavel = (programa / "qel_testes").string(); });
        base::log_capturar([this](std::string_view l) {
            std::lock_guard t(trava_linhas);
            linhas.emplace_back(l);
        });
        p = tres_d_carregar_ajustes(temporaria.caminho(), programa, plat.sistema(), relogio, processo);
        processo->tres_d_ligado = true;
    }
    void TearDown() override {
        base::log_capturar(nullptr);
        base::arquivos_modelos_testes::restaurar();
        base::http_testes::limpar();
    }
    void instalar(const char* modelo) { fs::copy_file(modelos_profundidade() / modelo, p->pasta / kArquivoModelo); }
    std::size_t contar(std::string_view linha) {
        std::lock_guard t(trava_linhas);
        return static_cast<std::size_t>(std::count(linhas.begin(), linhas.end(), linha));
    }
};

TEST_F(Prof, TheSessionIsLoadedByAnEstimateAndReleasedWhenIdle) {
    instalar("media.onnx");
    base::arquivos_modelos_testes::definir(base::ArquivoModelo::profundidade_modelo,
                                           {"/m", fs::file_size(modelos_profundidade() / "media.onnx"), "00"});
    profundidade_tarefa_soltar(p);
    EXPECT_FALSE(profundidade_carregada(*p));
    const auto r = profundidade_estimar(*p, testes::png_liso(40, 30, 10, 20, 30));
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->largura, 1600u);
    EXPECT_EQ(r->altura, 1200u);
    EXPECT_TRUE(profundidade_carregada(*p));
    profundidade_marcar_uso(*p);
    relogio.avancar(2500ms);
    EXPECT_TRUE(profundidade_carregada(*p)) << "released before 3 idle seconds";
    {
        // A running estimate (here another thread) holds the session's lock: the watchdog skips its rounds
        // instead of waiting.
        std::promise<void> ocupada, liberar;
        std::thread estimativa([&] {
            std::lock_guard t(p->trava_sessao);
            ocupada.set_value();
            liberar.get_future().wait();
        });
        ocupada.get_future().wait();
        relogio.avancar(1000ms);
        EXPECT_NE(p->sessao, nullptr);
        liberar.set_value();
        estimativa.join();
    }
    relogio.avancar(500ms);
    EXPECT_FALSE(profundidade_carregada(*p));
    EXPECT_EQ(contar("[profundidade] parado — saiu da memória"), 1u);
    relogio.avancar(5s);
    EXPECT_EQ(contar("[profundidade] parado — saiu da memória"), 1u) << "logged only when a session went";
    // On demand (lite mode): loaded again, then released at once.
    ASSERT_TRUE(profundidade_estimar(*p, testes::png_liso(40, 30, 10, 20, 30)).has_value());
    profundidade_soltar(*p);
    EXPECT_FALSE(profundidade_carregada(*p));
}

// With no session open the watchdog keeps no timer; an estimate opens one and starts it again, and the release
// ends it.
TEST_F(Prof, WithNoSessionTheWatchdogKeepsNoTimer) {
    instalar("media.onnx");
    base::arquivos_modelos_testes::definir(base::ArquivoModelo::profundidade_modelo,
                                           {"/m", fs::file_size(modelos_profundidade() / "media.onnx"), "00"});
    profundidade_tarefa_soltar(p);
    relogio.avancar(500ms);
    EXPECT_EQ(relogio.temporizadores_pendentes(), 0u);
    ASSERT_TRUE(profundidade_estimar(*p, testes::png_liso(40, 30, 10, 20, 30)).has_value());
    profundidade_marcar_uso(*p);
    EXPECT_EQ(relogio.temporizadores_pendentes(), 1u);
    relogio.avancar(3500ms);
    EXPECT_FALSE(profundidade_carregada(*p));
    EXPECT_EQ(relogio.temporizadores_pendentes(), 0u);
}

TEST_F(Prof, RuntimeAndModelErrorsAreTheirTexts) {
    // No model file: the runtime's own text for the missing file; a failed load leaves nothing loaded.
    const auto sem = profundidade_estimar(*p, testes::png_liso(8, 8, 1, 2, 3));
    ASSERT_FALSE(sem.has_value());
    EXPECT_NE(sem.error().find(std::string(kArquivoModelo)), std::string::npos) << sem.error();
    EXPECT_FALSE(profundidade_carregada(*p));
    // Undecodable bytes are refused before the network is touched.
    EXPECT_EQ(profundidade_estimar(*p, "GIF89a").error().rfind("imagem ilegível: ", 0), 0u);
}

struct Pedido : Prof {
    falsos::ServidorLocal site;
    falsos::ServidorLocal interno;  // a server on this machine that no fetch of a site's address may reach
    std::atomic<int> modelos{0};
    std::atomic<int> fotos{0};
    std::atomic<bool> hub_falhando{false};
    std::string agente, aceitar;
    std::mutex trava;
    std::chrono::milliseconds atraso_modelo{0};
    const std::string foto = testes::png_liso(64, 48, 200, 100, 50);
    const std::string modelo = ler_bytes(modelos_profundidade() / "media.onnx");
    base::Enderecos enderecos;

    void SetUp() override {
        Prof::SetUp();
        site.rotas.Get("/foto.png", [this](const httplib::Request& req, httplib::Response& res) {
            ++fotos;
            {
                std::lock_guard t(trava);
                agente = req.get_header_value("User-Agent");
                aceitar = req.get_header_value("Accept");
            }
            res.set_content(foto, "image/png");
        });
        site.rotas.Get("/desvio", [this](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", interno.url("/foto.png"));
        });
        interno.rotas.Get("/foto.png", [this](const httplib::Request&, httplib::Response& res) {
            ++fotos;
            res.set_content(foto, "image/png");
        });
        ASSERT_TRUE(interno.iniciar());
        site.rotas.Get("/modelo.onnx", [this](const httplib::Request&, httplib::Response& res) {
            ++modelos;
            if (hub_falhando) {
                res.status = 503;
                return;
            }
            std::this_thread::sleep_for(atraso_modelo);  // a slow hub: the download takes this long
            res.set_content(modelo, "application/octet-stream");
        });
        ASSERT_TRUE(site.iniciar());
        const std::string local = "127.0.0.1:" + std::to_string(site.porta());
        base::http_testes::conectar_a("fotos.teste:80", local);
        base::http_testes::tratar_como_externo(local);
        enderecos.definir(base::Endereco::hub_modelos, site.base());
        base::arquivos_modelos_testes::definir(base::ArquivoModelo::profundidade_modelo,
                                               {"/modelo.onnx", modelo.size(), base::sha256_hex(modelo)});
        processo->tres_d_recurso = true;
        processo->tres_d_ligado = true;
    }
};

TEST_F(Pedido, FetchedAsABrowserWouldAndTheModelBroughtOnce) {
    atraso_modelo = 3000ms;
    // Each request with its wall time: the download's 3 s are in it, and must not be in `ms`.
    const auto pedir = [&] {
        const auto inicio = std::chrono::steady_clock::now();
        auto r = profundidade_baixar_e_estimar(*p, enderecos, "http://fotos.teste/foto.png");
        return std::pair(std::move(r), std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio));
    };
    auto a = std::async(std::launch::async, pedir);
    auto b = std::async(std::launch::async, pedir);
    const auto [ra, ta] = a.get();
    const auto [rb, tb] = b.get();
    ASSERT_TRUE(ra.has_value()) << ra.error();
    ASSERT_TRUE(rb.has_value()) << rb.error();
    EXPECT_EQ(modelos.load(), 1) << "two first requests share one download";
    EXPECT_EQ(fotos.load(), 2);
    EXPECT_TRUE(profundidade_modelo_presente(*p));
    // The estimate alone is timed: both waited for the one download, neither reports it.
    EXPECT_LE(ra->ms + 2500, static_cast<std::uint64_t>(ta.count()));
    EXPECT_LE(rb->ms + 2500, static_cast<std::uint64_t>(tb.count()));
    std::lock_guard t(trava);
    EXPECT_EQ(agente, "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 Safari/537.36 Qel");
    EXPECT_EQ(aceitar, "image/avif,image/webp,image/png,image/jpeg,image/*;q=0.8");
}

// A model file of the right size whose bytes are wrong. Regression: it was trusted for good, and every request
// failed to open it. Now the opening's failure has the file checked against its digest.
TEST_F(Pedido, AModelThatDoesNotOpenIsCheckedAgainstItsDigest) {
    const std::string danificado(modelo.size(), 'x');
    struct Caso {
        const char* nome;
        bool digest_do_danificado;  // the setting's digest is the damaged bytes' own
        bool hub_falha;
        bool estima;
        int baixados;
        bool fica_o_danificado;
    };
    const Caso casos[] = {
        {"danificado: baixado de novo e estimado", false, false, true, 1, false},
        {"danificado e o hub falha: diz os dois", false, true, false, 1, false},
        {"o digest confere: o erro da abertura, nada baixado", true, false, false, 0, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        profundidade_soltar(*p);
        p->conferido = false;
        modelos = 0;
        {
            std::ofstream f(p->pasta / kArquivoModelo, std::ios::binary | std::ios::trunc);
            f << danificado;
        }
        base::arquivos_modelos_testes::definir(
            base::ArquivoModelo::profundidade_modelo,
            {"/modelo.onnx", modelo.size(), base::sha256_hex(c.digest_do_danificado ? danificado : modelo)});
        hub_falhando = c.hub_falha;
        const auto r = profundidade_baixar_e_estimar(*p, enderecos, "http://fotos.teste/foto.png");
        EXPECT_EQ(r.has_value(), c.estima) << (r ? "" : r.error());
        EXPECT_EQ(modelos.load(), c.baixados);
        EXPECT_EQ(fs::exists(p->pasta / kArquivoModelo) && ler_bytes(p->pasta / kArquivoModelo) == danificado, c.fica_o_danificado);
        if (c.estima) EXPECT_EQ(ler_bytes(p->pasta / kArquivoModelo), modelo);
        if (c.hub_falha) EXPECT_EQ(r.error(), std::string(kErroDanificado) + "HTTP 503 Service Unavailable");
        if (c.fica_o_danificado) {
            // Checked once: the next request gives the opening's error again without hashing, and fetches nothing.
            EXPECT_TRUE(p->conferido);
            EXPECT_FALSE(profundidade_baixar_e_estimar(*p, enderecos, "http://fotos.teste/foto.png").has_value());
            EXPECT_EQ(modelos.load(), 0);
        }
    }
    EXPECT_EQ(contar("[profundidade] o modelo estava danificado (o SHA-256 não confere): apagado, baixando de novo"), 2u);
}

// Before the 3D mode lights up: the model comes and opens, or the person reads why the photos cannot get depth
// here, in Portuguese (regression: the mode lit up with no model to be had, and said nothing).
TEST_F(Pedido, PreparingThe3DModeBringsAndOpensTheModelOrSaysWhyNot) {
    processo->tres_d_ligado = false;  // asked before the mode is on
    const auto megabytes = std::to_string(modelo.size() / 1'000'000);
    struct Caso {
        const char* nome;
        bool recurso;
        bool hub_falha;
        bool danificado_conferido;  // a model on disk that does not open, its digest right
        std::string erro;           // empty: prepared
        std::string linha;          // the start of the log line that says why
    };
    const Caso casos[] = {
        {"the feature off", false, false, false, "fotos em 3D desligadas", ""},
        {"the hub fails", true, true, false,
         "Não consegui baixar o modelo das fotos em 3D (" + megabytes + " MB). Confira a internet e tente de novo.",
         "[profundidade] o modelo não veio para o modo 3D: HTTP 503 Service Unavailable"},
        {"a model that does not open", true, false, true,
         "As fotos em 3D não funcionam neste computador: o modelo de profundidade não abriu.",
         "[profundidade] o modelo não abriu para o modo 3D: "},
        {"brought and opened", true, false, false, "", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        profundidade_soltar(*p);
        p->conferido = false;
        modelos = 0;
        std::filesystem::remove(p->pasta / kArquivoModelo);
        const std::string danificado(modelo.size(), 'x');
        if (c.danificado_conferido) {
            std::ofstream(p->pasta / kArquivoModelo, std::ios::binary) << danificado;
            base::arquivos_modelos_testes::definir(base::ArquivoModelo::profundidade_modelo,
                                                   {"/modelo.onnx", modelo.size(), base::sha256_hex(danificado)});
        } else {
            base::arquivos_modelos_testes::definir(base::ArquivoModelo::profundidade_modelo,
                                                   {"/modelo.onnx", modelo.size(), base::sha256_hex(modelo)});
        }
        processo->tres_d_recurso = c.recurso;
        hub_falhando = c.hub_falha;
        {
            std::lock_guard t(trava_linhas);
            linhas.clear();
        }
        const auto r = profundidade_preparar(*p, enderecos);
        EXPECT_EQ(r ? std::string() : r.error(), c.erro);
        if (!c.linha.empty()) {
            std::lock_guard t(trava_linhas);
            EXPECT_TRUE(std::any_of(linhas.begin(), linhas.end(), [&](const std::string& l) { return l.starts_with(c.linha); }))
                << "no log line starting " << c.linha;
        }
        if (c.erro.empty()) {
            EXPECT_EQ(modelos.load(), 1);
            EXPECT_TRUE(profundidade_modelo_presente(*p));
            EXPECT_TRUE(profundidade_carregada(*p)) << "the network is open for the first photo";
        }
    }
    EXPECT_EQ(fotos.load(), 0) << "no photo is fetched to prepare";
}

TEST_F(Pedido, NothingIsFetchedUnlessTheFeatureAndTheModeAreOn) {
    for (auto [recurso, modo] : {std::pair{true, false}, {false, true}, {false, false}}) {
        processo->tres_d_recurso = recurso;
        processo->tres_d_ligado = modo;
        const auto r = profundidade_baixar_e_estimar(*p, enderecos, "http://fotos.teste/foto.png");
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), "fotos em 3D desligadas");
    }
    EXPECT_EQ(fotos.load(), 0);
    EXPECT_EQ(modelos.load(), 0);
}

TEST_F(Pedido, AnInternalHopIsRefusedAndAFailedRequestKeepsWhatItHad) {
    const auto r = profundidade_baixar_e_estimar(*p, enderecos, "http://fotos.teste/desvio");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "endereço interno");
    EXPECT_EQ(fotos.load(), 0) << "the redirect's internal target was reached";
    EXPECT_EQ(modelos.load(), 0) << "the model is fetched only for a photo that came";
    ASSERT_TRUE(profundidade_baixar_e_estimar(*p, enderecos, "http://fotos.teste/foto.png").has_value());
    // A later failure leaves the loaded session and the model in place.
    EXPECT_FALSE(profundidade_baixar_e_estimar(*p, enderecos, "http://fotos.teste/outra.png").has_value());
    EXPECT_TRUE(profundidade_carregada(*p));
    EXPECT_TRUE(profundidade_modelo_presente(*p));
}

}  // namespace
}  // namespace qel::profundidade
