// One estimate: decode, the photo, the network's input, the run (under the session's lock), the map, the
// encodings. Every rounding rounds halves away from zero.
#include "profundidade/estimar.hpp"

#include "base/base64.hpp"
#include "classificador/onnx.hpp"
#include "profundidade/profundidade.hpp"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <system_error>

namespace qel::profundidade {

namespace {

// Per channel in the order R, G, B, the same order as the planes of entrada_rede. With them a red
// of 0 becomes −0.485 ÷ 0.229 ≈ −2.12 and a red of 255 becomes about 2.25.
constexpr float kMedia[3] = {0.485f, 0.456f, 0.406f};
constexpr float kDesvio[3] = {0.229f, 0.224f, 0.225f};
constexpr const char* kEntrada = "pixel_values";
constexpr const char* kSaida = "predicted_depth";

std::uint32_t lado(double v) { return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(v))); }

// The session opened when there is none; the caller holds the session's lock.
std::expected<void, FalhaSessao> abrir_travado(Profundidade& p) {
    if (p.sessao) return {};
    auto runtime = classificador::onnx_iniciar_runtime(p.sistema, p.pasta_onnx);
    // The flag in FalhaSessao separates the two failures: false when the runtime did not start,
    // true when the model file could not be opened as a session.
    if (!runtime) return std::unexpected(FalhaSessao{runtime.error(), false});
    auto sessao = classificador::SessaoOnnx::abrir(**runtime, p.pasta / kArquivoModelo, kThreadsIntra);
    if (!sessao) return std::unexpected(FalhaSessao{sessao.error(), true});
    p.sessao = std::move(*sessao);
    // Reached only when this call opened a session; an estimate that finds one open returns at the
    // top.
    p.vigia.armar();
    return {};
}

// The network's values of one image, under the session's lock from the session check to the copy of the output.
std::expected<std::vector<float>, std::string> rodar_rede(Profundidade& p, std::vector<float>& entrada) {
    // Runs happen one at a time. Decoding, resizing and encoding stay outside the lock, so other
    // estimates can do that work meanwhile.
    std::lock_guard t(p.trava_sessao);
    // Calls abrir_travado directly because profundidade_sessao_abrir would take the same lock
    // again on this thread.
    if (auto aberta = abrir_travado(p); !aberta) return std::unexpected(std::move(aberta.error().texto));
    if (!p.sessao) return std::unexpected(std::string("sem sessão"));
    // The shape must match what entrada_rede fills in: 1 × 3 × 392 × 392 = 460,992 floats.
    const classificador::EntradaFloat entradas[] = {
        {kEntrada, entrada, {1, 3, kLadoRede, kLadoRede}},
    };
    auto saida = p.sessao->rodar(entradas, kSaida);
    if (!saida) return std::unexpected(saida.error());
    return std::move(saida->valores);
}

}  // namespace

std::expected<void, FalhaSessao> profundidade_sessao_abrir(Profundidade& p) {
    std::lock_guard t(p.trava_sessao);
    return abrir_travado(p);
}

Tamanho tamanho_foto(std::uint32_t largura, std::uint32_t altura) {
    // The smaller ratio makes both sides fit. 4,000 × 3,000 gives min(0.4, 0.533) = 0.4, so 1,600
    // × 1,200; 800 × 600 is doubled to the same size. Neither side may be zero.
    const double f = std::min(double(kLadoFoto) / largura, double(kLadoFoto) / altura);
    return {lado(largura * f), lado(altura * f)};
}

Tamanho tamanho_mapa(std::uint32_t largura, std::uint32_t altura) {
    // A photo of 1,600 × 1,200 scales by 0.32 to 512 × 384. The cap at 1.0 is what prevents
    // enlarging.
    const double s = std::min(double(kLadoMapa) / std::max(largura, altura), 1.0);
    return {lado(largura * s), lado(altura * s)};
}

std::expected<Imagem, std::string> foto_preparar(const Imagem& decodificada) {
    const Tamanho t = tamanho_foto(decodificada.largura, decodificada.altura);
    Imagem foto = imagem_redimensionar(decodificada, t.largura, t.altura);
    if (foto.tem_alfa()) {
        // Converting to RGBA puts alpha at every fourth byte, for gray with alpha as well. The
        // test runs on the resized photo, so alpha has already been averaged with its neighbours:
        // 245 passes and 244 refuses the photo. A GIF whose first frame leaves much of the screen
        // uncovered is refused here.
        const Imagem rgba = imagem_para_rgba(foto);
        for (std::size_t i = 3; i < rgba.pixels.size(); i += 4)
            if (rgba.pixels[i] < kAlfaMinimo) return std::unexpected(std::string(kErroTransparente));
    }
    return imagem_para_rgb(foto);
}

