#include "motor/baixar.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "../../falsos/servidor_local.hpp"
#include "base/json.hpp"
#include "base/arquivos_modelos.hpp"
#include "base/enderecos.hpp"
#include "base/log.hpp"
#include "base/runtime.hpp"
#include "base/sha256.hpp"
#include "motor/entender.hpp"
#include "motor_teste.hpp"

namespace qel::motor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The "model" the fake hub serves: 64 bytes, in 16-byte chunks.
std::string conteudo() {
  std::string s;
  for (int i = 0; i < 64; ++i) s.push_back(static_cast<char>('A' + i % 26));
  return s;
}
const std::string kConteudo = conteudo();

enum class Modo {
  honra_faixa,    // 206 from the asked byte with its Content-Range (200 when asked from 0)
  sempre_200,     // the whole file with 200, whatever the range
  faixa_errada,   // 206 for the whole file ("bytes 0-63/64") whatever the range
  erro_503,
  curto,          // 200, only the first 10 bytes, then the body ends
  corrompido,     // 200, 64 wrong bytes
  parado,         // sends 16 bytes, then holds until the test lets go
  remover_no_meio,  // sends 16 bytes, the person removes the model, sends the rest
  lento,          // 200, each 16-byte chunk 400 ms later on the fake clock
};

// The state's clock for these tests: the fake one, except that a pause is noted and passes at once (the pass
// runs on the test's thread).
struct RelogioQueAnota final : base::Relogio {
  base::RelogioFalso& falso;
  std::vector<base::Duracao> pausas;
  std::atomic<std::size_t> quantas{0};  // pauses so far, readable from the test's thread
  explicit RelogioQueAnota(base::RelogioFalso& f) : falso(f) {}
  base::Instante agora() const override { return falso.agora(); }
  std::int64_t agora_unix_ms() const override { return falso.agora_unix_ms(); }
  base::Temporizador depois(base::Duracao d, std::function<void()> fn) override { return falso.depois(d, std::move(fn)); }
  void dormir(base::Duracao d) override {
    pausas.push_back(d);
    ++quantas;
    falso.avancar(d);
  }
};

struct BaixarMotor : testes::MotorTeste {
  falsos::ServidorLocal hub;
  RelogioQueAnota anotado{relogio};
  std::atomic<Modo> modo{Modo::honra_faixa};
  std::optional<Modo> modo_depois;  // from the second request on
  std::mutex trava;
  std::vector<std::string> faixas;   // the Range header of each request
  std::vector<std::string> eventos;  // estado of each motor-estado payload, "null" for the last one
  std::atomic<bool> liberar{false};
  std::atomic<bool> meio_enviado{false};
  FonteMotor fonte;

  void SetUp() override {
    testes::MotorTeste::SetUp();
    m = motor_novo(temporaria.caminho(), testes::executavel().parent_path() / kPastaLlama, plat.sistema(), anotado);
    hub.rotas.Get("/modelo.gguf", [this](const httplib::Request& req, httplib::Response& res) { servir(req, res); });
    ASSERT_TRUE(hub.iniciar());
    fonte.url = hub.url("/modelo.gguf");
    fonte.tamanho = kConteudo.size();
    fonte.sha256 = base::sha256_hex(kConteudo);
  }
  void TearDown() override {
    liberar = true;
    hub.parar();
  }

