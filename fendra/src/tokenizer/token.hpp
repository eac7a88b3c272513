#pragma once

// The token record and the two interfaces every analysis stage speaks: a `Tokenizer` makes a `TokenStream` over a
// text, and the stream pulls tokens out of it one at a time.
//
// A whole chain shares one `Token`, owned by the tokenizer at its bottom: filters rewrite that record in place instead
// of producing their own, so a chain allocates nothing per token once its buffers have grown to the longest token.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace fendra {

struct Token {
    // A stream starts at this position so that its first increment, which wraps, gives position 0.
    static constexpr std::uint64_t kResetPosition = std::numeric_limits<std::uint64_t>::max();

    std::uint64_t offset_from = 0;   // byte offset in the analysed text of the token's first byte
    std::uint64_t offset_to = 0;     // byte offset just past the token's last byte
    std::uint64_t position = kResetPosition;
    std::string text;                // what filters rewrite; offsets keep pointing at the source run
    std::uint64_t position_length = 1;

    // Back to the state of a fresh stream; the text's storage stays allocated for the next one.
    void reset() noexcept;

    bool operator==(const Token&) const = default;
};

// One pass over one text. A stream borrows its tokenizer (and the text it was given) until the next `token_stream`
// call on that tokenizer, which ends it.
class TokenStream {
public:
    TokenStream(const TokenStream&) = delete;
    TokenStream& operator=(const TokenStream&) = delete;

    // Moves to the next token; false once the text holds no further token, and on every call after that.
    [[nodiscard]] virtual bool advance() = 0;
    // The current token: meaningful only after an `advance` that returned true.
    [[nodiscard]] virtual const Token& token() const = 0;
    [[nodiscard]] virtual Token& token_mut() = 0;

    // `advance`, then the token if there was one.
    [[nodiscard]] const Token* next() { return advance() ? &token() : nullptr; }

    // Hands every remaining token, in order, to sink.
    template <class Sink>
    void process(Sink&& sink) {
        while (advance()) {
            sink(token());
        }
    }

protected:
    TokenStream() = default;
    ~TokenStream() = default;
};

class Tokenizer {
public:
    Tokenizer() = default;
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;
    virtual ~Tokenizer() = default;

    // Resets the token (and every filter buffer above it) and starts a stream over text, which must outlive the
    // stream. Any earlier stream of this tokenizer ends here.
    [[nodiscard]] virtual TokenStream& token_stream(std::string_view text) = 0;

    // An independent chain with the same settings, its own token in the reset state and empty buffers.
    [[nodiscard]] virtual std::unique_ptr<Tokenizer> clone() const = 0;
};

}  // namespace fendra
