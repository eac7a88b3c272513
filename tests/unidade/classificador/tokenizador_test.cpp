#include "classificador/tokenizador.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/json.hpp"

namespace qel::classificador {
namespace {

const std::filesystem::path kPasta = QEL_MODELO_CLASSIFICADOR;

std::string ler(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(Tokenizador, ConcordaComOSentencepieceNasReferencias) {
  // The generator wrote each reference text with sentencepiece's own ids (shifted to the file's layout).
  auto tok = Tokenizador::ler_arquivo(kPasta / "tokenizer.json");
  ASSERT_TRUE(tok.has_value()) << tok.error();
  auto refs = base::json_ler(ler(kPasta / "referencias.json"));
  ASSERT_TRUE(refs.has_value());
  for (const auto& r : *refs) {
    const auto texto = r["texto"].get<std::string>();
    SCOPED_TRACE(texto.substr(0, 40));
    auto c = tok->codificar(texto, 64);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->ids, r["ids"].get<std::vector<std::int64_t>>());
    EXPECT_EQ(c->mascara, std::vector<std::int64_t>(c->ids.size(), 1));
    EXPECT_EQ(c->tipos, std::vector<std::int64_t>(c->ids.size(), 0));
  }
}

TEST(Tokenizador, CorteMantemOsEspeciais) {
  auto tok = Tokenizador::ler_arquivo(kPasta / "tokenizer.json");
  ASSERT_TRUE(tok.has_value());
  std::string longo;
  for (int i = 0; i < 400; ++i) longo += "palavra ";
  for (std::size_t max : {64u, 3u, 2u, 1u}) {
    SCOPED_TRACE(max);
    auto c = tok->codificar(longo, max);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->ids.size(), std::max<std::size_t>(max, 2));  // the two special tokens always stay
    EXPECT_EQ(c->ids.front(), 0);
    EXPECT_EQ(c->ids.back(), 2);
  }
  EXPECT_EQ(tok->codificar("   ", 64)->ids, (std::vector<std::int64_t>{0, 2}));
}

// A minimal file to vary one component at a time.
std::string arquivo(const std::string& normalizer, const std::string& pre, const std::string& post, const std::string& modelo,
                    const std::string& extra = "") {
  return R"({"added_tokens": [{"id": 0, "content": "<s>", "special": true}, {"id": 1, "content": "</s>", "special": true}],
    "normalizer": )" + normalizer + R"(, "pre_tokenizer": )" + pre + R"(, "post_processor": )" + post +
         R"(, "model": )" + modelo + extra + "}";
}
const std::string kUnigram =
    R"({"type": "Unigram", "unk_id": 2, "vocab": [["<s>", 0], ["</s>", 0], ["<unk>", 0], ["▁", -2], ["▁a", -1], ["b", -3], ["a", -3], ["▁ab", -1.5]]})";
const std::string kMeta = R"({"type": "Metaspace", "replacement": "▁", "prepend_scheme": "always"})";
const std::string kRoberta = R"({"type": "RobertaProcessing", "sep": ["</s>", 1], "cls": ["<s>", 0]})";

TEST(Tokenizador, ComponentesEErros) {
  struct Caso {
    const char* nome;
    std::string json;
    const char* texto;
    std::vector<std::int64_t> ids;  // empty: the load fails
    const char* erro;
  };
  const Caso casos[] = {
      {"unigram escolhe o melhor caminho", arquivo("null", kMeta, kRoberta, kUnigram), "ab", {0, 7, 1}, ""},
      {"desconhecidos seguidos viram um", arquivo("null", kMeta, kRoberta, kUnigram), "azzb", {0, 4, 2, 5, 1}, ""},
      {"bert igual à roberta aqui", arquivo("null", kMeta, R"({"type": "BertProcessing", "sep": ["</s>", 1], "cls": ["<s>", 0]})", kUnigram), "a", {0, 4, 1}, ""},
      {"sem pós-processador", arquivo("null", kMeta, "null", kUnigram), "a", {4}, ""},
      {"minúsculas", arquivo(R"({"type": "Lowercase"})", kMeta, kRoberta, kUnigram), "AB", {0, 7, 1}, ""},
      {"troca por expressão", arquivo(R"({"type": "Replace", "pattern": {"Regex": "x+"}, "content": "b"})", kMeta, kRoberta, kUnigram), "axxx", {0, 7, 1}, ""},
      {"token especial no texto", arquivo("null", kMeta, kRoberta, kUnigram), "a</s>", {0, 4, 1, 1}, ""},
      {"preenchimento fixo", arquivo("null", kMeta, kRoberta, kUnigram, R"(, "padding": {"strategy": {"Fixed": 5}, "pad_id": 2, "direction": "Right"})"), "a", {0, 4, 1, 2, 2}, ""},
      {"normalizador desconhecido", arquivo(R"({"type": "BertNormalizer"})", kMeta, kRoberta, kUnigram), "", {}, "normalizer desconhecido: BertNormalizer"},
      {"pré-tokenizador desconhecido", arquivo("null", R"({"type": "ByteLevel"})", kRoberta, kUnigram), "", {}, "pre_tokenizer desconhecido: ByteLevel"},
      {"pós-processador desconhecido", arquivo("null", kMeta, R"({"type": "ByteLevel"})", kUnigram), "", {}, "post_processor desconhecido: ByteLevel"},
      {"modelo desconhecido", arquivo("null", kMeta, kRoberta, R"({"type": "BPE", "vocab": {}})"), "", {}, "modelo desconhecido: BPE"},
      {"byte_fallback", arquivo("null", kMeta, kRoberta, R"({"type": "Unigram", "unk_id": 0, "vocab": [["a", 0]], "byte_fallback": true})"), "", {}, "modelo Unigram com byte_fallback: não suportado"},
      {"unk fora do vocabulário", arquivo("null", kMeta, kRoberta, R"({"type": "Unigram", "unk_id": 9, "vocab": [["a", 0]]})"), "", {}, "modelo Unigram: unk_id ausente ou fora do vocabulário"},
      {"mapa de caracteres corrompido", arquivo(R"({"type": "Precompiled", "precompiled_charsmap": "AAAAQA=="})", kMeta, kRoberta, kUnigram), "", {}, "normalizer Precompiled: precompiled_charsmap: tamanho do trie inválido"},
      {"não é JSON", "{", "", {}, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto tok = Tokenizador::ler(c.json);
    if (c.ids.empty()) {
      ASSERT_FALSE(tok.has_value());
      if (*c.erro) {
        EXPECT_EQ(tok.error(), c.erro);
      }
      continue;
    }
    ASSERT_TRUE(tok.has_value()) << tok.error();
    auto r = tok->codificar(c.texto, 64);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->ids, c.ids);
  }
}

}  // namespace
}  // namespace qel::classificador