  void servir(const httplib::Request& req, httplib::Response& res) {
    const std::string faixa = req.get_header_value("Range");
    // The fake answers ranges itself: the server library would otherwise cut each body again by the asked range.
    const_cast<httplib::Request&>(req).ranges.clear();
    {
      std::lock_guard t(trava);
      faixas.push_back(faixa);
      if (faixas.size() == 2 && modo_depois) modo = *modo_depois;
    }
    std::uint64_t p = 0;
    if (faixa.starts_with("bytes=")) p = std::stoull(faixa.substr(6));
    const auto corpo = [&res](int status, std::string bytes, std::string faixa_resposta = {}) {
      res.status = status;
      if (!faixa_resposta.empty()) res.set_header("Content-Range", faixa_resposta);
      auto compartilhado = std::make_shared<std::string>(std::move(bytes));
      res.set_content_provider(compartilhado->size(), "application/octet-stream",
                               [compartilhado](std::size_t desde, std::size_t, httplib::DataSink& sink) {
                                 const std::size_t n = std::min<std::size_t>(16, compartilhado->size() - desde);
                                 sink.write(compartilhado->data() + desde, n);
                                 return true;
                               });
    };
    const std::string total = std::to_string(kConteudo.size());
    switch (modo.load()) {
      case Modo::honra_faixa:
        if (p == 0) return corpo(200, kConteudo);
        return corpo(206, kConteudo.substr(p), "bytes " + std::to_string(p) + "-63/" + total);
      case Modo::sempre_200:
        return corpo(200, kConteudo);
      case Modo::faixa_errada:
        return corpo(206, kConteudo, "bytes 0-63/" + total);
      case Modo::erro_503:
        res.status = 503;
        return;
      case Modo::curto:
        return corpo(200, kConteudo.substr(0, 10));
      case Modo::lento: {
        res.status = 200;
        res.set_content_provider(kConteudo.size(), "application/octet-stream",
                                 [this](std::size_t desde, std::size_t, httplib::DataSink& sink) {
                                   relogio.avancar(400ms);
                                   sink.write(kConteudo.data() + desde, std::min<std::size_t>(16, kConteudo.size() - desde));
                                   return true;
                                 });
        return;
      }
      case Modo::corrompido:
        return corpo(200, std::string(kConteudo.size(), 'x'));
      case Modo::parado:
      case Modo::remover_no_meio:
        res.status = 200;
        res.set_content_provider(kConteudo.size(), "application/octet-stream",
                                 [this](std::size_t desde, std::size_t, httplib::DataSink& sink) {
                                   if (desde == 0) {
                                     sink.write(kConteudo.data(), 16);
                                     meio_enviado = true;
                                     return true;
                                   }
                                   if (modo == Modo::remover_no_meio && desde == 16) {
                                     // Once the first chunk is on disk, the person removes the model.
                                     std::error_code ec;
                                     while (fs::file_size(motor_caminho_parcial(*m), ec) < 16 || ec) std::this_thread::sleep_for(1ms);
                                     (void)motor_remover(*m);
                                   } else if (modo == Modo::parado) {
                                     while (!liberar) std::this_thread::sleep_for(5ms);
                                   }
                                   sink.write(kConteudo.data() + desde, std::min<std::size_t>(16, kConteudo.size() - desde));
                                   return true;
                                 });
        return;
    }
  }

  EmitirMotor emissor() {
    return [this](const std::string& payload) {
      auto j = base::json_ler(payload);
      std::lock_guard t(trava);
      if (!j || j->is_null()) {
        eventos.push_back("null");
      } else {
        eventos.push_back((*j)["estado"].get<std::string>());
      }
    };
  }

  std::size_t pedidos() {
    std::lock_guard t(trava);
    return faixas.size();
  }

  void passo() { motor_baixar_passo(*m, fonte, emissor()); }

  std::vector<std::string> sem_repetidos() const {
    std::vector<std::string> r;
    for (const auto& e : eventos)
      if (r.empty() || r.back() != e) r.push_back(e);
    return r;
  }
};

using Lista = std::vector<std::string>;

TEST(BaixarMotorConstantes, ValoresPadrao) {
  EXPECT_EQ(kFolgaDisco, 1000000000u);
  EXPECT_EQ(kTentativasMotor, 5);
  EXPECT_EQ(kPausaBaseMotor, 15s);
  EXPECT_EQ(kLimiteParadoMotor, 60s);
  EXPECT_EQ(kConexaoMotor, 20s);
  EXPECT_EQ(kIntervaloProgresso, 700ms);
  EXPECT_EQ(FonteMotor{}.limite_parado, 60s);
  EXPECT_EQ(FonteMotor{}.tamanho, kTamanhoModelo);
  const auto f = motor_fonte_configurada(base::Enderecos());
  EXPECT_TRUE(f.url.ends_with("/Qwen/Qwen2.5-1.5B-Instruct-GGUF/resolve/main/qwen2.5-1.5b-instruct-q4_k_m.gguf")) << f.url;
  EXPECT_EQ(f.tamanho, kTamanhoModelo);
}

