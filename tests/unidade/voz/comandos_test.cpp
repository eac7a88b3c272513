// The voice commands through the dispatcher, on the scripted stand-in and a fake model hub: every step's event,
// log line and error text, the voice flag, the download rule, the audio decoding and the two mends (a refused
// second preparation leaves the flag; audio past 60 s is refused).
#include "voz/comandos.hpp"

#include "../comum/app_falsa.hpp"
#include "base/arquivos_modelos.hpp"
#include "base/base64.hpp"
#include "base/enderecos.hpp"
#include "base/json.hpp"
#include "base/sha256.hpp"
#include "classificador/classificador.hpp"
#include "lib/processo.hpp"
#include "motor/motor.hpp"
#include "nucleo/janela_evento.hpp"
#include "tests/falsos/servidor_local.hpp"
#include "voz/bibliotecas.hpp"
#include "voz/transcrever.hpp"
#include "voz/voz.hpp"
#include "voz_teste.hpp"
#include "tests/comum/caminhos.hpp"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qel::voz {
namespace {

namespace fs = std::filesystem;
using plataforma::falsa::Recebido;

constexpr std::string_view kRoteiro = "qel-parakeet roteiro\nsegmento Привет n={amostras} s={primeira}\np 0.5\n";
fs::path modelo_classificador() { return ::qel::testes::caminho_do_ambiente("QEL_MODELO_CLASSIFICADOR"); }

struct ComandosVoz : qel::testes::AppFalsa {
    CarregadorVoz slot;
    fs::path programa = dir / "programa";
    fs::path pasta_voz = dir / "voz";
    std::shared_ptr<Voz> v;
    falsos::ServidorLocal hub;
    std::atomic<int> pedidos{0};
    std::string servido{kRoteiro};  // what the hub serves as the model