std::vector<float> entrada_rede(const Imagem& decodificada) {
    const Imagem rgb = imagem_para_rgb(imagem_redimensionar(decodificada, kLadoRede, kLadoRede));
    std::vector<float> v(3 * kValoresRede);
    for (std::size_t i = 0; i < kValoresRede; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            v[c * kValoresRede + i] = (static_cast<float>(rgb.pixels[i * 3 + c]) / 255.0f - kMedia[c]) / kDesvio[c];
    return v;
}

Preparadas imagens_preparar(const Imagem& decodificada) {
    std::future<std::vector<float>> entrada;
    try {
        // The thread borrows decodificada by reference. That holds even if foto_preparar throws,
        // because the destructor of a future from std::async waits for the thread to end.
        entrada = std::async(std::launch::async, [&decodificada] { return entrada_rede(decodificada); });
    } catch (const std::system_error&) {
        // No thread to be had: one after the other.
        return {foto_preparar(decodificada), entrada_rede(decodificada)};
    }
    auto foto = foto_preparar(decodificada);
    // get() waits for the thread and rethrows here whatever entrada_rede threw.
    return {std::move(foto), entrada.get()};
}

Imagem mapa_quantizar(std::span<const float> valores) {
    float minimo = std::numeric_limits<float>::max();
    float maximo = std::numeric_limits<float>::lowest();
    for (float v : valores) {
        if (std::isnan(v)) continue;
        minimo = std::min(minimo, v);
        maximo = std::max(maximo, v);
    }
    float faixa = maximo - minimo;
    // Written as a negation so that it also catches empty or all-NaN input, where the range comes
    // out as minus infinity. A constant output gets the minimum range too and maps to 0
    // everywhere, with no division by zero.
    if (!(faixa > kFaixaMinima)) faixa = kFaixaMinima;
    Imagem m{kLadoRede, kLadoRede, 1, std::vector<std::uint8_t>(valores.size())};
    for (std::size_t i = 0; i < valores.size(); ++i) {
        const float v = valores[i];
        if (std::isnan(v)) continue;  // 0
        // With a range of 2 to 6, the value 3 gives 0.25 × 255 = 63.75 and is stored as 64.
        const float q = std::round((v - minimo) / faixa * 255.0f);
        m.pixels[i] = static_cast<std::uint8_t>(std::clamp(q, 0.0f, 255.0f));
    }
    return m;
}

std::expected<ResultadoProfundidade, std::string> profundidade_estimar(Profundidade& p, std::string_view bytes) {
    const auto inicio = std::chrono::steady_clock::now();
    auto decodificada = imagem_decodificar(bytes);
    if (!decodificada) {
        // The size refusal goes out as the bare kErroGrandeDemais text; other failures get a
        // prefix.
        if (decodificada.error().tipo == ErroImagem::Tipo::grande_demais) return std::unexpected(decodificada.error().texto);
        return std::unexpected("imagem ilegível: " + decodificada.error().texto);
    }
    auto [foto, entrada] = imagens_preparar(*decodificada);
    // A refused photo ends here, before the session is opened or the lock taken.
    if (!foto) return std::unexpected(foto.error());
    decodificada = {};  // the original is no longer needed: its memory goes before the run
    auto saida = rodar_rede(p, entrada);
    if (!saida) return std::unexpected(saida.error());
    // mapa_quantizar labels its result 392 × 392 whatever the length of its input, so the count
    // has to be right before that call.
    if (saida->size() != kValoresRede)
        return std::unexpected("saída inesperada do modelo: " + std::to_string(saida->size()) + " valores");
    const Imagem grade = mapa_quantizar(*saida);
    const Tamanho tm = tamanho_mapa(foto->largura, foto->altura);
    // The network saw the photo squeezed into a square; resizing the square grid to the photo's
    // proportions undoes that, so map and photo line up.
    const Imagem mapa = imagem_redimensionar(grade, tm.largura, tm.altura);
    auto jpeg = jpeg_codificar(*foto, kQualidadeJpeg);
    if (!jpeg) return std::unexpected(jpeg.error());
    auto png = png_codificar_cinza(mapa);
    if (!png) return std::unexpected(png.error());
    ResultadoProfundidade r;
    r.foto = base::base64_codificar(*jpeg);
    r.mapa = base::base64_codificar(*png);
    r.largura = foto->largura;
    r.altura = foto->altura;
    // Covers the whole estimate, including any wait for the session's lock and the opening of the
    // session.
    r.ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio).count());
    return r;
}

}  // namespace qel::profundidade
