/*
 * Checks the tokenizer at three levels. The first tests read the real model folder and compare the
 * encoding with stored reference ids, then with a limit that forces a cut. The next builds small
 * tokenizer files in memory, swapping one component at a time, to pin either the ids or the load
 * error. The last one feeds a hand-built normalisation map straight to its reader, whole and then
 * cut at each possible length. Only the tests on the real model need the folder named by the
 * environment.
 */
#include "classificador/tokenizador.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/json.hpp"
#include "classificador/tokenizador_partes.hpp"
#include "tests/comum/caminhos.hpp"

namespace qel::classificador {
namespace {

std::filesystem::path pasta_modelo() { return ::qel::testes::caminho_do_ambiente("QEL_MODELO_CLASSIFICADOR"); }

// A file that cannot be opened gives an empty string, not an error, so the caller has to check
// what it parses from the result.
std::string ler_arquivo_modelo(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(Tokenizador, ConcordaComOSentencepieceNasReferencias) {
  // The generator wrote each reference text with sentencepiece's own ids (shifted to the file's layout).
  auto tok = Tokenizador::ler_arquivo(pasta_modelo() / "tokenizer.json");
  ASSERT_TRUE(tok.has_value()) << tok.error();
  auto refs = base::json_ler(ler_arquivo_modelo(pasta_modelo() / "referencias.json"));
  ASSERT_TRUE(refs.has_value());
  for (const auto& r : *refs) {
    const auto texto = r["texto"].get<std::string>();
    SCOPED_TRACE(texto.substr(0, 40));
    auto c = tok->codificar(texto, 64);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->ids, r["ids"].get<std::vector<std::int64_t>>());
    // No padding is expected here: the mask is all ones and as long as the ids, which may be fewer
    // than the limit of 64.
    EXPECT_EQ(c->mascara, std::vector<std::int64_t>(c->ids.size(), 1));
    EXPECT_EQ(c->tipos, std::vector<std::int64_t>(c->ids.size(), 0));
  }
}

TEST(Tokenizador, CorteMantemOsEspeciais) {
  auto tok = Tokenizador::ler_arquivo(pasta_modelo() / "tokenizer.json");
  ASSERT_TRUE(tok.has_value());
  std::string longo;
  for (int i = 0; i < 400; ++i) longo += "palavra ";
  // The text is far longer than each limit. A limit of 3 leaves room for one piece between the
  // special tokens, 2 for none, and 1 is too small even for them, so two ids still come back.
  for (std::size_t max : {64u, 3u, 2u, 1u}) {
    SCOPED_TRACE(max);
    auto c = tok->codificar(longo, max);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->ids.size(), std::max<std::size_t>(max, 2));  // the two special tokens always stay
    EXPECT_EQ(c->ids.front(), 0);
    EXPECT_EQ(c->ids.back(), 2);
  }
  // Blank text leaves no piece, not even a lone "▁": only the opening 0 and the closing 2 remain.
  EXPECT_EQ(tok->codificar("   ", 64)->ids, (std::vector<std::int64_t>{0, 2}));
}

// A minimal file to vary one component at a time.
std::string arquivo(const std::string& normalizer, const std::string& pre, const std::string& post, const std::string& modelo,
                    const std::string& extra = "") {
  // Each argument is pasted in as raw JSON, so "null" switches a component off. The extra text
  // lands right after the model's value and must therefore begin with its own comma.
  return R"({"added_tokens": [{"id": 0, "content": "<s>", "special": true}, {"id": 1, "content": "</s>", "special": true}],
    "normalizer": )" + normalizer + R"(, "pre_tokenizer": )" + pre + R"(, "post_processor": )" + post +
         R"(, "model": )" + modelo + extra + "}";
}
// A piece's id is its position in the list: "▁a" is 4, "b" is 5, "▁ab" is 7. The scores add up
// along a path and the highest total wins: for "▁ab", the single piece gives -1.5, while "▁a" +
// "b" gives -1 - 3 = -4. Reordering the list changes the expected ids below.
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
  // With the usual parts, "azzb" becomes "▁azzb": "▁a" is 4, the two unknown letters share a
  // single 2, "b" is 5, and the post-processor adds 0 in front and 1 behind. In the padding case
  // "a" gives 0, 4, 1, and two pads of id 2 fill it up to five.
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
      // An empty message asks only that the load fail, as for the text that is not JSON.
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

namespace qel::classificador {
namespace {

// A normalisation map with one entry, "a" → "b", laid out by hand: the root's offset 1 leads to unit 1 ^ 'a' = 96,
// labelled 'a', with a leaf whose offset 1 leads to unit 97, holding value 0 (the blob's first text).
std::string mapa_um_para_um() {
  std::vector<std::uint32_t> unidades(98, 0);
  unidades[0] = 1u << 10;
  // The low byte is the label, bit 8 says that a leaf follows, and the bits from 10 up hold the
  // offset, here 1, so the leaf is at 96 ^ 1 = 97.
  unidades[96] = 0x61u | (1u << 8) | (1u << 10);
  unidades[97] = 1u << 31;  // a leaf: value 0
  std::string b;
  const auto u32 = [&b](std::uint32_t v) {
    // Written low byte first by shifting, so the bytes are the same whatever the machine's own
    // order.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  u32(static_cast<std::uint32_t>(unidades.size() * 4));
  for (auto u : unidades) u32(u);
  // The explicit length keeps the zero byte that ends the text; a plain literal would stop before
  // it.
  b += std::string("b\0", 2);
  return b;
}

TEST(MapaCaracteres, BytesFixosEPrefixosTruncados) {
  const std::string bytes = mapa_um_para_um();
  ASSERT_EQ(bytes.size(), 4u + 98u * 4u + 2u);
  auto m = detail::MapaCaracteres::ler(bytes);
  ASSERT_TRUE(m.has_value()) << m.error();
  EXPECT_EQ(m->normalizar("xay"), "xby");
  EXPECT_EQ(m->normalizar("aaá"), "bbá");  // no entry: copied a character at a time
  EXPECT_EQ(m->normalizar("a\xff"), "b\xef\xbf\xbd");  // a malformed byte becomes U+FFFD
  // Every truncated prefix either fails to read or, once the trie is whole, reads and never faults.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    auto t = detail::MapaCaracteres::ler(std::string_view(bytes).substr(0, n));
    // The trie ends at 4 + 98 * 4 = 396 bytes. Lengths 396 and 397 are accepted though the text
    // after it is missing or lacks its final zero, so normalising must cope with both; its result
    // is not compared.
    EXPECT_EQ(t.has_value(), n >= 4 + 98 * 4);
    if (t) (void)t->normalizar("aaa");
  }
}

}  // namespace
}  // namespace qel::classificador
