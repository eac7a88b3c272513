/*
 * Checks how a Wikidata time string and its precision become a date for the time line: the text to
 * show, an optional doubt, a sort value and a signed year. One table drives most of the checks,
 * from plain days to centuries, malformed text and the limits of 64 bits. The later tests reach
 * the same reading from further out, first from a JSON time object and then from a whole claim. In
 * each of them, input that cannot be read gives no date instead of an exception.
 */
#include "trilha/data.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

#include "trilha/afirmacoes.hpp"

namespace qel::trilha {
namespace {

constexpr const char* kSemNota = nullptr;

// One row of the table. When `quando` is null the loop checks just that no date came back, so the
// remaining fields of that row are not compared.
struct Caso {
  const char* nome;
  const char* tempo;
  // Wikidata's scale: 11 is a day, 10 a month, 9 a year, 8 a decade and 7 a century. Values above
  // 11 read as a day, and those below 7 give the approximate form.
  std::int64_t precisao;
  const char* quando;  // null: no date
  const char* duvida;
  // Sort value: the year, plus (month - 1) / 12, plus day / 400, where a zero or unreadable part
  // adds nothing. For 11 March 1952 that is 1952 + 2/12 + 11/400 = 1952.19416... It uses the month
  // and day even when the precision shows the year alone.
  double ordem;
  std::int64_t ano;
};

const Caso kCasos[] = {
    // valid
    {"dia", "+1952-03-11T00:00:00Z", 11, "11 mar. 1952", kSemNota, 1952.1941666666667, 1952},
    {"hora conta como dia", "+1952-03-11T10:00:00Z", 14, "11 mar. 1952", kSemNota, 1952.1941666666667, 1952},
    {"ano com mês e dia lidos", "+1952-03-11T00:00:00Z", 9, "1952", kSemNota, 1952.1941666666667, 1952},
    {"mês", "+1952-03-00T00:00:00Z", 10, "mar. 1952", kSemNota, 1952.0 + 2.0 / 12.0, 1952},
    {"maio sem ponto", "+2001-05-00T00:00:00Z", 10, "maio 2001", kSemNota, 2001.0 + 4.0 / 12.0, 2001},
    {"ano zero", "+1952-00-00T00:00:00Z", 9, "1952", kSemNota, 1952.0, 1952},
    {"antes de Cristo", "-0500-00-00T00:00:00Z", 9, "500 a.C.", kSemNota, -500.0, -500},
    {"sem zeros à esquerda", "+1952-3-5T00:00:00Z", 11, "5 mar. 1952", kSemNota, (1952.0 + 2.0 / 12.0) + 5.0 / 400.0, 1952},
    {"só o ano, sem separadores", "1952", 9, "1952", kSemNota, 1952.0, 1952},
    {"vários sinais", "+-+1952-01-01T00:00:00Z", 9, "1952", kSemNota, 1952.0 + 1.0 / 400.0, 1952},
    // decades
    {"década", "+1957-00-00T00:00:00Z", 8, "década de 1950", "Só se conhece a década.", 1957.0, 1957},
    {"década antes de Cristo", "-0055-00-00T00:00:00Z", 8, "década de 60 a.C.", "Só se conhece a década.", -55.0, -55},
    {"década zero", "+0005-00-00T00:00:00Z", 8, "década de 0", "Só se conhece a década.", 5.0, 5},
    // centuries
    {"século XX desde 1901", "+1901-00-00T00:00:00Z", 7, "século XX", "Só se conhece o século.", 1901.0, 1901},
    {"século XX até 2000", "+2000-00-00T00:00:00Z", 7, "século XX", "Só se conhece o século.", 2000.0, 2000},
    {"século XXI", "+2001-00-00T00:00:00Z", 7, "século XXI", "Só se conhece o século.", 2001.0, 2001},
    {"século I a.C.", "-0100-00-00T00:00:00Z", 7, "século I a.C.", "Só se conhece o século.", -100.0, -100},
    {"século II a.C.", "-0101-00-00T00:00:00Z", 7, "século II a.C.", "Só se conhece o século.", -101.0, -101},
    {"sinal do texto no século", "-0000-00-00T00:00:00Z", 7, "século I a.C.", "Só se conhece o século.", 0.0, 0},
    {"ano zero negativo", "-0000-00-00T00:00:00Z", 9, "0", kSemNota, 0.0, 0},
    {"século XIV", "+1400-00-00T00:00:00Z", 7, "século XIV", "Só se conhece o século.", 1400.0, 1400},
    {"século IV", "+0400-00-00T00:00:00Z", 7, "século IV", "Só se conhece o século.", 400.0, 400},
    {"milhares são M", "+500001-00-00T00:00:00Z", 7, "século MMMMMI", "Só se conhece o século.", 500001.0, 500001},
    // approximate
    {"milênio", "+1500-00-00T00:00:00Z", 6, "por volta de 1500", "Data muito antiga e aproximada.", 1500.0, 1500},
    {"precisão zero", "+1500-00-00T00:00:00Z", 0, "por volta de 1500", "Data muito antiga e aproximada.", 1500.0, 1500},
    {"precisão negativa", "-0500-00-00T00:00:00Z", -3, "por volta de 500 a.C.", "Data muito antiga e aproximada.", -500.0, -500},
    {"mês zero na precisão do mês", "+1952-00-00T00:00:00Z", 10, "por volta de 1952", "Data muito antiga e aproximada.", 1952.0, 1952},
    {"dia zero na precisão do dia", "+1952-05-00T00:00:00Z", 11, "por volta de 1952", "Data muito antiga e aproximada.", 1952.0 + 4.0 / 12.0, 1952},
    {"mês ilegível conta 0", "+1952-xx-05T00:00:00Z", 11, "por volta de 1952", "Data muito antiga e aproximada.", 1952.0 + 5.0 / 400.0, 1952},
    // boundary: a month above 12 is written as its number and still orders by step 3
    {"mês 13", "+1952-13-02T00:00:00Z", 11, "2 13 1952", kSemNota, (1952.0 + 12.0 / 12.0) + 2.0 / 400.0, 1952},
    {"mês 13 na precisão do mês", "+1952-13-00T00:00:00Z", 10, "13 1952", kSemNota, 1953.0, 1952},
    {"ano no limite", "+9223372036854775807-00-00T00:00:00Z", 9, "9223372036854775807", kSemNota, 9223372036854775807.0,
     std::numeric_limits<std::int64_t>::max()},
    {"década abaixo do limite", "-9223372036854775807-00-00T00:00:00Z", 8, "década de 9223372036854775810 a.C.",
     "Só se conhece a década.", -9223372036854775807.0, -std::numeric_limits<std::int64_t>::max()},
    {"século enorme em decimal", "+9223372036854775807-00-00T00:00:00Z", 7, "século 92233720368547759",
     "Só se conhece o século.", 9223372036854775807.0, std::numeric_limits<std::int64_t>::max()},
    // invalid
    {"vazio", "", 9, nullptr, nullptr, 0, 0},
    {"só sinais", "+-", 9, nullptr, nullptr, 0, 0},
    {"sem ano", "T00:00:00Z", 9, nullptr, nullptr, 0, 0},
    {"ano com letra", "+19x2-01-01T00:00:00Z", 9, nullptr, nullptr, 0, 0},
    {"ano com espaço", "+ 1952-01-01T00:00:00Z", 9, nullptr, nullptr, 0, 0},
    {"ano além de 64 bits", "+9223372036854775808-00-00T00:00:00Z", 9, nullptr, nullptr, 0, 0},
};

// The assertion on `d` guards the dereferences that follow, and its failure ends the whole test,
// so later rows would not run. The trace names the row in the failure message.
TEST(DataTrilha, TabelaDePrecisoes) {
  for (const Caso& c : kCasos) {
    SCOPED_TRACE(c.nome);
    const std::optional<DataTrilha> d = trilha_data_com_precisao(c.tempo, c.precisao);
    if (c.quando == nullptr) {
      EXPECT_FALSE(d.has_value());
      continue;
    }
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->quando, c.quando);
    // A null note in the table means the date must carry no doubt at all, which differs from
    // carrying an empty one.
    EXPECT_EQ(d->duvida, c.duvida ? std::optional<std::string>(c.duvida) : std::nullopt);
    // Compared bit for bit, so a new row must write its expected sum in the same order as the
    // calculation.
    EXPECT_EQ(d->ordem, c.ordem);
    EXPECT_EQ(d->ano, c.ano);
  }
}

TEST(DataTrilha, OrdemExataDoExemplo) {
  // The year and month fraction are summed first; another order of the sums differs in the last bit.
  EXPECT_EQ(trilha_data_com_precisao("+1952-03-11T00:00:00Z", 11)->ordem, 1952.1941666666667);
  // The serialized form matters as well: the number must come out with these digits, without
  // rounding or extra places.
  EXPECT_EQ(nlohmann::json(trilha_data_com_precisao("+1952-03-11T00:00:00Z", 11)->ordem).dump(), "1952.1941666666667");
}

TEST(DataTrilha, AnoTexto) {
  EXPECT_EQ(trilha_ano_texto(1952), "1952");
  EXPECT_EQ(trilha_ano_texto(0), "0");
  EXPECT_EQ(trilha_ano_texto(-500), "500 a.C.");
  // The smallest 64-bit value has no positive counterpart in the same type, so a plain negation
  // would overflow before the text is made.
  EXPECT_EQ(trilha_ano_texto(std::numeric_limits<std::int64_t>::min()), "9223372036854775808 a.C.");
}

// A precision that is missing, not an integer or too large for a signed 64-bit number falls back
// to 9, the year. An integer that fits is used as it is: -1 gives the approximate form, and the
// largest signed value still reads as a day. Without a `time` string there is no date, whatever
// the precision.
TEST(DataTrilha, ObjetoDoWikidata) {
  struct CasoObjeto {
    const char* nome;
    const char* json;
    const char* quando;  // null: no date
  };
  const CasoObjeto casos[] = {
      {"com precisão", R"({"time":"+1952-03-11T00:00:00Z","precision":11})", "11 mar. 1952"},
      {"sem precisão lê como ano", R"({"time":"+1952-03-11T00:00:00Z"})", "1952"},
      {"precisão texto", R"({"time":"+1952-03-11T00:00:00Z","precision":"11"})", "1952"},
      {"precisão fracionária", R"({"time":"+1952-03-11T00:00:00Z","precision":10.5})", "1952"},
      {"precisão acima do intervalo", R"({"time":"+1952-03-11T00:00:00Z","precision":18446744073709551615})", "1952"},
      {"precisão negativa tomada", R"({"time":"+1952-03-11T00:00:00Z","precision":-1})", "por volta de 1952"},
      {"precisão sem sinal grande", R"({"time":"+1952-03-11T00:00:00Z","precision":9223372036854775807})", "11 mar. 1952"},
      {"time não texto", R"({"time":1952,"precision":9})", nullptr},
      {"sem time", R"({"precision":9})", nullptr},
      {"não objeto", R"(["+1952"])", nullptr},
  };
  for (const CasoObjeto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto d = trilha_ler_data_wikidata(nlohmann::ordered_json::parse(c.json));
    if (c.quando == nullptr) {
      EXPECT_FALSE(d.has_value());
    } else {
      ASSERT_TRUE(d.has_value());
      EXPECT_EQ(d->quando, c.quando);
    }
  }
}

// The date lies under mainsnak, datavalue and value. Each broken sample stops that path at a
// different point, including a list where an object belongs and a claim that is a bare number.
TEST(DataTrilha, DataDaAfirmacao) {
  const auto boa = nlohmann::ordered_json::parse(
      R"({"mainsnak":{"datavalue":{"value":{"time":"+1900-01-01T00:00:00Z","precision":11}}},"rank":"normal"})");
  ASSERT_TRUE(trilha_data_da_afirmacao(boa).has_value());
  EXPECT_EQ(trilha_data_da_afirmacao(boa)->quando, "1 jan. 1900");
  for (const char* faltando : {R"({"mainsnak":{"datavalue":{}}})", R"({"mainsnak":{}})", R"({})", R"({"mainsnak":[]})", "7"}) {
    SCOPED_TRACE(faltando);
    EXPECT_FALSE(trilha_data_da_afirmacao(nlohmann::ordered_json::parse(faltando)).has_value());
  }
}

}  // namespace
}  // namespace qel::trilha
