#include "memoria/travadas.hpp"

#include "base/arquivo_privado.hpp"
#include "lib/perfil_ler.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Appends whole lines under the size rule, judged on what is about to be written: when the file and the new
// lines together would pass the limit the file starts again, and of a batch larger than the limit only the
// lines that fit are kept. Opened in append mode, so concurrent writers of whole lines never overwrite one
// another.
void escrever(const std::filesystem::path& pasta, std::string_view linhas) {
    if (linhas.size() > kTravadasMaxBytes) {
        const auto corte = linhas.rfind('\n', kTravadasMaxBytes - 1);
        linhas = corte == std::string_view::npos ? std::string_view() : linhas.substr(0, corte + 1);
    }
    if (linhas.empty()) return;
    (void)base::pasta_privada_criar(pasta);  // a failure shows as the open's
    const int fd = perfil_abrir_para_gravar(pasta, perfil::kTravadas, "memoria", O_APPEND | O_CREAT);
    if (fd < 0) return;
    // The size of the file opened, never of what a name might have pointed at.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) + linhas.size() > kTravadasMaxBytes) [[maybe_unused]]
        const int cortado = ::ftruncate(fd, 0);
    // One write: lines of concurrent writers land whole (O_APPEND).
    [[maybe_unused]] const auto n = ::write(fd, linhas.data(), linhas.size());
    ::close(fd);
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

std::string campo_ram_livre(std::optional<std::uint64_t> livre_mb) {
    return fmt::format("ram_livre={} MB", livre_mb.value_or(0));
}

std::string campo_travadas(std::string_view texto) {
    // Cut at a character boundary, then blank every control character (a TAB, CR or LF would forge fields or
    // lines; C1 controls and the Unicode line and paragraph separators too).
    if (texto.size() > kTravadasMaxCampo) {
        std::size_t fim = kTravadasMaxCampo;
        while (fim > 0 && (static_cast<unsigned char>(texto[fim]) & 0xC0) == 0x80) --fim;
        texto = texto.substr(0, fim);
    }
    std::string r;
    r.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const auto c = static_cast<unsigned char>(texto[i]);
        if (c < 0x20 || c == 0x7F) {
            r += ' ';
        } else if (c == 0xC2 && i + 1 < texto.size() && static_cast<unsigned char>(texto[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(texto[i + 1]) <= 0x9F) {
            r += ' ';
            ++i;
        } else if (c == 0xE2 && i + 2 < texto.size() && static_cast<unsigned char>(texto[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(texto[i + 2]) == 0xA8 || static_cast<unsigned char>(texto[i + 2]) == 0xA9)) {
            r += ' ';
            i += 2;
        } else {
            r += static_cast<char>(c);
        }
    }
    return r;
}

std::string linha_travada(const Travada& t, std::optional<std::uint64_t> livre_mb) {
    return fmt::format("{}\t{}\t{} ms\t{}\t{}\n", t.t, campo_travadas(t.tipo), t.ms, campo_travadas(t.vista),
                       campo_ram_livre(livre_mb));
}

void travadas_anotar(const std::filesystem::path& pasta, std::int64_t agora_ms, std::string_view texto) {
    escrever(pasta, fmt::format("{}\t{}\n", agora_ms < 0 ? 0 : agora_ms, texto));
}

void travadas_registrar(const std::filesystem::path& pasta, const std::vector<Travada>& itens,
                        std::optional<std::uint64_t> livre_mb) {
    std::string linhas;
    for (const auto& item : itens) {
        if (linhas.size() > kTravadasMaxBytes) break;  // the rest could not be kept anyway
        linhas += linha_travada(item, livre_mb);
    }
    escrever(pasta, linhas);
}

}  // namespace qel::memoria
