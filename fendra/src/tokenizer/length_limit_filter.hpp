#pragma once

// Drops every token whose text is `limit` bytes or longer. A dropped token keeps its position: the next kept token is
// not renumbered, so phrase distances still measure the source text.

#include <cstdint>
#include <memory>

#include "fendra/src/tokenizer/token_filter.hpp"

namespace fendra {

class LengthLimitFilter final : public TokenFilter {
public:
    LengthLimitFilter(std::unique_ptr<Tokenizer> inner, std::uint64_t limit);

    [[nodiscard]] std::unique_ptr<Tokenizer> clone() const override;

private:
    [[nodiscard]] bool advance() override;

    std::uint64_t m_limit;
};

}  // namespace fendra
