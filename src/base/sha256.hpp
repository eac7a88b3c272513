#pragma once
// SHA-256 over OpenSSL's libcrypto: one-shot and streaming (for model files of several GiB).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace base {

using Digest256 = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void atualizar(std::string_view bytes);
    // Ends the hash; the object then starts over empty.
    [[nodiscard]] Digest256 finalizar();

private:
    struct Estado;
    std::unique_ptr<Estado> m_estado;
};

[[nodiscard]] Digest256 sha256(std::string_view bytes);
[[nodiscard]] std::string sha256_hex(std::string_view bytes);
[[nodiscard]] std::string hex_minusculo(const Digest256& digest);

}  // namespace base
