/*
 * Finds embedded assets by path in a generated table and decompresses their Brotli bytes, whole or
 * in pieces. A lookup yields views into the table and the blob, so no asset bytes are copied until
 * ativo_bytes or LeitorAtivo writes decompressed output. Both check that output against the length
 * in the table and report a mismatch as failure.
 */
#include "plataforma/ativos.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace plataforma {

std::optional<Ativo> ativo_procurar(std::string_view caminho) noexcept {
    while (!caminho.empty() && caminho.front() == '/') caminho.remove_prefix(1);
    const auto* inicio = detail::kAtivos;
    const auto* fim = detail::kAtivos + detail::kNumAtivos;
    // Binary search: kAtivos must be sorted by path in byte order, or existing entries are missed.
    // It lands on the first path not below the one sought, so "office/app" can stop at
    // "office/app.js"; hence the equality test.
    const auto* it = std::lower_bound(
        inicio, fim, caminho, [](const detail::AtivoBruto& a, std::string_view c) { return std::string_view(a.caminho) < c; });
    if (it == fim || std::string_view(it->caminho) != caminho) return std::nullopt;
    return Ativo{it->caminho, it->mime,
                 std::string_view(reinterpret_cast<const char*>(detail::kBlob) + it->deslocamento, it->tamanho_comprimido),
                 it->tamanho_original};
}

std::optional<std::string> ativo_bytes(const Ativo& ativo) {
    std::string out(ativo.tamanho_original, '\0');
    std::size_t tamanho = out.size();
    // `tamanho` goes in as the room available and comes out as the bytes written, so a stream that
    // ends short is caught by comparing it.
    const auto r = BrotliDecoderDecompress(ativo.comprimido.size(), reinterpret_cast<const uint8_t*>(ativo.comprimido.data()),
                                           &tamanho, reinterpret_cast<uint8_t*>(out.data()));
    if (r != BROTLI_DECODER_RESULT_SUCCESS || tamanho != ativo.tamanho_original) return std::nullopt;
    return out;
}

LeitorAtivo::LeitorAtivo(const Ativo& ativo) noexcept : m_ativo(ativo) {}

LeitorAtivo::~LeitorAtivo() {
    if (m_estado) BrotliDecoderDestroyInstance(m_estado);
}

std::expected<std::size_t, std::string> LeitorAtivo::ler(std::span<char> destino) {
    const auto danificado = [this] {
        return std::unexpected("ativo danificado: " + std::string(m_ativo.caminho));
    };
    if (m_fim || destino.empty()) return std::size_t{0};
    // The decoder (and its window, up to 4 MB) exists only while the asset is being read.
    if (!m_estado && !(m_estado = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)))
        return std::unexpected(std::string("sem memória para descomprimir ") + std::string(m_ativo.caminho));
    // Everything unread is offered each time; the decoder stops when `destino` is full. With 100
    // compressed bytes and 30 left over, the next call resumes at 70.
    std::size_t entrada = m_ativo.comprimido.size() - m_consumido;
    const auto* proximo_in = reinterpret_cast<const uint8_t*>(m_ativo.comprimido.data()) + m_consumido;
    std::size_t saida = destino.size();
    auto* proximo_out = reinterpret_cast<uint8_t*>(destino.data());
    const auto r = BrotliDecoderDecompressStream(m_estado, &entrada, &proximo_in, &saida, &proximo_out, nullptr);
    m_consumido = m_ativo.comprimido.size() - entrada;
    const std::size_t n = destino.size() - saida;
    m_entregue += n;
    if (r == BROTLI_DECODER_RESULT_ERROR || m_entregue > m_ativo.tamanho_original) return danificado();
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return danificado();  // the whole stream was given: cut short
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
        if (m_entregue != m_ativo.tamanho_original) return danificado();
        m_fim = true;
        BrotliDecoderDestroyInstance(m_estado);
        m_estado = nullptr;
    }
    // When more output is pending, the decoder stays alive for the next call.
    return n;
}

std::size_t ativos_quantos() noexcept { return detail::kNumAtivos; }

// An index past the end gives an empty view.
std::string_view ativo_caminho(std::size_t i) noexcept {
    return i < detail::kNumAtivos ? std::string_view(detail::kAtivos[i].caminho) : std::string_view();
}

}  // namespace plataforma
