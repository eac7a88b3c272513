#include "voz/voz.hpp"

#include <cstdio>
#include <string>

namespace qel::voz {

std::filesystem::path voz_pasta(const std::filesystem::path& pasta_dados) { return pasta_dados / "voz"; }

void Voz::log(std::string_view linha, std::int64_t agora_unix_ms) {
    std::lock_guard t(m_trava);
    std::error_code ec;
    std::filesystem::create_directories(m_pasta, ec);
    const auto arquivo = m_pasta / "voz.log";
    const auto tamanho = std::filesystem::file_size(arquivo, ec);
    if (!ec && tamanho > kVozLogMaximo) std::filesystem::remove(arquivo, ec);
    std::FILE* f = std::fopen(arquivo.c_str(), "ab");
    if (!f) return;
    const std::string texto = "[" + std::to_string(agora_unix_ms > 0 ? agora_unix_ms / 1000 : 0) + "] " + std::string(linha) + "\n";
    std::fwrite(texto.data(), 1, texto.size(), f);
    std::fclose(f);
}

}  // namespace qel::voz
