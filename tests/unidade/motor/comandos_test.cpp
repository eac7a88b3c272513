// The language model's commands through the real dispatcher and command table.
#include <gtest/gtest.h>

#include <thread>

#include "base/arquivos_modelos.hpp"
#include "base/enderecos.hpp"
#include "classificador/classificador.hpp"
#include "lib/processo.hpp"
#include "motor/entender.hpp"
#include "motor/motor.hpp"
#include "motor_teste.hpp"
#include "tests/unidade/comum/app_falsa.hpp"
#include "tests/comum/caminhos.hpp"

namespace qel::motor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct ComandosMotor : qel::testes::AppFalsa {
  std::shared_ptr<Motor> m;
  void SetUp() override {
    AppFalsa::SetUp();
    plat.ajustar([](auto& s) { s.executavel = motor::testes::executavel().string(); });
    m = motor_novo(dir, motor::testes::executavel().parent_path() / kPastaLlama, plat.sistema(), relogio);
    m->processadores = 2;
    app.estados.registrar(m);
    app.estados.registrar(classificador::classificador_novo(dir, dir, plat.sistema(), relogio));
  }
  void instalar_modelo() { fs::create_symlink(::qel::testes::caminho_do_ambiente("QEL_MODELO_MOTOR"), m->caminho_modelo); }
  std::vector<std::string> eventos_motor() {
    std::vector<std::string> r;
    for (const auto& e : plat.eventos_emitidos())
      if (e.nome == "motor-estado") r.push_back(e.payload);
    return r;
  }
};

TEST_F(ComandosMotor, BuscaEntenderResponde) {
  instalar_modelo();
  // The first question loads the model (about 15 s on a loaded machine under the sanitizers) before it answers.
  const auto r = chamar("busca_entender", R"({"termo": "site da receita"})", std::chrono::minutes(2));
  EXPECT_EQ(r.tipo, plataforma::falsa::Recebido::Tipo::json);
  EXPECT_EQ(r.texto, R"({"tipos":["site"],"assunto":"Receita Federal","sites":["receita.fazenda.gov.br"],"artista":"","musica":"","ms":0})");
}

TEST_F(ComandosMotor, BuscaEntenderNullSemTocarNoModeloComLiteOuVoz) {
  instalar_modelo();
  const auto antes = motor_testes::modelos_abertos();
  for (auto* flag : {&processo(app).modo_lite, &processo(app).voz_ligada}) {
    flag->store(true);
    EXPECT_EQ(chamar("busca_entender", R"({"termo": "site da receita"})").texto, "null");
    flag->store(false);
  }
  EXPECT_EQ(motor_testes::modelos_abertos(), antes);
  EXPECT_FALSE(motor_carregado(*m));
  EXPECT_FALSE(fs::exists(motor_caminho_prefixo(*m)));
}

TEST_F(ComandosMotor, EstadoRemoverEBaixar) {
  // The pass below runs without a digest in the settings (so it fetches nothing), and its hub is a closed local
  // port all the same: the published entry has a digest, and a test never reaches outside.
  enderecos_app().definir(base::Endereco::hub_modelos, "http://127.0.0.1:9");
  const auto publicado = base::arquivo_modelo_padrao(base::ArquivoModelo::motor_modelo);
  base::arquivos_modelos_testes::definir(base::ArquivoModelo::motor_modelo, {publicado.caminho, publicado.tamanho, ""});
  struct Restaurar {
    ~Restaurar() { base::arquivos_modelos_testes::restaurar(); }
  } restaurar;
  EXPECT_EQ(chamar("motor_estado", "{}").texto, R"({"estado":"ausente","baixado":0,"total":1117320736,"carregado":false,"erro":""})");
  EXPECT_EQ(chamar("motor_remover", "{}").texto, "null");
  EXPECT_EQ(chamar("motor_estado", "{}").texto, R"({"estado":"removido","baixado":0,"total":1117320736,"carregado":false,"erro":""})");
  EXPECT_EQ(chamar("motor_baixar", "{}").texto, "null");
  EXPECT_FALSE(fs::exists(m->pasta / kNomeMarcador));
  // The pass runs in the background: without a digest in the settings it reports the error and ends (null).
  for (int i = 0; i < 2000 && (eventos_motor().empty() || eventos_motor().back() != "null"); ++i) std::this_thread::sleep_for(5ms);
  const auto ev = eventos_motor();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_NE(ev[0].find(R"("estado":"erro")"), std::string::npos) << ev[0];
  EXPECT_EQ(ev[1], "null");
}

TEST_F(ComandosMotor, AquecerCarregaForaDaLinhaPrincipal) {
  instalar_modelo();
  struct Caso {
    const char* nome;
    bool lite, voz;
    bool carrega;
  };
  const Caso casos[] = {{"lite", true, false, false}, {"voz", false, true, false}, {"normal", false, false, true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    processo(app).modo_lite = c.lite;
    processo(app).voz_ligada = c.voz;
    EXPECT_EQ(chamar("motor_aquecer", "{}").texto, "null");
    if (c.carrega) {
      for (int i = 0; i < 4000 && !motor_carregado(*m); ++i) std::this_thread::sleep_for(5ms);
    } else {
      std::this_thread::sleep_for(50ms);  // a load that should not start: give it the chance to show
    }
    EXPECT_EQ(motor_carregado(*m), c.carrega);
  }
}

TEST_F(ComandosMotor, SobDemandaEModoLiteSoltam) {
  instalar_modelo();
  ASSERT_TRUE(motor_carregar(*m));
  motor_tarefa_soltar(m);
  EXPECT_EQ(chamar("sob_demanda_soltar", "{}").texto, "null");
  for (int i = 0; i < 3; ++i) relogio.avancar(500ms);
  EXPECT_FALSE(motor_carregado(*m));
  ASSERT_TRUE(motor_carregar(*m));
  EXPECT_EQ(chamar("modo_lite", R"({"ligado": true})").texto, "null");
  EXPECT_FALSE(motor_carregado(*m));
}

}  // namespace
}  // namespace qel::motor
