/*
 * Runs the two media lookups against a local fake of the Wikimedia services: one takes a photo and
 * its credit from a Commons category, the other finds a Wikidata item id by name. Each test first
 * registers canned answers for a route, then calls the lookup and compares what comes back. Both
 * lookups return a pair whose first half is the caller's tag, which has to come back unchanged
 * even when nothing was found. The recorded requests then pin down the exact query sent.
 */
#include "trilha/busca_midia.hpp"

#include "wikimedia_falsa.hpp"

namespace qel::trilha {
namespace {

struct BuscaMidia : testes::WikimediaFalsa {};

// Commons answers (format version 2) for fictional categories: only the members the lookup reads.
const char* kPdfDepoisJpeg = R"({"query":{"pages":[
  {"title":"File:Ata.pdf","imageinfo":[{"mime":"application/pdf","url":"https://c/Ata.pdf"}]},
  {"title":"File:Ponte.jpg","imageinfo":[{"mime":"image/jpeg","thumburl":"https://c/640px-Ponte.jpg","url":"https://c/Ponte.jpg",
   "descriptionurl":"https://c/wiki/File:Ponte.jpg",
   "extmetadata":{"Artist":{"value":"<a href=\"//c/wiki/User:Lia\">Lia Moura</a>"},"LicenseShortName":{"value":"CC BY-SA 4.0"}}}]}]}})";
// Without thumburl the lookup falls back to the full url, and without extmetadata the author takes
// a default text while licence and page stay empty.
const char* kSemCopia = R"({"query":{"pages":[{"imageinfo":[{"mime":"image/png","url":"https://c/Mapa.png"}]}]}})";
// The first page is an image with no address and the second a complete one, which tells a lookup
// that stops at the first image from one that keeps searching.
const char* kSemEndereco = R"({"query":{"pages":[{"imageinfo":[{"mime":"image/png"}]},
  {"imageinfo":[{"mime":"image/png","url":"https://c/Outro.png","thumburl":"https://c/t.png"}]}]}})";
// Here "image" without a subtype does not count as an image and an empty imageinfo is passed over,
// so the third page wins. Its author text has 83 characters: the limit of 80 falls inside the last
// word, so that whole word goes and 72 characters plus the ellipsis remain.
const char* kTipoCurto = R"({"query":{"pages":[{"imageinfo":[{"mime":"image","url":"https://c/a"}]},{"imageinfo":[]},
  {"imageinfo":[{"mime":"image/gif","url":"https://c/b.gif","extmetadata":{"Artist":{"value":"Um autor com um nome muito comprido que passa bem dos oitenta caracteres permitidos"}}}]}]}})";

TEST_F(BuscaMidia, FotoDaCategoria) {
  // The answer is picked by the value of gcmtitle. "Category:Falha" has no entry here, and its
  // case expects no photo.
  por_parametro("/commons/w/api.php", "gcmtitle",
                {{"Category:Ponte Leste", kPdfDepoisJpeg},
                 {"Category:Mapas", kSemCopia},
                 {"Category:Sem endereço", kSemEndereco},
                 {"Category:Tipos", kTipoCurto},
                 {"Category:Vazia", R"({"batchcomplete":true})"},
                 {"Category:Lista vazia", R"({"query":{"pages":[]}})"}});
  struct Caso {
    const char* categoria;
    std::optional<Credito> credito;
  };
  const Caso casos[] = {
      {"Category:Ponte Leste", Credito{"https://c/640px-Ponte.jpg", "Lia Moura", "CC BY-SA 4.0", "https://c/wiki/File:Ponte.jpg"}},
      {"Category:Mapas", Credito{"https://c/Mapa.png", "autor não informado", "", ""}},
      {"Category:Sem endereço", std::nullopt},  // the first image decides, even without an address
      {"Category:Tipos", Credito{"https://c/b.gif", "Um autor com um nome muito comprido que passa bem dos oitenta caracteres…", "", ""}},
      {"Category:Vazia", std::nullopt},
      {"Category:Lista vazia", std::nullopt},
      {"Category:Falha", std::nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.categoria);
    const auto [etiqueta, credito] = trilha_midia_commons(enderecos, c.categoria, 1921);
    EXPECT_EQ(etiqueta, 1921);
    EXPECT_EQ(credito, c.credito);
  }
  // Only the first case's request is compared. It is recorded decoded, with the space and the bars
  // as they are, and iiurlwidth=640 is what makes Commons offer the reduced copy in thumburl.
  EXPECT_EQ(feitos().front(),
            "/commons/w/api.php?action=query&format=json&formatversion=2&gcmlimit=3&gcmtitle=Category:Ponte Leste&gcmtype=file"
            "&generator=categorymembers&iiextmetadatafilter=Artist|LicenseShortName&iiprop=url|extmetadata|mime&iiurlwidth=640"
            "&prop=imageinfo");
}