TEST_F(BaixarMotor, PrimeiroDownload) {
  passo();
  EXPECT_EQ(sem_repetidos(), (Lista{"baixando", "conferindo", "pronto", "null"}));
  EXPECT_EQ(testes::ler_arquivo(m->caminho_modelo), kConteudo);
  EXPECT_FALSE(fs::exists(motor_caminho_parcial(*m)));
  EXPECT_EQ(faixas, (Lista{"bytes=0-"}));
  EXPECT_EQ(motor_estado_ler(*m), (EstadoMotor{"pronto", kTamanhoModelo, kTamanhoModelo, false, ""}));
}

TEST_F(BaixarMotor, RetomaDeUmParcialCom206) {
  testes::escrever_arquivo(motor_caminho_parcial(*m), kConteudo.substr(0, 40));
  passo();
  EXPECT_EQ(faixas, (Lista{"bytes=40-"}));
  EXPECT_EQ(testes::ler_arquivo(m->caminho_modelo), kConteudo);
  EXPECT_EQ(motor_estado_ler(*m).estado, "pronto");
}

TEST_F(BaixarMotor, UmaResposta200RecomecaDoZero) {
  modo = Modo::sempre_200;
  testes::escrever_arquivo(motor_caminho_parcial(*m), "0123456789");  // wrong bytes a 200 replaces
  passo();
  EXPECT_EQ(faixas, (Lista{"bytes=10-"}));
  EXPECT_EQ(testes::ler_arquivo(m->caminho_modelo), kConteudo);
  EXPECT_EQ(motor_estado_ler(*m).estado, "pronto");
}

TEST_F(BaixarMotor, Um206DeOutraFaixaRecomecaDoZero) {
  // Regression: the 206 was appended whatever its range, splicing 64 bytes after the 40 on disk.
  modo = Modo::faixa_errada;
  testes::escrever_arquivo(motor_caminho_parcial(*m), kConteudo.substr(0, 40));
  passo();
  EXPECT_EQ(testes::ler_arquivo(m->caminho_modelo), kConteudo);
  EXPECT_EQ(motor_estado_ler(*m).estado, "pronto");
}

TEST_F(BaixarMotor, ParcialCompletoEhMovidoSemPedido) {
  testes::escrever_arquivo(motor_caminho_parcial(*m), kConteudo);
  passo();
  EXPECT_TRUE(faixas.empty());
  EXPECT_EQ(sem_repetidos(), (Lista{"conferindo", "pronto", "null"}));
  EXPECT_EQ(testes::ler_arquivo(m->caminho_modelo), kConteudo);
}

TEST_F(BaixarMotor, ModeloPresenteOuRemovidoNaoFazNada) {
  testes::escrever_arquivo(m->caminho_modelo, "qualquer tamanho");
  passo();
  EXPECT_TRUE(faixas.empty());  // a file in place, of any size, is not fetched again
  EXPECT_EQ(eventos, (Lista{"null"}));
  // The pass's warm-up loaded it; the library refused it, and its digest is not the setting's: it went.
  EXPECT_FALSE(fs::exists(m->caminho_modelo));
  EXPECT_TRUE(m->refazer_passo);  // no pass was started through the task: the next one brings the file
  fs::remove(m->caminho_modelo);
  testes::escrever_arquivo(m->pasta / kNomeMarcador, std::string(kTextoMarcador));
  plat.ajustar([](auto& s) { s.espaco_livre = 0; });
  eventos.clear();
  passo();
  EXPECT_TRUE(faixas.empty());
  EXPECT_EQ(eventos, (Lista{"null"}));
  EXPECT_FALSE(fs::exists(m->caminho_modelo));
}

