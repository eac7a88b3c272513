#include "comandos/embeddings.hpp"

#include <algorithm>

#include "base/texto.hpp"
#include "classificador/classificador.hpp"

namespace qel::comandos {

std::optional<Embedding> CacheEmbeddings::procurar(const std::string& chave) const {
  std::lock_guard t(trava_);
  if (!mapa_) return std::nullopt;
  const auto it = mapa_->find(chave);
  if (it == mapa_->end()) return std::nullopt;
  return it->second;
}

void CacheEmbeddings::inserir(const std::string& chave, const Embedding& embedding) {
  std::lock_guard t(trava_);
  if (!mapa_) {
    mapa_ = std::make_unique<std::unordered_map<std::string, Embedding>>();
  } else if (mapa_->size() > kMaxEntradasCache) {
    mapa_->clear();
  }
  (*mapa_)[chave] = embedding;
}

std::size_t CacheEmbeddings::tamanho() const {
  std::lock_guard t(trava_);
  return mapa_ ? mapa_->size() : 0;
}

CacheEmbeddings& cache_do_processo() {
  static CacheEmbeddings cache;
  return cache;
}

Embeddings embeddings_do_classificador(classificador::Classificador& c) {
  return {cache_do_processo(), [&c](std::string_view texto) { return classificador::classificador_embedding(c, texto); }};
}

std::string chave_embedding(std::string_view texto) { return base::texto::minusculas(base::texto::aparar(texto)); }

std::optional<Embedding> comandos_embedding_cache(const Embeddings& e, std::string_view texto) {
  const std::string chave = chave_embedding(texto);
  if (chave.empty()) return std::nullopt;
  if (auto guardado = e.cache.procurar(chave)) return guardado;
  // Computed with no lock held: a model run takes tens of milliseconds and other parses must not wait for it.
  auto calculado = e.calcular ? e.calcular(chave) : std::nullopt;
  if (calculado) e.cache.inserir(chave, *calculado);
  return calculado;
}

float similaridade_embeddings(std::span<const float> a, std::span<const float> b) {
  const std::size_t n = std::min(a.size(), b.size());
  float soma = 0;
  for (std::size_t i = 0; i < n; ++i) soma += a[i] * b[i];
  return soma;
}

}  // namespace qel::comandos
