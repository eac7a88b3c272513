// Places and their photos: the matching rules as tables, then both commands through the dispatcher against the fake.
#include "busca/fotos_lugar.hpp"
#include "busca/lugares.hpp"

#include "servicos_fontes.hpp"

namespace qel::busca {
namespace {

using Json = nlohmann::ordered_json;

using namespace testes_fontes;

// Each row gives a query, a hit's name, city and OSM value, and whether it is in Brazil; the last
// column says if the hit is kept. "pizzaria bella napoli moema" has the type word "pizzaria" and
// three key words, of which "bella" and "napoli" are in the name, so it passes. "pizzaria bella
// moema" finds one key word out of two and fails. When the query asks for a type, the OSM value or
// a clue in the name must agree with it.
TEST(LugarCombina, Casos) {
  struct Caso {
    const char* nome_caso;
    const char* consulta;
    const char* nome;
    const char* cidade;
    const char* osm;
    // Abroad the rule is stricter: a key word must name the city and not also be part of the
    // place's own name. "padaria lisboa" therefore accepts "Padaria Nova" in Lisboa, while "lisboa
    // bar" refuses "Lisboa Bar".
    bool brasil;
    bool aceito;
  };
  const Caso casos[] = {
      // The district takes no part in the match.
      {"district is not the city", "padaria pinheiros", "Padaria Real", "São Paulo", "bakery", true, false},
      {"abroad, named by its city", "padaria lisboa", "Padaria Nova", "Lisboa", "bakery", false, true},
      {"abroad, city word also in the name", "lisboa bar", "Lisboa Bar", "Lisboa", "bar", false, false},
      {"abroad without key words", "hospital", "Hospital X", "Porto", "hospital", false, false},
      {"type through the OSM table", "hospital", "Santa Casa", "Santos", "hospital", true, true},
      {"OSM type of another kind", "hospital", "Santa Casa", "Santos", "pharmacy", true, false},
      {"type through a clue in the name", "hospital", "Clínica Vida", "Santos", "", true, true},
      {"two of three key words", "pizzaria bella napoli moema", "Bella Napoli", "São Paulo", "restaurant", true, true},
      {"one of two key words", "pizzaria bella moema", "Bella Napoli", "São Paulo", "restaurant", true, false},
      {"no type asked", "ouro preto", "Ouro Preto", "", "city", true, true},
      {"type asked, OSM value without type word", "escola estrela", "Estrela", "Recife", "park", true, false},
  };
  for (const Caso& c : casos) {
    // All rows share one EXPECT line, so the trace is what tells which row failed.
    SCOPED_TRACE(c.nome_caso);
    EXPECT_EQ(busca_lugar_combina(c.consulta, c.nome, c.cidade, c.osm, c.brasil), c.aceito);
  }
}

// The lookup is exact, case included: "cafe" has a label, but "Cafe" and "town_hall" fall back to
// "Lugar", as does an empty value. Several OSM values may share a label, so "village" gives
// "Cidade".
TEST(RotuloCategoria, Casos) {
  EXPECT_EQ(busca_rotulo_categoria("townhall"), "Prefeitura");
  EXPECT_EQ(busca_rotulo_categoria("town_hall"), "Lugar");
  EXPECT_EQ(busca_rotulo_categoria("Cafe"), "Lugar");
  EXPECT_EQ(busca_rotulo_categoria("cafe"), "Café");
  EXPECT_EQ(busca_rotulo_categoria("village"), "Cidade");
  EXPECT_EQ(busca_rotulo_categoria(""), "Lugar");
  EXPECT_TRUE(busca_eh_palavra_de_tipo("prefeitura"));
  // These are kinds of place in ordinary speech but not type words, so the matching does not treat
  // them as a request for a type.
  EXPECT_FALSE(busca_eh_palavra_de_tipo("creche"));
  EXPECT_FALSE(busca_eh_palavra_de_tipo("lanchonete"));
}

// Builds one hit in the shape of a Photon answer. Without coordinates the "geometry" key is left
// out altogether rather than set to null, which lets a test cover a hit with no position.
Json feature(Json propriedades, Json coordenadas = nullptr) {
  Json f = {{"properties", std::move(propriedades)}};
  if (!coordenadas.is_null()) f["geometry"] = {{"coordinates", std::move(coordenadas)}};
  return f;
}

// The hits come in an order that would give the wrong answer if merely copied: a foreign one
// first, then a full Brazilian one, a duplicate, a nameless one and one with few fields. Two must
// remain, the second and the last.
TEST_F(Fontes, LugaresEnderecoMapaEBrasilPrimeiro) {
  Json features = Json::array();
  // This hit matches the query by its city, so it is dropped just because Brazilian hits exist.
  // The second half of the test sends it alone to show that it is otherwise acceptable.
  features.push_back(feature({{"name", "Padaria Nova"}, {"city", "Lisboa"}, {"countrycode", "PT"}, {"osm_value", "bakery"}}));
  // Coordinates follow the GeoJSON order, longitude first. The expected answer has lat -23.5505
  // and lon -46.6333, so a swap would show.
  features.push_back(feature({{"name", "Padaria Lisboa"},
                              {"street", "Rua Augusta"},
                              {"housenumber", "1500"},
                              {"district", "Consolação"},
                              {"city", "São Paulo"},
                              {"state", "São Paulo"},
                              {"country", "Brasil"},
                              {"countrycode", "BR"},
                              {"osm_value", "bakery"}},
                             {-46.6333, -23.5505}));
  // Name and city differ from the hit before it by accents alone ("Lisbôa", "Sao Paulo"), so
  // duplicates must be compared with accents folded.
  features.push_back(feature({{"name", "Padaria Lisbôa"}, {"city", "Sao Paulo"}, {"countrycode", "BR"}}));  // duplicate
  features.push_back(feature({{"name", ""}, {"countrycode", "BR"}}));
  // It has the same name as the first Brazilian hit but another place, so it is not a duplicate.
  // With no city the county takes its part, and with no street the house number stands alone,
  // giving "7 · Campinas".
  features.push_back(feature({{"name", "Padaria Lisboa"}, {"county", "Campinas"}, {"housenumber", "7"}, {"countrycode", "BR"}}));
  servicos.fixo("/photon/api/", Json{{"features", features}}.dump());

  const Json r = pedir_json("fonte_lugares", {{"assunto", "padaria lisboa"}});
  ASSERT_EQ(r.size(), 2u) << r.dump();
  const std::string osm = servicos.servidor.base() + "/osm";
  // Comparing the dumps also checks the order of the keys, because Json here is ordered_json.
  // State and city are both "São Paulo" and both stay in the address.
  EXPECT_EQ(r[0].dump(), Json({{"nome", "Padaria Lisboa"},
                               {"categoria", "Padaria"},
                               {"endereco", "Rua Augusta, 1500 · Consolação · São Paulo · São Paulo · Brasil"},
                               {"mapa", osm + "/?mlat=-23.5505&mlon=-46.6333#map=17/-23.5505/-46.6333"},
                               {"cidade", "São Paulo"},
                               {"lat", -23.5505},
                               {"lon", -46.6333},
                               {"osm", "bakery"}})
                             .dump());
  EXPECT_EQ(r[1]["endereco"], "7 · Campinas");
  EXPECT_EQ(r[1]["cidade"], "Campinas");
  // A hit without geometry is still returned, with zero for both coordinates. The photo command in
  // turn reads 0 and 0 as no position.
  EXPECT_EQ(r[1]["mapa"], osm + "/?mlat=0&mlon=0#map=17/0/0");
  EXPECT_EQ(r[1]["categoria"], "Lugar");
  // Eight hits are asked for though at most five are returned, which leaves room for those dropped
  // by the filters.
  EXPECT_EQ(servicos.feitos().front(), "/photon/api/?q=padaria+lisboa&limit=8");

  // Without the Brazilian hits, the foreign one answers.
  servicos.fixo("/photon/api/", Json{{"features", Json::array({features[0]})}}.dump());
  const Json so_fora = pedir_json("fonte_lugares", {{"assunto", "padaria lisboa"}});
  ASSERT_EQ(so_fora.size(), 1u);
  EXPECT_EQ(so_fora[0]["nome"], "Padaria Nova");
  // The address holds the city alone: the country code decides whether a hit is Brazilian but is
  // not shown.
  EXPECT_EQ(so_fora[0]["endereco"], "Lisboa");
}

// The six names differ by their number, so the cut to five cannot come from the duplicate check.
// The fifth result being "Ouro Preto 5" shows that the service's order is kept.
TEST_F(Fontes, LugaresNoMaximoCinco) {
  Json features = Json::array();
  for (int i = 1; i <= 6; ++i) {
    features.push_back(feature({{"name", "Ouro Preto " + std::to_string(i)}, {"countrycode", "BR"}}));
  }
  servicos.fixo("/photon/api/", Json{{"features", features}}.dump());
  const Json r = pedir_json("fonte_lugares", {{"assunto", "ouro preto"}});
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[4]["nome"], "Ouro Preto 5");
  // An object where the list of features should be gives an empty list, not an error.
  servicos.fixo("/photon/api/", R"({"features":{}})");
  EXPECT_EQ(pedir("fonte_lugares", {{"assunto", "ouro preto"}}), "[]");
}

// ---------------------------------------------------------------------------------------------- photos

Json pagina_commons(const std::string& titulo, Json indice, const std::string& mime = "image/jpeg") {
  // Both addresses are made from the title, "t/" for the image and "d/" for its page, so that
  // expectations can tell which file was picked and which of the two fields was read.
  Json p = {{"title", titulo},
            {"imageinfo", Json::array({Json{{"mime", mime}, {"thumburl", "t/" + titulo}, {"descriptionurl", "d/" + titulo}}})}};
  // A null rank leaves the key out, as for a page the search did not rank.
  if (!indice.is_null()) p["index"] = std::move(indice);
  return p;
}

// A page is read into an optional, empty when the file is no use as a photo. The type must be an
// accepted image type, the title must not point to a flag or coat of arms, and both addresses must
// be there.
TEST(PaginaCommons, Leitura) {
  EXPECT_TRUE(busca_ler_pagina_commons(pagina_commons("File:Teatro.jpg", 1)));
  for (const char* mime : {"image/svg+xml", "image/gif", "image/tiff", ""}) {
    SCOPED_TRACE(mime);
    EXPECT_FALSE(busca_ler_pagina_commons(pagina_commons("File:Teatro.png", 1, mime)));
  }
  EXPECT_FALSE(busca_ler_pagina_commons(pagina_commons("File:Amazonas flag.png", 1)));
  EXPECT_FALSE(busca_ler_pagina_commons(pagina_commons("File:Brasão de Manaus.jpg", 1)));
  // A rank that is missing or not a whole number becomes 999, which puts the page after the ranked
  // ones instead of dropping it.
  EXPECT_EQ(busca_ler_pagina_commons(pagina_commons("File:a.jpg", 2.5))->indice, 999);
  EXPECT_EQ(busca_ler_pagina_commons(pagina_commons("File:a.jpg", nullptr))->indice, 999);
  Json sem_pagina = pagina_commons("File:a.jpg", 1);
  sem_pagina["imageinfo"][0].erase("descriptionurl");
  EXPECT_FALSE(busca_ler_pagina_commons(sem_pagina));
  // A title of the wrong type and no image data must give an empty result, not an exception.
  EXPECT_FALSE(busca_ler_pagina_commons(Json{{"title", 7}}));
}

// Stands in for the Commons API, which serves both searches on one path; the "generator" parameter
// tells them apart. Registering it stores a copy, so a test that changes the pages afterwards must
// call responder again for the change to be served.
struct Commons {
  Json texto = Json::object();  // pages of the text search
  Json perto = Json::object();  // pages of the geosearch
  Resposta operator()(const httplib::Request& req) const {
    const Json& paginas = param(req, "generator") == "geosearch" ? perto : texto;
    return {200, Json{{"query", {{"pages", paginas}}}}.dump()};
  }
};

std::vector<std::string> imagens(const Json& grupo) {
  std::vector<std::string> v;
  for (const auto& f : grupo["fotos"]) v.push_back(f["imagem"]);
  return v;
}

// The text search alone is enough here. "Manaus skyline" has the best usable rank but no word of
// the place's name, so it is dropped, while "Teatro à noite" stays with one of the two words.
TEST_F(Fontes, FotosPeloTexto) {
  Commons c;
  c.texto["1"] = pagina_commons("File:Teatro Amazonas interior.jpg", 2);
  c.texto["2"] = pagina_commons("File:Manaus skyline.jpg", 1);
  // Rank 0 would put this page first, and its title has a word of the name, so its absence from
  // the answer comes from the flag rule.
  c.texto["3"] = pagina_commons("File:Amazonas flag.png", 0);
  c.texto["45"] = pagina_commons("File:Teatro à noite.jpg", nullptr);
  c.texto["123"] = pagina_commons("File:Amazonas, teatro.jpg", nullptr);
  servicos.responder("/commons/w/api.php", c);
  const Json r = pedir_json("fonte_fotos_lugar", {{"nome", "Teatro Amazonas"}, {"cidade", "Manaus"}, {"lat", -3.13},
                                                  {"lon", -60.02}, {"osm", "theatre"}});
  EXPECT_EQ(r["rotulo"], "Fotos de Teatro Amazonas");
  // Unranked pages come last, their keys compared as texts ("123" before "45").
  EXPECT_EQ(imagens(r), (std::vector<std::string>{"t/File:Teatro Amazonas interior.jpg", "t/File:Amazonas, teatro.jpg",
                                                  "t/File:Teatro à noite.jpg"}));
  EXPECT_EQ(r["fotos"][0]["pagina"], "d/File:Teatro Amazonas interior.jpg");
  const auto feitos = servicos.feitos();
  ASSERT_EQ(feitos.size(), 1u);  // three photos: no geosearch
  // The whole request is compared. The city is added to the name because the name does not contain
  // it, and the file type filter keeps the search to bitmaps.
  EXPECT_EQ(feitos[0], "/commons/w/api.php?action=query&format=json&prop=imageinfo&iiprop=url%7Cmime&iiurlwidth=640"
                       "&generator=search&gsrsearch=Teatro+Amazonas+Manaus+filetype%3Abitmap&gsrnamespace=6&gsrlimit=20");
}

// With no usable photo by text, a second request looks around the coordinates. The titles found
// there, such as "Rua", need not contain the place's name.
TEST_F(Fontes, FotosPelaVizinhanca) {
  Commons c;
  c.perto["1"] = pagina_commons("File:Rua.jpg", 1);
  c.perto["2"] = pagina_commons("File:Praça.jpg", 2);
  servicos.responder("/commons/w/api.php", c);
  // An area: the name alone, the wide radius, "Fotos de".
  const Json area = pedir_json("fonte_fotos_lugar", {{"nome", "Manaus"}, {"cidade", "Manaus"}, {"lat", -3.1},
                                                     {"lon", -60}, {"osm", "city"}});
  EXPECT_EQ(area["rotulo"], "Fotos de Manaus");
  EXPECT_EQ(imagens(area).size(), 2u);
  auto feitos = servicos.feitos();
  ASSERT_EQ(feitos.size(), 2u);
  EXPECT_NE(feitos[0].find("gsrsearch=Manaus+filetype"), std::string::npos);
  // The latitude comes first here, unlike in the Photon coordinates, and the numbers are written
  // in short form: -60, not -60.0.
  EXPECT_NE(feitos[1].find("&generator=geosearch&ggscoord=-3.1%7C-60&ggsradius=8000&ggsnamespace=6&ggslimit=20"),
            std::string::npos);

  // A point: "Fotos perto de", the short radius; "padaria" is a type word, so only "real" must be in a title.
  c.texto["9"] = pagina_commons("File:Padaria.jpg", 1);
  // The fake registered earlier holds a copy of c without the new page, so it has to be registered
  // again.
  servicos.responder("/commons/w/api.php", c);
  const Json ponto = pedir_json("fonte_fotos_lugar", {{"nome", "Padaria Real"}, {"cidade", "Curitiba"}, {"lat", -25.4},
                                                      {"lon", -49.2}, {"osm", "bakery"}});
  EXPECT_EQ(ponto["rotulo"], "Fotos perto de Padaria Real");
  EXPECT_NE(servicos.feitos().back().find("ggsradius=400"), std::string::npos);
}

// Two photos are the least that is worth showing, but two found by text still lead to a geosearch
// when there are coordinates. The cases go from two by text with no position, to two by text plus
// one nearby, to one nearby alone.
TEST_F(Fontes, FotosPoucasOuNenhuma) {
  Commons c;
  c.texto["1"] = pagina_commons("File:Museu de Arte.jpg", 1);
  c.texto["2"] = pagina_commons("File:Museu de Arte 2.jpg", 2);
  c.perto["7"] = pagina_commons("File:Perto.jpg", 1);
  servicos.responder("/commons/w/api.php", c);
  const Json corpo = {{"nome", "Museu de Arte de São Paulo"}, {"cidade", "São Paulo"}, {"lat", 0}, {"lon", 0}, {"osm", "museum"}};
  // Latitude and longitude both 0 mean no position. The check that follows finds the text search
  // as the last request, so no geosearch was sent.
  EXPECT_EQ(pedir("fonte_fotos_lugar", corpo), "null");  // two text photos, no coordinates
  // The name already ends in "São Paulo", so the city is not added a second time.
  EXPECT_NE(servicos.feitos().back().find("gsrsearch=Museu+de+Arte+de+S%C3%A3o+Paulo+filetype"), std::string::npos);

  Json com_coordenadas = corpo;
  com_coordenadas["lat"] = -23.56;
  com_coordenadas["lon"] = -46.65;
  const Json dois = pedir_json("fonte_fotos_lugar", com_coordenadas);  // geosearch keeps one: the two text photos
  EXPECT_EQ(dois["rotulo"], "Fotos de Museu de Arte de São Paulo");
  EXPECT_EQ(imagens(dois).size(), 2u);

  c.texto = Json::object();
  servicos.responder("/commons/w/api.php", c);
  EXPECT_EQ(pedir("fonte_fotos_lugar", com_coordenadas), "null");  // none by text, one nearby
  // The latitude is a string here, so the dispatcher refuses the call. rfind with position 0 tests
  // whether the text starts with "erro: ".
  EXPECT_EQ(pedir("fonte_fotos_lugar", {{"nome", "x"}, {"cidade", ""}, {"lat", "0"}, {"lon", 0}, {"osm", ""}}).rfind("erro: ", 0), 0u);
}

TEST_F(Fontes, FotosNoMaximoOito) {
  Commons c;
  // Ranks run against the keys: key "100" has rank 20 and key "119" has rank 1. Reading the pages
  // in key order would put "Cristo 0" first instead of "Cristo 19".
  for (int i = 0; i < 20; ++i) c.texto[std::to_string(100 + i)] = pagina_commons("File:Cristo " + std::to_string(i) + ".jpg", 20 - i);
  servicos.responder("/commons/w/api.php", c);
  const Json r = pedir_json("fonte_fotos_lugar", {{"nome", "Cristo"}, {"cidade", ""}, {"lat", 1}, {"lon", 1}, {"osm", ""}});
  ASSERT_EQ(r["fotos"].size(), 8u);
  EXPECT_EQ(r["fotos"][0]["imagem"], "t/File:Cristo 19.jpg");  // rank order
}

}  // namespace
}  // namespace qel::busca
