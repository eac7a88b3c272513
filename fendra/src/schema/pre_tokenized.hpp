#pragma once
// PreTokenizedString: a text that arrives already split into tokens, indexed as given instead of through the field's
// analyser. Nothing relates the tokens to the text or to one another: offsets outside the text, overlaps and any
// order are carried unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fendra/src/tokenizer/token.hpp"

namespace fendra {

struct PreTokenizedString {
    std::string text;
    std::vector<Token> tokens;
    friend bool operator==(const PreTokenizedString&, const PreTokenizedString&) = default;
};

// The token stream the indexer reads for a pre-tokenized value, over its own copy of the record.
class PreTokenizedTokenStream final : public TokenStream {
public:
    explicit PreTokenizedTokenStream(PreTokenizedString value) : m_value(std::move(value)) {}

    [[nodiscard]] bool advance() override;
    // Before the first advance: stops with "TokenStream not initialized. You should call advance() at least once.".
    [[nodiscard]] const Token& token() const override;
    [[nodiscard]] Token& token_mut() override;

private:
    PreTokenizedString m_value;
    std::int64_t m_current = -1;
};

}  // namespace fendra

namespace fendra {

// The compact JSON form kept inside stored arrays and objects: {"text":...,"tokens":[{"offset_from":..,
// "offset_to":..,"position":..,"text":..,"position_length":..},...]}, no blank or line break, keys in that order.
// None only when the JSON writer fails.
[[nodiscard]] std::optional<std::string> pre_tokenized_to_json(const PreTokenizedString& value);
// Reads the JSON form back: one value and only JSON whitespace after it; keys in any order, unknown keys skipped,
// a repeated or missing key, a wrong kind, a negative or fractional number fail; the array form of each record is
// accepted. None on any failure (the caller reports it with its own text).
[[nodiscard]] std::optional<PreTokenizedString> pre_tokenized_from_json(std::string_view json);

}  // namespace fendra