TEST_F(BuscaMidia, EntidadePeloNomeDobrado) {
  por_parametro("/wikidata/w/api.php", "search",
                {{"Sao Joao", R"({"search":[{"id":"Q501","label":"São João","match":{"type":"label","text":"São João"}}]})"},
                 {"Ponte Léste", R"({"search":[{"id":"Q502","label":"Ponte Leste"}]})"},
                 {"Velho Chico", R"({"search":[{"id":"Q503","label":"Velho Chico do Norte"},
                    {"id":"Q504","label":"Rio Claro","match":{"type":"alias","text":"Velho Chico"}},
                    {"id":"Q505","label":"Velho Chico"}]})"},
                 {"Nada Igual", R"({"search":[{"id":"Q506","label":"Nada Igual Aqui"},{"id":"Q507","label":"Quase Nada Igual"}]})"},
                 {"Injeção", R"({"search":[{"id":"Q1 } UNION { ?x ?y ?z","label":"Injeção"}]})"},
                 {"Zero", R"({"search":[{"id":"Q012","label":"Zero"}]})"},
                 {"Objeto", R"({"search":{"id":"Q9"}})"}});
  struct Caso {
    const char* nome;
    std::optional<std::string> id;
  };
  // Hits are taken in answer order and must equal the whole name once accents are folded: Q503
  // only begins with "Velho Chico", so Q504 wins through its alias. "Zero" fails because Q012 has
  // a leading zero, "Objeto" because search holds an object instead of a list.
  const Caso casos[] = {
      {"Sao Joao", "Q501"},      // written without accents, the label carries them
      {"Ponte Léste", "Q502"},   // and the reverse
      {"Velho Chico", "Q504"},   // an alias match comes before a later label match
      {"Nada Igual", std::nullopt},
      {"Injeção", std::nullopt},  // an id from the answer that is no item id is skipped
      {"Zero", std::nullopt},
      {"Objeto", std::nullopt},
      {"Falha", std::nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto [etiqueta, id] = trilha_buscar_entidade(enderecos, "Q1:etapa:x", c.nome);
    EXPECT_EQ(etiqueta, "Q1:etapa:x");
    EXPECT_EQ(id, c.id);
  }
  EXPECT_EQ(feitos().front(), "/wikidata/w/api.php?action=wbsearchentities&format=json&language=pt&limit=3&search=Sao Joao&uselang=pt");
}

TEST_F(BuscaMidia, RotasQueRedirecionamFalhamOuParam) {
  responder("/wikidata/w/api.php", [](const httplib::Request&) { return testes::RespostaFalsa{.redirecionar_para = "/wikidata/outra"}; });
  responder("/wikidata/outra", [](const httplib::Request&) {
    return testes::RespostaFalsa{200, R"({"search":[{"id":"Q501","label":"Vila Serena"}]})"};
  });
  EXPECT_EQ(trilha_buscar_entidade(enderecos, "t", "Vila Serena").second, "Q501");  // the redirect is followed
  // Registering a path again replaces its handler, while the redirect that leads here stays in
  // force.
  responder("/wikidata/outra", [](const httplib::Request&) { return testes::RespostaFalsa{500, R"({"search":[]})"}; });
  EXPECT_EQ(trilha_buscar_entidade(enderecos, "t", "Vila Serena").second, std::nullopt);
  // FotoDaCategoria shows that this body gives a photo when it arrives whole, so the empty result
  // below comes from the stall.
  responder("/commons/w/api.php", [](const httplib::Request&) {
    return testes::RespostaFalsa{.corpo = kSemCopia, .parar_corpo = true};
  });
  // The body never completes: the lookup gives up at its own time-out and gives the tag back.
  const auto [etiqueta, credito] = trilha_midia_commons(enderecos, "Category:Mapas", 7);
  EXPECT_EQ(etiqueta, 7);
  EXPECT_EQ(credito, std::nullopt);
}

}  // namespace
}  // namespace qel::trilha
