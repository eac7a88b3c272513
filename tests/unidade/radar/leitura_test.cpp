// The radar's robots.txt lines, body accumulation and validators: pure rules.
#include "radar/leitura.hpp"

#include <gtest/gtest.h>

namespace qel::radar {
namespace {

// The directive name matches in upper or lower case and blanks around the address are dropped, but
// the colon is required. A nullopt row must be refused: "news-video" and "IMAGE-news" fail
// although both contain "news", so the video and image exclusion wins over the match and ignores
// case.
TEST(RadarRobots, LinhasDeSitemap) {
  struct Caso {
    const char* linha;
    std::optional<std::string> mapa;
  };
  const std::vector<Caso> casos{
      {"Sitemap: https://a.com.br/news-sitemap.xml", "https://a.com.br/news-sitemap.xml"},
      {"  SITEMAP:   https://a.com.br/Noticias/Mapa.xml  ", "https://a.com.br/Noticias/Mapa.xml"},  // case kept
      {"sitemap:https://a.com.br/noticias.xml", "https://a.com.br/noticias.xml"},
      {"Sitemap: https://a.com.br/news-video.xml", std::nullopt},
      {"Sitemap: https://a.com.br/IMAGE-news.xml", std::nullopt},
      {"Sitemap: https://a.com.br/sitemap.xml", std::nullopt},  // not a news sitemap
      {"Sitemap: ftp://a.com.br/news.xml", std::nullopt},
      {"Sitemap https://a.com.br/news.xml", std::nullopt},
      {"Sitemap:", std::nullopt},
      {"User-agent: *", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(radar_linha_sitemap(c.linha), c.mapa) << c.linha;
}

TEST(RadarRobots, PrimeirosDoisMapasNaOrdemDoTexto) {
  const std::string robots =
      "User-agent: *\r\nDisallow: /x\r\n"
      "Sitemap: https://a.com.br/news-video.xml\r\n"
      "Sitemap: https://a.com.br/news-1.xml\r\n"
      "sitemap: https://a.com.br/noticias-2.xml\n"
      "Sitemap: https://a.com.br/news-3.xml\r\n";
  // The video map is passed over without using up one of the two places, so news-1 and noticias-2
  // come back and news-3 is left out. The first address ended in CRLF in the text, and its \r must
  // not stay in the result.
  EXPECT_EQ(radar_mapas_do_robots(robots), (std::vector<std::string>{"https://a.com.br/news-1.xml", "https://a.com.br/noticias-2.xml"}));
  EXPECT_TRUE(radar_mapas_do_robots("").empty());
}

TEST(RadarCorpo, OPedacoQueCruzaOLimiteFicaInteiro) {
  std::string buffer;
  const std::string pedaco(65'536, 'x');
  int lidos = 0;
  while (radar_acumular(buffer, pedaco)) ++lidos;
  // radar_acumular returns false for the chunk that reaches the cut, after appending it. The loop
  // body therefore runs 22 times (1,441,792 bytes), and this line counts the 23rd chunk.
  ++lidos;
  EXPECT_EQ(buffer.size(), 1'507'328u);  // 23 chunks of 64 KiB: the 23rd crosses 1,500,000
  EXPECT_EQ(lidos, 23);
  std::string exato(1'499'999, 'a');
  EXPECT_FALSE(radar_acumular(exato, "b"));  // reaching the cut is enough
}

TEST(RadarCorpo, ValidadoresSoComAsciiVisivel) {
  EXPECT_TRUE(radar_validador_aceitavel("\"abc-123\""));
  EXPECT_TRUE(radar_validador_aceitavel("W/\"x\"\tMon, 14 Dec 2026 10:00:00 GMT"));
  EXPECT_TRUE(radar_validador_aceitavel(""));
  EXPECT_FALSE(radar_validador_aceitavel("\"a\"\r\nX-Injetado: 1"));
  EXPECT_FALSE(radar_validador_aceitavel("\"é\""));
  // The explicit length 3 keeps the NUL inside the string; built from the literal alone it would
  // end after "a".
  EXPECT_FALSE(radar_validador_aceitavel(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace qel::radar