    void SetUp() override {
        AppFalsa::SetUp();
        fs::create_directories(programa / "onnx");
        plat.ajustar([this](auto& s) { s.executavel = (programa / "qel").string(); });
        (void)testes::montar_voz(programa, {});
        v = voz_novo(dir, plat.sistema(), slot);
        app.estados.registrar(v);
        app.estados.registrar(classificador::classificador_novo(dir, programa, plat.sistema(), relogio));
        app.estados.registrar(motor::motor_novo(dir, programa / "llama", plat.sistema(), relogio));
        definir_modelo(kRoteiro);
        hub.rotas.Get("/voz.bin", [this](const httplib::Request&, httplib::Response& res) {
            ++pedidos;
            res.set_content(servido, "application/octet-stream");
        });
        ASSERT_TRUE(hub.iniciar());
        enderecos_app().definir(base::Endereco::hub_modelos, hub.base());
        relogio.definir_unix_ms(1'700'000'000'000);
    }
    void TearDown() override {
        // The state outlives this fixture inside the application; its context goes while the libraries are here.
        voz_soltar(*v);
        hub.parar();
        AppFalsa::TearDown();
        base::arquivos_modelos_testes::restaurar();
    }
    // The model the setting describes (size and digest): `conteudo`.
    void definir_modelo(std::string_view conteudo) {
        servido = conteudo;
        base::arquivos_modelos_testes::definir(base::ArquivoModelo::voz_modelo,
                                               {"/voz.bin", conteudo.size(), base::sha256_hex(conteudo)});
    }
    bool ligada() { return processo(app).voz_ligada.load(); }
    std::string log() const { return testes::ler_arquivo(pasta_voz / "voz.log"); }
    // The log's lines since the last call, each without its time stamp.
    std::vector<std::string> linhas_novas() {
        std::vector<std::string> r;
        const std::string t = log();
        std::size_t i = m_lido;
        while (i < t.size()) {
            const auto fim = t.find('\n', i);
            std::string l = t.substr(i, fim - i);
            EXPECT_TRUE(l.starts_with("[1700000000] ")) << l;
            r.push_back(l.substr(13));
            i = fim + 1;
        }
        m_lido = t.size();
        return r;
    }
    std::vector<std::string> estados() {
        plat.processar();
        std::vector<std::string> r;
        for (const auto& e : plat.eventos_emitidos())
            if (e.nome == kEventoVozEstado) r.push_back(e.payload);
        return r;
    }
    std::string audio_json(std::string_view bytes, std::string_view lingua = "null") {
        return R"({"audio":")" + base::base64_codificar(bytes) + R"(","lingua":)" + std::string(lingua) + "}";
    }
    // The real runtime beside the fake executable, the tiny classifier in the data folder with its digests.
    void instalar_classificador() {
        const fs::path testes_bin = fs::read_symlink("/proc/self/exe").parent_path();
        fs::create_symlink(testes_bin / "onnx" / "libonnxruntime.so.1", programa / "onnx" / "libonnxruntime.so.1");
        for (const auto& a : classificador::kArquivosClassificador) {
            const std::string conteudo = testes::ler_arquivo(modelo_classificador() / a.local);
            base::arquivos_modelos_testes::definir(a.configuracao, {"/" + std::string(a.local), conteudo.size(), base::sha256_hex(conteudo)});
            fs::copy_file(modelo_classificador() / a.local, dir / "classificador" / a.local);
        }
    }
    void preparar_ok() {
        const auto r = chamar("voz_preparar", "{}");
        ASSERT_EQ(r.tipo, Recebido::Tipo::json) << r.texto;
        (void)linhas_novas();
    }

private:
    std::size_t m_lido = 0;
};

const std::string kBaixando = "\"Baixando a voz da Qel (só na 1ª vez, ~416 MB)…\"";
const std::string kCarregando = "\"Carregando a voz…\"";

TEST_F(ComandosVoz, PrepararDownloadsThenLoads) {
    for (std::string_view antigo : kArquivosAntigos) testes::escrever_arquivo(pasta_voz / antigo, "velho");
    testes::escrever_arquivo(pasta_voz / "outro.txt", "fica");
    const auto r = chamar("voz_preparar", "{}");
    ASSERT_EQ(r.tipo, Recebido::Tipo::json) << r.texto;
    EXPECT_EQ(r.texto, "null");
    EXPECT_EQ(estados(), (std::vector<std::string>{kBaixando, kCarregando}));
    EXPECT_EQ(linhas_novas(), std::vector<std::string>{"preparar: ok (RAM livre agora: 8000 MB)"});
    EXPECT_TRUE(ligada());
    EXPECT_TRUE(voz_carregada(*v));
    EXPECT_EQ(testes::ler_arquivo(pasta_voz / kArquivoModeloVoz), kRoteiro);
    for (std::string_view antigo : kArquivosAntigos) EXPECT_FALSE(fs::exists(pasta_voz / antigo)) << antigo;
    EXPECT_TRUE(fs::exists(pasta_voz / "outro.txt"));
    EXPECT_EQ(pedidos, 1);
}

TEST_F(ComandosVoz, AModelOfTheExactSizeIsNotFetchedAgainAnyOtherSizeIs) {
    testes::escrever_arquivo(pasta_voz / kArquivoModeloVoz, kRoteiro);
    ASSERT_EQ(chamar("voz_preparar", "{}").texto, "null");
    EXPECT_EQ(estados(), std::vector<std::string>{kCarregando});
    EXPECT_EQ(pedidos, 0);
    chamar("voz_desligar", "{}");
    testes::escrever_arquivo(pasta_voz / kArquivoModeloVoz, std::string(kRoteiro) + "#");
    ASSERT_EQ(chamar("voz_preparar", "{}").texto, "null");
    EXPECT_EQ(estados(), (std::vector<std::string>{kCarregando, kBaixando, kCarregando}));
    EXPECT_EQ(pedidos, 1);
}

// A model of the exact size whose bytes are wrong (the stand-in refuses it). Regression: it was trusted for good
// and every preparation failed with the library's refusal. Now the refusal has the file checked against its
// digest: a damaged file is fetched again, with its own status, and loaded.
TEST_F(ComandosVoz, AModelTheLibraryRefusesIsCheckedAgainstItsDigest) {
    const std::string danificado(kRoteiro.size(), 'x');
    const std::string kDanificado = base::json_texto(base::Json(std::string(kEstadoDanificado)));
    const std::string kLinha = "preparar: o modelo estava danificado (o SHA-256 não confere): apagado, baixando de novo";
    struct Caso {
        const char* nome;
        bool digest_do_danificado;
        std::string servido;  // what the hub sends
        std::string erro;     // empty: the preparation succeeds
        int pedidos;
    };
    const std::string curto = std::string(kRoteiro).substr(0, 10);
    const Caso casos[] = {
        {"danificado: baixado de novo e carregado", false, std::string(kRoteiro), "", 1},
        {"danificado e o novo download falha", false, curto,
         std::string(kErroDanificado) + "veio 10 de " + std::to_string(kRoteiro.size()) + " bytes", 1},
        {"o digest confere: a recusa da biblioteca", true, std::string(kRoteiro), std::string(kErroModeloNaoCarregou), 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        voz_soltar(*v);
        v->conferido = false;
        pedidos = 0;
        const std::size_t antes = estados().size();
        testes::escrever_arquivo(pasta_voz / kArquivoModeloVoz, danificado);
        definir_modelo(c.digest_do_danificado ? danificado : std::string(kRoteiro));
        servido = c.servido;
        const auto r = chamar("voz_preparar", "{}");
        if (c.erro.empty()) {
            ASSERT_EQ(r.tipo, Recebido::Tipo::json) << r.texto;
            const auto todos = estados();
            EXPECT_EQ(std::vector<std::string>(todos.begin() + static_cast<std::ptrdiff_t>(antes), todos.end()),
                      (std::vector<std::string>{kCarregando, kDanificado, kCarregando}));
            EXPECT_EQ(testes::ler_arquivo(pasta_voz / kArquivoModeloVoz), kRoteiro);
            EXPECT_TRUE(voz_carregada(*v));
        } else {
            ASSERT_EQ(r.tipo, Recebido::Tipo::erro);
            EXPECT_EQ(r.texto, c.erro);
            EXPECT_FALSE(ligada());
        }
        EXPECT_EQ(pedidos, c.pedidos);
        const auto linhas = linhas_novas();
        EXPECT_EQ(std::count(linhas.begin(), linhas.end(), kLinha), c.pedidos) << ::testing::PrintToString(linhas);
        if (c.digest_do_danificado) {
            // Checked once: the next preparation meets the same refusal without hashing, and fetches nothing.
            EXPECT_TRUE(v->conferido);
            EXPECT_EQ(chamar("voz_preparar", "{}").texto, c.erro);
            EXPECT_EQ(pedidos, 0);
        }
    }
}

TEST_F(ComandosVoz, TooLittleMemoryRefusesBeforeAnything) {
    for (const auto& [livre, aceita] : {std::pair{699u, false}, std::pair{700u, true}}) {
        SCOPED_TRACE(livre);
        plat.ajustar([livre](auto& s) { s.memoria_livre_mb = livre; });
        const auto r = chamar("voz_preparar", "{}");
        if (aceita) {
            EXPECT_EQ(r.texto, "null");
            EXPECT_TRUE(ligada());
            continue;
        }
        const std::string msg = "Pouca memória livre (699 MB) — a voz precisa de uns 700 MB. Feche alguns programas e tente de novo.";
        ASSERT_EQ(r.tipo, Recebido::Tipo::erro);
        EXPECT_EQ(r.texto, msg);
        EXPECT_EQ(linhas_novas(), std::vector<std::string>{"preparar: " + msg});
        EXPECT_FALSE(ligada());
        EXPECT_TRUE(estados().empty());
        EXPECT_EQ(pedidos, 0);
    }
}

TEST_F(ComandosVoz, UnreadableMemoryGoesOnAndSaysSo) {
    plat.ajustar([](auto& s) { s.memoria_livre_mb = std::nullopt; });
    EXPECT_EQ(chamar("voz_preparar", "{}").texto, "null");
    EXPECT_EQ(linhas_novas(), std::vector<std::string>{"preparar: ok (RAM livre agora: ? MB)"});
}

TEST_F(ComandosVoz, AlreadyLoadedSkipsTheMemoryCheckTheDownloadAndTheLoad) {
    preparar_ok();
    const auto eventos = estados().size();
    plat.ajustar([](auto& s) { s.memoria_livre_mb = 100; });
    EXPECT_EQ(chamar("voz_preparar", "{}").texto, "null");
    EXPECT_EQ(estados().size(), eventos);
    EXPECT_EQ(linhas_novas(), std::vector<std::string>{"preparar: ok (RAM livre agora: 100 MB)"});
    EXPECT_TRUE(ligada());
}

TEST_F(ComandosVoz, AFailedDownloadReportsTheDownloadersTextAndClearsTheFlag) {
    definir_modelo(std::string(kRoteiro) + "mais");  // the hub serves fewer bytes than the setting says
    servido = kRoteiro;
    const auto r = chamar("voz_preparar", "{}");
    ASSERT_EQ(r.tipo, Recebido::Tipo::erro);
    const std::string esperado = "veio " + std::to_string(kRoteiro.size()) + " de " + std::to_string(kRoteiro.size() + 4) + " bytes";
    EXPECT_EQ(r.texto, esperado);
    EXPECT_EQ(linhas_novas(), std::vector<std::string>{"preparar: ERRO " + esperado});
    EXPECT_FALSE(ligada());
    EXPECT_FALSE(fs::exists(pasta_voz / kArquivoModeloVoz));
    // Nothing is left marked as preparing: the next call tries again.
    definir_modelo(kRoteiro);
    EXPECT_EQ(chamar("voz_preparar", "{}").texto, "null");
}

TEST_F(ComandosVoz, ALibraryThatDoesNotLoadFailsThePreparation) {
    fs::remove(programa / "voz" / "libparakeet.so");
    const auto r = chamar("voz_preparar", "{}");
    ASSERT_EQ(r.tipo, Recebido::Tipo::erro);
    EXPECT_TRUE(r.texto.starts_with("não consegui abrir libparakeet.so: ")) << r.texto;
    EXPECT_EQ(linhas_novas(), std::vector<std::string>{"preparar: ERRO " + r.texto});
    EXPECT_FALSE(ligada());
    EXPECT_EQ(pedidos, 0);  // the libraries are opened before a download: nothing fetched for nothing
    EXPECT_FALSE(voz_carregada(*v));
}

// A model that could not be verified, or that the library here cannot load, is refused before a single request:
// no "Baixando" status, the failure exit's line, the flag clear, and nothing left marked as preparing.
TEST_F(ComandosVoz, RefusedBeforeAnyByteIsFetched) {
    std::atomic<int> qualquer{0};
    hub.rotas.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++qualquer;
        res.status = 404;
    });
    struct Caso {
        const char* nome;
        std::function<void()> ajustar;
        std::string_view erro;
    };
    const Caso casos[] = {
        {"sem SHA-256 esperado",
         [] { base::arquivos_modelos_testes::definir(base::ArquivoModelo::voz_modelo, {"/voz.bin", kRoteiro.size(), ""}); },
         kErroSemDigest},
        // The published model (its size and digest) and the stand-in, which cannot load it: the user is told in
        // their own terms, with nothing of the libraries or their test models.
        {"modelo publicado", [] { base::arquivos_modelos_testes::restaurar(); }, "O ditado não está disponível nesta versão."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        c.ajustar();
        for (int vez = 0; vez < 2; ++vez) {  // the same answer again: the first one left nothing preparing
            const auto r = chamar("voz_preparar", "{}");
            ASSERT_EQ(r.tipo, Recebido::Tipo::erro);
            EXPECT_EQ(r.texto, c.erro);
            EXPECT_EQ(linhas_novas(), std::vector<std::string>{"preparar: ERRO " + std::string(c.erro)});
        }
        EXPECT_TRUE(estados().empty());
        EXPECT_FALSE(ligada());
        EXPECT_FALSE(voz_carregada(*v));
        EXPECT_FALSE(fs::exists(pasta_voz / kArquivoModeloVoz));
        EXPECT_EQ(pedidos + qualquer, 0);
    }
}

// A library that does not answer whether it can load a model is taken to load the one it is made for: the
// published model is fetched (here the hub has the wrong thing, so the downloader's size check answers).
TEST_F(ComandosVoz, ALibraryWithoutTheQuestionGetsThePublishedModelFetched) {
    fs::remove(programa / "voz" / "libparakeet.so");
    fs::create_symlink(testes::variantes_parakeet() / "libparakeet-sem-parakeet_model_supported.so",
                       programa / "voz" / "libparakeet.so");
    base::arquivos_modelos_testes::restaurar();
    const auto publicado = base::arquivo_modelo_padrao(base::ArquivoModelo::voz_modelo);
    std::atomic<int> pedidos_publicado{0};
    hub.rotas.Get(publicado.caminho, [&](const httplib::Request&, httplib::Response& res) {
        ++pedidos_publicado;
        res.set_content(servido, "application/octet-stream");
    });
    const auto r = chamar("voz_preparar", "{}");
    ASSERT_EQ(r.tipo, Recebido::Tipo::erro);
    EXPECT_EQ(r.texto, "veio " + std::to_string(kRoteiro.size()) + " de 415611879 bytes");
    EXPECT_EQ(estados(), std::vector<std::string>{kBaixando});
    EXPECT_EQ(pedidos_publicado, 1);
}

// Regression: the refused call left the flag set, though every failure of a preparation clears it.
TEST_F(ComandosVoz, ASecondPreparationIsRefusedAndClearsTheFlag) {
    std::mutex m;
    std::condition_variable cv;
    bool dentro = false, soltar = false;
    hub.rotas.Get("/lenta.bin", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock t(m);
        dentro = true;
        cv.notify_all();
        cv.wait(t, [&] { return soltar; });
        res.set_content(servido, "application/octet-stream");
    });
    base::arquivos_modelos_testes::definir(base::ArquivoModelo::voz_modelo,
                                           {"/lenta.bin", kRoteiro.size(), base::sha256_hex(kRoteiro)});
    auto primeira = plat.chamar("voz_preparar", "{}");
    {
        std::unique_lock t(m);
        cv.wait(t, [&] { return dentro; });  // the first one is downloading
    }
    const auto segunda = chamar("voz_preparar", "{}");
    EXPECT_EQ(segunda.tipo, Recebido::Tipo::erro);
    EXPECT_EQ(segunda.texto, kErroPreparando);
    EXPECT_FALSE(ligada());
    {
        std::lock_guard t(m);
        soltar = true;
    }
    cv.notify_all();
    const auto r = plat.esperar(primeira);
    ASSERT_TRUE(r.has_value());
    // The first call goes on to load the voice; it set the flag when it started, and nothing sets it again.
    EXPECT_EQ(r->texto, "null");
    EXPECT_TRUE(voz_carregada(*v));
    EXPECT_FALSE(ligada());
    EXPECT_EQ(linhas_novas(), (std::vector<std::string>{"preparar: ERRO a voz ainda está sendo preparada",
                                                        "preparar: ok (RAM livre agora: 8000 MB)"}));
}

