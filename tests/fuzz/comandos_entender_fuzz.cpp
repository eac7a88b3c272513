// Arbitrary utterances and label lists through the spoken-command parser, with an embedder that answers from a
// hash of the text (few directions, so every threshold is often passed; some texts without an embedding, some
// with NaN): the parser always answers a known command, and every position it returns lies within the list.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "comandos/entender.hpp"

namespace {

void verificar(bool ok) {
  if (!ok) std::abort();
}

std::optional<qel::comandos::Embedding> embedding_de_hash(std::string_view texto) {
  const std::size_t h = std::hash<std::string_view>{}(texto);
  if (h % 7 == 0) return std::nullopt;
  qel::comandos::Embedding v(4, 0.0f);
  v[h % 4] = (h >> 8) % 3 == 0 ? 0.8f : (h >> 8) % 3 == 1 ? 1.0f : 1.2f;
  if (h % 11 == 0) v[(h >> 4) % 4] = std::numeric_limits<float>::quiet_NaN();
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  static qel::comandos::CacheEmbeddings cache;
  const qel::comandos::Embeddings e{cache, embedding_de_hash};
  // First line: the utterance; every further line: one label.
  const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
  const auto quebra = bytes.find('\n');
  const std::string_view frase = bytes.substr(0, quebra);
  std::vector<std::string> rotulos;
  if (quebra != std::string_view::npos) {
    std::string_view resto = bytes.substr(quebra + 1);
    for (;;) {
      const auto q = resto.find('\n');
      rotulos.emplace_back(resto.substr(0, q));
      if (q == std::string_view::npos) break;
      resto.remove_prefix(q + 1);
    }
  }
  const auto r = qel::comandos::comandos_entender(e, frase, rotulos);
  static const std::set<std::string> acoes = {"clicar", "digitar", "voltar", "avancar", "rolar_baixo", "rolar_cima",
                                              "nova_aba", "fechar_aba", "parar", "abrir_site", "nada"};
  verificar(acoes.contains(r.acao));
  verificar(!std::isnan(r.nota));
  if (r.acao == "clicar") {
    verificar(r.indice.has_value() && *r.indice < rotulos.size());
    verificar(r.texto == rotulos[*r.indice]);
    verificar(r.nota >= 0.75f);
  } else {
    verificar(!r.indice.has_value() && r.parecidos.empty());
  }
  for (std::size_t p : r.parecidos) verificar(p < rotulos.size() && p != *r.indice);
  verificar(!qel::comandos::comando_de_voz_json(r).empty());
  return 0;
}
