#include "memoria/travadas.hpp"

#include <fmt/core.h>

#include <cstdio>
#include <limits>

namespace qel::memoria {

namespace {

std::expected<std::uint64_t, std::string> ler_u64(const base::Json& j, const char* chave) {
    auto it = j.find(chave);
    if (it == j.end()) return std::unexpected(fmt::format("falta o campo {}", chave));
    if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0))
        return std::unexpected(fmt::format("o campo {} não é um inteiro de 0 a 2^64-1", chave));
    return it->get<std::uint64_t>();
}

std::expected<std::string, std::string> ler_texto(const base::Json& j, const char* chave) {
    auto it = j.find(chave);
    if (it == j.end()) return std::unexpected(fmt::format("falta o campo {}", chave));
    if (!it->is_string()) return std::unexpected(fmt::format("o campo {} não é texto", chave));
    return it->get<std::string>();
}

// Opened in append mode, so concurrent writers of whole lines never overwrite one another.
std::FILE* abrir(const std::filesystem::path& pasta) {
    std::error_code ec;
    std::filesystem::create_directories(pasta, ec);
    return std::fopen((pasta / kArquivoTravadas).c_str(), "ab");
}

}  // namespace

std::expected<Travada, std::string> Travada::ler_json(const base::Json& j) {
    if (!j.is_object()) return std::unexpected(std::string("o item não é um objeto"));
    Travada r;
    auto t = ler_u64(j, "t");
    if (!t) return std::unexpected(t.error());
    auto ms = ler_u64(j, "ms");
    if (!ms) return std::unexpected(ms.error());
    auto tipo = ler_texto(j, "tipo");
    if (!tipo) return std::unexpected(tipo.error());
    auto vista = ler_texto(j, "vista");
    if (!vista) return std::unexpected(vista.error());
    return Travada{*t, *ms, std::move(*tipo), std::move(*vista)};
}

std::string campo_ram_livre(std::optional<std::uint64_t> livre_mb) { return fmt::format("ram_livre={} MB", livre_mb.value_or(0)); }

std::string linha_travada(const Travada& t, std::optional<std::uint64_t> livre_mb) {
    return fmt::format("{}\t{}\t{} ms\t{}\t{}\n", t.t, t.tipo, t.ms, t.vista, campo_ram_livre(livre_mb));
}

void travadas_anotar(const std::filesystem::path& pasta, std::int64_t agora_ms, std::string_view texto) {
    std::FILE* f = abrir(pasta);
    if (!f) return;
    const std::string linha = fmt::format("{}\t{}\n", agora_ms < 0 ? 0 : agora_ms, texto);
    [[maybe_unused]] auto n = std::fwrite(linha.data(), 1, linha.size(), f);
    std::fclose(f);
}

void travadas_registrar(const std::filesystem::path& pasta, const std::vector<Travada>& itens, std::optional<std::uint64_t> livre_mb) {
    const auto caminho = pasta / kArquivoTravadas;
    std::error_code ec;
    const auto tamanho = std::filesystem::file_size(caminho, ec);
    if (!ec && tamanho > kTravadasMaxBytes) std::filesystem::remove(caminho, ec);
    std::FILE* f = abrir(pasta);
    if (!f) return;
    for (const auto& item : itens) {
        const std::string linha = linha_travada(item, livre_mb);
        [[maybe_unused]] auto n = std::fwrite(linha.data(), 1, linha.size(), f);
    }
    std::fclose(f);
}

}  // namespace qel::memoria
