// The downloaded index end to end against a static range server on 127.0.0.1 serving a generated index.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "../../falsos/servidor_indice.hpp"
#include "base/enderecos.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "indice/abertura.hpp"
#include "indice/buscar.hpp"
#include "indice/pesquisa.hpp"
#include "indice/publicar.hpp"

namespace qel::indice {
namespace {

using busca::ResultadoBusca;

// Ten fictional pages. With two pages a block, "casa azul" ranks pages 0, 1, 3 and 2, in blocks 0 and 1.
const std::vector<PaginaCorpus> kCorpus = {
    {"https://www.casa.example/", "Casa Azul", "casa azul praia"},
    {"https://sao.example/guia", "São Paulo guia", "cidade casa"},
    {"https://praia.example/", "Praia", "praia azul mar"},
    {"https://www.www.dup.example:8080/a", "Dup", "casa praia"},
    {"https://mar.example/", "Mar", "mar sol"},
    {"https://sol.example/", "Sol", "sol praia"},
    {"https://montanha.example/", "Montanha", "neve frio"},
    {"https://rio.example/", "Rio", "agua doce"},
    {"https://lago.example/", "Lago", "agua parada"},
    {"https://ilha.example/", "Ilha", "mar praia ilha"},
};

OpcoesPublicacao opcoes_unico() {
  OpcoesPublicacao o;
  o.fatias = 64;
  o.partes = 4;
  o.paginas_por_bloco = 2;
  return o;
}

OpcoesPublicacao opcoes_dividido() {
  OpcoesPublicacao o = opcoes_unico();
  o.layout = LayoutPaginas::dividido;
  o.bits_local = 4;
  o.paginas_por_arquivo = 4;  // pages 0-3 in file 0, 4-7 in file 1, 8-9 in file 2
  o.membros_por_pack = 1;     // entries of three values: "p<f>-<k>.pack"
  return o;
}

ArquivosIndice publicado(const OpcoesPublicacao& o) { return indice_publicar(kCorpus, o).value(); }

// casa: [0, 1, 3], weight 1/log2(5); azul: [0, 2], weight 1/2. Page 0 has both words; then 2 (0.333 points),
// 1 (0.323) and 3 (0.215).
const std::vector<ResultadoBusca> kCasaAzul = {
    {"https://www.casa.example/", "Casa Azul", "", "casa.example"},
    {"https://praia.example/", "Praia", "", "praia.example"},
    {"https://sao.example/guia", "São Paulo guia", "", "sao.example"},
    {"https://www.www.dup.example:8080/a", "Dup", "", "dup.example:8080"},
};

struct IndiceHttp : ::testing::Test {
  falsos::ServidorIndice servidor;
  base::Runtime runtime{base::Runtime::Opcoes{2, 8}};
  base::RelogioFalso relogio;
  std::mutex trava_linhas;
  std::vector<std::string> linhas;
  base::Enderecos enderecos;

  void SetUp() override {
    ASSERT_TRUE(servidor.iniciar());
    base::log_capturar([this](std::string_view l) {
      std::scoped_lock t(trava_linhas);
      linhas.emplace_back(l);
    });
  }
  void TearDown() override {
    base::log_capturar(nullptr);
    indice_testes::esquecer();
  }

  std::shared_ptr<Indice> abrir() { return indice_abrir_de(runtime, servidor.base()); }

  std::vector<std::string> arquivos_pedidos() {
    std::vector<std::string> r;
    for (const auto& p : servidor.pedidos()) r.push_back(p.arquivo);
    return r;
  }
  std::vector<std::string> linhas_indice() {
    std::scoped_lock t(trava_linhas);
    std::vector<std::string> r;
    for (const auto& l : linhas) {
      if (l.starts_with("[app_lib::indice]")) r.push_back(l);
    }
    return r;
  }
};

// Where the first request of a file matching `prefixo` sits in the log, and the last one.
std::pair<std::size_t, std::size_t> faixa_no_log(const std::vector<std::string>& log, std::string_view prefixo) {
  std::size_t primeiro = log.size(), ultimo = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].starts_with(prefixo)) {
      primeiro = std::min(primeiro, i);
      ultimo = i;
    }
  }
  return {primeiro, ultimo};
}

