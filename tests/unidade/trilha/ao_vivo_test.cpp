/*
 * Checks how live updates of a trail pass through EnvioAoVivo to an emitter, and what the app then
 * emits as events. The sender holds steps until it has three, then sends its head without steps
 * and the held ones as one batch; after that, updates go straight through. trilha_emitir_cabecalho
 * sends the head ahead of that point. The first tests record what reaches the emitter, and the
 * last ones read the events of a fake app.
 */
#include "trilha/ao_vivo.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <thread>

#include "../comum/app_falsa.hpp"

namespace qel::trilha {
namespace {

Passo passo_de_chave(std::string chave) {
  Passo p;
  p.chave = std::move(chave);
  return p;
}

Trilha cabecalho() {
  Trilha t;
  t.tipo = "pessoa";
  t.id = "Q1";
  t.titulo = "Fulana";
  // This one step makes the two heads distinguishable: the sender's own is recorded as "inicio:0",
  // while a head passed in as an update keeps its step and gives "inicio:1".
  t.passos = {passo_de_chave("Q1:antigo")};  // the sender's copy of the head has no steps
  return t;
}

// What reached the emitter, as short texts: "inicio", or "passos:" and the keys.
struct Gravador {
  std::vector<std::string> vistos;
  // The returned emitter keeps a pointer to this object, so the Gravador must outlive the sender
  // and must not be moved; the tests declare it first.
  EmissorAoVivo emissor() {
    return [this](AtualizacaoTrilha a) {
      if (auto* c = std::get_if<CabecalhoTrilha>(&a)) {
        vistos.push_back("inicio:" + std::to_string(c->trilha.passos.size()));
      } else if (auto* p = std::get_if<PassosTrilha>(&a)) {
        std::string s = "passos";
        for (const Passo& x : p->passos) s += ":" + x.chave;
        vistos.push_back(s);
      } else {
        vistos.push_back("fotos:" + std::to_string(std::get<FotosTrilha>(a).fotos.size()));
      }
    };
  }
};

FotosTrilha uma_foto() { return FotosTrilha{{{"Q1:a", Credito{}}}}; }

TEST(EnvioAoVivo, Sequencias) {
  using V = std::vector<std::string>;
  struct Caso {
    const char* nome;
    std::vector<AtualizacaoTrilha> entrada;
    bool cabecalho_antes;
    V esperado;
  };
  // In the second row two steps are held, the third brings the total to three, and the head leaves
  // followed by "a:b:c" in a single batch. Photos and heads that arrive before that point are
  // dropped, not queued, which is why the photo row ends with one "fotos:1" from two. Steps are
  // counted, not batches, so an empty batch brings the head no nearer.
  const Caso casos[] = {
      {"dois passos não enviam nada", {PassosTrilha{{passo_de_chave("a"), passo_de_chave("b")}}}, false, {}},
      {"dois e um: cabeçalho e um lote de três",
       {PassosTrilha{{passo_de_chave("a"), passo_de_chave("b")}}, PassosTrilha{{passo_de_chave("c")}}},
       false,
       {"inicio:0", "passos:a:b:c"}},
      {"depois do cabeçalho um passo passa já",
       {PassosTrilha{{passo_de_chave("a"), passo_de_chave("b"), passo_de_chave("c")}}, PassosTrilha{{passo_de_chave("d")}}},
       false,
       {"inicio:0", "passos:a:b:c", "passos:d"}},
      {"fotos antes do cabeçalho descartadas",
       {uma_foto(), PassosTrilha{{passo_de_chave("a"), passo_de_chave("b"), passo_de_chave("c")}}, uma_foto()},
       false,
       {"inicio:0", "passos:a:b:c", "fotos:1"}},
      {"cabeçalho antes do tempo descartado", {CabecalhoTrilha{cabecalho()}, PassosTrilha{{passo_de_chave("a")}}}, false, {}},
      {"cabeçalho já enviado: tudo passa",
       {PassosTrilha{{passo_de_chave("a")}}, uma_foto(), CabecalhoTrilha{cabecalho()}},
       true,
       {"inicio:0", "passos:a", "fotos:1", "inicio:1"}},
      {"lote vazio não conta", {PassosTrilha{}, PassosTrilha{{passo_de_chave("a"), passo_de_chave("b")}}}, false, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // A new recorder and sender per row, since held steps and the sent head would otherwise carry
    // over.
    Gravador g;
    EnvioAoVivo envio(cabecalho(), g.emissor());
    if (c.cabecalho_antes) trilha_emitir_cabecalho(envio);
    for (const AtualizacaoTrilha& a : c.entrada) trilha_emitir_passos(envio, a);
    EXPECT_EQ(g.vistos, c.esperado);
  }
}

TEST(EnvioAoVivo, CabecalhoUmaVezEPendentesFicam) {
  Gravador g;
  EnvioAoVivo envio(cabecalho(), g.emissor());
  trilha_emitir_passos(envio, PassosTrilha{{passo_de_chave("a")}});
  trilha_emitir_cabecalho(envio);
  // The second call has no effect: the head is recorded once below.
  trilha_emitir_cabecalho(envio);
  trilha_emitir_passos(envio, PassosTrilha{{passo_de_chave("b")}});
  // The held step is never sent: the head went out on its own and later steps pass alone.
  EXPECT_EQ(g.vistos, (std::vector<std::string>{"inicio:0", "passos:b"}));
}

TEST(EnvioAoVivo, BracosConcorrentesSaemEmUmaOrdem) {
  std::vector<std::string> chaves;
  std::size_t cabecalhos = 0;
  EnvioAoVivo envio(cabecalho(), [&](AtualizacaoTrilha a) {
    // No lock here: the sender's lock is what keeps these writes apart.
    if (std::holds_alternative<CabecalhoTrilha>(a)) {
      ++cabecalhos;
      // No key may have arrived yet: the head must reach the emitter before the first batch,
      // whichever thread completes the three steps.
      EXPECT_TRUE(chaves.empty());
    }
    if (auto* p = std::get_if<PassosTrilha>(&a)) {
      for (const Passo& x : p->passos) chaves.push_back(x.chave);
    }
  });
  EmissorAoVivo pia = envio.emissor_de_passos();
  std::vector<std::thread> bracos;
  for (int b = 0; b < 4; ++b) {
    // pia is shared by reference and must live until the joins; b is copied because the loop
    // changes it while threads start.
    bracos.emplace_back([&pia, b] {
      for (int i = 0; i < 50; ++i) pia(PassosTrilha{{passo_de_chave(std::to_string(b) + ":" + std::to_string(i))}});
    });
  }
  // The joins come before the checks because chaves and cabecalhos are plain variables that the
  // threads write.
  for (auto& t : bracos) t.join();
  EXPECT_EQ(cabecalhos, 1u);
  // 4 threads × 50 steps. The steps held before the head are included, so none is lost or sent
  // twice in number; the order between threads is left open.
  EXPECT_EQ(chaves.size(), 200u);
}

struct EmissorAoVivoApp : testes::AppFalsa {};

TEST_F(EmissorAoVivoApp, EmiteComChavesOrdenadas) {
  // The number given here comes back as "pedido" in the payload. This emitter has no threshold: a
  // single step is emitted at once, without a head before it.
  EmissorAoVivo emissor = trilha_emitir_ao_vivo(app, 9);
  Passo p = passo_de_chave("Q1:P569");
  p.ordem = 1950.0;
  emissor(PassosTrilha{{p}});
  emissor(CabecalhoTrilha{cabecalho()});
  const auto eventos = plat.eventos_emitidos();
  ASSERT_EQ(eventos.size(), 2u);
  EXPECT_EQ(eventos[0].nome, "trilha-ao-vivo");
  EXPECT_EQ(eventos[0].janela, std::nullopt);
  // Compared as text, which pins the alphabetical key order, null for unset optional fields and
  // the decimal in 1950.0.
  EXPECT_EQ(eventos[0].payload,
            R"({"fase":"passos","passos":[{"chave":"Q1:P569","duvida":null,"fontes":[],"foto":null,"itens":[],)"
            R"("ordem":1950.0,"quando":"","resumo":"","rotulo":"","secao":null,"secao_nome":null,"titulo":""}],"pedido":9})");
  // ordered_json keeps the order of the text. Plain json would sort the keys while parsing, and
  // the order checks below would pass for any payload.
  const auto lido = nlohmann::ordered_json::parse(eventos[1].payload);
  std::vector<std::string> chaves;
  for (const auto& [k, v] : lido.items()) chaves.push_back(k);
  EXPECT_EQ(chaves, (std::vector<std::string>{"cabecalho", "fase", "pedido"}));
  chaves.clear();
  for (const auto& [k, v] : lido["cabecalho"].items()) chaves.push_back(k);
  EXPECT_EQ(chaves, (std::vector<std::string>{"artigo", "artigo_url", "descricao", "fontes", "id", "imagem", "passos", "tipo",
                                              "titulo"}));
}

TEST_F(EmissorAoVivoApp, SilenciosoNuncaEmite) {
  EmissorAoVivo silencioso = trilha_emissor_silencioso();
  EnvioAoVivo envio(cabecalho(), silencioso);
  // Three steps are enough to release the head, so the silence comes from the emitter and not from
  // steps still being held.
  trilha_emitir_passos(envio, PassosTrilha{{passo_de_chave("a"), passo_de_chave("b"), passo_de_chave("c")}});
  trilha_emitir_passos(envio, uma_foto());
  silencioso(CabecalhoTrilha{cabecalho()});
  EXPECT_TRUE(plat.eventos_emitidos().empty());
}

}  // namespace
}  // namespace qel::trilha