TEST_F(BaixarMotor, CincoRespostas503ComSuasPausas) {
  modo = Modo::erro_503;
  std::vector<std::string> linhas;
  base::log_capturar([&](std::string_view l) { linhas.emplace_back(l); });
  passo();
  base::log_capturar(nullptr);
  EXPECT_EQ(anotado.pausas, (std::vector<base::Duracao>{15s, 30s, 45s, 60s, 75s}));
  EXPECT_EQ(faixas.size(), 5u);
  EXPECT_EQ(sem_repetidos(), (Lista{"erro", "null"}));
  const auto e = motor_estado_ler(*m);
  EXPECT_EQ(e.estado, "erro");
  EXPECT_EQ(e.erro, "HTTP 503 Service Unavailable");
  std::size_t avisos = 0;
  for (const auto& l : linhas) avisos += l.find("[motor] download falhou (tentativa ") == 0 ? 1 : 0;
  EXPECT_EQ(avisos, 5u);
  EXPECT_NE(std::find(linhas.begin(), linhas.end(), "[motor] download falhou (tentativa 5): HTTP 503 Service Unavailable"), linhas.end());
}

TEST_F(BaixarMotor, TransferenciaCurtaMantemOParcialERetoma) {
  // After the first short transfer the server honours ranges: the second attempt resumes from 10.
  modo = Modo::curto;
  modo_depois = Modo::honra_faixa;
  std::vector<std::string> erros;
  motor_baixar_passo(*m, fonte, [&](const std::string& p) {
    auto j = base::json_ler(p);
    if (j && j->is_object() && (*j)["estado"] == "erro") {
      erros.push_back((*j)["erro"].get<std::string>());
      EXPECT_EQ(testes::ler_arquivo(motor_caminho_parcial(*m)), kConteudo.substr(0, 10));
    }
  });
  EXPECT_EQ(erros, (Lista{"conexão caiu em 0 de 1117 MB"}));
  EXPECT_EQ(anotado.pausas, (std::vector<base::Duracao>{15s}));
  EXPECT_EQ(faixas, (Lista{"bytes=0-", "bytes=10-"}));
  EXPECT_EQ(testes::ler_arquivo(m->caminho_modelo), kConteudo);
  EXPECT_EQ(motor_estado_ler(*m).estado, "pronto");
}

TEST_F(BaixarMotor, RedeParadaERetoma) {
  modo = Modo::parado;
  modo_depois = Modo::honra_faixa;
  auto futuro = std::async(std::launch::async, [this] { passo(); });
  // The clock moves by the stall limit once the first 16 bytes are on disk, until the client gives up (its
  // pause is noted). Not after: the retry's own wait could start before the fake counts its request, and one
  // more move would stall the retry too.
  while (futuro.wait_for(2ms) != std::future_status::ready) {
    std::error_code ec;
    if (anotado.quantas == 0 && pedidos() == 1 && meio_enviado && fs::file_size(motor_caminho_parcial(*m), ec) == 16 && !ec) {
      relogio.avancar(kLimiteParadoMotor);
    }
  }
  liberar = true;
  EXPECT_EQ(anotado.pausas, (std::vector<base::Duracao>{15s}));
  EXPECT_EQ(faixas, (Lista{"bytes=0-", "bytes=16-"}));
  EXPECT_EQ(testes::ler_arquivo(m->caminho_modelo), kConteudo);
  EXPECT_NE(std::find(eventos.begin(), eventos.end(), "erro"), eventos.end());
}

TEST_F(BaixarMotor, EsperaCurtaNaoEhParada) {
  modo = Modo::parado;
  auto futuro = std::async(std::launch::async, [this] { passo(); });
  while (!meio_enviado) std::this_thread::sleep_for(2ms);
  relogio.avancar(kLimiteParadoMotor - 1s);
  liberar = true;
  futuro.get();
  EXPECT_TRUE(anotado.pausas.empty());
  EXPECT_EQ(motor_estado_ler(*m).estado, "pronto");
}

