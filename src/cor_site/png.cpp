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

// Reads the size and checks what the decoder takes; false when it does not take the image. Sets `canais` and
// whether the file is interlaced.
bool ler_cabecalho(png_structp png, png_infop info, png_uint_32* w, png_uint_32* h, std::uint32_t* canais, bool* entrelacada) {
    png_set_user_limits(png, kMaxLado, kMaxLado);
    // Ancillary chunks (text, profiles) are never used: none may make the decoder allocate much.
    png_set_chunk_malloc_max(png, 1u << 20);
    png_read_info(png, info);
    int profundidade = 0, tipo = 0, entrelacamento = 0;
    png_get_IHDR(png, info, w, h, &profundidade, &tipo, &entrelacamento, nullptr, nullptr);
    if (profundidade != 8) return false;
    if (tipo != PNG_COLOR_TYPE_RGB && tipo != PNG_COLOR_TYPE_RGB_ALPHA) return false;
    if (*w == 0 || *h == 0 || *w > kMaxLado || *h > kMaxLado || static_cast<std::uint64_t>(*w) * *h > kMaxPixels) return false;
    *canais = tipo == PNG_COLOR_TYPE_RGB ? 3 : 4;
    *entrelacada = entrelacamento != PNG_INTERLACE_NONE;
    return true;
}

enum class Bordeado { ok, falhou, entrelacada };

// Reads the rows one by one into `linha` and keeps the edges in `saida` (all owned by the caller). An interlaced
// file is left to the whole decoding: its rows come complete only at its last pass.
Bordeado bordear(png_structp png, png_infop info, Leitura* leitura, FaixasBordas faixas, Bordas* saida,
                 std::vector<std::uint8_t>* linha) {
    if (setjmp(png_jmpbuf(png))) return Bordeado::falhou;
    png_set_read_fn(png, leitura, ler_memoria);
    png_uint_32 w = 0, h = 0;
    std::uint32_t canais = 0;
    bool entrelacada = false;
    if (!ler_cabecalho(png, info, &w, &h, &canais, &entrelacada)) return Bordeado::falhou;
    if (entrelacada) return Bordeado::entrelacada;
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(w) * canais) return Bordeado::falhou;
    const auto [linhas, colunas] = faixas(w, h);
    saida->largura = w;
    saida->altura = h;
    saida->canais = canais;
    saida->linhas = std::min<std::uint32_t>(linhas, h);
    saida->colunas = std::min<std::uint32_t>(colunas, w);
    const std::size_t bytes_linha = static_cast<std::size_t>(w) * canais, bytes_lado = static_cast<std::size_t>(saida->colunas) * canais;
    saida->topo.resize(saida->linhas * bytes_linha);
    saida->lado.resize(h * bytes_lado);
    linha->resize(bytes_linha);
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint8_t* destino = y < saida->linhas ? saida->topo.data() + y * bytes_linha : linha->data();
        png_read_row(png, destino, nullptr);
        std::memcpy(saida->lado.data() + y * bytes_lado, destino, bytes_lado);
    }
    return Bordeado::ok;
}

// Decodes into `saida` and `linhas` (owned by the caller); false on any failure.
bool decodificar(png_structp png, png_infop info, Leitura* leitura, Imagem* saida, std::vector<png_bytep>* linhas) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, leitura, ler_memoria);
    png_uint_32 w = 0, h = 0;
    std::uint32_t canais = 0;
    bool entrelacada = false;
    if (!ler_cabecalho(png, info, &w, &h, &canais, &entrelacada)) return false;
    // Interlaced files are read whole; the pixels themselves stay as stored.
    if (entrelacada) png_set_interlace_handling(png);
    png_read_update_info(png, info);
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

std::optional<Bordas> png_bordas(std::string_view bytes, FaixasBordas faixas) {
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
    Bordas bordas;
    std::vector<std::uint8_t> linha;
    const auto r = bordear(png, info, &leitura, faixas, &bordas, &linha);
    png_destroy_read_struct(&png, &info, nullptr);
    if (r == Bordeado::falhou) return std::nullopt;
    if (r == Bordeado::ok) return bordas;
    const auto img = png_decodificar(bytes);
    if (!img) return std::nullopt;
    const auto [linhas, colunas] = faixas(img->largura, img->altura);
    bordas = Bordas{img->largura, img->altura, img->canais, std::min(linhas, img->altura), std::min(colunas, img->largura), {}, {}};
    const std::size_t bytes_linha = static_cast<std::size_t>(img->largura) * img->canais, bytes_lado = static_cast<std::size_t>(bordas.colunas) * img->canais;
    bordas.topo.assign(img->pixels.begin(), img->pixels.begin() + static_cast<std::ptrdiff_t>(bordas.linhas * bytes_linha));
    bordas.lado.resize(img->altura * bytes_lado);
    for (std::uint32_t y = 0; y < img->altura; ++y)
        std::memcpy(bordas.lado.data() + y * bytes_lado, img->pixel(0, y), bytes_lado);
    return bordas;
}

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
