// The two encoders of the answer: the photo as a baseline JPEG, the depth map as an 8-bit grayscale PNG.
#include "profundidade/imagem.hpp"
#include "profundidade/jpeg_erro.hpp"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace qel::profundidade {

namespace {

// libjpeg's memory destination: the buffer grows as needed and is the caller's to free.
struct DestinoJpeg {
    unsigned char* dados = nullptr;
    unsigned long tamanho = 0;
    ~DestinoJpeg() { std::free(dados); }
};

// True on success; holds no object with a destructor of its own (libjpeg leaves through longjmp).
bool jpeg_rodar(const Imagem& rgb, int qualidade, DestinoJpeg& destino, detail::ErroJpeg& erro) {
    jpeg_compress_struct c;
    c.err = jpeg_std_error(&erro.base);
    erro.base.error_exit = detail::jpeg_sair;
    if (setjmp(erro.salto)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &destino.dados, &destino.tamanho);
    c.image_width = rgb.largura;
    c.image_height = rgb.altura;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, qualidade, TRUE);
    jpeg_start_compress(&c, TRUE);
    const std::size_t passo = std::size_t(rgb.largura) * 3;
    while (c.next_scanline < c.image_height) {
        JSAMPROW linha = const_cast<JSAMPROW>(rgb.pixels.data() + c.next_scanline * passo);
        jpeg_write_scanlines(&c, &linha, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

}  // namespace

std::expected<std::string, std::string> jpeg_codificar(const Imagem& rgb, int qualidade) {
    if (rgb.canais != 3 || rgb.largura == 0 || rgb.altura == 0) return std::unexpected(std::string("JPEG: imagem RGB vazia"));
    DestinoJpeg destino;
    detail::ErroJpeg erro;
    if (!jpeg_rodar(rgb, qualidade, destino, erro)) return std::unexpected(std::string(erro.texto));
    return std::string(reinterpret_cast<const char*>(destino.dados), destino.tamanho);
}

std::expected<std::string, std::string> png_codificar_cinza(const Imagem& cinza) {
    if (cinza.canais != 1 || cinza.largura == 0 || cinza.altura == 0)
        return std::unexpected(std::string("PNG: imagem cinza vazia"));
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = cinza.largura;
    img.height = cinza.altura;
    img.format = PNG_FORMAT_GRAY;
    png_alloc_size_t tamanho = 0;
    if (!png_image_write_to_memory(&img, nullptr, &tamanho, 0, cinza.pixels.data(), 0, nullptr))
        return std::unexpected(std::string(img.message));
    std::string saida(tamanho, '\0');
    if (!png_image_write_to_memory(&img, saida.data(), &tamanho, 0, cinza.pixels.data(), 0, nullptr))
        return std::unexpected(std::string(img.message));
    saida.resize(tamanho);
    return saida;
}

}  // namespace qel::profundidade