TEST_F(ComandosVoz, TranscreverDecodesSignedLittleEndianSamples) {
    preparar_ok();
    struct Caso {
        const char* nome;
        std::string bytes;
        const char* lingua;
        const char* resposta;
        const char* linha;
    };
    auto pcm = [](std::initializer_list<std::uint8_t> inicio, std::size_t total) {
        std::string b(total, '\0');
        std::size_t i = 0;
        for (auto x : inicio) b[i++] = static_cast<char>(x);
        return b;
    };
    const Caso casos[] = {
        {"lingua null é pt", pcm({0x00, 0x80}, 9600), "null",
         R"({"texto":"Privet n=4800 s=-32768","ms":0,"lingua":"auto","confianca":-0.6931472,"sem_fala":0})",
         "transcrever: 0.3 s -> \"Privet n=4800 s=-32768\" [pt conf -0.69 sem_fala 0.00] (0 ms)"},
        {"ru fica em cirílico, byte ímpar de fora", pcm({0xFF, 0x7F}, 9601), "\"ru\"",
         R"({"texto":"Привет n=4800 s=32767","ms":0,"lingua":"auto","confianca":-0.6931472,"sem_fala":0})",
         "transcrever: 0.3 s -> \"Привет n=4800 s=32767\" [ru conf -0.69 sem_fala 0.00] (0 ms)"},
        {"amostra 1", pcm({0x01, 0x00}, 16000), "\"en\"",
         R"({"texto":"Privet n=8000 s=1","ms":0,"lingua":"auto","confianca":-0.6931472,"sem_fala":0})",
         "transcrever: 0.5 s -> \"Privet n=8000 s=1\" [en conf -0.69 sem_fala 0.00] (0 ms)"},
        {"vazio: curto demais", "", "null", R"({"texto":"","ms":0,"lingua":"auto","confianca":0,"sem_fala":1})",
         "transcrever: 0.0 s -> \"\" [pt conf 0.00 sem_fala 1.00] (0 ms)"},
        {"4799 amostras: curto", pcm({}, 9598), "null", R"({"texto":"","ms":0,"lingua":"auto","confianca":0,"sem_fala":1})",
         "transcrever: 0.3 s -> \"\" [pt conf 0.00 sem_fala 1.00] (0 ms)"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = chamar("voz_transcrever", audio_json(c.bytes, c.lingua));
        ASSERT_EQ(r.tipo, Recebido::Tipo::json) << r.texto;
        EXPECT_EQ(r.texto, c.resposta);
        EXPECT_EQ(linhas_novas(), std::vector<std::string>{c.linha});
    }
}

TEST_F(ComandosVoz, TranscreverFailures) {
    // Before a preparation: no model, also for short audio.
    for (std::size_t bytes : {std::size_t{9600}, std::size_t{20}}) {
        const auto r = chamar("voz_transcrever", audio_json(std::string(bytes, '\0')));
        EXPECT_EQ(r.texto, "a voz ainda não está pronta");
    }
    EXPECT_EQ(linhas_novas(), (std::vector<std::string>{"transcrever: 0.3 s de áudio -> ERRO a voz ainda não está pronta",
                                                        "transcrever: 0.0 s de áudio -> ERRO a voz ainda não está pronta"}));
    // Three characters of base64: the decoder's text, and a line that counts them.
    const auto invalido = chamar("voz_transcrever", R"({"audio":"abc"})");
    ASSERT_EQ(invalido.tipo, Recebido::Tipo::erro);
    const std::string desc = base::base64_decodificar("abc").error();
    EXPECT_EQ(invalido.texto, desc);
    EXPECT_EQ(linhas_novas(), std::vector<std::string>{"transcrever: ERRO no áudio recebido (3 caracteres): " + desc});
    // A missing key is the dispatcher's argument error.
    EXPECT_EQ(chamar("voz_transcrever", "{}").tipo, Recebido::Tipo::erro);
}

TEST_F(ComandosVoz, AudioPastSixtySecondsIsRefused) {
    preparar_ok();
    const auto limite = chamar("voz_transcrever", audio_json(std::string(kAmostrasMaximas * 2, '\0')));
    EXPECT_EQ(limite.tipo, Recebido::Tipo::json) << limite.texto;
    (void)linhas_novas();
    const auto longo = chamar("voz_transcrever", audio_json(std::string(kAmostrasMaximas * 2 + 2, '\0')));
    ASSERT_EQ(longo.tipo, Recebido::Tipo::erro);
    EXPECT_EQ(longo.texto, "áudio longo demais (60.0 s; o máximo é 60 s)");
    EXPECT_EQ(linhas_novas(), std::vector<std::string>{"transcrever: 60.0 s de áudio -> ERRO áudio longo demais (60.0 s; o máximo é 60 s)"});
}

TEST_F(ComandosVoz, EntenderNeedsTheClassifier) {
    const auto r = chamar("voz_entender", R"({"frase":"diz \"oi\"","rotulos":["a"]})");
    ASSERT_EQ(r.tipo, Recebido::Tipo::erro);
    EXPECT_EQ(r.texto, "o entendimento ainda está sendo preparado");
    EXPECT_EQ(linhas_novas(), std::vector<std::string>{"entender: \"diz \\\"oi\\\"\" -> ERRO classificador ainda não carregou"});
}

