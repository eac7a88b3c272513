#include "motor/motor.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "base/arquivos_modelos.hpp"
#include "base/enderecos.hpp"
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "base/sha256.hpp"
#include "motor/baixar.hpp"
#include "motor_teste.hpp"
#include "tests/falsos/servidor_local.hpp"

namespace qel::motor {
namespace {

using namespace std::chrono_literals;
using testes::MotorTeste;
namespace fs = std::filesystem;

TEST(MotorConstantes, ValoresPadrao) {
  EXPECT_EQ(kIntervaloSoltar, 500ms);
  EXPECT_EQ(kOciosoSoltar, 3s);
  EXPECT_EQ(kRecuoSobDemanda, 2s);
  EXPECT_EQ(kNomeModelo, "qwen2.5-1.5b-instruct-q4_k_m.gguf");
  EXPECT_EQ(kTamanhoModelo, 1117320736u);
  EXPECT_EQ(kTextoMarcador.size(), 26u);
}

TEST(EstadoMotorJson, ChavesNaOrdem) {
  EstadoMotor e{"baixando", 12, kTamanhoModelo, true, ""};
  EXPECT_EQ(base::json_texto(estado_motor_json(e)),
            R"({"estado":"baixando","baixado":12,"total":1117320736,"carregado":true,"erro":""})");
}

TEST_F(MotorTeste, EstadoInicialPeloQueHaNaPasta) {
  struct Caso {
    const char* nome;
    bool modelo;
    bool marcador;
    const char* estado;
    std::uint64_t baixado;
  };
  const Caso casos[] = {
      {"nada", false, false, "ausente", 0},
      {"só o marcador", false, true, "removido", 0},
      {"modelo de 1 byte (não conferido)", true, false, "pronto", kTamanhoModelo},
      {"modelo e marcador", true, true, "pronto", kTamanhoModelo},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(m->pasta);
    fs::create_directories(m->pasta);
    if (c.modelo) testes::escrever_arquivo(m->caminho_modelo, "x");
    if (c.marcador) testes::escrever_arquivo(m->pasta / kNomeMarcador, "");
    novo();
    EXPECT_EQ(motor_estado_ler(*m), (EstadoMotor{c.estado, c.baixado, kTamanhoModelo, false, ""}));
  }
}

TEST_F(MotorTeste, CriaAPastaDoMotor) {
  EXPECT_TRUE(fs::is_directory(temporaria.caminho() / "motor"));
  EXPECT_EQ(m->caminho_modelo, temporaria.caminho() / "motor" / kNomeModelo);
  EXPECT_EQ(motor_caminho_parcial(*m), temporaria.caminho() / "motor" / "qwen2.5-1.5b-instruct-q4_k_m.gguf.parcial");
}

TEST_F(MotorTeste, RemoverSemArquivoEscreveOMarcadorDuasVezes) {
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(motor_remover(*m));
    EXPECT_EQ(testes::ler_arquivo(m->pasta / kNomeMarcador), "a pessoa removeu no Perfil");
    EXPECT_EQ(motor_estado_ler(*m).estado, "removido");
  }
}

TEST_F(MotorTeste, RemoverApagaModeloEParcialESobreviveAoReinicio) {
  testes::escrever_arquivo(m->caminho_modelo, "modelo");
  testes::escrever_arquivo(motor_caminho_parcial(*m), "meio");
  novo();
  ASSERT_EQ(motor_estado_ler(*m).baixado, kTamanhoModelo);
  ASSERT_TRUE(motor_remover(*m));
  EXPECT_FALSE(fs::exists(m->caminho_modelo));
  EXPECT_FALSE(fs::exists(motor_caminho_parcial(*m)));
  const auto e = motor_estado_ler(*m);
  EXPECT_EQ(e.estado, "removido");
  EXPECT_EQ(e.baixado, 0u);
  EXPECT_EQ(e.total, kTamanhoModelo);
  novo();
  EXPECT_EQ(motor_estado_ler(*m).estado, "removido");
  // Asking for it again deletes the marker and shows "ausente".
  {
    std::lock_guard t(m->trava_situacao);
    m->situacao.erro = "velho";
  }
  motor_baixar_preparar(*m);
  EXPECT_FALSE(fs::exists(m->pasta / kNomeMarcador));
  EXPECT_EQ(motor_estado_ler(*m), (EstadoMotor{"ausente", 0, kTamanhoModelo, false, ""}));
  motor_baixar_preparar(*m);  // no marker: no error
  EXPECT_EQ(motor_estado_ler(*m).estado, "ausente");
}

TEST_F(MotorTeste, RemoverQueFalhaDeixaOEstado) {
  // A model path that is a non-empty folder cannot be deleted as a file.
  fs::create_directories(m->caminho_modelo / "dentro");
  novo();
  auto r = motor_remover(*m);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
  EXPECT_FALSE(fs::exists(m->pasta / kNomeMarcador));
  EXPECT_EQ(motor_estado_ler(*m).estado, "pronto");
}

TEST_F(MotorTeste, CarregarSemModelo) {
  auto r = motor_carregar(*m);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "modelo ainda não baixado");
  EXPECT_FALSE(motor_carregado(*m));
}

