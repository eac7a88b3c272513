// Decoding by content. Each decoder reads the declared dimensions from its header and refuses an image over the
// limits before it allocates pixels; the libraries' own failures become the decoder's text.
#include "profundidade/imagem.hpp"
#include "profundidade/jpeg_erro.hpp"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace qel::profundidade {

namespace {

// A progressive JPEG may hold any number of scans, each a pass over the whole image: past this many the file is
// refused instead of decoded for minutes.
constexpr int kMaxVarredurasJpeg = 500;

// The decoders' failure text passes through here. The tipo set here lets profundidade_estimar put
// its "imagem ilegível" prefix before it, which a size refusal does not get.
std::unexpected<ErroImagem> ilegivel(std::string texto) {
    return std::unexpected(ErroImagem{ErroImagem::Tipo::ilegivel, std::move(texto)});
}
std::unexpected<ErroImagem> grande_demais() {
    return std::unexpected(ErroImagem{ErroImagem::Tipo::grande_demais, std::string(kErroGrandeDemais)});
}

// Input shorter than the prefix is simply no match: substr stops at the end of b, so an empty body
// reaches the last line of imagem_decodificar.
bool comeca_com(std::string_view b, std::string_view prefixo) { return b.substr(0, prefixo.size()) == prefixo; }

// ---- PNG -------------------------------------------------------------------------------------------------------

std::uint32_t be32(std::string_view b, std::size_t i) {
    // Each byte goes through uint8_t first: where char is signed, a byte of 0x80 or more would
    // extend its sign over the higher bits. Bytes 00 00 03 20 give 3 × 256 + 32 = 800. The caller
    // must have checked that i + 3 is inside b.
    return std::uint32_t(std::uint8_t(b[i])) << 24 | std::uint32_t(std::uint8_t(b[i + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[i + 2])) << 8 | std::uint32_t(std::uint8_t(b[i + 3]));
}

std::expected<Imagem, ErroImagem> png_decodificar(std::string_view bytes) {
    // The first chunk is IHDR: width and height as big-endian 32-bit numbers right after its type. Judged before
    // libpng reads anything further.
    if (bytes.size() >= 24 && bytes.substr(12, 4) == "IHDR" && !dimensoes_aceitas(be32(bytes, 16), be32(bytes, 20)))
        return grande_demais();
    // libpng's simplified API wants the structure zeroed and the version set before the first
    // call; it takes a non-null opaque pointer for an image already in use.
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return ilegivel(img.message);
    // Frees libpng's read state on each return below. It is declared after a successful begin
    // because a failed begin cleans up by itself, and freeing again after finish_read does
    // nothing.
    struct Fim {
        png_image& i;
        ~Fim() { png_image_free(&i); }
    } fim{img};
    // Judged again on libpng's own reading of the header, since the early look only applies when
    // IHDR sits at its usual offset.
    if (!dimensoes_aceitas(img.width, img.height)) return grande_demais();
    // Only the alpha and colour flags are kept. Dropping the colour-map and 16-bit flags makes
    // libpng expand palettes and reduce samples to 8 bits, so a palette PNG with transparency
    // comes out as RGBA with 4 channels.
    const bool alfa = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    const bool cor = (img.format & PNG_FORMAT_FLAG_COLOR) != 0;
    img.format = cor ? (alfa ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB) : (alfa ? PNG_FORMAT_GA : PNG_FORMAT_GRAY);
    Imagem r;
    r.largura = img.width;
    r.altura = img.height;
    r.canais = static_cast<std::uint8_t>(PNG_IMAGE_SAMPLE_CHANNELS(img.format));
    r.pixels.resize(PNG_IMAGE_SIZE(img));
    // A row stride of 0 means rows packed without padding, which is the layout Imagem requires. No
    // background colour is needed because the chosen format keeps alpha whenever the file has it.
    if (!png_image_finish_read(&img, nullptr, r.pixels.data(), 0, nullptr)) return ilegivel(img.message);
    return r;
}

// ---- JPEG ------------------------------------------------------------------------------------------------------

using detail::ErroJpeg;
using detail::jpeg_sair;

// Warnings (a truncated or slightly damaged stream) are not failures: the decoder fills in what is missing.
void jpeg_aviso(j_common_ptr, int) {}

// libjpeg calls this while it consumes input, including inside jpeg_start_decompress, where a
// progressive file's scans are all read before the first row comes out. Checking the scan number
// in the row loop would therefore be too late. It leaves the same way as jpeg_sair, by a jump to
// the setjmp in jpeg_rodar_leitura, so that call must still be active. Scan 500 passes and scan
// 501 stops the decode.
void jpeg_progresso(j_common_ptr c) {
    auto* d = reinterpret_cast<j_decompress_ptr>(c);
    if (d->input_scan_number > kMaxVarredurasJpeg) {
        auto* e = reinterpret_cast<ErroJpeg*>(c->err);
        std::snprintf(e->texto, sizeof e->texto, "JPEG com mais de %d varreduras", kMaxVarredurasJpeg);
        std::longjmp(e->salto, 1);
    }
}

// What the decode fills in; it lives in the caller's frame, so the jump back from an error skips no destructor.
struct SaidaJpeg {
    Imagem imagem;
    // One row of four-component samples for CMYK files; other files are decoded straight into
    // imagem.
    std::vector<std::uint8_t> linha;
    // Tells a refusal by size from a libjpeg error, as jpeg_rodar_leitura returns false for both.
    bool grande = false;
};

// True on success. Holds no object with a destructor of its own: libjpeg leaves through longjmp.
bool jpeg_rodar_leitura(std::string_view bytes, SaidaJpeg& s, ErroJpeg& erro) {
    jpeg_decompress_struct d;
    jpeg_progress_mgr progresso{};
    d.err = jpeg_std_error(&erro.base);
    erro.base.error_exit = jpeg_sair;
    erro.base.emit_message = jpeg_aviso;
    // Errors raised in libjpeg, and the scan limit, come back here with a non-zero value. The jump
    // target has to be set before jpeg_create_decompress, which can already fail.
    if (setjmp(erro.salto)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    // The monitor is attached after jpeg_create_decompress because that call clears the structure,
    // keeping little more than the error handler.
    progresso.progress_monitor = jpeg_progresso;
    d.progress = &progresso;
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header has parsed only the header so far; the large buffers come with
    // jpeg_start_decompress and the resize below.
    if (!dimensoes_aceitas(d.image_width, d.image_height)) {
        s.grande = true;
        jpeg_destroy_decompress(&d);
        return false;
    }
    // libjpeg turns YCCK into CMYK but neither of them into RGB, so both are asked for as CMYK and
    // converted by hand below. Grayscale stays at one channel and the rest becomes RGB.
    const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
    const bool cinza = d.jpeg_color_space == JCS_GRAYSCALE;
    d.out_color_space = cmyk ? JCS_CMYK : cinza ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d);
    const std::size_t largura = d.output_width;
    const std::size_t componentes = static_cast<std::size_t>(d.output_components);
    // For CMYK the decoded row has 4 components per pixel and the image 3, so linha and pixels
    // have different row lengths: at 100 pixels wide, 400 bytes against 300.
    const std::size_t canais = cmyk ? 3 : componentes;
    s.imagem.largura = d.output_width;
    s.imagem.altura = d.output_height;
    s.imagem.canais = static_cast<std::uint8_t>(canais);
    s.imagem.pixels.resize(largura * d.output_height * canais);
    s.linha.resize(largura * componentes);
    while (d.output_scanline < d.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const std::size_t y = d.output_scanline;
        JSAMPROW p = cmyk ? s.linha.data() : s.imagem.pixels.data() + y * largura * componentes;
        jpeg_read_scanlines(&d, &p, 1);
        if (!cmyk) continue;
        // Adobe's files store CMYK inverted: each value is already 255 − ink, so R = C × K ÷ 255.
        const bool invertido = d.saw_Adobe_marker;
        const std::uint8_t* l = s.linha.data();
        std::uint8_t* saida = s.imagem.pixels.data() + y * largura * 3;
        for (std::size_t x = 0; x < largura; ++x) {
            unsigned c = l[x * 4], m = l[x * 4 + 1], a = l[x * 4 + 2], k = l[x * 4 + 3];
            // Brings files without the Adobe marker to the same inverted form, so a single formula
            // serves both.
            if (!invertido) c = 255 - c, m = 255 - m, a = 255 - a, k = 255 - k;
            // Adding 127 before the division rounds to the nearest value: c = 200 and k = 128 give
            // (25,600 + 127) ÷ 255 = 100. The largest case, 255 × 255, gives exactly 255, so the
            // cast loses nothing.
            saida[x * 3] = static_cast<std::uint8_t>((c * k + 127) / 255);
            saida[x * 3 + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
            saida[x * 3 + 2] = static_cast<std::uint8_t>((a * k + 127) / 255);
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

std::expected<Imagem, ErroImagem> jpeg_decodificar(std::string_view bytes) {
    // Both objects live here, outside the function that libjpeg jumps out of, so they are
    // destroyed normally whichever way the decode ends.
    SaidaJpeg s;
    ErroJpeg erro;
    if (!jpeg_rodar_leitura(bytes, s, erro)) {
        if (s.grande) return grande_demais();
        return ilegivel(erro.texto);
    }
    return std::move(s.imagem);
}

// ---- WebP ------------------------------------------------------------------------------------------------------

std::expected<Imagem, ErroImagem> webp_decodificar(std::string_view bytes) {
    const auto* dados = reinterpret_cast<const std::uint8_t*>(bytes.data());
    WebPBitstreamFeatures f;
    // Reads the header only, so size and animation are judged before any pixel is decoded.
    if (WebPGetFeatures(dados, bytes.size(), &f) != VP8_STATUS_OK) return ilegivel("cabeçalho WebP inválido");
    if (f.width <= 0 || f.height <= 0) return ilegivel("WebP sem pixels");
    if (!dimensoes_aceitas(static_cast<std::uint64_t>(f.width), static_cast<std::uint64_t>(f.height))) return grande_demais();
    // The one-shot decoding functions below take still images only. The size is judged first, so
    // an oversized animation is reported as too large.
    if (f.has_animation) return ilegivel("WebP animado não é aceito");
    Imagem r;
    r.largura = static_cast<std::uint32_t>(f.width);
    r.altura = static_cast<std::uint32_t>(f.height);
    r.canais = f.has_alpha ? 4 : 3;
    r.pixels.resize(std::size_t(r.largura) * r.altura * r.canais);
    // The limit on the side keeps the stride small: at most 16,384 × 4 = 65,536 bytes, well inside
    // an int.
    const int passo = static_cast<int>(r.largura * r.canais);
    const auto* ok = f.has_alpha ? WebPDecodeRGBAInto(dados, bytes.size(), r.pixels.data(), r.pixels.size(), passo)
                                 : WebPDecodeRGBInto(dados, bytes.size(), r.pixels.data(), r.pixels.size(), passo);
    if (ok == nullptr) return ilegivel("WebP corrompido");
    return r;
}

// ---- GIF -------------------------------------------------------------------------------------------------------

struct LeituraGif {
    std::string_view bytes;
    std::size_t pos = 0;
};

// giflib's read callback: copies up to n bytes and returns how many it gave. At the end of the
// data it returns fewer than asked, or 0, which giflib treats as a read error. pos never passes
// bytes.size(), so the subtraction cannot wrap.
int gif_ler(GifFileType* g, GifByteType* destino, int n) {
    auto* l = static_cast<LeituraGif*>(g->UserData);
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), l->bytes.size() - l->pos);
    std::memcpy(destino, l->bytes.data() + l->pos, k);
    l->pos += k;
    return static_cast<int>(k);
}

std::string gif_erro(int codigo) {
    // GifErrorString gives null for a code it does not know, and a std::string cannot be built
    // from null.
    const char* t = GifErrorString(codigo);
    return t != nullptr ? t : "GIF inválido";
}

// Walks the records up to the first image, draws it on a transparent canvas of the logical
// screen's size and returns. Later frames are not read, so damage after the first one goes
// unnoticed.
std::expected<Imagem, ErroImagem> gif_decodificar(std::string_view bytes) {
    LeituraGif leitura{bytes};
    int codigo = 0;
    GifFileType* g = DGifOpen(&leitura, gif_ler, &codigo);
    if (g == nullptr) return ilegivel(gif_erro(codigo));
    struct Fim {
        GifFileType* g;
        ~Fim() {
            int e = 0;
            DGifCloseFile(g, &e);
        }
    } fim{g};
    const auto falha = [&] { return ilegivel(gif_erro(g->Error)); };
    if (g->SWidth <= 0 || g->SHeight <= 0) return ilegivel("GIF sem pixels");
    if (!dimensoes_aceitas(static_cast<std::uint64_t>(g->SWidth), static_cast<std::uint64_t>(g->SHeight))) return grande_demais();
    // −1 matches no palette index, so without a graphics control block every pixel of the frame is
    // drawn. giflib uses −1 as well when the block declares no transparent colour.
    int transparente = -1;
    for (;;) {
        GifRecordType tipo;
        if (DGifGetRecordType(g, &tipo) == GIF_ERROR) return falha();
        if (tipo == TERMINATE_RECORD_TYPE) return ilegivel("GIF sem quadros");
        if (tipo == EXTENSION_RECORD_TYPE) {
            int codigo_ext = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(g, &codigo_ext, &ext) == GIF_ERROR) return falha();
            // ext[0] is the sub-block's length and its data starts at ext + 1. The block comes
            // before the image it describes, so the last one seen before the frame decides.
            if (codigo_ext == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparente = gcb.TransparentColor;
            }
            // The remaining sub-blocks must be consumed up to the terminator, or the next
            // DGifGetRecordType would read extension data as a record type.
            while (ext != nullptr) {
                if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) return falha();
            }
            continue;
        }
        if (tipo != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(g) == GIF_ERROR) return falha();
        const GifImageDesc& q = g->Image;
        if (q.Width <= 0 || q.Height <= 0) return ilegivel("quadro GIF sem pixels");
        // A frame declares its own size, apart from the screen's and up to 65,535 on each side, so
        // it needs its own check before quadro is allocated.
        if (!dimensoes_aceitas(static_cast<std::uint64_t>(q.Width), static_cast<std::uint64_t>(q.Height))) return grande_demais();
        // The frame's own palette wins over the file's global one.
        const ColorMapObject* mapa = q.ColorMap != nullptr ? q.ColorMap : g->SColorMap;
        if (mapa == nullptr) return ilegivel("GIF sem paleta");
        std::vector<GifPixelType> quadro(std::size_t(q.Width) * std::size_t(q.Height));
        if (q.Interlace) {
            // The four passes of an interlaced frame: rows 0, 8, 16...; 4, 12...; 2, 6...; 1, 3...
            constexpr int inicio[] = {0, 4, 2, 1};
            constexpr int passo[] = {8, 8, 4, 2};
            // Rows arrive in pass order and each is stored at its final place. With 10 rows the
            // order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9: each row once.
            for (int p = 0; p < 4; ++p)
                for (int y = inicio[p]; y < q.Height; y += passo[p])
                    if (DGifGetLine(g, quadro.data() + std::size_t(y) * q.Width, q.Width) == GIF_ERROR) return falha();
        } else {
            for (int y = 0; y < q.Height; ++y)
                if (DGifGetLine(g, quadro.data() + std::size_t(y) * q.Width, q.Width) == GIF_ERROR) return falha();
        }
        Imagem r;
        r.largura = static_cast<std::uint32_t>(g->SWidth);
        r.altura = static_cast<std::uint32_t>(g->SHeight);
        r.canais = 4;
        r.pixels.assign(std::size_t(r.largura) * r.altura * 4, 0);  // transparent where the frame does not reach
        for (int y = 0; y < q.Height; ++y) {
            // The frame may stick out of the screen, and what falls outside is skipped. On a
            // screen 100 wide, a frame 20 wide at Left 90 keeps its columns 0 to 9.
            const long long ty = static_cast<long long>(q.Top) + y;
            if (ty < 0 || ty >= g->SHeight) continue;
            for (int x = 0; x < q.Width; ++x) {
                const long long tx = static_cast<long long>(q.Left) + x;
                if (tx < 0 || tx >= g->SWidth) continue;
                const int i = quadro[std::size_t(y) * q.Width + x];
                // The canvas already has alpha 0 here, so a transparent pixel is left as it is.
                if (i == transparente) continue;
                std::uint8_t* p = r.pixels.data() + (std::size_t(ty) * r.largura + std::size_t(tx)) * 4;
                if (i < mapa->ColorCount) {
                    p[0] = mapa->Colors[i].Red;
                    p[1] = mapa->Colors[i].Green;
                    p[2] = mapa->Colors[i].Blue;
                }  // an index past the palette shows black
                p[3] = 255;
            }
        }
        return r;
    }
}

}  // namespace

bool dimensoes_aceitas(std::uint64_t largura, std::uint64_t altura) noexcept {
    // The sides are tested first, so the product stays at or below 16,384 × 16,384 and cannot
    // overflow. 16,384 × 3,051 = 49,987,584 passes; one row more gives 50,003,968 and is refused.
    // Zero passes too, so the WebP and GIF decoders test for it themselves.
    return largura <= kMaxLado && altura <= kMaxLado && largura * altura <= kMaxPixels;
}

std::expected<Imagem, ErroImagem> imagem_decodificar(std::string_view b) {
    if (comeca_com(b, "\x89PNG\r\n\x1a\n")) return png_decodificar(b);
    if (comeca_com(b, "\xff\xd8\xff")) return jpeg_decodificar(b);
    // RIFF is a container shared with other formats, so the type at offset 8 is checked too; the
    // length test keeps that substr in range.
    if (b.size() >= 12 && comeca_com(b, "RIFF") && b.substr(8, 4) == "WEBP") return webp_decodificar(b);
    if (comeca_com(b, "GIF87a") || comeca_com(b, "GIF89a")) return gif_decodificar(b);
    return ilegivel("formato não reconhecido");
}

}  // namespace qel::profundidade