TEST_F(BaixarMotor, PoucoEspacoLivre) {
  testes::escrever_arquivo(motor_caminho_parcial(*m), kConteudo.substr(0, 40));
  struct Caso {
    std::uint64_t livre;
    bool baixa;
  };
  // 1 GB of margin on top of the 24 bytes still missing.
  const Caso casos[] = {{kFolgaDisco + 23, false}, {kFolgaDisco + 24, true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.livre);
    plat.ajustar([&](auto& s) { s.espaco_livre = c.livre; });
    eventos.clear();
    passo();
    if (c.baixa) {
      EXPECT_EQ(motor_estado_ler(*m).estado, "pronto");
    } else {
      EXPECT_EQ(eventos, (Lista{"sem_espaco", "null"}));
      EXPECT_EQ(motor_estado_ler(*m).erro, "Precisa de 2117 MB livres");
      EXPECT_TRUE(faixas.empty());
    }
  }
}

TEST_F(BaixarMotor, DigestDiferenteApagaOModelo) {
  modo = Modo::corrompido;
  passo();
  EXPECT_EQ(sem_repetidos(), (Lista{"baixando", "conferindo", "erro", "null"}));
  EXPECT_FALSE(fs::exists(m->caminho_modelo));
  EXPECT_EQ(motor_estado_ler(*m), (EstadoMotor{"erro", 0, kTamanhoModelo, false, "arquivo corrompido — vai baixar de novo"}));
  novo();
  EXPECT_EQ(motor_estado_ler(*m).estado, "ausente");
}

TEST_F(BaixarMotor, RemocaoDuranteATransferencia) {
  modo = Modo::remover_no_meio;
  passo();
  EXPECT_FALSE(fs::exists(m->caminho_modelo));
  EXPECT_FALSE(fs::exists(motor_caminho_parcial(*m)));
  EXPECT_EQ(motor_estado_ler(*m).estado, "removido");
  EXPECT_EQ(eventos.back(), "null");
  EXPECT_EQ(faixas.size(), 1u);
}

// The program ending during a pause between attempts: the pass stops there (the partial file waits for the next
// start) instead of holding the exit through every attempt.
TEST_F(BaixarMotor, OProgramaFechandoParaAsTentativas) {
  struct Encerrado final : base::Relogio {
    base::RelogioFalso& falso;
    explicit Encerrado(base::RelogioFalso& f) : falso(f) {}
    base::Instante agora() const override { return falso.agora(); }
    std::int64_t agora_unix_ms() const override { return falso.agora_unix_ms(); }
    base::Temporizador depois(base::Duracao d, std::function<void()> fn) override { return falso.depois(d, std::move(fn)); }
    void dormir(base::Duracao) override {}
    bool encerrado() const override { return true; }
  } encerrado{relogio};
  m = motor_novo(temporaria.caminho(), testes::executavel().parent_path() / kPastaLlama, plat.sistema(), encerrado);
  modo = Modo::erro_503;
  passo();
  EXPECT_EQ(faixas.size(), 1u);
  EXPECT_EQ(motor_estado_ler(*m).estado, "erro");
  EXPECT_EQ(eventos.back(), "null");
}

TEST_F(BaixarMotor, SemDigestConfiguradoNaoBaixa) {
  fonte.sha256.clear();
  passo();
  EXPECT_TRUE(faixas.empty());
  EXPECT_EQ(eventos, (Lista{"erro", "null"}));
  EXPECT_EQ(motor_estado_ler(*m).erro, kTextoSemDigest);
}

TEST_F(BaixarMotor, ProgressoNoMaximoUmPor700ms) {
  // The server moves the clock by 400 ms before each 16-byte chunk.
  modo = Modo::lento;
  std::vector<std::pair<base::Instante, std::uint64_t>> baixando;
  motor_baixar_passo(*m, fonte, [&](const std::string& p) {
    auto j = base::json_ler(p);
    if (j && j->is_object() && (*j)["estado"] == "baixando") baixando.emplace_back(relogio.agora(), (*j)["baixado"].get<std::uint64_t>());
  });
  ASSERT_GE(baixando.size(), 1u);
  EXPECT_LE(baixando.size(), 3u);  // the start, then at most every other chunk
  EXPECT_EQ(baixando.front().second, 0u);
  for (std::size_t i = 1; i < baixando.size(); ++i) {
    EXPECT_GT(baixando[i].first - baixando[i - 1].first, kIntervaloProgresso);
    EXPECT_GT(baixando[i].second, baixando[i - 1].second);
  }
  EXPECT_EQ(motor_estado_ler(*m).estado, "pronto");
}

