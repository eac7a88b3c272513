#pragma once

// The registry that resolves analyzer names: indexing takes each field's analyzer from it and the query parser
// analyses query words with the same one, so a query finds what indexing wrote.
//
// Copies of a manager share one map. The map sits behind a reader-writer lock: any number of threads may look names up
// while one registers. `get` hands out a copy of the stored analyzer, so no analyzer is ever used by two threads, and
// copies taken before a registration keep the chain they were given.

#include <memory>
#include <optional>
#include <string_view>

#include "fendra/src/tokenizer/analyzer.hpp"

namespace fendra {

class TokenizerManager {
public:
    // An empty registry.
    TokenizerManager();

    // Stores analyzer under name (compared as exact bytes: case matters, nothing is trimmed), replacing and
    // destroying any analyzer registered under it before. The name is spelled register_analyzer because `register`
    // is reserved in C++.
    void register_analyzer(std::string_view name, Analyzer analyzer);

    // A copy of the analyzer registered under name, or nothing.
    [[nodiscard]] std::optional<Analyzer> get(std::string_view name) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

// A new registry holding the engine's four standard analyzers:
//   "raw"         the whole text as one token
//   "default"     simple tokenizer, tokens of 40 bytes or more dropped, lower-cased
//   "en_stem"     as "default", then English stemming
//   "whitespace"  runs of non-white-space, unchanged
[[nodiscard]] TokenizerManager tokenizer_manager_default();

[[nodiscard]] inline std::optional<Analyzer> tokenizer_manager_get(const TokenizerManager& manager,
                                                                   std::string_view name) {
    return manager.get(name);
}

}  // namespace fendra
