#include "indice/gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <string>

namespace qel::indice {
namespace {

// zlib counts in 32-bit units: feed and drain in slices of at most this many bytes.
constexpr std::size_t kPedaco = 64u << 10;
// Window bits 15 plus 16: a gzip wrapper, neither raw deflate nor the zlib one.
constexpr int kJanelaGzip = 15 + 16;

}  // namespace

std::optional<std::string> gzip_primeiro_membro(std::string_view bytes, std::size_t max_bytes) {
    z_stream z{};
    if (inflateInit2(&z, kJanelaGzip) != Z_OK) return std::nullopt;
    std::string saida;
    std::string espaco(kPedaco, '\0');
    char* const buffer = espaco.data();
    std::size_t lido = 0;
    int r = Z_OK;
    bool ok = false;
    while (true) {
        if (z.avail_in == 0 && lido < bytes.size()) {
            const std::size_t n = std::min(kPedaco, bytes.size() - lido);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + lido));
            z.avail_in = static_cast<uInt>(n);
            lido += n;
        }
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = kPedaco;
        r = inflate(&z, Z_NO_FLUSH);
        const std::size_t produzido = kPedaco - z.avail_out;
        if (saida.size() + produzido > max_bytes) break;
        saida.append(buffer, produzido);
        if (r == Z_STREAM_END) {
            ok = true;  // the trailer's CRC-32 and length were checked by zlib
            break;
        }
        if (r == Z_BUF_ERROR) {
            // No progress was possible: either more input is needed and there is none (truncated), or a stall.
            if (z.avail_in == 0 && lido == bytes.size()) break;
            continue;
        }
        if (r != Z_OK) break;  // Z_DATA_ERROR, Z_NEED_DICT, Z_MEM_ERROR, Z_STREAM_ERROR
        if (z.avail_in == 0 && lido == bytes.size() && produzido == 0) break;
    }
    inflateEnd(&z);
    if (!ok) return std::nullopt;
    return saida;
}

std::string gzip_comprimir(std::string_view bytes) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, kJanelaGzip, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string saida;
    std::string espaco(kPedaco, '\0');
    char* const buffer = espaco.data();
    std::size_t lido = 0;
    int r = Z_OK;
    do {
        if (z.avail_in == 0 && lido < bytes.size()) {
            const std::size_t n = std::min(kPedaco, bytes.size() - lido);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + lido));
            z.avail_in = static_cast<uInt>(n);
            lido += n;
        }
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = kPedaco;
        r = deflate(&z, lido == bytes.size() && z.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
        saida.append(buffer, kPedaco - z.avail_out);
    } while (r == Z_OK || r == Z_BUF_ERROR);
    deflateEnd(&z);
    return r == Z_STREAM_END ? saida : std::string();
}

}  // namespace qel::indice
