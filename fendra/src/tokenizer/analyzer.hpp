#pragma once

// An analyzer is one tokenizer followed by zero or more token filters, fixed when it is built. Copying one builds an
// independent chain with its own token and buffers: that is how the registry hands analyzers to threads, which never
// share one.

#include <memory>
#include <string_view>
#include <utility>

#include "fendra/src/tokenizer/token.hpp"

namespace fendra {

class Analyzer {
public:
    // chain must not be null.
    explicit Analyzer(std::unique_ptr<Tokenizer> chain);

    Analyzer(const Analyzer& other);
    Analyzer& operator=(const Analyzer& other);
    Analyzer(Analyzer&&) noexcept = default;
    Analyzer& operator=(Analyzer&&) noexcept = default;
    ~Analyzer() = default;

    // Starts a stream over text (which must outlive it); the stream borrows this analyzer and ends at the next call.
    // A moved-from analyzer has no chain and must not be used.
    [[nodiscard]] TokenStream& token_stream(std::string_view text) { return m_chain->token_stream(text); }

    [[nodiscard]] Analyzer clone() const { return Analyzer(*this); }

private:
    std::unique_ptr<Tokenizer> m_chain;
};

// Builds a chain bottom-up: the tokenizer first, then each filter wrapped around what is there so far, in stream
// order.
//   Analyzer a = AnalyzerBuilder::with<SimpleTokenizer>().filter<LowerCaseFilter>().build();
class AnalyzerBuilder {
public:
    explicit AnalyzerBuilder(std::unique_ptr<Tokenizer> tokenizer) : m_chain(std::move(tokenizer)) {}

    template <class T, class... Args>
    [[nodiscard]] static AnalyzerBuilder with(Args&&... args) {
        return AnalyzerBuilder(std::make_unique<T>(std::forward<Args>(args)...));
    }

    // Wraps the chain in a filter F constructed from the chain and args.
    template <class F, class... Args>
    [[nodiscard]] AnalyzerBuilder filter(Args&&... args) && {
        m_chain = std::make_unique<F>(std::move(m_chain), std::forward<Args>(args)...);
        return std::move(*this);
    }

    [[nodiscard]] Analyzer build() && { return Analyzer(std::move(m_chain)); }

private:
    std::unique_ptr<Tokenizer> m_chain;
};

}  // namespace fendra
