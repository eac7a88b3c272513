/*
 * Feeds small hand-written JSON answers to the two parsers that build an Imagem, one per image
 * service, and checks the title and licence helpers on plain strings. Both parsers give an empty
 * optional when there is no usable thumbnail, and fall back to a default for a number of the wrong
 * kind or range. No server is started here.
 */
#include "busca/imagens.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qel::busca {
namespace {

using Json = nlohmann::ordered_json;

TEST(TituloCommons, Casos) {
  // Underscores turn into blanks and only the last extension goes, so the earlier dots stay.
  EXPECT_EQ(busca_titulo_commons("File:Old_town_square.at.night.jpg"), "Old town square.at.night");
  EXPECT_EQ(busca_titulo_commons("File:File:Ficheiro:Praia"), "Praia");
  EXPECT_EQ(busca_titulo_commons("File:.jpg"), "");
  EXPECT_EQ(busca_titulo_commons("Ficheiro:File:a.png"), "File:a");  // "File:" is only taken before "Ficheiro:"
}

TEST(RotuloLicenca, Casos) {
  EXPECT_EQ(busca_rotulo_licenca("by-nc-sa", "2.0"), "CC BY-NC-SA 2.0");
  EXPECT_EQ(busca_rotulo_licenca("by", ""), "CC BY");
  EXPECT_EQ(busca_rotulo_licenca("cc0", "1.0"), "CC0");
  EXPECT_EQ(busca_rotulo_licenca("pdm", ""), "PDM");
  // The special case for cc0 is case-sensitive: «CC0» takes the general path, which prefixes «CC
  // », upper-cases the code and appends the version.
  EXPECT_EQ(busca_rotulo_licenca("CC0", "1.0"), "CC CC0 1.0");
  EXPECT_EQ(busca_rotulo_licenca("", ""), "CC");
}

TEST(ImagemCommons, Membros) {
  const Json pagina = Json::parse(R"({"title":"File:Gato_preto.jpg","index":3,"imageinfo":[{"thumburl":"http://x/t.jpg",
    "thumbwidth":480,"thumbheight":-2,"descriptionurl":"http://x/p","extmetadata":{
    "Artist":{"value":"<a href=\"u\">Fulano de Tal</a>"},"LicenseShortName":{"value":"CC BY-SA 4.0"}}}]})");
  const auto par = busca_imagem_commons(pagina);
  ASSERT_TRUE(par);
  EXPECT_EQ(par->first, 3);
  EXPECT_EQ(par->second, (Imagem{"http://x/t.jpg", 480, 0, "Gato preto", "Fulano de Tal", "CC BY-SA 4.0", "http://x/p",
                                 "Wikimedia Commons"}));

  const std::string longo(100, 'a');
  const Json sem_indice = Json{{"title", "File:x.png"},
                               {"index", 2.0},
                               {"imageinfo", Json::array({Json{{"thumburl", "t"},
                                                               {"thumbwidth", 5000000000},
                                                               {"extmetadata", {{"Artist", {{"value", longo}}}}}}})}};
  const auto sem = busca_imagem_commons(sem_indice);
  ASSERT_TRUE(sem);
  // 2.0 is a floating-point index, not an integer, so the page gets 999 instead of 2.
  EXPECT_EQ(sem->first, 999);
  EXPECT_EQ(sem->second.largura, 0u);  // beyond 32 bits
  EXPECT_EQ(sem->second.autor, std::string(80, 'a'));

  // An empty list, a thumburl that is not text and a root that is not an object give no image
  // instead of throwing.
  EXPECT_FALSE(busca_imagem_commons(Json::parse(R"({"imageinfo":[]})")));
  EXPECT_FALSE(busca_imagem_commons(Json::parse(R"({"imageinfo":[{"thumburl":7}]})")));
  EXPECT_FALSE(busca_imagem_commons(Json::parse(R"([1])")));
}

TEST(ImagemOpenverse, Membros) {
  const auto i = busca_imagem_openverse(Json::parse(R"({"thumbnail":"t","width":640.5,"height":480,"title":"T",
    "creator":"C","license":"by","license_version":"4.0","foreign_landing_url":"p"})"));
  ASSERT_TRUE(i);
  EXPECT_EQ(*i, (Imagem{"t", 0, 480, "T", "C", "CC BY 4.0", "p", "Openverse"}));
  const auto vazia = busca_imagem_openverse(Json::parse(R"({"thumbnail":"t","source":""})"));
  // An empty source is kept as it is; the «Openverse» default above applies when the member is
  // missing.
  ASSERT_TRUE(vazia);
  EXPECT_EQ(vazia->fonte, "");
  EXPECT_FALSE(busca_imagem_openverse(Json::parse(R"({"title":"sem miniatura"})")));
}

}  // namespace
}  // namespace qel::busca
