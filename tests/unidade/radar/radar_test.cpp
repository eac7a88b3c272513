/*
 * Checks how the radar's news and sources are kept on disk and in memory, and how candidate sites
 * are picked from a popularity list. The writers are compared byte for byte and the readers are
 * fed reordered, extended and malformed JSON. Loading and saving then run together on a temporary
 * folder: loading creates the "radar" subfolder, and saving must give back equal collections on
 * the next load. Pruning and candidate selection work on data built in memory, sized to fall on
 * either side of their limits.
 */
#include "radar/radar.hpp"
#include "radar/sitemap.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>

namespace qel::radar {
namespace {

// Owns a unique folder for one test and deletes it with its contents when the test's scope ends,
// also after a failed ASSERT, which returns early.
struct PastaTemporaria {
  std::filesystem::path caminho;
  PastaTemporaria() {
    std::string modelo = (std::filesystem::path(testing::TempDir()) / "radar-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and the path may be
    // copied to caminho only after this call. EXPECT is used because a fatal ASSERT contains a
    // return and cannot be used in a constructor.
    EXPECT_NE(::mkdtemp(modelo.data()), nullptr);
    caminho = modelo;
  }
  ~PastaTemporaria() { std::filesystem::remove_all(caminho); }
};

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// a following load. Binary mode keeps them unchanged.
void escrever(const std::filesystem::path& p, std::string_view t) { std::ofstream(p, std::ios::binary) << t; }

TEST(RadarArquivos, BytesExatos) {
  EXPECT_EQ(radar_noticias_json({{"Título \"A\"", "https://a.exemplo/1", "a.exemplo", 1797292800}}),
            R"([{"titulo":"Título \"A\"","url":"https://a.exemplo/1","dominio":"a.exemplo","publicada":1797292800}])");
  EXPECT_EQ(radar_noticias_json({}), "[]");
  std::map<std::string, Fonte> fontes;
  // The members are, in order, mapas, etag, modificado, robots_em, lido_em and pesada, while the
  // JSON puts both times before etag. This source is inserted first but written second, because
  // std::map iterates in key order.
  fontes["www.a.exemplo"] = Fonte{{"https://a.exemplo/news.xml"}, "\"e1\"", std::nullopt, 10, 20, true};
  fontes["b.exemplo"] = Fonte{};
  EXPECT_EQ(radar_fontes_json(fontes),
            R"({"b.exemplo":{"mapas":[],"robots_em":0,"lido_em":0,"etag":null,"modificado":null,"pesada":false},)"
            R"("www.a.exemplo":{"mapas":["https://a.exemplo/news.xml"],"robots_em":10,"lido_em":20,"etag":"\"e1\"",)"
            R"("modificado":null,"pesada":true}})");
}

TEST(RadarArquivos, LeituraTolerante) {
  // Keys may come in any order and unknown ones such as "extra" are ignored.
  const auto n = radar_ler_noticias(R"([{"publicada":5,"extra":[1],"dominio":"d","url":"http://u","titulo":"t"}])");
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(*n, (std::vector<Noticia>{{"t", "http://u", "d", 5}}));
  struct Caso {
    const char* nome;
    const char* texto;
  };
  // One bad item rejects the whole list: in the first row the first item is complete, and the
  // missing dominio of the second is enough to return nullopt.
  const Caso ruins[] = {
      {"sem dominio", R"([{"titulo":"t","url":"u","publicada":1},{"titulo":"t","url":"u","dominio":"d","publicada":1}])"},
      {"publicada fracionária", R"([{"titulo":"t","url":"u","dominio":"d","publicada":1.5}])"},
      {"publicada texto", R"([{"titulo":"t","url":"u","dominio":"d","publicada":"1"}])"},
      {"não é lista", R"({"titulo":"t"})"},
      {"item não é objeto", R"([1])"},
      {"JSON quebrado", R"([{"titulo":)"},
  };
  for (const Caso& c : ruins) {
    SCOPED_TRACE(c.nome);
    EXPECT_FALSE(radar_ler_noticias(c.texto).has_value());
  }

  const auto f = radar_ler_fontes(R"({"a":{"lido_em":2,"robots_em":1,"mapas":["m"],"etag":null,"novo":true},)"
                                  R"("b":{"mapas":[],"robots_em":0,"lido_em":0,"modificado":"Tue, 15 Dec 2026","pesada":true}})");
  ASSERT_TRUE(f.has_value());
  // A null etag and an absent modificado both read as nullopt, and an absent pesada reads as
  // false.
  EXPECT_EQ(f->at("a"), (Fonte{{"m"}, std::nullopt, std::nullopt, 1, 2, false}));
  EXPECT_EQ(f->at("b").modificado, "Tue, 15 Dec 2026");
  EXPECT_TRUE(f->at("b").pesada);
  // Optional keys may be absent, but one present with the wrong type, such as a numeric etag,
  // rejects the whole object. lido_em is required.
  const Caso fontes_ruins[] = {
      {"sem lido_em", R"({"a":{"mapas":[],"robots_em":1}})"},
      {"mapas com número", R"({"a":{"mapas":[1],"robots_em":1,"lido_em":1}})"},
      {"etag número", R"({"a":{"mapas":[],"robots_em":1,"lido_em":1,"etag":3}})"},
      {"pesada texto", R"({"a":{"mapas":[],"robots_em":1,"lido_em":1,"pesada":"sim"}})"},
      {"não é objeto", R"([])"},
  };
  for (const Caso& c : fontes_ruins) {
    SCOPED_TRACE(c.nome);
    EXPECT_FALSE(radar_ler_fontes(c.texto).has_value());
  }
}

TEST(RadarStore, CarregarSalvarIdaEVolta) {
  PastaTemporaria dados;
  auto vazio = radar_carregar(dados.caminho);
  EXPECT_TRUE(vazio->noticias.empty());
  EXPECT_TRUE(vazio->fontes.empty());
  EXPECT_TRUE(std::filesystem::is_directory(dados.caminho / "radar"));

  vazio->noticias = {{"t", "https://a/1", "a", 100}, {"u", "https://a/2", "a", 200}};
  vazio->fontes["a"] = Fonte{{"https://a/s.xml", "https://a/t.xml"}, "e", "m", 1, 2, false};
  vazio->fontes["b"] = Fonte{};
  radar_salvar(*vazio);
  EXPECT_FALSE(std::filesystem::exists(dados.caminho / "radar" / "noticias.json.tmp"));
  const auto de_novo = radar_carregar(dados.caminho);
  EXPECT_EQ(de_novo->noticias, vazio->noticias);
  EXPECT_EQ(de_novo->fontes, vazio->fontes);
  // The second count is 1 although two sources are stored: "b" is a default Fonte without maps and
  // is not counted, and "a" counts once despite its two maps.
  EXPECT_EQ(radar_contagens(*de_novo), (std::pair<std::size_t, std::size_t>{2, 1}));

  // A malformed file gives an empty collection, the other still loads.
  escrever(dados.caminho / "radar" / "noticias.json", R"([{"titulo":"t","url":"u","publicada":1}])");
  const auto meio = radar_carregar(dados.caminho);
  EXPECT_TRUE(meio->noticias.empty());
  EXPECT_EQ(meio->fontes.size(), 2u);
}

TEST(RadarStore, Poda) {
  constexpr std::int64_t agora = 1'797'292'800;
  Radar r;
  r.noticias = {{"velha", "http://1", "d", agora - kJanelaSegundos - 1},
                {"limite", "http://2", "d", agora - kJanelaSegundos},
                {"nova", "http://3", "d", agora}};
  radar_podar(r, agora);
  ASSERT_EQ(r.noticias.size(), 2u);
  EXPECT_EQ(r.noticias[0].titulo, "limite");
  EXPECT_EQ(r.noticias[1].titulo, "nova");

  Radar pouco;
  // The times cycle from agora to agora - 6, so the list is not sorted by time and an unneeded
  // sort would show up in the comparison below.
  for (int i = 0; i < 19'000; ++i) pouco.noticias.push_back({"t", "http://x", "d", agora - (i % 7)});
  const auto antes = pouco.noticias;
  radar_podar(pouco, agora);
  EXPECT_EQ(pouco.noticias, antes);  // under the cap the order stays

  Radar muito;
  // Times rise with i, so item 24999 is the newest. Over the cap, pruning sorts newest first and
  // keeps 20,000 items, 24999 down to 5000.
  for (int i = 0; i < 25'000; ++i) muito.noticias.push_back({std::to_string(i), "http://x", "d", agora - 100'000 + i});
  radar_podar(muito, agora);
  ASSERT_EQ(muito.noticias.size(), kMaxNoticias);
  EXPECT_EQ(muito.noticias.front().titulo, "24999");
  EXPECT_EQ(muito.noticias.back().titulo, "5000");
  EXPECT_TRUE(std::is_sorted(muito.noticias.begin(), muito.noticias.end(),
                             [](const Noticia& a, const Noticia& b) { return a.publicada > b.publicada; }));
}

TEST(RadarCandidatos, DaListaPopular) {
  std::string lista = "qel.com.br\r\nhttps://https://dobrado.com\r\n\r\n  google.com  \r\nfolha.com.br\r\n";
  for (int i = 4; i < 1'500; ++i) lista += "site" + std::to_string(i) + ".com\r\n";
  lista += "depois1500.com\r\nbrasil.com.br\r\n";
  for (int i = 1'502; i < 19'999; ++i) lista += "x" + std::to_string(i) + ".org\r\n";
  lista += "ultimo.com.br\r\nfora.com.br\r\n";  // entries 20,000 and 20,001
  const auto c = radar_dominios_candidatos(lista);
  ASSERT_GE(c.size(), 4u);
  // The ".br" sites among the first 20,000 entries come first, in list order, followed by the
  // other sites among the first 1,500. So brasil.com.br at index 1501 gets in, while
  // depois1500.com at index 1500 does not.
  EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 4),
            (std::vector<std::string>{"qel.com.br", "folha.com.br", "brasil.com.br", "ultimo.com.br"}));
  EXPECT_EQ(c[4], "dobrado.com");
  EXPECT_EQ(c[5], "google.com");
  EXPECT_EQ(c.back(), "site1499.com");
  EXPECT_EQ(std::count(c.begin(), c.end(), "folha.com.br"), 1);
  EXPECT_EQ(std::find(c.begin(), c.end(), "fora.com.br"), c.end());
  EXPECT_EQ(std::find(c.begin(), c.end(), "depois1500.com"), c.end());
  EXPECT_EQ(c.size(), 4u + 1'500u - 2u);  // the two ".br" of the first 1,500 appear once
  // The built-in list: starts with the product's own site, at most 21,500 entries.
  const auto embutida = radar_dominios_candidatos();
  EXPECT_FALSE(embutida.empty());
  // The bound is the sum of both ranges, 20,000 plus 1,500, reached only if they did not overlap.
  EXPECT_LE(embutida.size(), 21'500u);
}

}  // namespace
}  // namespace qel::radar
