// libpng behind two functions. libpng reports errors by longjmp: every call that may fail runs inside a function
// whose frame holds only plain values, and the buffers it fills belong to the caller, so a jump skips no
// destructor and leaves nothing half-owned.
#include "cor_site/png.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace qel::cor_site {

namespace {

struct Leitura {
    const std::uint8_t* dados;
    std::size_t tamanho;
    std::size_t pos;
};

void ler_memoria(png_structp png, png_bytep destino, png_size_t n) {
    auto* l = static_cast<Leitura*>(png_get_io_ptr(png));
    if (n > l->tamanho - l->pos) png_error(png, "fim dos dados");
    std::memcpy(destino, l->dados + l->pos, n);
    l->pos += n;
}

void sem_avisos(png_structp, png_const_charp) {}
// Errors jump back to the setjmp of the running call, without printing.
[[noreturn]] void erro_png(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Decodes into `saida` and `linhas` (owned by the caller); false on any failure.
bool decodificar(png_structp png, png_infop info, Leitura* leitura, Imagem* saida, std::vector<png_bytep>* linhas) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, leitura, ler_memoria);
    png_set_user_limits(png, kMaxLado, kMaxLado);
    // Ancillary chunks (text, profiles) are never used: none may make the decoder allocate much.
    png_set_chunk_malloc_max(png, 1u << 20);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int profundidade = 0, tipo = 0, entrelacamento = 0;
    png_get_IHDR(png, info, &w, &h, &profundidade, &tipo, &entrelacamento, nullptr, nullptr);
    if (profundidade != 8) return false;
    if (tipo != PNG_COLOR_TYPE_RGB && tipo != PNG_COLOR_TYPE_RGB_ALPHA) return false;
    if (w == 0 || h == 0 || w > kMaxLado || h > kMaxLado || static_cast<std::uint64_t>(w) * h > kMaxPixels) return false;
    // Interlaced files are read whole; the pixels themselves stay as stored.
    if (entrelacamento != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::uint32_t canais = tipo == PNG_COLOR_TYPE_RGB ? 3 : 4;
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(w) * canais) return false;
    saida->largura = w;
    saida->altura = h;
    saida->canais = canais;
    saida->pixels.resize(static_cast<std::size_t>(w) * h * canais);
    linhas->resize(h);
    for (std::uint32_t y = 0; y < h; ++y) (*linhas)[y] = saida->pixels.data() + static_cast<std::size_t>(y) * w * canais;
    png_read_image(png, linhas->data());
    return true;
}

void escrever_memoria(png_structp png, png_bytep dados, png_size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(dados), n);
}
void sem_descarga(png_structp) {}

bool codificar(png_structp png, png_infop info, std::uint32_t w, std::uint32_t h, const std::uint8_t* rgb, std::string* saida) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, saida, escrever_memoria, sem_descarga);
    png_set_compression_level(png, 1);
    // One cheap filter for every row: the preview is small and shown once, so trying all five per row (libpng's
    // default) costs more than the bytes it saves.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < h; ++y) png_write_row(png, rgb + static_cast<std::size_t>(y) * w * 3);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::optional<Imagem> png_decodificar(std::string_view bytes) {
    if (bytes.size() < 8 || bytes.size() > kMaxBytesPng) return std::nullopt;
    if (png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, erro_png, sem_avisos);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::nullopt;
    }
    Leitura leitura{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0};
    Imagem imagem;
    std::vector<png_bytep> linhas;
    const bool ok = decodificar(png, info, &leitura, &imagem, &linhas);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) return std::nullopt;
    return imagem;
}

std::optional<std::string> png_codificar_rgb(std::uint32_t largura, std::uint32_t altura, const std::vector<std::uint8_t>& rgb) {
    if (largura == 0 || altura == 0 || rgb.size() != static_cast<std::size_t>(largura) * altura * 3) return std::nullopt;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, erro_png, sem_avisos);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::nullopt;
    }
    std::string saida;
    const bool ok = codificar(png, info, largura, altura, rgb.data(), &saida);
    png_destroy_write_struct(&png, &info);
    if (!ok) return std::nullopt;
    return saida;
}

}  // namespace qel::cor_site