TEST_F(MotorTeste, CarregarArquivoCorrompido) {
  testes::escrever_arquivo(m->caminho_modelo, "GGUF isto não é um modelo");
  auto r = motor_carregar(*m);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("não carregou o modelo"), std::string::npos) << r.error();
  EXPECT_FALSE(motor_carregado(*m));
  // A failed load leaves the next one free to try (nothing stays locked).
  fs::remove(m->caminho_modelo);
  instalar_modelo();
  EXPECT_TRUE(motor_carregar(*m));
}

// A model file of the exact size whose bytes are wrong. Regression: a file in place was never checked again, and
// every load failed for good. Now the load the library refuses has the file checked against its digest: a damaged
// file is deleted, the page is told, and a download pass, started as the last one was, brings it again.
TEST_F(MotorTeste, ModeloDanificadoEApagadoEBaixadoDeNovo) {
  const std::string bom = testes::ler_arquivo(::qel::testes::caminho_do_ambiente("QEL_MODELO_MOTOR"));
  falsos::ServidorLocal hub;
  std::atomic<int> pedidos{0};
  hub.rotas.Get("/minimo.gguf", [&](const httplib::Request&, httplib::Response& res) {
    ++pedidos;
    res.set_content(bom, "application/octet-stream");
  });
  ASSERT_TRUE(hub.iniciar());
  base::Enderecos enderecos;
  enderecos.definir(base::Endereco::hub_modelos, hub.base());
  base::arquivos_modelos_testes::definir(base::ArquivoModelo::motor_modelo, {"/minimo.gguf", bom.size(), base::sha256_hex(bom)});
  testes::escrever_arquivo(m->caminho_modelo, std::string(bom.size(), 'x'));
  std::mutex trava;
  std::vector<std::pair<std::string, std::string>> estados;  // estado and erro of each status event
  int fins = 0;                                               // the passes' closing null events
  const EmitirMotor emitir = [&](const std::string& payload) {
    std::lock_guard t(trava);
    if (payload == "null") {
      ++fins;
      return;
    }
    const auto j = base::json_ler(payload).value();
    estados.emplace_back(j["estado"].get<std::string>(), j["erro"].get<std::string>());
  };
  base::Runtime runtime{base::Runtime::Opcoes{1, 2}};
  // As set-up starts it: the file is in place, so the pass fetches nothing, and its warm-up meets the damage.
  ASSERT_TRUE(motor_tarefa_baixar(m, runtime, enderecos, emitir));
  const auto fim = std::chrono::steady_clock::now() + 300s;
  for (;;) {
    {
      std::lock_guard t(trava);
      if (fins == 2 && !m->baixando_em_curso) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), fim) << "as passagens não terminaram";
    std::this_thread::sleep_for(10ms);
  }
  runtime.parar();
  EXPECT_EQ(pedidos, 1);
  EXPECT_EQ(testes::ler_arquivo(m->caminho_modelo), bom);
  EXPECT_EQ(motor_estado_ler(*m).estado, "pronto");
  {
    std::lock_guard t(trava);
    ASSERT_FALSE(estados.empty());
    EXPECT_EQ(estados.front(), (std::pair<std::string, std::string>{"erro", std::string(kTextoCorrompido)}));
    EXPECT_EQ(estados.back().first, "pronto");
    EXPECT_NE(std::find_if(estados.begin(), estados.end(), [](const auto& e) { return e.first == "baixando"; }), estados.end());
  }
  EXPECT_TRUE(motor_carregar(*m));
  base::arquivos_modelos_testes::restaurar();
}

TEST_F(MotorTeste, ModeloQueNaoCarregaComODigestCertoFica) {
  const std::string danificado = "GGUF isto não é um modelo";
  base::arquivos_modelos_testes::definir(base::ArquivoModelo::motor_modelo,
                                         {"/m.gguf", danificado.size(), base::sha256_hex(danificado)});
  testes::escrever_arquivo(m->caminho_modelo, danificado);
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    EXPECT_FALSE(motor_carregar(*m));
    EXPECT_TRUE(fs::exists(m->caminho_modelo));  // what the setting says it is: the refusal is not the file's doing
    EXPECT_TRUE(m->conferido);
  }
  EXPECT_EQ(motor_estado_ler(*m).erro, "");
  base::arquivos_modelos_testes::restaurar();
}

TEST_F(MotorTeste, CarregarUmaVezEDepoisZero) {
  instalar_modelo();
  const auto antes = motor_testes::modelos_abertos();
  ASSERT_TRUE(motor_carregar(*m));
  EXPECT_TRUE(motor_estado_ler(*m).carregado);
  relogio.avancar(1s);
  auto segundo = motor_carregar(*m);
  ASSERT_TRUE(segundo);
  EXPECT_EQ(*segundo, 0u);
  EXPECT_EQ(motor_testes::modelos_abertos(), antes + 1);
  {
    std::lock_guard t(m->trava_uso);
    EXPECT_EQ(m->ultimo_uso, relogio.agora());  // the second call only refreshed the last use
  }
}

