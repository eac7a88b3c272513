/*
 * Turns a token stream into a vector of plain values that tests can compare with == and print on
 * failure. Both analyze overloads open a stream and hand it to collect, which drains it and copies
 * the fields out, so the results outlive the stream's own token.
 */
#pragma once

// What the tokenizer tests compare: the visible parts of each token a stream yields.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fendra/src/tokenizer/analyzer.hpp"
#include "fendra/src/tokenizer/token.hpp"

namespace fendra::testing {

struct Tok {
    std::string text;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::uint64_t position = 0;

    bool operator==(const Tok&) const = default;
};

// GoogleTest finds this operator through the type's namespace. Bytes outside printable ASCII are
// escaped: 0xC3 splits into 12 and 3 and prints as \xC3, so broken UTF-8 stays readable in a
// failure message.
inline std::ostream& operator<<(std::ostream& out, const Tok& tok) {
    out << "{\"";
    // Unsigned, so that bytes from 0x80 up stay positive in the range test and in the table index.
    for (const unsigned char b : tok.text) {
        if (b < 0x20 || b >= 0x7F) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out << "\\x" << kHex[b >> 4] << kHex[b & 0xF];
        } else {
            out << b;
        }
    }
    return out << "\" " << tok.from << "-" << tok.to << " @" << tok.position << "}";
}

inline std::vector<Tok> collect(TokenStream& stream) {
    std::vector<Tok> tokens;
    stream.process([&](const Token& token) {
        // The compared struct has no field for this length, so it is checked here for all callers.
        EXPECT_EQ(token.position_length, 1u);
        tokens.push_back({token.text, token.offset_from, token.offset_to, token.position});
    });
    return tokens;
}

inline std::vector<Tok> analyze(Analyzer& analyzer, std::string_view text) {
    return collect(analyzer.token_stream(text));
}

inline std::vector<Tok> analyze(Tokenizer& tokenizer, std::string_view text) {
    return collect(tokenizer.token_stream(text));
}

}  // namespace fendra::testing
