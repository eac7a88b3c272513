// The capture decoder, the preview reduction and the site-colour sampling over arbitrary bytes: no read outside
// the input or the image, and every preview that comes out is a PNG of the stated size. Each input is tried as it
// is and with its chunk checksums made right, so mutations reach the decoder past libpng's CRC checks.
#include "base/base64.hpp"
#include "cor_site/cor_site.hpp"
#include "cor_site/png.hpp"

#include "tests/comum/png_crc.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void experimentar(std::string_view png) {
    const auto img = qel::cor_site::png_decodificar(png);
    (void)qel::cor_site::cor_site_calcular(png);
    const auto previa = qel::cor_site::aba_foto_reduzir(png, 64);
    if (previa.has_value() != img.has_value()) std::abort();
    if (!previa) return;
    const auto bytes = base::base64_decodificar(std::string_view(*previa).substr(22));
    if (!bytes) std::abort();
    const auto lida = qel::cor_site::png_decodificar(*bytes);
    const auto [d, f] = qel::cor_site::previa_tamanho(img->largura, img->altura, 64);
    if (!lida || lida->largura != d || lida->altura != f || lida->canais != 3) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const std::string_view png(reinterpret_cast<const char*>(dados), n);
    experimentar(png);
    const std::string certo = qel::testes::png_com_crc_certo(std::string(png));
    if (certo != png) experimentar(certo);
    return 0;
}
