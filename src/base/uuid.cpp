#include "base/uuid.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace base {

void bytes_aleatorios(void* destino, std::size_t n) {
    auto* p = static_cast<std::uint8_t*>(destino);
    while (n > 0) {
        const ssize_t r = getrandom(p, n, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no entropy source at all: nothing that needs a secret can go on safely
        }
        p += r;
        n -= static_cast<std::size_t>(r);
    }
}

std::string uuid_v4() {
    std::uint8_t b[16];
    bytes_aleatorios(b, sizeof b);
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 15];
    }
    return out;
}

}  // namespace base
