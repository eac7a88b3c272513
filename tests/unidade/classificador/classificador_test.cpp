#include "classificador/classificador.hpp"
#include "tests/comum/pasta_temporaria.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "../../falsos/servidor_local.hpp"
#include "base/enderecos.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "base/sha256.hpp"
#include "lib/processo.hpp"
#include "plataforma/falsa/falsa.hpp"
#include "tests/comum/caminhos.hpp"
#include "tests/comum/relogio_sem_espera.hpp"

namespace qel::classificador {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path modelo_classificador() { return ::qel::testes::caminho_do_ambiente("QEL_MODELO_CLASSIFICADOR"); }

std::string ler_binario(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Linhas {
  std::mutex trava;
  std::vector<std::string> v;
  std::size_t contar(std::string_view prefixo) {
    std::lock_guard t(trava);
    std::size_t n = 0;
    for (const auto& l : v) n += l.starts_with(prefixo);
    return n;
  }
};

struct Classif : ::testing::Test {
  plataforma::falsa::PlataformaFalsa plat;
  base::RelogioFalso relogio;
  fs::path programa = fs::read_symlink("/proc/self/exe").parent_path();
  qel::testes::PastaTemporaria temporaria{"qel-classif"};
  fs::path dados = temporaria.caminho() / "dados";  // made by each test that needs it
  std::shared_ptr<Processo> processo = std::make_shared<Processo>();
  Linhas linhas;

  void SetUp() override {
    plat.ajustar([this](auto& s) { s.executavel = (programa / "qel_testes").string(); });
    for (const auto& a : kArquivosClassificador) {
      const std::string conteudo = ler_binario(modelo_classificador() / a.local);
      base::arquivos_modelos_testes::definir(a.configuracao, {"/" + std::string(a.local), conteudo.size(), base::sha256_hex(conteudo)});
    }
    base::log_capturar([this](std::string_view l) {
      std::lock_guard t(linhas.trava);
      linhas.v.emplace_back(l);
    });
  }
  void TearDown() override {
    base::log_capturar(nullptr);
    base::arquivos_modelos_testes::restaurar();
  }

  void instalar_arquivos() {
    fs::create_directories(dados / "classificador");
    for (const auto& a : kArquivosClassificador) fs::copy_file(modelo_classificador() / a.local, dados / "classificador" / a.local);
  }
  std::shared_ptr<Classificador> novo(CabecaClassificador cabeca = {}) {
    auto c = classificador_novo(dados, programa, plat.sistema(), relogio);
    return std::make_shared<Classificador>(c->pasta, c->pasta_onnx, std::move(cabeca), plat.sistema(), relogio);
  }
};

TEST(ClassificadorConstantes, Padroes) {
  EXPECT_EQ(kIntervaloSoltar, 500ms);
  EXPECT_EQ(kOciosoSoltar, 3s);
  EXPECT_EQ(kRecuoSobDemanda, 2s);
  EXPECT_EQ(kTentativasArquivos, 4);
  EXPECT_EQ(kEsperaBaseArquivos, 20s);
  EXPECT_EQ(kDimensao, 384u);
  EXPECT_EQ(kMaxTokensClassificador, 64u);
  EXPECT_EQ(kThreadsIntraClassificador, 2);
  EXPECT_FLOAT_EQ(kNormaMinima, 1e-9f);
  EXPECT_EQ(kArquivosClassificador[0].local, "modelo.onnx");  // downloaded first
  EXPECT_TRUE(cabeca_ler(kCabecaEmbutida).w.empty());          // no trained head ships
}

TEST(CabecaClassificador, Leitura) {
  struct Caso {
    const char* nome;
    const char* json;
    std::vector<float> w;
    float b;
  };
  const Caso casos[] = {
      {"números de todo tipo", R"({"w": [1, -2, 0.5, "x", null, 3e0], "b": 0.25})", {1, -2, 0.5f, 3}, 0.25f},
      {"sem b", R"({"w": [1]})", {1}, 0},
      {"sem lista", R"({"w": 3, "b": 1})", {}, 1},
      {"não é JSON", "{", {}, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto h = cabeca_ler(c.json);
    EXPECT_EQ(h.w, c.w);
    EXPECT_FLOAT_EQ(h.b, c.b);
  }
}

TEST_F(Classif, EmbeddingsConferemComONumpy) {
  instalar_arquivos();
  auto c = novo();
  auto refs = base::json_ler(ler_binario(modelo_classificador() / "referencias.json"));
  ASSERT_TRUE(refs.has_value());
  for (const auto& r : *refs) {
    const auto texto = r["texto"].get<std::string>();
    SCOPED_TRACE(texto.substr(0, 40));
    const auto e = classificador_embedding(*c, texto);
    ASSERT_TRUE(e.has_value());
    const auto esperado = r["vetor"].get<std::vector<double>>();
    ASSERT_EQ(e->size(), esperado.size());
    double norma = 0;
    for (std::size_t i = 0; i < e->size(); ++i) {
      EXPECT_NEAR((*e)[i], esperado[i], 1e-5) << i;
      norma += double((*e)[i]) * (*e)[i];
    }
    EXPECT_NEAR(std::sqrt(norma), 1.0, 1e-5);
    EXPECT_EQ(classificador_embedding(*c, texto), e);  // the same text twice: the same vector
    EXPECT_EQ(classificador_embedding(*c, "  \t" + texto + "\n "), e);  // trimmed first
  }
  EXPECT_TRUE(classificador_carregado(*c));
  EXPECT_EQ(linhas.contar("[classificador] não carregou"), 0u);
}

TEST_F(Classif, VazioSemArquivosENenhumaCarga) {
  auto c = novo(cabeca_ler(ler_binario(modelo_classificador() / "cabeca.json")));
  EXPECT_FALSE(classificador_embedding(*c, "o que é uma maçã?").has_value());
  EXPECT_FALSE(classificador_pontuar(*c, "o que é uma maçã?").has_value());
  EXPECT_FALSE(classificador_carregado(*c));
  EXPECT_TRUE(linhas.v.empty());  // missing files are the files task's business: nothing logged
  instalar_arquivos();
  for (const char* t : {"", "   ", "\t\n \u00a0"}) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(classificador_pontuar(*c, t).has_value());
  }
  EXPECT_FALSE(classificador_carregado(*c));  // blanks never load the network
}

TEST_F(Classif, PontuacaoPelaCabeca) {
  instalar_arquivos();
  const auto cabeca = cabeca_ler(ler_binario(modelo_classificador() / "cabeca.json"));
  ASSERT_EQ(cabeca.w.size(), 384u);
  auto c = novo(cabeca);
  const auto p = classificador_pontuar(*c, "o que é uma maçã?");
  ASSERT_TRUE(p.has_value());
  EXPECT_GT(*p, 0.0f);
  EXPECT_LT(*p, 1.0f);
  const auto e = classificador_embedding(*c, "o que é uma maçã?").value();
  float z = cabeca.b;
  for (std::size_t i = 0; i < 384; ++i) z += e[i] * cabeca.w[i];
  EXPECT_FLOAT_EQ(*p, 1.0f / (1.0f + std::exp(-z)));

  // A head without exactly 384 weights disables the score, not the embeddings.
  auto curta = novo(cabeca_ler(ler_binario(modelo_classificador() / "cabeca383.json")));
  EXPECT_FALSE(classificador_pontuar(*curta, "o que é uma maçã?").has_value());
  EXPECT_TRUE(classificador_embedding(*curta, "o que é uma maçã?").has_value());
  EXPECT_FALSE(classificador_pontuar(*novo(), "o que é uma maçã?").has_value());
}

// A file of the right size whose bytes are wrong: the load fails, its digest is checked once, and what follows
// depends on the digest's verdict. Regression: such a file was trusted for good, failing every use.
TEST_F(Classif, ArquivoDoTamanhoCertoQueNaoCarregaEConferidoUmaVez) {
  struct Caso {
    const char* nome;
    bool digest_do_danificado;  // the setting's digest is the damaged bytes' own (the file "is" what it should be)
    bool sem_digest;
    bool fica;                  // the file stays on disk
    std::string_view aviso;
  };
  const Caso casos[] = {
      {"digest não confere: apagado", false, false, false, kAvisoDanificadoDepois},
      {"digest confere: fica e não é conferido de novo", true, false, true, ""},
      {"sem digest: nada a julgar", false, true, true, ""},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    fs::remove_all(dados);
    instalar_arquivos();
    const fs::path modelo = dados / "classificador" / "modelo.onnx";
    const std::string danificado(fs::file_size(modelo), 'x');
    std::ofstream(modelo, std::ios::binary | std::ios::trunc) << danificado;
    const std::string sha = caso.sem_digest ? "" : caso.digest_do_danificado ? base::sha256_hex(danificado) : "0";
    base::arquivos_modelos_testes::definir(base::ArquivoModelo::classificador_modelo, {"/modelo.onnx", danificado.size(), sha});
    {
      std::lock_guard t(linhas.trava);
      linhas.v.clear();
    }
    auto c = novo();  // no files task ran: nothing to bring the file back in this process
    EXPECT_FALSE(classificador_embedding(*c, "maçã").has_value());
    EXPECT_FALSE(classificador_embedding(*c, "maçã").has_value());
    EXPECT_EQ(fs::exists(modelo), caso.fica);
    EXPECT_EQ(classificador_aviso(*c), caso.aviso);
    EXPECT_EQ(linhas.contar("[classificador] modelo.onnx estava danificado (o SHA-256 não confere): apagado para baixar de novo"),
              caso.fica ? 0u : 1u);
    // A file that stays fails (and is logged) at every use; a deleted one is missing, which is not logged.
    EXPECT_EQ(linhas.contar("[classificador] não carregou: "), caso.fica ? 2u : 1u);
    EXPECT_EQ(c->conferidos[0].load(), caso.digest_do_danificado);
    EXPECT_FALSE(classificador_carregado(*c));
  }
}

// The files task, as set-up starts it, brings a damaged file again: the user is told meanwhile, and the network
// loads once the good file is in.
TEST_F(Classif, ArquivoDanificadoVoltaPelaTarefaDeArquivos) {
  const std::string bom = ler_binario(modelo_classificador() / "modelo.onnx");
  falsos::ServidorLocal hub;
  std::atomic<int> pedidos{0};
  std::atomic<bool> falhar{false};
  hub.rotas.Get("/(modelo\\.onnx|tokenizer\\.json)", [&](const httplib::Request& req, httplib::Response& res) {
    ++pedidos;
    if (falhar) {
      res.status = 503;
      return;
    }
    res.set_content(ler_binario(modelo_classificador() / req.matches[1].str()), "application/octet-stream");
  });
  ASSERT_TRUE(hub.iniciar());
  base::Enderecos enderecos;
  enderecos.definir(base::Endereco::hub_modelos, hub.base());
  qel::testes::RelogioSemEspera sem_espera{relogio};
  base::Runtime runtime{base::Runtime::Opcoes{1, 2}};
  const auto esperar_tarefa = [](Classificador& c) {
    const auto fim = std::chrono::steady_clock::now() + 60s;
    while (c.arquivos_em_curso && std::chrono::steady_clock::now() < fim) std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(c.arquivos_em_curso);
  };
  const auto danificar = [this] {
    const fs::path modelo = dados / "classificador" / "modelo.onnx";
    const std::string danificado(fs::file_size(modelo), 'x');  // measured before the stream empties the file
    std::ofstream(modelo, std::ios::binary | std::ios::trunc) << danificado;
  };
  instalar_arquivos();
  danificar();
  auto c = classificador_novo(dados, programa, plat.sistema(), sem_espera);
  ASSERT_TRUE(classificador_tarefa_arquivos(c, runtime, enderecos));  // both present by size: nothing fetched
  esperar_tarefa(*c);
  EXPECT_EQ(pedidos, 0);

  EXPECT_FALSE(classificador_embedding(*c, "maçã").has_value());
  EXPECT_EQ(classificador_aviso(*c), kAvisoDanificado);  // until the network loads, whenever the download ends
  esperar_tarefa(*c);
  EXPECT_EQ(pedidos, 1);  // the damaged file alone
  EXPECT_EQ(ler_binario(dados / "classificador" / "modelo.onnx"), bom);
  EXPECT_TRUE(classificador_embedding(*c, "maçã").has_value());
  EXPECT_EQ(classificador_aviso(*c), "");
  EXPECT_EQ(linhas.contar("[classificador] arquivos prontos (carrega só quando usar)"), 2u);

  // Damaged again, and the hub fails this time: the note says the download failed, and why.
  classificador_soltar(*c);
  c->conferidos[0] = false;
  danificar();
  falhar = true;
  EXPECT_FALSE(classificador_embedding(*c, "maçã").has_value());
  esperar_tarefa(*c);
  EXPECT_EQ(classificador_aviso(*c), std::string(kAvisoDanificadoFalhou) + "HTTP 503 Service Unavailable");
  EXPECT_FALSE(fs::exists(dados / "classificador" / "modelo.onnx"));
  runtime.parar();
}

TEST_F(Classif, SoltarQuandoOcioso) {
  instalar_arquivos();
  auto c = novo();
  classificador_tarefa_soltar(c, processo);
  ASSERT_TRUE(classificador_embedding(*c, "maçã").has_value());  // last use: now
  for (int i = 0; i < 5; ++i) {
    relogio.avancar(500ms);
    EXPECT_TRUE(classificador_carregado(*c)) << "após " << (i + 1) * 500 << " ms";
  }
  relogio.avancar(500ms);  // 3 whole seconds
  EXPECT_FALSE(classificador_carregado(*c));
  EXPECT_EQ(linhas.contar("[classificador] parado — saiu da memória"), 1u);
  relogio.avancar(5s);
  EXPECT_EQ(linhas.contar("[classificador] parado"), 1u);  // nothing loaded, nothing more to say

  // While the voice is on, the network stays however long it is idle.
  ASSERT_TRUE(classificador_embedding(*c, "maçã").has_value());
  processo->voz_ligada = true;
  relogio.avancar(20s);
  EXPECT_TRUE(classificador_carregado(*c));
  processo->voz_ligada = false;
  relogio.avancar(500ms);
  EXPECT_FALSE(classificador_carregado(*c));
}

// Nothing loaded, the watchdog keeps no timer; each load starts it again, and the release ends it.
TEST_F(Classif, SemRedeNaoHaRodada) {
  instalar_arquivos();
  auto c = novo();
  classificador_tarefa_soltar(c, processo);
  relogio.avancar(500ms);
  EXPECT_EQ(relogio.temporizadores_pendentes(), 0u);
  ASSERT_TRUE(classificador_embedding(*c, "maçã").has_value());
  EXPECT_EQ(relogio.temporizadores_pendentes(), 1u);
  relogio.avancar(3500ms);
  EXPECT_FALSE(classificador_carregado(*c));
  EXPECT_EQ(relogio.temporizadores_pendentes(), 0u);
  relogio.avancar(10s);
  ASSERT_TRUE(classificador_sessao_abrir(*c).has_value());
  relogio.avancar(500ms);
  EXPECT_FALSE(classificador_carregado(*c)) << "the last use was long ago";
  EXPECT_EQ(relogio.temporizadores_pendentes(), 0u);
}

TEST_F(Classif, MarcaSobDemandaSoltaUmSegundoDepois) {
  instalar_arquivos();
  auto c = novo();
  classificador_tarefa_soltar(c, processo);
  ASSERT_TRUE(classificador_embedding(*c, "maçã").has_value());
  relogio.avancar(500ms);
  classificador_soltar_sob_demanda(*c);
  relogio.avancar(500ms);  // 1.0 s after the use, 0.5 s after the mark
  EXPECT_TRUE(classificador_carregado(*c));
  relogio.avancar(1s);     // 1.5 s after the mark
  EXPECT_FALSE(classificador_carregado(*c));
}

TEST_F(Classif, SoltarEsperaOEmbeddingEmCurso) {
  instalar_arquivos();
  auto c = novo();
  ASSERT_TRUE(classificador_carregar(*c));
  std::atomic<bool> parar{false};
  std::atomic<int> falhas{0};
  std::thread usuario([&] {
    while (!parar) {
      if (!classificador_embedding(*c, "maçã").has_value()) ++falhas;
    }
  });
  for (int i = 0; i < 50; ++i) {
    classificador_soltar(*c);  // waits for the running one; the next use loads again
    std::this_thread::yield();
  }
  parar = true;
  usuario.join();
  EXPECT_EQ(falhas, 0);
}

TEST_F(Classif, TarefaDeArquivosBuscaNoHub) {
  falsos::ServidorLocal hub;
  std::atomic<int> pedidos{0};
  hub.rotas.Get("/(modelo\\.onnx|tokenizer\\.json)", [&](const httplib::Request& req, httplib::Response& res) {
    ++pedidos;
    res.set_content(ler_binario(modelo_classificador() / req.matches[1].str()), "application/octet-stream");
  });
  ASSERT_TRUE(hub.iniciar());
  base::Enderecos enderecos;
  enderecos.definir(base::Endereco::hub_modelos, hub.base());
  auto c = novo();
  classificador_arquivos_garantir(*c, enderecos);
  for (const auto& a : kArquivosClassificador) EXPECT_TRUE(classificador_arquivo_presente(*c, a)) << a.local;
  EXPECT_EQ(linhas.contar("[classificador] arquivos prontos (carrega só quando usar)"), 1u);
  EXPECT_FALSE(classificador_carregado(*c));  // the task never loads
  classificador_arquivos_garantir(*c, enderecos);        // present: nothing fetched again
  EXPECT_EQ(pedidos, 2);
}

TEST_F(Classif, TarefaDeArquivosDesisteDepoisDeQuatroTentativas) {
  falsos::ServidorLocal hub;
  std::atomic<int> pedidos_modelo{0}, pedidos_tokenizer{0};
  hub.rotas.Get("/modelo.onnx", [&](const httplib::Request&, httplib::Response& res) {
    ++pedidos_modelo;
    res.status = 503;
  });
  hub.rotas.Get("/tokenizer.json", [&](const httplib::Request&, httplib::Response& res) {
    ++pedidos_tokenizer;
    res.set_content(ler_binario(modelo_classificador() / "tokenizer.json"), "application/json");
  });
  ASSERT_TRUE(hub.iniciar());
  base::Enderecos enderecos;
  enderecos.definir(base::Endereco::hub_modelos, hub.base());
  auto c = novo();
  base::Runtime runtime{base::Runtime::Opcoes{1, 2}};
  ASSERT_TRUE(classificador_tarefa_arquivos(c, runtime, enderecos));
  EXPECT_FALSE(classificador_tarefa_arquivos(c, runtime, enderecos));  // one at a time
  // Each failure waits 20 × (n + 1) s on the state's clock: move it on exactly that much, wait by wait.
  const auto falhas = [&] { return linhas.contar("[classificador] download de modelo.onnx falhou: HTTP 503 Service Unavailable"); };
  for (int n = 0; n < 4; ++n) {
    while (falhas() != std::size_t(n + 1) || relogio.dormindo() == 0) std::this_thread::sleep_for(1ms);
    relogio.avancar(kEsperaBaseArquivos * (n + 1) - 1ms);
    EXPECT_EQ(relogio.dormindo(), 1u);  // not yet
    EXPECT_EQ(pedidos_modelo, n + 1);
    relogio.avancar(1ms);
  }
  while (c->arquivos_em_curso) std::this_thread::sleep_for(1ms);
  runtime.parar();
  EXPECT_EQ(falhas(), 4u);
  EXPECT_EQ(pedidos_modelo, 4);
  EXPECT_EQ(pedidos_tokenizer, 0);  // the task ended: the other file is not tried
  EXPECT_EQ(linhas.contar("[classificador] arquivos prontos"), 0u);
  EXPECT_FALSE(c->arquivos_em_curso);
}

// The program ending during a pause between attempts: the files task stops there instead of holding the exit
// through its four attempts (the next start tries again).
TEST_F(Classif, TarefaDeArquivosParaQuandoOProgramaFecha) {
  falsos::ServidorLocal hub;
  std::atomic<int> pedidos{0};
  hub.rotas.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++pedidos;
    res.status = 503;
  });
  ASSERT_TRUE(hub.iniciar());
  base::Enderecos enderecos;
  enderecos.definir(base::Endereco::hub_modelos, hub.base());
  struct Encerrado final : base::Relogio {
    base::RelogioFalso& falso;
    explicit Encerrado(base::RelogioFalso& f) : falso(f) {}
    base::Instante agora() const override { return falso.agora(); }
    std::int64_t agora_unix_ms() const override { return falso.agora_unix_ms(); }
    base::Temporizador depois(base::Duracao d, std::function<void()> fn) override { return falso.depois(d, std::move(fn)); }
    void dormir(base::Duracao) override {}
    bool encerrado() const override { return true; }
  } encerrado{relogio};
  auto c = classificador_novo(dados, programa, plat.sistema(), encerrado);
  classificador_arquivos_garantir(*c, enderecos);
  EXPECT_EQ(pedidos, 1);
  EXPECT_EQ(linhas.contar("[classificador] download de modelo.onnx falhou: HTTP 503 Service Unavailable"), 1u);
}

TEST_F(Classif, SemDigestNadaEBaixado) {
  falsos::ServidorLocal hub;
  std::atomic<int> pedidos{0};
  hub.rotas.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++pedidos;
    res.status = 404;
  });
  ASSERT_TRUE(hub.iniciar());
  base::Enderecos enderecos;
  enderecos.definir(base::Endereco::hub_modelos, hub.base());
  base::arquivos_modelos_testes::definir(base::ArquivoModelo::classificador_modelo, {"/modelo.onnx", 10, ""});
  auto c = novo();
  classificador_arquivos_garantir(*c, enderecos);
  EXPECT_EQ(pedidos, 0);
  EXPECT_EQ(linhas.contar("[classificador] download de modelo.onnx falhou: sem SHA-256 esperado configurado"), 1u);
}

}  // namespace
}  // namespace qel::classificador