TEST_F(IndiceHttp, BuscaDeDuasPalavrasEmTresOndas) {
  servidor.publicar("v3", publicado(opcoes_unico()));
  auto indice = abrir();
  ASSERT_TRUE(indice);
  EXPECT_EQ(indice->base, servidor.base() + "v3/");
  const auto abertura = arquivos_pedidos();
  const std::vector<std::string> esperados = {"v3/manifesto.json",      "v3/palavras-0.idx.json", "v3/palavras-1.idx.json",
                                              "v3/palavras-2.idx.json", "v3/palavras-3.idx.json", "v3/paginas.idx.json"};
  EXPECT_EQ(abertura.front(), "v3/manifesto.json");
  EXPECT_EQ(abertura.back(), "v3/paginas.idx.json");
  auto ordenados = abertura;
  std::sort(ordenados.begin(), ordenados.end());
  auto esperados_ordenados = esperados;
  std::sort(esperados_ordenados.begin(), esperados_ordenados.end());
  EXPECT_EQ(ordenados, esperados_ordenados);

  servidor.esquecer_pedidos();
  EXPECT_EQ(indice_buscar_em(runtime, relogio, indice, "Casa azul!"), kCasaAzul);
  const auto busca = servidor.pedidos();
  std::vector<std::string> log;
  for (const auto& p : busca) {
    log.push_back(p.arquivo);
    EXPECT_FALSE(p.faixa.empty()) << p.arquivo;  // after the opening, only ranges
  }
  ASSERT_EQ(log.size(), 4u);  // two term ranges, two block ranges
  const auto [termo_i, termo_f] = faixa_no_log(log, "v3/palavras-");
  const auto [bloco_i, bloco_f] = faixa_no_log(log, "v3/paginas.pack");
  EXPECT_EQ(termo_f - termo_i, 1u);
  EXPECT_EQ(bloco_f - bloco_i, 1u);
  EXPECT_LT(termo_f, bloco_i);  // every term range before the first block range
}

TEST_F(IndiceHttp, LayoutDivididoBaixaCadaListaDeBlocosUmaVez) {
  servidor.publicar("v3", publicado(opcoes_dividido()));
  auto indice = abrir();
  ASSERT_TRUE(indice);
  EXPECT_EQ(servidor.contar("v3/paginas.idx.json"), 0u);
  ASSERT_TRUE(indice->bits_local);
  EXPECT_EQ(*indice->bits_local, 4u);
  EXPECT_EQ(indice_buscar_em(runtime, relogio, indice, "casa azul"), kCasaAzul);
  EXPECT_EQ(servidor.contar("v3/p0.idx.json"), 1u);
  EXPECT_EQ(servidor.contar("v3/p0-0.pack"), 1u);  // pages 0 and 1: block 0
  EXPECT_EQ(servidor.contar("v3/p0-1.pack"), 1u);  // pages 2 and 3: block 1
  // "mar" lies in files 0, 1 and 2; file 0's list is cached, the others are fetched now.
  const auto mar = indice_buscar_em(runtime, relogio, indice, "mar");
  ASSERT_EQ(mar.size(), 3u);  // pages 4 (title), 2 and 9
  EXPECT_EQ(mar[0].url, "https://mar.example/");
  EXPECT_EQ(servidor.contar("v3/p0.idx.json"), 1u);
  EXPECT_EQ(servidor.contar("v3/p1.idx.json"), 1u);
  EXPECT_EQ(servidor.contar("v3/p2.idx.json"), 1u);
}

TEST_F(IndiceHttp, ListaDeBlocosQueFalhouEsperaAntesDeSerPedidaDeNovo) {
  servidor.publicar("v3", publicado(opcoes_dividido()));
  auto indice = abrir();
  ASSERT_TRUE(indice);
  const std::uint64_t pagina_0 = 0, pagina_1 = 1;  // both in page file 0
  servidor.falhar("v3/p0.idx.json", 1);
  EXPECT_FALSE(indice_pagina_localizar(*indice, pagina_0, relogio));
  // Regression: every page of a file whose list failed asked for it again, each waiting out its own failure.
  EXPECT_FALSE(indice_pagina_localizar(*indice, pagina_1, relogio));
  EXPECT_EQ(servidor.contar("v3/p0.idx.json"), 1u);
  EXPECT_TRUE(indice_pagina_localizar(*indice, 16, relogio));  // file 1 is fine
  relogio.avancar(kLembrarFalhaLista - std::chrono::milliseconds(1));
  EXPECT_FALSE(indice_pagina_localizar(*indice, pagina_1, relogio));
  EXPECT_EQ(servidor.contar("v3/p0.idx.json"), 1u);
  relogio.avancar(std::chrono::milliseconds(1));  // forgotten: asked again
  const auto segunda = indice_pagina_localizar(*indice, pagina_1, relogio);
  ASSERT_TRUE(segunda);
  EXPECT_EQ(segunda->pack, "p0");
  EXPECT_EQ(segunda->linha, 1u);
  EXPECT_EQ(servidor.contar("v3/p0.idx.json"), 2u);
  EXPECT_TRUE(indice_pagina_localizar(*indice, pagina_0, relogio));
  EXPECT_EQ(servidor.contar("v3/p0.idx.json"), 2u);  // cached now
}