TEST_F(MotorTeste, DoisCarregamentosSimultaneosCarregamUmaVez) {
  instalar_modelo();
  const auto antes = motor_testes::modelos_abertos();
  auto a = std::async(std::launch::async, [&] { return motor_carregar(*m); });
  auto b = std::async(std::launch::async, [&] { return motor_carregar(*m); });
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
  EXPECT_EQ(motor_testes::modelos_abertos(), antes + 1);
}

TEST_F(MotorTeste, SoltarDuranteUsoMantemAReferenciaDoUsuario) {
  instalar_modelo();
  ASSERT_TRUE(motor_carregar(*m));
  std::shared_ptr<ModeloLlama> em_uso;
  {
    std::lock_guard t(m->trava_modelo);
    em_uso = m->modelo;
  }
  motor_soltar(*m);
  EXPECT_FALSE(motor_carregado(*m));
  EXPECT_EQ(em_uso.use_count(), 1);  // the running request's reference is the last one
}

struct VigiaMotor : MotorTeste {
  void SetUp() override {
    MotorTeste::SetUp();
    instalar_modelo();
    ASSERT_TRUE(motor_carregar(*m));
    motor_tarefa_soltar(m);
  }
  // Moves the clock in the watchdog's own steps, so each poll runs at its time.
  void passar(std::chrono::milliseconds d) {
    for (auto feito = 0ms; feito < d; feito += 100ms) relogio.avancar(100ms);
  }
};

TEST_F(VigiaMotor, SoltaSoComTresSegundosInteiros) {
  passar(100ms);
  motor_marcar_uso(*m);  // last use at 0.1 s
  passar(2900ms);        // the poll at 3.0 s sees 2.9 s: two whole seconds
  EXPECT_TRUE(motor_carregado(*m));
  passar(500ms);  // at 3.5 s: 3.4 s idle
  EXPECT_FALSE(motor_carregado(*m));
}

TEST_F(VigiaMotor, UsoRecenteAdia) {
  for (int i = 0; i < 10; ++i) {
    passar(2s);
    motor_marcar_uso(*m);
  }
  EXPECT_TRUE(motor_carregado(*m));
}

TEST_F(VigiaMotor, SobDemandaSoltaEmAteUmSegundoEMeio) {
  passar(5s);
  ASSERT_FALSE(motor_carregado(*m));  // idle since the load
  ASSERT_TRUE(motor_carregar(*m));
  motor_soltar_sob_demanda(*m);
  passar(500ms);
  EXPECT_TRUE(motor_carregado(*m));  // 2.5 s idle by the moved instant
  passar(1000ms);
  EXPECT_FALSE(motor_carregado(*m));
}

// With no model in memory the watchdog keeps no timer: it ends with the release (its own or another's) and the
// next load starts it again.
TEST_F(VigiaMotor, SemModeloNaoHaRodadaEACargaSeguinteAVolta) {
  passar(3500ms);
  ASSERT_FALSE(motor_carregado(*m));
  EXPECT_EQ(relogio.temporizadores_pendentes(), 0u);
  ASSERT_TRUE(motor_carregar(*m));
  EXPECT_EQ(relogio.temporizadores_pendentes(), 1u);
  passar(2500ms);
  EXPECT_TRUE(motor_carregado(*m));
  passar(1000ms);
  EXPECT_FALSE(motor_carregado(*m));
  EXPECT_EQ(relogio.temporizadores_pendentes(), 0u);
  ASSERT_TRUE(motor_carregar(*m));
  motor_soltar(*m);  // the lite mode lets it go at once
  passar(500ms);
  EXPECT_EQ(relogio.temporizadores_pendentes(), 0u);
}

TEST_F(VigiaMotor, SobDemandaSemModeloNaoMudaNada) {
  motor_soltar(*m);
  motor_soltar_sob_demanda(*m);
  passar(1500ms);
  EXPECT_FALSE(motor_carregado(*m));
  EXPECT_EQ(motor_estado_ler(*m).estado, "ausente");
}

TEST_F(VigiaMotor, NuncaSoltaComATravaDeCargaPresa) {
  // A load or an inference holds trava_carga on another thread for as long as the test says.
  std::mutex t;
  std::condition_variable cv;
  bool preso = false, soltar = false;
  std::thread dono([&] {
    std::lock_guard carga(m->trava_carga);
    std::unique_lock l(t);
    preso = true;
    cv.notify_all();
    cv.wait(l, [&] { return soltar; });
  });
  {
    std::unique_lock l(t);
    cv.wait(l, [&] { return preso; });
  }
  passar(10s);
  EXPECT_TRUE(motor_carregado(*m));
  {
    std::lock_guard l(t);
    soltar = true;
  }
  cv.notify_all();
  dono.join();
  passar(500ms);
  EXPECT_FALSE(motor_carregado(*m));
}

TEST_F(VigiaMotor, TerminaComOEstado) {
  std::weak_ptr<Motor> fraco = m;
  m.reset();
  passar(1s);
  EXPECT_TRUE(fraco.expired());
  EXPECT_EQ(relogio.temporizadores_pendentes(), 0u);
}

}  // namespace
}  // namespace qel::motor