TEST_F(ComandosVoz, EntenderWithTheTinyClassifier) {
    instalar_classificador();
    const auto r = chamar("voz_entender", R"({"frase":"volta","rotulos":[]})");
    ASSERT_EQ(r.tipo, Recebido::Tipo::json) << r.texto;
    // "volta" is one of the intent's example phrases: it embeds to itself.
    const auto j = base::json_ler(r.texto);
    ASSERT_TRUE(j.has_value());
    EXPECT_EQ((*j)["acao"], "voltar");
    EXPECT_EQ((*j)["frase"], "volta");
    EXPECT_NEAR((*j)["nota"].get<double>(), 1.0, 1e-5);
    EXPECT_EQ(linhas_novas(), std::vector<std::string>{"entender: \"volta\" (0 botões na tela) -> voltar \"\" nota 1.00"});
}

// Regression: a damaged network file of the right size made every answer "o entendimento ainda está sendo
// preparado", for good. Now the load that fails has the file checked, and the answer says what was found.
TEST_F(ComandosVoz, EntenderWithADamagedClassifierSaysSo) {
    instalar_classificador();
    const fs::path modelo = dir / "classificador" / "modelo.onnx";
    const std::string danificado(fs::file_size(modelo), 'x');
    testes::escrever_arquivo(modelo, danificado);
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        const auto r = chamar("voz_entender", R"({"frase":"volta","rotulos":[]})");
        ASSERT_EQ(r.tipo, Recebido::Tipo::erro);
        EXPECT_EQ(r.texto, classificador::kAvisoDanificadoDepois);  // no files task runs in this test to bring it
    }
    EXPECT_FALSE(fs::exists(modelo));
}

