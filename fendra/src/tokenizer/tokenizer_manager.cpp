#include "fendra/src/tokenizer/tokenizer_manager.hpp"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "fendra/src/tokenizer/length_limit_filter.hpp"
#include "fendra/src/tokenizer/lower_case_filter.hpp"
#include "fendra/src/tokenizer/raw_tokenizer.hpp"
#include "fendra/src/tokenizer/simple_tokenizer.hpp"
#include "fendra/src/tokenizer/stem_filter.hpp"
#include "fendra/src/tokenizer/whitespace_tokenizer.hpp"

namespace fendra {

namespace {

// Tokens this long are almost never words (hashes, base64 runs, glued-together text) and would only bloat the term
// dictionary.
constexpr std::uint64_t kDefaultTokenLengthLimit = 40;

}  // namespace

struct TokenizerManager::Shared {
    mutable std::shared_mutex lock;
    std::map<std::string, Analyzer, std::less<>> analyzers;
};

TokenizerManager::TokenizerManager() : m_shared(std::make_shared<Shared>()) {}

void TokenizerManager::register_analyzer(std::string_view name, Analyzer analyzer) {
    std::optional<Analyzer> replaced;
    {
        std::unique_lock guard(m_shared->lock);
        auto it = m_shared->analyzers.find(name);
        if (it == m_shared->analyzers.end()) {
            m_shared->analyzers.emplace(std::string(name), std::move(analyzer));
        } else {
            replaced.emplace(std::exchange(it->second, std::move(analyzer)));
        }
    }
    // The replaced chain is destroyed here, after the lock is released, so readers never wait for it.
}

std::optional<Analyzer> TokenizerManager::get(std::string_view name) const {
    std::shared_lock guard(m_shared->lock);
    const auto it = m_shared->analyzers.find(name);
    if (it == m_shared->analyzers.end()) {
        return std::nullopt;
    }
    // Cloning only reads the stored chain's settings, so concurrent readers may clone the same analyzer.
    return it->second.clone();
}

TokenizerManager tokenizer_manager_default() {
    TokenizerManager manager;
    manager.register_analyzer("raw", AnalyzerBuilder::with<RawTokenizer>().build());
    manager.register_analyzer("default", AnalyzerBuilder::with<SimpleTokenizer>()
                                             .filter<LengthLimitFilter>(kDefaultTokenLengthLimit)
                                             .filter<LowerCaseFilter>()
                                             .build());
    manager.register_analyzer("en_stem", AnalyzerBuilder::with<SimpleTokenizer>()
                                             .filter<LengthLimitFilter>(kDefaultTokenLengthLimit)
                                             .filter<LowerCaseFilter>()
                                             .filter<StemFilter>(Language::English)
                                             .build());
    manager.register_analyzer("whitespace", AnalyzerBuilder::with<WhitespaceTokenizer>().build());
    return manager;
}

}  // namespace fendra
