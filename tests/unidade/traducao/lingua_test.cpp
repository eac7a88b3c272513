/*
 * Checks how a declared language and a detected one are merged into the code the translation
 * models take. detectar_lingua runs against a detector that answers from a table, so language and
 * confidence are fixed and each threshold can be hit exactly, while codigo_modelo and
 * cld2_para_iso639_3 are checked as plain mappings. Codes go from CLD2's form to ISO 639-3 and
 * from there to the model's form. The last tests use the CLD2 detector itself on real prose, on
 * empty text and on bytes that are not UTF-8.
 */
#include "traducao/lingua.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "traducao/detector.hpp"

namespace qel::traducao {
namespace {

// A detector that answers from a table: each text's language and confidence, nothing for any other text.
class DetectorTabela final : public DetectorLingua {
 public:
  // std::less<> compares without converting, which lets find take the string_view directly; with
  // the default comparator the lookup would not compile.
  std::map<std::string, Deteccao, std::less<>> respostas;
  std::optional<Deteccao> detectar(std::string_view texto) const override {
    const auto it = respostas.find(texto);
    if (it == respostas.end()) return std::nullopt;
    return it->second;
  }
};

const std::string kChines = "中文";
const std::string kIncerto = "incerto";
const std::string kEsperanto = "esperanto";
// Portuguese at 0.7 in samples of exactly 500 and 400 characters; "ç" is two bytes, so bytes are not what counts.
const std::string k500 = std::string(250, 'a') + [] { std::string s; for (int i = 0; i < 250; ++i) s += "ç"; return s; }();
// 400 characters here take 800 bytes, while k500 takes only 750. A rule that counted bytes would
// therefore rank the two samples the wrong way round.
const std::string k400 = [] { std::string s; for (int i = 0; i < 400; ++i) s += "ç"; return s; }();
// One character past k400, so that the low confidence in the table, not the length, is what the
// case turns on.
const std::string k401 = k400 + "a";

DetectorTabela detector_de_teste() {
  DetectorTabela d;
  d.respostas[kChines] = {"cmn", 0.95};
  d.respostas[kIncerto] = {"rus", 0.3};
  d.respostas[kEsperanto] = {"epo", 0.99};
  d.respostas[k500] = {"por", 0.7};
  d.respostas[k400] = {"por", 0.7};
  d.respostas[k401] = {"por", 0.6};  // 0.6 is not above 0.6
  d.respostas["alemao"] = {"deu", 0.91};
  // A short text at exactly 0.9 must lose to the declared language, while "alemao" at 0.91 wins:
  // the comparison is strict.
  d.respostas["no limite"] = {"deu", 0.9};
  return d;
}

TEST(DetectarLingua, RegrasDaLinguaDeclarada) {
  const auto d = detector_de_teste();
  struct Caso {
    const char* nome;
    std::string lang, texto;
    std::optional<std::string> esperado;
  };
  // The declared tag is trimmed, lower-cased and cut at "-" or "_": "  EN \t" gives "en" and
  // "ZH_tw" gives zh with region tw. For detected Chinese the tag still chooses the script, even
  // when it names another language: en-HK with a strong cmn gives zh-Hant. A weak detection counts
  // only when nothing is declared, so 0.3 gives "ru" alone but loses to "en".
  const Caso casos[] = {
      {"nada detectado, pt-BR", "pt-BR", "???", "pt"},
      {"nada detectado, EN com espaços", "  EN \t", "???", "en"},
      {"nada detectado, sublinhado", "pt_BR", "???", "pt"},
      {"nada detectado nem declarado", "", "???", std::nullopt},
      {"só espaços declarados", "   ", "???", std::nullopt},
      {"chinês forte, zh-TW", "zh-TW", kChines, "zh-Hant"},
      {"chinês forte, sem lang", "", kChines, "zh-Hans"},
      {"chinês forte, zh-Hant-HK", "zh-Hant-HK", kChines, "zh-Hant"},
      {"chinês forte, zh-MO", "zh-MO", kChines, "zh-Hant"},
      {"chinês forte, en-HK", "en-HK", kChines, "zh-Hant"},
      {"chinês forte, zh-CN", "zh-CN", kChines, "zh-Hans"},
      {"fraco sem lang vale", "", kIncerto, "ru"},
      {"fraco perde para en", "en", kIncerto, "en"},
      {"0,7 e 500 caracteres", "en", k500, "pt"},
      {"0,7 e 400 caracteres", "en", k400, "en"},
      {"0,6 e 401 caracteres", "en", k401, "en"},
      {"acima de 0,9", "en", "alemao", "de"},
      {"0,9 exato", "en", "no limite", "en"},
      {"fora da tabela fica com três letras", "", kEsperanto, "epo"},
      {"declarado zh sem detecção", "zh", "???", "zh-Hans"},
      {"declarado zh-Hant sem detecção", "zh-Hant", "???", "zh-Hant"},
      {"declarado zh_TW sem detecção", "ZH_tw", "???", "zh-Hant"},
      {"declarado desconhecido fica", "xx-YY", "???", "xx"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(detectar_lingua(d, c.lang, c.texto), c.esperado);
  }
}

TEST(DetectarLingua, TabelaDeCodigos) {
  struct Caso {
    const char* iso, *declarada, *modelo;
  };
  // The declared tag matters here only for cmn, which has two model codes. A code with no shorter
  // form, such as epo or xyz, comes back unchanged.
  const Caso casos[] = {
      {"por", "", "pt"}, {"nob", "", "nb"}, {"pes", "", "fa"}, {"heb", "", "he"}, {"ukr", "", "uk"},
      {"vie", "", "vi"}, {"urd", "", "ur"}, {"afr", "", "af"}, {"cmn", "", "zh-Hans"}, {"cmn", "zh-hant", "zh-Hant"},
      {"cmn", "zh-tw", "zh-Hant"}, {"epo", "", "epo"}, {"xyz", "", "xyz"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.iso);
    EXPECT_EQ(codigo_modelo(c.iso, c.declarada), c.modelo);
  }
}

TEST(DetectorCld2, CodigosDoCld2ViramIso6393) {
  struct Caso {
    const char *cld2, *iso;
  };
  // zh and zh-Hant both become cmn, so the script is lost at this step and has to come from the
  // declared tag later. A code without a mapping passes through whole.
  const Caso casos[] = {{"pt", "por"}, {"zh", "cmn"}, {"zh-Hant", "cmn"}, {"iw", "heb"}, {"no", "nob"},
                        {"fa", "pes"}, {"en", "eng"}, {"eo", "epo"}, {"xx-Qaai", "xx-Qaai"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cld2);
    EXPECT_EQ(cld2_para_iso639_3(c.cld2), c.iso);
  }
}

const char* kPortugues =
    "O Brasil é o maior país da América do Sul e da região da América Latina, sendo o quinto maior do mundo em área "
    "territorial e o sexto em população. É o único país na América onde se fala majoritariamente a língua portuguesa "
    "e o maior país lusófono do planeta, além de ser uma das nações mais multiculturais e etnicamente diversas.";
const char* kChinesTradicional =
    "臺灣是位於東亞的島嶼，西隔臺灣海峽與中國大陸相望，北臨東海，東濱太平洋，南界巴士海峽與菲律賓相對。"
    "臺灣的氣候溫暖潮濕，擁有豐富的自然資源與多樣的生態環境，人口主要集中於西部平原地區的城市之中。";

TEST(DetectorCld2, LinguasReais) {
  const auto d = detector_cld2();
  const auto pt = d->detectar(kPortugues);
  ASSERT_TRUE(pt);
  EXPECT_EQ(pt->codigo, "por");
  EXPECT_GT(pt->confianca, 0.9);
  EXPECT_LE(pt->confianca, 1.0);
  EXPECT_EQ(detectar_lingua(*d, "", kPortugues), "pt");
  // The detector reports plain cmn for this text; zh-Hant comes from the declared zh-TW, not from
  // the characters.
  EXPECT_EQ(detectar_lingua(*d, "zh-TW", kChinesTradicional), "zh-Hant");
  EXPECT_EQ(d->detectar(kChinesTradicional)->codigo, "cmn");
}

TEST(DetectorCld2, NadaParaTextoVazioOuInvalido) {
  const auto d = detector_cld2();
  EXPECT_FALSE(d->detectar(""));
  // 0xFF and 0xFE never occur in UTF-8. The same prose scores above 0.9 without them, so the two
  // bytes alone make the detector give no answer.
  EXPECT_FALSE(d->detectar(std::string(kPortugues) + "\xff\xfe"));
  // Nothing detected: the declared language decides.
  EXPECT_EQ(detectar_lingua(*d, "pt-BR", ""), "pt");
  EXPECT_EQ(detectar_lingua(*d, "", ""), std::nullopt);
}

}  // namespace
}  // namespace qel::traducao