TEST_F(ComandosVoz, DesligarFreesTheModelAndClearsTheFlag) {
    preparar_ok();
    ASSERT_TRUE(ligada());
    EXPECT_EQ(chamar("voz_desligar", "{}").texto, "null");
    EXPECT_FALSE(ligada());
    EXPECT_FALSE(voz_carregada(*v));
    auto vivos = reinterpret_cast<int (*)()>(slot.carregada()->bibliotecas.back()->simbolo("parakeet_substituto_contextos"));
    EXPECT_EQ(vivos(), 0);
    // With nothing loaded it still clears the flag and writes its line.
    processo(app).voz_ligada = true;
    EXPECT_EQ(chamar("voz_desligar", "{}").texto, "null");
    EXPECT_FALSE(ligada());
    EXPECT_EQ(linhas_novas(), (std::vector<std::string>{"desligada (memória liberada)", "desligada (memória liberada)"}));
}

TEST_F(ComandosVoz, LiteModeAndHidingReleaseTheSpeechModelAndClearTheFlag) {
    auto esperar_solta = [this] {
        // The release runs on the blocking pool: wait for it, within a bound.
        for (int i = 0; i < 20000 && voz_carregada(*v); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !voz_carregada(*v);
    };
    preparar_ok();
    EXPECT_EQ(chamar("modo_lite", R"({"ligado": true})").texto, "null");
    EXPECT_FALSE(ligada());
    EXPECT_TRUE(esperar_solta());
    chamar("modo_lite", R"({"ligado": false})");
    preparar_ok();
    ASSERT_TRUE(ligada());
    esconder_qel(app);
    EXPECT_FALSE(ligada());
    EXPECT_TRUE(esperar_solta());
}

TEST_F(ComandosVoz, RegistrarWritesThePagesText) {
    EXPECT_EQ(chamar("voz_registrar", R"({"msg":"microfone ligado \"já\""})").texto, "null");
    EXPECT_EQ(linhas_novas(), std::vector<std::string>{"tela: microfone ligado \"já\""});
}

}  // namespace
}  // namespace qel::voz
