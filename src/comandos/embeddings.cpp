/*
 * Looks up sentence vectors by normalised text and computes the missing ones. A text is turned
 * into its key, the key is sought in the cache, and on a miss the supplied function runs and its
 * result is stored and shared. The cache locks its mutex separately for each operation, so callers
 * hold no lock between a lookup and the insertion that may follow.
 */
#include "comandos/embeddings.hpp"

#include <algorithm>

#include "base/texto.hpp"
#include "classificador/classificador.hpp"

namespace qel::comandos {

std::shared_ptr<const Embedding> CacheEmbeddings::procurar(const std::string& chave) const {
    std::lock_guard t(trava_);
    if (!mapa_) return nullptr;
    const auto it = mapa_->find(chave);
    if (it == mapa_->end()) return nullptr;
    return it->second;
}

// The limit is tested before inserting, so the map can reach 4,001 entries; the next insertion,
// even of a known key, then clears it and leaves one. Vectors already handed out survive through
// their shared pointers.
void CacheEmbeddings::inserir(const std::string& chave, std::shared_ptr<const Embedding> embedding) {
    std::lock_guard t(trava_);
    if (!mapa_) {
        mapa_ = std::make_unique<std::unordered_map<std::string, std::shared_ptr<const Embedding>>>();
    } else if (mapa_->size() > kMaxEntradasCache) {
        mapa_->clear();
    }
    (*mapa_)[chave] = std::move(embedding);
}

std::size_t CacheEmbeddings::tamanho() const {
    std::lock_guard t(trava_);
    return mapa_ ? mapa_->size() : 0;
}

CacheEmbeddings& cache_do_processo() {
    // A function-local static is built on first use, and the language makes that safe when threads
    // race to it.
    static CacheEmbeddings cache;
    return cache;
}

Embeddings embeddings_do_classificador(classificador::Classificador& c) {
    return {cache_do_processo(), [&c](std::string_view texto) { return classificador::classificador_embedding(c, texto); }};
}

std::string chave_embedding(std::string_view texto) { return base::texto::minusculas(base::texto::aparar(texto)); }

std::shared_ptr<const Embedding> comandos_embedding_compartilhado(const Embeddings& e, std::string_view texto) {
    return embedding_por_chave(e, chave_embedding(texto));
}

// An empty key, an unset `calcular` and a failed computation all give null, and none of them is
// cached, so a later call tries again.
std::shared_ptr<const Embedding> embedding_por_chave(const Embeddings& e, const std::string& chave) {
    if (chave.empty()) return nullptr;
    if (auto guardado = e.cache.procurar(chave)) return guardado;
    // Computed with no lock held: a model run takes tens of milliseconds and other parses must not wait for it.
    auto calculado = e.calcular ? e.calcular(chave) : std::nullopt;
    if (!calculado) return nullptr;
    auto compartilhado = std::make_shared<const Embedding>(std::move(*calculado));
    e.cache.inserir(chave, compartilhado);
    return compartilhado;
}

std::optional<Embedding> comandos_embedding_cache(const Embeddings& e, std::string_view texto) {
    auto compartilhado = comandos_embedding_compartilhado(e, texto);
    if (!compartilhado) return std::nullopt;
    // Copies the vector, so the caller may change its own without touching the cached one.
    return *compartilhado;
}

float similaridade_embeddings(std::span<const float> a, std::span<const float> b) {
    const std::size_t n = std::min(a.size(), b.size());
    float soma = 0;
    for (std::size_t i = 0; i < n; ++i) soma += a[i] * b[i];
    return soma;
}

}  // namespace qel::comandos
