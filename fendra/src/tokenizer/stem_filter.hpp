#pragma once

// Replaces each token's text by its stem, computed by the Snowball stemmer of one language. A stemmer handle keeps
// state between calls and is not safe to share, so every copy of a chain opens its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fendra/src/tokenizer/token_filter.hpp"

struct sb_stemmer;

namespace fendra {

// The stemmer's eighteen algorithms, numbered by the one-byte language code that selects them.
enum class Language : std::uint8_t {
    Arabic = 0,
    Danish = 1,
    Dutch = 2,
    English = 3,
    Finnish = 4,
    French = 5,
    German = 6,
    Greek = 7,
    Hungarian = 8,
    Italian = 9,
    Norwegian = 10,
    Portuguese = 11,
    Romanian = 12,
    Russian = 13,
    Spanish = 14,
    Swedish = 15,
    Tamil = 16,
    Turkish = 17,
};

// The language of a one-byte code, or nothing for a code that names no algorithm.
[[nodiscard]] std::optional<Language> language_from_code(std::uint8_t code) noexcept;

class StemFilter final : public TokenFilter {
public:
    StemFilter(std::unique_ptr<Tokenizer> inner, Language language);
    ~StemFilter() override;

    [[nodiscard]] std::unique_ptr<Tokenizer> clone() const override;
    [[nodiscard]] Language language() const noexcept { return m_language; }

private:
    struct StemmerDeleter {
        void operator()(sb_stemmer* stemmer) const noexcept;
    };

    void on_new_stream() override { m_buffer.clear(); }
    [[nodiscard]] bool advance() override;

    Language m_language;
    std::unique_ptr<sb_stemmer, StemmerDeleter> m_stemmer;
    std::string m_buffer;
};

}  // namespace fendra
