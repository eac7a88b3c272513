#include "plataforma/ativos.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace plataforma {

std::optional<Ativo> ativo_procurar(std::string_view caminho) noexcept {
    while (!caminho.empty() && caminho.front() == '/') caminho.remove_prefix(1);
    const auto* inicio = detail::kAtivos;
    const auto* fim = detail::kAtivos + detail::kNumAtivos;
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
    const auto r = BrotliDecoderDecompress(ativo.comprimido.size(), reinterpret_cast<const uint8_t*>(ativo.comprimido.data()),
                                           &tamanho, reinterpret_cast<uint8_t*>(out.data()));
    if (r != BROTLI_DECODER_RESULT_SUCCESS || tamanho != ativo.tamanho_original) return std::nullopt;
    return out;
}

std::size_t ativos_quantos() noexcept { return detail::kNumAtivos; }

std::string_view ativo_caminho(std::size_t i) noexcept {
    return i < detail::kNumAtivos ? std::string_view(detail::kAtivos[i].caminho) : std::string_view();
}

}  // namespace plataforma
