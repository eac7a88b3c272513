#pragma once
// For fuzz targets of PNG readers: the same bytes with every chunk's CRC made right, so mutations reach the
// decoder past libpng's checksum checks. Bytes that are not a chunk sequence after the signature stay as they are.
#include <zlib.h>

#include <cstdint>
#include <string>

namespace qel::testes {

inline std::string png_com_crc_certo(std::string png) {
    std::size_t i = 8;
    while (i + 12 <= png.size()) {
        const std::uint32_t n = (std::uint32_t(std::uint8_t(png[i])) << 24) | (std::uint32_t(std::uint8_t(png[i + 1])) << 16) |
                                (std::uint32_t(std::uint8_t(png[i + 2])) << 8) | std::uint8_t(png[i + 3]);
        if (n > png.size() - i - 12) break;
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + i + 4), n + 4);
        for (int k = 0; k < 4; ++k) png[i + 8 + n + k] = static_cast<char>((crc >> (24 - 8 * k)) & 0xFF);
        i += 12 + n;
    }
    return png;
}

}  // namespace qel::testes
