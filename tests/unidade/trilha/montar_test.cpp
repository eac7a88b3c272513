/*
 * Checks how a trail is fetched through the cache, first by direct calls and then through the
 * commands. A subject is folded into a key; a fresh entry under that key is answered from the
 * table and replayed as live updates, otherwise the builder runs and its result is stored, even
 * when there is no trail. A fake clock moves the age of entries without waiting. The command tests
 * share one global cache, so each fills or asks for a subject of its own.
 */
#include "trilha/montar.hpp"
#include "base/json.hpp"

#include <nlohmann/json.hpp>

#include "base/enderecos.hpp"
#include "tests/unidade/comum/app_falsa.hpp"
#include "trilha/json.hpp"

namespace qel::trilha {
namespace {

using namespace std::chrono_literals;

// Builds a trail whose steps lie one year apart from 1900 on. Different titles and step counts
// make two trails easy to tell apart.
Trilha trilha_de(const std::string& titulo, std::size_t passos) {
  Trilha t;
  t.tipo = "historia";
  t.id = "wp:" + titulo;
  t.titulo = titulo;
  t.artigo = titulo;
  t.fontes = {{"Wikipédia", "https://wiki/" + titulo}};
  for (std::size_t i = 0; i < passos; ++i) {
    Passo p;
    p.chave = t.id + ":data:" + std::to_string(i);
    p.quando = std::to_string(1900 + i);
    p.ordem = 1900.0 + static_cast<double>(i);
    p.titulo = "Passo " + std::to_string(i);
    t.passos.push_back(p);
  }
  return t;
}

// A builder that counts its calls and keeps the subjects as it received them.
struct ConstrutorFalso {
  // Holds copies, since the builder receives only a view of the subject.
  std::vector<std::string> recebidos;
  std::optional<Trilha> resultado;

