/*
 * Checks the base64 encoder and decoder against each other on binary data, then the decoder alone
 * on a table of accepted and refused texts.
 */
#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(Base64, RoundTripsEveryByteAndEveryTailLength) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    // The prefixes run from 0 to 256 bytes, so each remainder modulo 3 occurs: 255 bytes need no
    // padding, 256 leave one byte over and 254 leave two.
    for (std::size_t n = 0; n <= bytes.size(); n += 1) {
        const auto texto = base::base64_codificar(bytes.substr(0, n));
        const auto volta = base::base64_decodificar(texto);
        ASSERT_TRUE(volta.has_value()) << n;
        EXPECT_EQ(*volta, bytes.substr(0, n));
    }
}

// An engaged bytes is the exact output expected; nullopt means the decoder has to return an error.
struct Caso {
    const char* nome;
    const char* texto;
    std::optional<std::string> bytes;
};

// In "Zg==" the g is 32, binary 100000, and its low four bits are unused zeros; h is 33, so "Zh=="
// leaves a 1 there and is refused instead of also decoding to "f".
TEST(Base64, DecodesOnlyTheCanonicalForm) {
    const Caso casos[] = {
        {"vazio", "", std::string()},                      // valid
        {"RFC f", "Zg==", std::string("f")},               // valid
        {"RFC fo", "Zm8=", std::string("fo")},             // valid
        {"RFC foobar", "Zm9vYmFy", std::string("foobar")}, // valid
        {"sem preenchimento", "Zg", std::nullopt},         // invalid: padding is required
        {"espaço", "Zm9v YmFy", std::nullopt},             // invalid
        {"url-safe", "-_-_", std::nullopt},                // invalid: other alphabet
        {"= no meio", "Zg==Zg==", std::nullopt},           // invalid
        {"= na 2a posição", "Z===", std::nullopt},         // invalid
        {"bits sobrando 1", "Zh==", std::nullopt},         // boundary: non-canonical last symbol
        {"bits sobrando 2", "Zm9=", std::nullopt},         // boundary
        {"símbolo após =", "Zm=v", std::nullopt},          // invalid
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = base::base64_decodificar(c.texto);
        if (c.bytes) {
            ASSERT_TRUE(r.has_value()) << r.error();
            EXPECT_EQ(*r, *c.bytes);
        } else {
            EXPECT_FALSE(r.has_value());
        }
    }
}

}  // namespace
