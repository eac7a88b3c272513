#pragma once
// A sentence embedder for the voice-command tests: a fixed table from (trimmed, lower-cased) text to vector, so
// every similarity a test needs is exact and every "no embedding" path is a text left out of the table. It records
// every text it was asked for and is safe to call from several threads once filled.
#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "comandos/embeddings.hpp"

namespace qel::testes {

inline constexpr std::size_t kDimensaoTabela = 16;

// The vector with the given (axis, value) components.
inline comandos::Embedding vetor(std::initializer_list<std::pair<std::size_t, float>> componentes) {
  comandos::Embedding v(kDimensaoTabela, 0.0f);
  for (const auto& [eixo, valor] : componentes) v.at(eixo) = valor;
  return v;
}

class TabelaEmbeddings {
 public:
  TabelaEmbeddings() = default;
  TabelaEmbeddings(std::initializer_list<std::pair<const std::string, comandos::Embedding>> t) : tabela_(t) {}

  void por(std::string chave, comandos::Embedding v) { tabela_[std::move(chave)] = std::move(v); }

  [[nodiscard]] comandos::Embeddings embeddings() {
    return {cache, [this](std::string_view texto) -> std::optional<comandos::Embedding> {
              {
                std::lock_guard t(trava_);
                pedidos_.emplace_back(texto);
              }
              const auto it = tabela_.find(std::string(texto));
              if (it == tabela_.end()) return std::nullopt;
              return it->second;
            }};
  }
  [[nodiscard]] std::vector<std::string> pedidos() const {
    std::lock_guard t(trava_);
    return pedidos_;
  }
  [[nodiscard]] bool pediu(std::string_view texto) const {
    std::lock_guard t(trava_);
    for (const auto& p : pedidos_)
      if (p == texto) return true;
    return false;
  }

  comandos::CacheEmbeddings cache;  // fresh for each table: tests never see each other's entries

 private:
  std::unordered_map<std::string, comandos::Embedding> tabela_;
  mutable std::mutex trava_;
  std::vector<std::string> pedidos_;
};

}  // namespace qel::testes