TEST_F(IndiceHttp, ListaDeBlocosDeFormaInesperadaFicaNoCache) {
  auto arquivos = publicado(opcoes_dividido());
  arquivos["p0.idx.json"] = R"({"nao":"lista"})";
  servidor.publicar("v3", arquivos);
  auto indice = abrir();
  ASSERT_TRUE(indice);
  EXPECT_FALSE(indice_pagina_localizar(*indice, 0, relogio));
  EXPECT_FALSE(indice_pagina_localizar(*indice, 1, relogio));
  EXPECT_EQ(servidor.contar("v3/p0.idx.json"), 1u);
  EXPECT_FALSE(indice_pagina_localizar(*indice, 3, relogio));  // block 1 of file 0: same cached list
  EXPECT_TRUE(indice_pagina_localizar(*indice, 16, relogio));  // file 1 is fine
}

// Stalled block lists: a page file whose list sends its headers and then nothing. The searches wait for what they
// do (the server's count of stalled answers, a future), each bounded so that a regression fails instead of hanging.
struct ListaParada : IndiceHttp {
  static constexpr auto kLimite = std::chrono::seconds(20);  // far above any answer here; only a regression meets it
  std::shared_ptr<Indice> indice;
  // The searches and locations run beside the test: members, so that TearDown frees a stalled one before its
  // future waits for it.
  std::deque<std::future<std::vector<ResultadoBusca>>> buscas;
  std::deque<std::future<std::optional<PaginaLocalizada>>> localizacoes;

  std::future<std::vector<ResultadoBusca>>& buscar_ao_lado(std::string termo) {
    return buscas.emplace_back(
        std::async(std::launch::async, [this, termo] { return indice_buscar_em(runtime, relogio, indice, termo); }));
  }
  std::future<std::optional<PaginaLocalizada>>& localizar_ao_lado(std::uint64_t pagina, Cancelamento c) {
    return localizacoes.emplace_back(
        std::async(std::launch::async, [this, pagina, c] { return indice_pagina_localizar(*indice, pagina, relogio, c); }));
  }

  void SetUp() override {
    IndiceHttp::SetUp();
    servidor.publicar("v3", publicado(opcoes_dividido()));
    indice = abrir();
    ASSERT_TRUE(indice);
    servidor.emudecer("v3/p0.idx.json");  // pages 0-3: the four "casa azul" pages
  }
  void TearDown() override {
    // Before anything waits on the searches still inside a stalled transfer (a failing test leaves some there).
    servidor.emudecer("v3/p0.idx.json", false);
    servidor.soltar();
    IndiceHttp::TearDown();
  }
  [[nodiscard]] bool esperar_parados(int n) {
    const auto fim = std::chrono::steady_clock::now() + kLimite;
    while (servidor.parados() < n) {
      if (std::chrono::steady_clock::now() > fim) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
};

TEST_F(ListaParada, UmaBuscaPagaUmTempoEsgotadoEAsSeguintesNenhum) {
  indice->cliente.tempo_total = std::chrono::seconds(2);  // the stalled list costs this once; the rest answer in ms
  // Regression: each of the four ranked pages of file 0 waited out its own time-out, one after the other.
  EXPECT_TRUE(indice_buscar_em(runtime, relogio, indice, "casa azul").empty());
  EXPECT_EQ(servidor.contar("v3/p0.idx.json"), 1u);
  EXPECT_TRUE(indice_buscar_em(runtime, relogio, indice, "casa").empty());
  EXPECT_EQ(servidor.contar("v3/p0.idx.json"), 1u);
  // "mar" has pages in files 0, 1 and 2: the two other files still answer.
  EXPECT_EQ(indice_buscar_em(runtime, relogio, indice, "mar").size(), 2u);
  relogio.avancar(kLembrarFalhaLista);
  servidor.emudecer("v3/p0.idx.json", false);
  EXPECT_EQ(indice_buscar_em(runtime, relogio, indice, "casa azul"), kCasaAzul);
  EXPECT_EQ(servidor.contar("v3/p0.idx.json"), 2u);
}

TEST_F(ListaParada, BuscaDeOutroArquivoNaoEsperaPorEla) {
  indice->cliente.tempo_total = std::chrono::seconds(120);
  auto& parada = buscar_ao_lado("casa azul");
  ASSERT_TRUE(esperar_parados(1));
  // "neve" lies in page 6 alone, in file 1. Regression: the stalled download held the block-list lock, and every
  // other location of the process, this one too, waited for it.
  auto& outra = buscar_ao_lado("neve");
  ASSERT_EQ(outra.wait_for(kLimite), std::future_status::ready);
  const auto r = outra.get();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].url, "https://montanha.example/");
  EXPECT_EQ(parada.wait_for(std::chrono::seconds(0)), std::future_status::timeout);  // still inside its transfer
  servidor.soltar();
  EXPECT_TRUE(parada.get().empty());
}