  // The function refers back to this object, which must therefore outlive it. In return, a test
  // can change resultado between calls. It ignores the emitter, so any update a test records comes
  // from the cache.
  ConstrutorTrilha funcao() {
    return [this](std::string_view assunto, const EmissorAoVivo&) {
      recebidos.emplace_back(assunto);
      return resultado;
    };
  }
};

struct Atualizacoes {
  std::vector<AtualizacaoTrilha> lista;
  // Also tied to this object: updates land in lista in the order they are sent.
  EmissorAoVivo emissor() {
    return [this](AtualizacaoTrilha a) { lista.push_back(std::move(a)); };
  }
};

// Trimming, lower case and removal of accents give one key for all spellings of a subject. The key
// serves only the table; the builder still gets the text as typed.
TEST(CacheTrilhas, ChaveAparadaEDobrada) {
  EXPECT_EQ(trilha_chave_do_assunto("  Pelé \t"), "pele");
  EXPECT_EQ(trilha_chave_do_assunto("\u00a0ÁGUA Viva\u2003"), "agua viva");  // Unicode white space, full lower case
  base::RelogioFalso relogio;
  CacheTrilhas cache;
  ConstrutorFalso construtor{.resultado = trilha_de("Pelé", 3)};
  Atualizacoes a;
  EXPECT_EQ(trilha_montar_trilha(" Pelé ", a.emissor(), relogio, cache, construtor.funcao()), construtor.resultado);
  EXPECT_EQ(trilha_montar_trilha("pele", a.emissor(), relogio, cache, construtor.funcao()), construtor.resultado);
  EXPECT_EQ(construtor.recebidos, std::vector<std::string>{" Pelé "});  // built once, with the text as typed
  EXPECT_EQ(cache.tamanho(), 1u);
}

TEST(CacheTrilhas, ValeSeiscentosSegundos) {
  base::RelogioFalso relogio;
  CacheTrilhas cache;
  ConstrutorFalso construtor{.resultado = trilha_de("A", 3)};
  Atualizacoes a;
  (void)trilha_montar_trilha("a", a.emissor(), relogio, cache, construtor.funcao());
  // Age is counted in whole seconds, so 599.999 s counts as 599 and the entry still holds. One
  // millisecond more makes it 600 and the trail is built again.
  relogio.avancar(599s + 999ms);  // 599 whole seconds
  (void)trilha_montar_trilha("a", a.emissor(), relogio, cache, construtor.funcao());
  EXPECT_EQ(construtor.recebidos.size(), 1u);
  relogio.avancar(1ms);  // 600 s
  construtor.resultado = trilha_de("B", 4);
  EXPECT_EQ(trilha_montar_trilha("a", a.emissor(), relogio, cache, construtor.funcao()), construtor.resultado);
  EXPECT_EQ(construtor.recebidos.size(), 2u);
  // The new result replaced the old one.
  relogio.avancar(10s);
  // The age starts anew with the second build: 10 s after it the entry is fresh, although 610 s
  // have passed since the first.
  EXPECT_EQ(trilha_montar_trilha("a", a.emissor(), relogio, cache, construtor.funcao())->titulo, "B");
  EXPECT_EQ(construtor.recebidos.size(), 2u);
}

// Having no trail is an answer too. Without storing it, each repeat of an unknown subject would
// run the builder again.
TEST(CacheTrilhas, SemTrilhaTambemFicaGuardadoENadaEEnviado) {
  base::RelogioFalso relogio;
  CacheTrilhas cache;
  ConstrutorFalso construtor;  // builds nothing
  Atualizacoes a;
  EXPECT_EQ(trilha_montar_trilha("nada", a.emissor(), relogio, cache, construtor.funcao()), std::nullopt);
  relogio.avancar(599s);
  EXPECT_EQ(trilha_montar_trilha("nada", a.emissor(), relogio, cache, construtor.funcao()), std::nullopt);
  EXPECT_EQ(construtor.recebidos.size(), 1u);
  EXPECT_TRUE(a.lista.empty());
}

TEST(CacheTrilhas, AcertoReenviaCabecalhoEPassos) {
  base::RelogioFalso relogio;
  CacheTrilhas cache;
  Trilha t = trilha_de("Vila", 3);
  t.passos[1].foto = Credito{"https://img/1.jpg", "Lia", "CC BY", "https://commons/1"};
  // The cache takes the key already folded, so the test writes "vila" and then asks for "Vila".
  cache.guardar("vila", relogio.agora(), t);
  // Left without a result, so a trail in the answer can only come from the cache.
  ConstrutorFalso construtor;
  Atualizacoes a;
  EXPECT_EQ(trilha_montar_trilha("Vila", a.emissor(), relogio, cache, construtor.funcao()), t);
  EXPECT_TRUE(construtor.recebidos.empty());
  ASSERT_EQ(a.lista.size(), 2u);
  const auto* cabecalho = std::get_if<CabecalhoTrilha>(&a.lista[0]);
  ASSERT_TRUE(cabecalho);
  // The header holds the whole trail except its steps, which follow in the second update.
  Trilha sem_passos = t;
  sem_passos.passos.clear();
  EXPECT_EQ(cabecalho->trilha, sem_passos);
  const auto* passos = std::get_if<PassosTrilha>(&a.lista[1]);
  ASSERT_TRUE(passos);
  EXPECT_EQ(passos->passos, t.passos);  // the photo travels inside its step
}

// The size is checked before storing. The 61st key finds 60 entries and goes in; the next call
// finds 61, empties the table and leaves only its own entry.
TEST(CacheTrilhas, MaisDeSessentaEsvaziaATabela) {
  base::RelogioFalso relogio;
  CacheTrilhas cache;
  for (int i = 0; i < 61; ++i) cache.guardar("k" + std::to_string(i), relogio.agora(), std::nullopt);
  EXPECT_EQ(cache.tamanho(), 61u);
  cache.guardar("k0", relogio.agora(), std::nullopt);  // the same key again: 61 > 60, so emptied too
  EXPECT_EQ(cache.tamanho(), 1u);
  for (int i = 1; i < 61; ++i) cache.guardar("k" + std::to_string(i), relogio.agora(), std::nullopt);
  EXPECT_EQ(cache.tamanho(), 61u);
  cache.guardar("k61", relogio.agora(), std::nullopt);  // the 62nd distinct key
  EXPECT_EQ(cache.tamanho(), 1u);
  // The outer optional tells whether an entry exists. Its content here is an empty trail, so
  // has_value is true even though nothing was built.
  EXPECT_TRUE(cache.buscar("k61", relogio.agora()).has_value());
  EXPECT_FALSE(cache.buscar("k0", relogio.agora()).has_value());
}

// The commands through the dispatcher, on the in-memory back end. The outside services are a closed local port:
// a subject the cache does not know builds nothing.
struct ComandosTrilha : testes::AppFalsa {
  // The addresses are loaded before any command runs, so that no test reaches a real service.
  void SetUp() override {
    AppFalsa::SetUp();
    ASSERT_TRUE(enderecos_app().carregar_arquivo(gravar_enderecos()).has_value());
  }
  std::string gravar_enderecos() {
    const std::string caminho = (dir / "enderecos.json").string();
    std::FILE* f = std::fopen(caminho.c_str(), "w");
    std::fputs(R"({"*":"http://127.0.0.1:9"})", f);
    // Closing writes out the buffered text, which must be on disk before the file is loaded.
    std::fclose(f);
    return caminho;
  }
  // Keeps only the live trail events, so that others sent by the application do not disturb the
  // counts.
  std::vector<plataforma::falsa::EventoEmitido> eventos_da_trilha() {
    std::vector<plataforma::falsa::EventoEmitido> r;
    for (auto& e : plat.eventos_emitidos()) {
      if (e.nome == kEventoAoVivo) r.push_back(std::move(e));
    }
    return r;
  }
};

TEST_F(ComandosTrilha, AoVivoDaCacheMandaDoisEventosComOPedido) {
  const Trilha t = trilha_de("Vila Guardada", 3);
  // Stored under the folded key and with the clock of the fixture, so the command finds a fresh
  // entry and needs no service.
  trilha_cache_global().guardar("vila guardada", relogio.agora(), t);
  const auto r = chamar("trilha_ao_vivo", R"({"assunto":"Vila Guardada","pedido":18446744073709551615})");
  ASSERT_EQ(r.tipo, plataforma::falsa::Recebido::Tipo::json);
  EXPECT_EQ(r.texto, base::json_texto(trilha_json(t)));
  const auto eventos = eventos_da_trilha();
  ASSERT_EQ(eventos.size(), 2u);
  // The events are parsed because only their fields matter here; their exact text is fixed in the
  // JSON tests.
  const auto inicio = nlohmann::json::parse(eventos[0].payload);
  const auto passos = nlohmann::json::parse(eventos[1].payload);
  EXPECT_EQ(inicio["fase"], "inicio");
  EXPECT_EQ(passos["fase"], "passos");
  // The largest 64-bit request number must pass from the arguments to both events unchanged, as
  // the receiver needs it to match events to its request.
  EXPECT_EQ(inicio["pedido"], 18446744073709551615ull);
  EXPECT_EQ(passos["pedido"], 18446744073709551615ull);
  EXPECT_EQ(passos["passos"].size(), 3u);

  // trilha_montar answers the same trail and sends nothing.
  const auto m = chamar("trilha_montar", R"({"assunto":"  vila guardada "})");
  EXPECT_EQ(m.texto, base::json_texto(trilha_json(t)));
  EXPECT_EQ(eventos_da_trilha().size(), 2u);
}

// A subject without a trail is a normal reply of null, not an error, and no header is sent ahead
// of it.
TEST_F(ComandosTrilha, SemTrilhaNullSemEvento) {
  const auto r = chamar("trilha_ao_vivo", R"({"assunto":"Assunto Que Nenhum Servico Conhece","pedido":7})");
  ASSERT_EQ(r.tipo, plataforma::falsa::Recebido::Tipo::json);
  EXPECT_EQ(r.texto, "null");
  EXPECT_TRUE(eventos_da_trilha().empty());
}

// Covers a negative number, a fraction, missing arguments and a wrong type. The message must name
// both the argument and the command in backticks.
TEST_F(ComandosTrilha, ArgumentosRecusados) {
  struct Caso {
    const char* comando;
    const char* corpo;
    const char* chave;
  };
  for (const Caso& c : {Caso{"trilha_ao_vivo", R"({"assunto":"x","pedido":-1})", "pedido"},
                        Caso{"trilha_ao_vivo", R"({"assunto":"x","pedido":1.5})", "pedido"},
                        Caso{"trilha_ao_vivo", R"({"assunto":"x"})", "pedido"},
                        Caso{"trilha_ao_vivo", R"({"pedido":1})", "assunto"},
                        Caso{"trilha_montar", R"({"assunto":3})", "assunto"}}) {
    SCOPED_TRACE(c.corpo);
    const auto r = chamar(c.comando, c.corpo);
    EXPECT_EQ(r.tipo, plataforma::falsa::Recebido::Tipo::erro);
    EXPECT_NE(r.texto.find(std::string("`") + c.chave + "`"), std::string::npos) << r.texto;
    EXPECT_NE(r.texto.find(std::string("`") + c.comando + "`"), std::string::npos) << r.texto;
  }
  // Bad arguments are refused before any event goes out.
  EXPECT_TRUE(eventos_da_trilha().empty());
}

}  // namespace
}  // namespace qel::trilha
