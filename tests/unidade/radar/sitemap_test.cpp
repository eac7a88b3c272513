/*
 * Checks how a news sitemap becomes Noticia values, from the smallest step up. Dates are turned
 * into Unix seconds, url blocks are cut out of the text, and the text of one tag is read from a
 * block. The last test runs these rules together through radar_sitemap_itens, which also filters
 * by age and address. The parsing is plain text search, not full XML, and several rows pin down
 * the results that follow from that.
 */
#include "radar/sitemap.hpp"

#include <gtest/gtest.h>

namespace qel::radar {
namespace {

constexpr std::int64_t k15Dez2026 = 1'797'292'800;  // 2026-12-15T00:00:00Z

// The optional separates a refused text from a valid zero: 1970-01-01 gives 0, while an empty
// string gives nullopt. Local time is converted by subtracting the offset, so 10:00 at -03:00 is
// 13:00 UTC, and a time without an offset counts as UTC. Month and day are not range-checked but
// carried over: 2026-02-31 comes out as 3 March 2026.
TEST(RadarData, Casos) {
  struct Caso {
    const char* texto;
    std::optional<std::int64_t> segundos;
  };
  const Caso casos[] = {
      {"2026-12-15", k15Dez2026},                                  // midnight UTC
      {"  2026-12-15\n", k15Dez2026},                              // trimmed
      {"2026-12-15T10:00:00-03:00", k15Dez2026 + 13 * 3600},       // 13:00 UTC
      {"2026-12-15T10:00:00Z", k15Dez2026 + 10 * 3600},
      {"2026-12-15T10:00", k15Dez2026 + 10 * 3600},
      {"2026-12-15T10", std::nullopt},                             // 13 bytes
      {"2026-12-15T10:00:30+01:30", k15Dez2026 + 10 * 3600 + 30 - 5400},
      {"2026-12-15T10:00:xx+01:00", k15Dez2026 + 9 * 3600},         // a bad seconds field counts as 0
      {"2026-12-15T10:00:00.123-0300", k15Dez2026 + 13 * 3600},    // fraction ignored, offset without colon
      {"2026-12-15T10:00:00+1", k15Dez2026 + 10 * 3600},           // fewer than 4 digits: no offset
      {"2026-12-15T1a:00", std::nullopt},
      {"1970-01-01", 0},
      {"1969-12-31", -86'400},
      {"2000-02-29", 951'782'400},                                 // leap day
      {"2024-03-01", 1'709'251'200},
      {"2026/12/15", k15Dez2026},                                  // separators not examined
      {"2026-13-01", 1'798'761'600},                               // month 13 is January of the next year
      {"2026-00-01", 1'764'547'200},                               // month 0 is December before
      {"2026-02-31", 1'772'496'000},                               // 31 days on from 1 February
      {"+026-01-01", -61'346'678'400},                             // a signed field
      {"-001-01-01", -62'198'755'200},
      {"2026-1x-15", std::nullopt},
      {"2026-12-1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(radar_ler_data(c.texto), c.segundos);
  }
}

TEST(RadarTags, BlocosETextos) {
  // Only the exact mark "<url>" opens a block, so "<urlset>" is not mistaken for one and the block
  // with foo="x" is skipped whole. The search then goes on to the next exact mark.
  const std::string_view t =
      "<urlset><url><loc>https://a/1</loc></url><url foo=\"x\"><loc>b</loc></url><url><loc> <![CDATA[ https://a/2?x&y ]]> "
      "</loc><news:title>A &amp; B</news:title></url><url><loc>sem fim";
  const auto blocos = radar_blocos(t, "url");
  ASSERT_EQ(blocos.size(), 2u);  // with attributes the opening mark is not found; the last one never closes
  EXPECT_EQ(blocos[0], "<loc>https://a/1</loc>");
  // The CDATA wrapper is removed and blanks are trimmed both outside and inside it. The bare "&"
  // stays, whereas "&amp;" in the title below is decoded.
  EXPECT_EQ(radar_texto_da_tag(blocos[1], "loc"), "https://a/2?x&y");
  EXPECT_EQ(radar_texto_da_tag(blocos[1], "news:title"), "A & B");

  struct Caso {
    const char* texto;
    const char* tag;
    std::optional<std::string> valor;
  };
  // The opening mark is found as "<loc" and runs to the next ">", and the text then runs to the
  // first "</loc>". An empty text gives nullopt, just like a missing tag, so callers cannot tell
  // the two apart.
  const Caso casos[] = {
      {"<loc a=\"1\">x</loc>", "loc", "x"},          // attributes allowed here
      {"<loc>  </loc>", "loc", std::nullopt},         // empty
      {"<loc><![CDATA[]]></loc>", "loc", std::nullopt},
      {"<loc><![CDATA[x</loc>", "loc", "x"},          // no closing CDATA mark
      {"<loc>x", "loc", std::nullopt},
      {"<loc", "loc", std::nullopt},
      {"</loc><loc", "loc", std::nullopt},
      {"<lastmod>1</lastmod><loc>2</loc>", "loc", "2"},
      {"<location>x</location><loc>y</loc>", "loc", "x</location><loc>y"},  // "<loc" is found inside "<location"
      {"<loc>&#233;&unknown;</loc>", "loc", "é&unknown;"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(radar_texto_da_tag(c.texto, c.tag), c.valor);
  }
}

TEST(RadarItens, UltimosTresDias) {
  // Noon puts the three-day edge at 2026-12-12T12:00:00Z, which item f hits exactly and item g
  // misses by one second.
  const std::int64_t agora = k15Dez2026 + 12 * 3600;
  const std::string sitemap =
      "<urlset>"
      "<url><loc>https://www.jornal.exemplo/a</loc><news:news><news:publication_date>2026-12-15T08:00:00Z"
      "</news:publication_date><news:title>Eleição hoje</news:title></news:news></url>"
      "<url><loc>https://www.jornal.exemplo/b</loc><news:title>Sem data</news:title></url>"
      "<url><loc>https://www.jornal.exemplo/c</loc><lastmod>2026-12-01</lastmod><news:title>Velha</news:title></url>"
      "<url><loc>https://www.jornal.exemplo/d</loc><lastmod>2026-12-14</lastmod><image:title>Foto</image:title></url>"
      "<url><loc>ftp://www.jornal.exemplo/e</loc><lastmod>2026-12-14</lastmod><news:title>FTP</news:title></url>"
      "<url><loc>htt</loc><lastmod>2026-12-14</lastmod><news:title>Curta</news:title></url>"
      "<url><loc>https://www.jornal.exemplo/f</loc><lastmod>2026-12-12T12:00:00Z</lastmod><news:title>No limite</news:title></url>"
      "<url><loc>https://www.jornal.exemplo/g</loc><lastmod>2026-12-12T11:59:59Z</lastmod><news:title>Um segundo antes</news:title></url>"
      "</urlset>";
  const auto itens = radar_sitemap_itens(sitemap, "www.www.jornal.exemplo", agora);
  ASSERT_EQ(itens.size(), 3u);
  EXPECT_EQ(itens[0], (Noticia{"Eleição hoje", "https://www.jornal.exemplo/a", "jornal.exemplo", k15Dez2026 + 8 * 3600}));
  // Item d has neither news:title nor news:publication_date, so its title comes from image:title
  // and its time from lastmod, read as midnight UTC.
  EXPECT_EQ(itens[1].titulo, "Foto");
  EXPECT_EQ(itens[1].publicada, k15Dez2026 - 86'400);
  EXPECT_EQ(itens[2].titulo, "No limite");  // exactly three days back is kept
}

}  // namespace
}  // namespace qel::radar