TEST_F(ListaParada, DuasBuscasDoMesmoArquivoFazemUmPedido) {
  indice->cliente.tempo_total = std::chrono::seconds(120);
  auto& primeira = buscar_ao_lado("casa azul");
  ASSERT_TRUE(esperar_parados(1));
  const std::size_t antes = servidor.pedidos().size();
  auto& segunda = buscar_ao_lado("casa");
  // The second search reads its term's range before it needs the list, then waits for the download on its way
  // (or, if it gets there later, finds that download's outcome).
  const auto fim = std::chrono::steady_clock::now() + kLimite;
  while (servidor.pedidos().size() == antes && std::chrono::steady_clock::now() < fim)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  servidor.soltar();  // the one transfer breaks off: the list failed
  EXPECT_TRUE(primeira.get().empty());
  // Regression: the second search asked again and stalled in a transfer of its own.
  ASSERT_EQ(segunda.wait_for(kLimite), std::future_status::ready);
  EXPECT_TRUE(segunda.get().empty());
  EXPECT_EQ(servidor.contar("v3/p0.idx.json"), 1u);
}

TEST_F(ListaParada, LocalizarDesisteQuandoABuscaDesiste) {
  indice->cliente.tempo_total = std::chrono::seconds(120);
  auto c = std::make_shared<std::atomic<bool>>(false);
  auto& baixando = localizar_ao_lado(0, c);
  ASSERT_TRUE(esperar_parados(1));
  // A second location of the same file, with a flag of its own, waits for that download; its flag ends the wait.
  auto c2 = std::make_shared<std::atomic<bool>>(false);
  auto& esperando = localizar_ao_lado(1, c2);
  c2->store(true);
  ASSERT_EQ(esperando.wait_for(kLimite), std::future_status::ready);
  EXPECT_FALSE(esperando.get());
  EXPECT_EQ(baixando.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  c->store(true);  // the request gives up at curl's next progress call
  ASSERT_EQ(baixando.wait_for(kLimite), std::future_status::ready);
  EXPECT_FALSE(baixando.get());
  // Given up is not the file's failure: the next location asks again, and gets the list.
  servidor.emudecer("v3/p0.idx.json", false);
  EXPECT_TRUE(indice_pagina_localizar(*indice, 1, relogio));
  EXPECT_EQ(servidor.contar("v3/p0.idx.json"), 2u);
}

TEST_F(IndiceHttp, TresPaginasNoMesmoBlocoCustamUmaFaixa) {
  auto o = opcoes_unico();
  o.paginas_por_bloco = 4;  // pages 0-3: the four "casa azul" pages in one block
  servidor.publicar("v3", publicado(o));
  auto indice = abrir();
  ASSERT_TRUE(indice);
  servidor.esquecer_pedidos();
  EXPECT_EQ(indice_buscar_em(runtime, relogio, indice, "casa azul"), kCasaAzul);
  EXPECT_EQ(servidor.contar("v3/paginas.pack"), 1u);
}

TEST_F(IndiceHttp, QuedasDeVersao) {
  struct Caso {
    const char* nome;
    std::vector<std::string> versoes;  // published completely
    std::vector<std::string> sumidos;  // then removed
    std::optional<std::string> aberta;
  };
  const Caso casos[] = {
      {"so v1", {"v1"}, {}, "v1"},
      {"parte faltando em v3", {"v3", "v2"}, {"v3/palavras-2.idx.json"}, "v2"},
      {"lista de paginas faltando em v3", {"v3", "v2"}, {"v3/paginas.idx.json"}, "v2"},
      {"nenhuma", {}, {}, std::nullopt},
      {"todas incompletas", {"v3", "v2", "v1"}, {"v3/paginas.idx.json", "v2/palavras-0.idx.json", "v1/manifesto.json"},
       std::nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    falsos::ServidorIndice s;
    ASSERT_TRUE(s.iniciar());
    for (const auto& v : c.versoes) s.publicar(v, publicado(opcoes_unico()));
    for (const auto& a : c.sumidos) s.sumir(a);
    auto indice = indice_abrir_de(runtime, s.base());
    if (!c.aberta) {
      EXPECT_FALSE(indice);
      continue;
    }
    ASSERT_TRUE(indice);
    EXPECT_EQ(indice->base, s.base() + *c.aberta + "/");
    EXPECT_EQ(indice_buscar_em(runtime, relogio, indice, "casa azul"), kCasaAzul);
  }
  // The server that had only v1 was asked for the newer manifests first, and the line names the version used.
  const auto l = linhas_indice();
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l.front(), "[app_lib::indice] [indice] usando v1: 10 páginas");
}

TEST_F(IndiceHttp, ParteQueFalhaAindaEsperaAsOutras) {
  servidor.publicar("v3", publicado(opcoes_unico()));
  servidor.publicar("v2", publicado(opcoes_unico()));
  servidor.sumir("v3/palavras-0.idx.json");
  auto indice = abrir();
  ASSERT_TRUE(indice);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(servidor.contar("v3/palavras-" + std::to_string(i) + ".idx.json"), 1u) << i;
  EXPECT_EQ(servidor.contar("v3/paginas.idx.json"), 1u);
  EXPECT_EQ(indice->base, servidor.base() + "v2/");
}

TEST_F(IndiceHttp, ManifestoQueParaTudo) {
  struct Caso {
    const char* nome;
    std::string manifesto_v3;
    bool log_escrito;  // the line is written before fatias and paginas_por_bloco are read
  };
  const Caso casos[] = {
      {"sem partes", R"({"fatias":64,"paginas_por_bloco":2,"paginas":10})", false},
      {"partes em texto", R"({"partes":"4","fatias":64,"paginas_por_bloco":2})", false},
      {"partes negativo", R"({"partes":-4,"fatias":64,"paginas_por_bloco":2})", false},
      {"partes fracionario", R"({"partes":4.5,"fatias":64,"paginas_por_bloco":2})", false},
      {"partes zero", R"({"partes":0,"fatias":64,"paginas_por_bloco":2})", false},
      {"partes demais", R"({"partes":65537,"fatias":64,"paginas_por_bloco":2})", false},
      {"manifesto lista", R"([4])", false},
      {"sem fatias", R"({"partes":4,"paginas_por_bloco":2})", true},
      {"fatias zero", R"({"partes":4,"fatias":0,"paginas_por_bloco":2})", true},
      {"paginas por bloco zero", R"({"partes":4,"fatias":64,"paginas_por_bloco":0})", true},
      {"dividido sem bits", R"({"partes":4,"formato":"dividido","fatias":64,"paginas_por_bloco":2})", true},
      {"dividido bits 64", R"({"partes":4,"formato":"dividido","fatias":64,"paginas_por_bloco":2,"bits_local":64})", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    {
      std::scoped_lock t(trava_linhas);
      linhas.clear();
    }
    falsos::ServidorIndice s;
    ASSERT_TRUE(s.iniciar());
    // Complete in the layout the manifest names, so only the manifest's own values can stop the opening.
    const bool dividido = c.manifesto_v3.find("dividido") != std::string::npos;
    s.publicar("v3", publicado(dividido ? opcoes_dividido() : opcoes_unico()));
    s.publicar("v2", publicado(opcoes_unico()));  // complete, and never looked at
    s.trocar("v3/manifesto.json", c.manifesto_v3);
    EXPECT_FALSE(indice_abrir_de(runtime, s.base()));
    EXPECT_EQ(s.contar("v2/manifesto.json"), 0u);
    EXPECT_EQ(linhas_indice().size(), c.log_escrito ? 1u : 0u);
  }
}

TEST_F(IndiceHttp, LinhaDeLogComPaginasAusentes) {
  auto arquivos = publicado(opcoes_unico());
  auto m = base::json_ler(arquivos["manifesto.json"]).value();
  m.erase("paginas");
  arquivos["manifesto.json"] = base::json_texto(m);
  servidor.publicar("v3", arquivos);
  ASSERT_TRUE(abrir());
  EXPECT_EQ(linhas_indice(), std::vector<std::string>{"[app_lib::indice] [indice] usando v3: null páginas"});
}

TEST_F(IndiceHttp, FormatoDecideAListaDePaginas) {
  // Any formato but "dividido" is the single layout: the page list is required and bits_local is not.
  auto arquivos = publicado(opcoes_unico());
  auto m = base::json_ler(arquivos["manifesto.json"]).value();
  m["formato"] = "Dividido";
  m["bits_local"] = "lixo";
  arquivos["manifesto.json"] = base::json_texto(m);
  servidor.publicar("v3", arquivos);
  auto indice = abrir();
  ASSERT_TRUE(indice);
  EXPECT_FALSE(indice->bits_local);
  EXPECT_EQ(servidor.contar("v3/paginas.idx.json"), 1u);
}

TEST_F(IndiceHttp, RespostasDeFaixaQueNaoServem) {
  servidor.publicar("v3", publicado(opcoes_unico()));
  auto indice = abrir();
  ASSERT_TRUE(indice);
  struct Caso {
    const char* nome;
    std::atomic<bool>* chave;
  };
  const Caso casos[] = {
      {"200 com o arquivo inteiro", &servidor.ignorar_faixa},
      {"Content-Range deslocado", &servidor.faixa_deslocada},
      {"um byte a mais", &servidor.faixa_comprida},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    c.chave->store(true);
    servidor.esquecer_pedidos();
    EXPECT_TRUE(indice_buscar_em(runtime, relogio, indice, "casa azul").empty());
    EXPECT_FALSE(servidor.pedidos().empty());
    // Each of these answers is a pack's failure, remembered as a block list's: the next case asks anew.
    relogio.avancar(kLembrarFalhaLista);
    EXPECT_TRUE(indice_termo_buscar(*indice, "casa", relogio).empty());
    relogio.avancar(kLembrarFalhaLista);
    c.chave->store(false);
  }
  EXPECT_EQ(indice_buscar_em(runtime, relogio, indice, "casa azul"), kCasaAzul);
}

TEST_F(IndiceHttp, PackCorrompidoDaNada) {
  auto o = opcoes_unico();
  o.paginas_por_bloco = 16;  // one block
  servidor.publicar("v3", publicado(o));
  auto indice = abrir();
  ASSERT_TRUE(indice);
  servidor.corromper("v3/paginas.pack");
  EXPECT_TRUE(indice_buscar_em(runtime, relogio, indice, "casa azul").empty());
  EXPECT_FALSE(indice_termo_buscar(*indice, "casa", relogio).empty());  // the term packs are intact
  // Bytes that came whole and do not decode fail their block alone: the pack file is asked again at once.
  EXPECT_TRUE(indice_buscar_em(runtime, relogio, indice, "casa azul").empty());
  EXPECT_EQ(servidor.contar("v3/paginas.pack"), 2u);
}

TEST_F(IndiceHttp, UmBlocoQueNaoSeLeTiraSoAsPaginasDele) {
  servidor.publicar("v3", publicado(opcoes_unico()));
  auto indice = abrir();
  ASSERT_TRUE(indice);
  // Blocks 0 and 1 are read; block 1's entry addresses one byte, never valid gzip. Block 0's pages still come.
  auto arquivos = publicado(opcoes_unico());
  const auto paginas = base::json_ler(arquivos["paginas.idx.json"]).value();
  auto quebrado = paginas;
  quebrado[1] = base::Json::array({paginas[1][0], 1});
  auto novo = std::make_shared<Indice>();
  novo->base = indice->base;
  novo->palavras = indice->palavras;
  novo->paginas = quebrado;
  novo->fatias = indice->fatias;
  novo->partes = indice->partes;
  novo->paginas_por_bloco = indice->paginas_por_bloco;
  EXPECT_EQ(indice_buscar_em(runtime, relogio, novo, "casa azul"),
            (std::vector<ResultadoBusca>{kCasaAzul[0], kCasaAzul[2]}));  // pages 0 and 1
}

// Forty pages of one word in blocks of eight, each block a pack file of its own: a search ranks pages 0 to 29, in
// blocks 0 to 3 (paginas-0.pack to paginas-3.pack).
struct PacksDeBlocos : IndiceHttp {
  std::shared_ptr<Indice> indice;
  std::vector<ResultadoBusca> trinta;

  void SetUp() override {
    IndiceHttp::SetUp();
    std::vector<PaginaCorpus> corpus;
    for (int i = 0; i < 40; ++i) corpus.push_back({"https://p" + std::to_string(i) + ".example/", "Pagina " + std::to_string(i), "comum"});
    auto o = opcoes_unico();
    o.paginas_por_bloco = 8;
    o.membros_por_pack = 1;
    servidor.publicar("v3", indice_publicar(corpus, o).value());
    indice = abrir();
    ASSERT_TRUE(indice);
    for (int i = 0; i < 30; ++i)
      trinta.push_back({corpus[i].url, corpus[i].titulo, "", "p" + std::to_string(i) + ".example"});
  }
  void TearDown() override {
    servidor.emudecer("v3/paginas-1.pack", false);
    servidor.soltar();
    IndiceHttp::TearDown();
  }
  // The thirty but the eight of block 1.
  [[nodiscard]] std::vector<ResultadoBusca> sem_o_bloco_1() const {
    std::vector<ResultadoBusca> r = trinta;
    r.erase(r.begin() + 8, r.begin() + 16);
    return r;
  }
};

// Regression: a block whose answer was cut short (every byte announced, half sent) ended the collecting, and the
// blocks still on their way were dropped: 30 results became 0 to 15, with nothing said. The cut answer comes first
// here (the others wait 100 ms), so the old collecting kept none.
TEST_F(PacksDeBlocos, UmPackCortadoNoMeioTiraSoAsPaginasDele) {
  servidor.cortar("v3/paginas-1.pack");
  servidor.latencia_ms = 100;
  EXPECT_EQ(indice_buscar_em(runtime, relogio, indice, "comum"), sem_o_bloco_1());
  const auto l = linhas_indice();
  EXPECT_NE(std::find(l.begin(), l.end(),
                      "[app_lib::indice] [indice] a busca ficou sem 1 de 4 blocos de páginas (paginas-1.pack): as páginas "
                      "deles não estão na resposta"),
            l.end())
      << ::testing::PrintToString(l);
  EXPECT_NE(std::find(l.begin(), l.end(),
                      "[app_lib::indice] [indice] paginas-1.pack não deu uma resposta que sirva; as buscas o deixam de "
                      "fora por 3 minutos"),
            l.end())
      << ::testing::PrintToString(l);
  // Once the file answers whole again and its failure is forgotten, every page comes back.
  servidor.cortar("v3/paginas-1.pack", false);
  servidor.latencia_ms = 0;
  relogio.avancar(kLembrarFalhaLista);
  EXPECT_EQ(indice_buscar_em(runtime, relogio, indice, "comum"), trinta);
}

// Regression: the memory of a failure covered block lists, not packs: a stalled pack cost every search its own
// time-out (three searches, three time-outs). Now the first search waits it out once and the next ones do not ask.
TEST_F(PacksDeBlocos, UmPackParadoCustaUmTempoEsgotadoEAsBuscasSeguintesNenhum) {
  indice->cliente.tempo_total = std::chrono::seconds(1);
  servidor.emudecer("v3/paginas-1.pack");
  for (int busca = 0; busca < 3; ++busca) {
    SCOPED_TRACE(busca);
    EXPECT_EQ(indice_buscar_em(runtime, relogio, indice, "comum"), sem_o_bloco_1());
    EXPECT_EQ(servidor.contar("v3/paginas-1.pack"), 1u);
  }
  relogio.avancar(kLembrarFalhaLista - std::chrono::milliseconds(1));
  EXPECT_EQ(indice_buscar_em(runtime, relogio, indice, "comum"), sem_o_bloco_1());
  EXPECT_EQ(servidor.contar("v3/paginas-1.pack"), 1u);
  relogio.avancar(std::chrono::milliseconds(1));
  servidor.emudecer("v3/paginas-1.pack", false);
  EXPECT_EQ(indice_buscar_em(runtime, relogio, indice, "comum"), trinta);
  EXPECT_EQ(servidor.contar("v3/paginas-1.pack"), 2u);
}

// The same memory for a word's slice: a stalled term pack is waited out by one search.
TEST_F(PacksDeBlocos, UmPackDePalavrasParadoTambemELembrado) {
  indice->cliente.tempo_total = std::chrono::seconds(1);
  servidor.esquecer_pedidos();
  ASSERT_FALSE(indice_termo_buscar(*indice, "comum", relogio).empty());
  ASSERT_EQ(servidor.pedidos().size(), 1u);
  const std::string pack = servidor.pedidos()[0].arquivo;
  ASSERT_TRUE(pack.starts_with("v3/palavras-")) << pack;
  servidor.emudecer(pack);
  EXPECT_TRUE(indice_buscar_em(runtime, relogio, indice, "comum").empty());
  EXPECT_TRUE(indice_buscar_em(runtime, relogio, indice, "comum").empty());
  EXPECT_EQ(servidor.contar(pack), 2u);  // the lookup above, then the first search alone
  servidor.emudecer(pack, false);
  servidor.soltar();
  relogio.avancar(kLembrarFalhaLista);
  EXPECT_EQ(indice_buscar_em(runtime, relogio, indice, "comum"), trinta);
}

TEST_F(IndiceHttp, SemPalavrasNaoHaFaixa) {
  servidor.publicar("v3", publicado(opcoes_unico()));
  auto indice = abrir();
  ASSERT_TRUE(indice);
  servidor.esquecer_pedidos();
  EXPECT_TRUE(indice_buscar_em(runtime, relogio, indice, "de la").empty());
  EXPECT_TRUE(indice_buscar_em(runtime, relogio, indice, "palavrainexistente").empty());
  // The missing word's slice may or may not exist; when its key is missing no range is asked for at all.
  EXPECT_LE(servidor.pedidos().size(), 1u);
}

TEST_F(IndiceHttp, EntradaInutilNaoPedeNada) {
  servidor.publicar("v3", publicado(opcoes_unico()));
  auto indice = abrir();
  ASSERT_TRUE(indice);
  servidor.esquecer_pedidos();
  for (const char* entrada : {"[1,2,3,4]", R"({"a":1})", "[5,0]", "[]"}) {
    SCOPED_TRACE(entrada);
    EXPECT_FALSE(indice_pack_ler(indice->cliente, indice->base, "paginas", base::json_ler(entrada).value()));
  }
  EXPECT_TRUE(servidor.pedidos().empty());
  const auto lido = indice_pack_ler(indice->cliente, indice->base, "paginas", (*indice->paginas)[0]);
  ASSERT_TRUE(lido);
  EXPECT_EQ(*lido, "https://www.casa.example/\tCasa Azul\nhttps://sao.example/guia\tSão Paulo guia");
  ASSERT_EQ(servidor.pedidos().size(), 1u);
  EXPECT_EQ(servidor.pedidos()[0].arquivo, "v3/paginas.pack");
  EXPECT_EQ(servidor.pedidos()[0].faixa, indice_faixa(*indice_entrada_ler((*indice->paginas)[0])));
}

TEST_F(IndiceHttp, AberturaUmaVezPorProcesso) {
  servidor.publicar("v3", publicado(opcoes_unico()));
  enderecos.definir(base::Endereco::indice_web, servidor.base());
  // Four first callers at once: one opening, all get its index.
  std::vector<std::shared_ptr<Indice>> vistos(4);
  {
    std::vector<std::thread> ts;
    for (auto& v : vistos) ts.emplace_back([&] { v = indice_abrir(runtime, enderecos); });
    for (auto& t : ts) t.join();
  }
  ASSERT_TRUE(vistos[0]);
  for (const auto& v : vistos) EXPECT_EQ(v, vistos[0]);
  EXPECT_EQ(servidor.contar("v3/manifesto.json"), 1u);
  servidor.esquecer_pedidos();
  indice_aquecer(runtime, enderecos);
  EXPECT_TRUE(servidor.pedidos().empty());  // a second warm-up asks for nothing
  EXPECT_EQ(indice_buscar(runtime, relogio, enderecos, "casa azul"), kCasaAzul);
}

TEST_F(IndiceHttp, AberturaQueNaoDeuNadaNaoETentadaDeNovo) {
  enderecos.definir(base::Endereco::indice_web, servidor.base());
  indice_aquecer(runtime, enderecos);
  EXPECT_EQ(servidor.pedidos().size(), 3u);  // the three manifests
  servidor.publicar("v3", publicado(opcoes_unico()));
  servidor.esquecer_pedidos();
  EXPECT_TRUE(indice_buscar(runtime, relogio, enderecos, "casa azul").empty());
  indice_aquecer(runtime, enderecos);
  EXPECT_TRUE(servidor.pedidos().empty());
}

TEST_F(IndiceHttp, ServidorParadoDaListaVazia) {
  servidor.publicar("v3", publicado(opcoes_unico()));
  auto indice = abrir();
  ASSERT_TRUE(indice);
  servidor.parar();
  EXPECT_TRUE(indice_buscar_em(runtime, relogio, indice, "casa azul").empty());
}

TEST_F(IndiceHttp, MaisDeTrintaPaginasDaoTrinta) {
  std::vector<PaginaCorpus> corpus;
  for (int i = 0; i < 40; ++i) {
    corpus.push_back({"https://p" + std::to_string(i) + ".example/", "Pagina " + std::to_string(i), "comum"});
  }
  auto o = opcoes_unico();
  o.paginas_por_bloco = 8;
  servidor.publicar("v3", indice_publicar(corpus, o).value());
  auto indice = abrir();
  ASSERT_TRUE(indice);
  servidor.esquecer_pedidos();
  const auto r = indice_buscar_em(runtime, relogio, indice, "comum");
  ASSERT_EQ(r.size(), 30u);
  EXPECT_EQ(r.front().url, "https://p0.example/");
  EXPECT_EQ(r.back().url, "https://p29.example/");
  EXPECT_EQ(servidor.contar("v3/paginas.pack"), 4u);  // blocks of pages 0-7, 8-15, 16-23, 24-31
}

}  // namespace
}  // namespace qel::indice
