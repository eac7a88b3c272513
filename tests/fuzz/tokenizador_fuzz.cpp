// Arbitrary bytes through the tokenizer.json reader. The first byte picks the target: a whole tokenizer.json
// (loaded, then used on a fixed text), a text for a fixed tokenizer (with the normalisers, pre-tokenisers and added
// tokens of the classifier's file), or a normalisation map (read, then applied to the bytes themselves). None may
// fault, and an encoding never passes its limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "classificador/tokenizador.hpp"
#include "classificador/tokenizador_partes.hpp"

namespace {

void verificar(bool ok) {
  if (!ok) std::abort();
}

const qel::classificador::Tokenizador& fixo() {
  static const auto t = qel::classificador::Tokenizador::ler(R"({
    "added_tokens": [{"id": 0, "content": "<s>", "special": true}, {"id": 1, "content": "</s>", "special": true},
                     {"id": 7, "content": "<mask>", "special": true, "lstrip": true}],
    "normalizer": {"type": "Sequence", "normalizers": [{"type": "NFKC"}, {"type": "Lowercase"},
                   {"type": "Replace", "pattern": {"Regex": " {2,}"}, "content": " "}, {"type": "StripAccents"},
                   {"type": "Strip", "strip_left": true, "strip_right": true}]},
    "pre_tokenizer": {"type": "Sequence", "pretokenizers": [{"type": "WhitespaceSplit"},
                      {"type": "Metaspace", "replacement": "▁", "prepend_scheme": "always"}]},
    "post_processor": {"type": "TemplateProcessing", "single": [{"SpecialToken": {"id": "<s>", "type_id": 0}},
                       {"Sequence": {"id": "A", "type_id": 0}}, {"SpecialToken": {"id": "</s>", "type_id": 0}}]},
    "model": {"type": "Unigram", "unk_id": 2, "vocab": [["<s>", 0], ["</s>", 0], ["<unk>", 0], ["▁", -2], ["▁a", -1],
              ["b", -3], ["a", -3], ["<mask>", 0], ["▁ab", -1.5], ["ção", -2.5]]}})");
  if (!t) std::abort();
  return *t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  if (tamanho == 0) return 0;
  const std::string_view resto(reinterpret_cast<const char*>(dados) + 1, tamanho - 1);
  switch (dados[0] % 3) {
    case 0: {
      if (auto t = qel::classificador::Tokenizador::ler(resto)) {
        if (auto c = t->codificar("o que é uma maçã? <s> 😀", 16)) verificar(c->ids.size() == c->mascara.size());
      }
      break;
    }
    case 1: {
      const std::size_t max = 1 + dados[0] % 70;
      auto c = fixo().codificar(resto, max);
      verificar(c.has_value() && c->ids.size() <= std::max<std::size_t>(max, 2));
      break;
    }
    default: {
      if (auto m = qel::classificador::detail::MapaCaracteres::ler(resto)) {
        (void)m->normalizar(resto);
        (void)m->normalizar("texto comum ÁÉÍ ﬁ");
      }
      break;
    }
  }
  return 0;
}
