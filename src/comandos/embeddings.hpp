#pragma once
// Sentence embeddings for the spoken commands, through one process-wide cache. Every phrase, verb prefix, example
// phrase and screen label a parse compares is embedded here, so a text seen before never costs a model run again.
//
// The key is the text trimmed and lower-cased, and the embedding is computed from the key itself, so "  Nova Aba "
// and "nova aba" are one entry. The cache's lock is held only to look up and to insert, never while the model runs:
// two threads that miss the same key both compute it and the later insertion replaces the earlier, equal value.
// Its memory is bounded the simplest way: an insertion that finds more than 4,000 entries empties it first.
//
// What computes an embedding is a parameter: production asks the sentence classifier; tests pass a table.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qel::classificador {
class Classificador;
}

namespace qel::comandos {

using Embedding = std::vector<float>;
// Computes the embedding of a (trimmed, lower-cased, non-empty) text, or nothing when it cannot.
using CalcularEmbedding = std::function<std::optional<Embedding>(std::string_view)>;

inline constexpr std::size_t kMaxEntradasCache = 4000;

class CacheEmbeddings {
public:
    // Entries are shared and never changed once stored, so a hit copies a pointer, not 384 floats.
    [[nodiscard]] std::shared_ptr<const Embedding> procurar(const std::string& chave) const;
    // Replaces an entry stored under the same key meanwhile.
    void inserir(const std::string& chave, std::shared_ptr<const Embedding> embedding);
    void inserir(const std::string& chave, const Embedding& embedding) {
        inserir(chave, std::make_shared<const Embedding>(embedding));
    }
    [[nodiscard]] std::size_t tamanho() const;

private:
    mutable std::mutex trava_;
    std::unique_ptr<std::unordered_map<std::string, std::shared_ptr<const Embedding>>> mapa_;  // made by the first insertion
};

// The one cache the application's parses and the warm-up share; it lives as long as the process.
[[nodiscard]] CacheEmbeddings& cache_do_processo();

// What a parse embeds with: a cache and the computation behind it.
struct Embeddings {
    CacheEmbeddings& cache;
    CalcularEmbedding calcular;
};

// The process cache over the classifier (which loads itself on first use). The state must outlive the value.
[[nodiscard]] Embeddings embeddings_do_classificador(classificador::Classificador& c);

// The cache key: trimmed at Unicode white space, then Unicode lower case.
[[nodiscard]] std::string chave_embedding(std::string_view texto);

// The text's embedding through the cache, or nothing (empty text, or no computation possible). Nothing is never
// stored. Blocks while computing.
[[nodiscard]] std::optional<Embedding> comandos_embedding_cache(const Embeddings& e, std::string_view texto);
// The same, sharing the cache's copy (empty for nothing).
[[nodiscard]] std::shared_ptr<const Embedding> comandos_embedding_compartilhado(const Embeddings& e, std::string_view texto);
// The same for a text already made a key by chave_embedding.
[[nodiscard]] std::shared_ptr<const Embedding> embedding_por_chave(const Embeddings& e, const std::string& chave);

// Dot product over the length of the shorter vector: the cosine for unit vectors.
[[nodiscard]] float similaridade_embeddings(std::span<const float> a, std::span<const float> b);

}  // namespace qel::comandos
