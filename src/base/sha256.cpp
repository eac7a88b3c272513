/*
 * Computes SHA-256 digests with an OpenSSL context that each hasher object owns from construction
 * to destruction. Bytes go in over any number of calls, finishing yields the 32-byte digest, and
 * the one-shot helpers run the same cycle on a temporary object, with hex as an optional last
 * step.
 */
#include "base/sha256.hpp"

#include <openssl/evp.h>

#include <cstdlib>

namespace base {

struct Sha256::Estado {
    EVP_MD_CTX* ctx = nullptr;
};

namespace {
void iniciar(EVP_MD_CTX* ctx) {
    // Only fails on allocation failure inside OpenSSL; there is nothing sensible to go on with.
    if (EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) std::abort();
}
}  // namespace

Sha256::Sha256() : m_estado(std::make_unique<Estado>()) {
    m_estado->ctx = EVP_MD_CTX_new();
    if (!m_estado->ctx) std::abort();
    iniciar(m_estado->ctx);
}

Sha256::~Sha256() { EVP_MD_CTX_free(m_estado->ctx); }

void Sha256::atualizar(std::string_view bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(m_estado->ctx, bytes.data(), bytes.size());
}

Digest256 Sha256::finalizar() {
    Digest256 out{};
    unsigned int n = 0;
    EVP_DigestFinal_ex(m_estado->ctx, out.data(), &n);
    // OpenSSL takes no more data after the final call until the context is initialised again.
    iniciar(m_estado->ctx);
    return out;
}

Digest256 sha256(std::string_view bytes) {
    Sha256 h;
    h.atualizar(bytes);
    return h.finalizar();
}

std::string hex_minusculo(const Digest256& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (std::uint8_t b : digest) {
        // High half first: byte 0xA7 gives "a7".
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

std::string sha256_hex(std::string_view bytes) { return hex_minusculo(sha256(bytes)); }

}  // namespace base