TEST_F(BaixarMotor, UmaPassagemDeCadaVez) {
  // The task reads its source from the settings: the fake hub's file.
  base::Enderecos enderecos;
  enderecos.definir(base::Endereco::hub_modelos, hub.base());
  base::arquivos_modelos_testes::definir(base::ArquivoModelo::motor_modelo, {"/modelo.gguf", fonte.tamanho, fonte.sha256});
  struct Restaurar {
    ~Restaurar() {
      base::arquivos_modelos_testes::restaurar();
    }
  } restaurar;
  base::Runtime runtime;
  modo = Modo::parado;
  EXPECT_TRUE(motor_tarefa_baixar(m, runtime, enderecos, emissor()));
  EXPECT_FALSE(motor_tarefa_baixar(m, runtime, enderecos, emissor()));  // refused while the first runs
  while (!meio_enviado) std::this_thread::sleep_for(2ms);
  liberar = true;
  while (m->baixando_em_curso) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(faixas.size(), 1u);
  EXPECT_EQ(testes::ler_arquivo(m->caminho_modelo), kConteudo);
  EXPECT_EQ(eventos.back(), "null");
}

// regression: "Tentar de novo" while a pass paused between failed attempts only showed "Na fila pra baixar" until
// the pause ran out; asked in the last pause, the pass then ended with nothing left to download the file.
TEST_F(BaixarMotor, PedirDeNovoNaPausaTentaNaHoraComOutraRodada) {
  base::Enderecos enderecos;
  enderecos.definir(base::Endereco::hub_modelos, hub.base());
  base::arquivos_modelos_testes::definir(base::ArquivoModelo::motor_modelo, {"/modelo.gguf", fonte.tamanho, fonte.sha256});
  struct Restaurar {
    ~Restaurar() { base::arquivos_modelos_testes::restaurar(); }
  } restaurar;
  // The fake clock itself: a pause lasts until the test moves it.
  m = motor_novo(temporaria.caminho(), testes::executavel().parent_path() / kPastaLlama, plat.sistema(), relogio);
  const auto ate = [](const std::function<bool()>& pronto) {
    for (int i = 0; i < 10'000 && !pronto(); ++i) std::this_thread::sleep_for(2ms);
    return pronto();
  };
  base::Runtime runtime;
  modo = Modo::erro_503;
  ASSERT_TRUE(motor_tarefa_baixar(m, runtime, enderecos, emissor()));
  // Four failures with their pauses run out; the fifth one's pause, the last, holds.
  for (int n = 0; n < kTentativasMotor; ++n) {
    ASSERT_TRUE(ate([&] { return relogio.dormindo() == 1 && pedidos() == static_cast<std::size_t>(n + 1); })) << "tentativa " << n + 1;
    if (n + 1 < kTentativasMotor) relogio.avancar(kPausaBaseMotor * (n + 1));
  }
  EXPECT_EQ(motor_estado_ler(*m).estado, "erro");
  const auto antes = relogio.agora();
  modo = Modo::honra_faixa;
  motor_baixar_preparar(*m);  // what the command motor_baixar does, then it asks for a pass
  EXPECT_FALSE(motor_tarefa_baixar(m, runtime, enderecos, emissor())) << "the running pass takes the request";
  ASSERT_TRUE(ate([&] { return !m->baixando_em_curso; }));
  EXPECT_EQ(relogio.agora(), antes) << "the pause was cut short, not run out";
  EXPECT_EQ(pedidos(), 6u);
  EXPECT_EQ(testes::ler_arquivo(m->caminho_modelo), kConteudo);
  EXPECT_EQ(motor_estado_ler(*m).estado, "pronto");
  EXPECT_FALSE(m->tentar_agora);
}

}  // namespace
}  // namespace qel::motor
