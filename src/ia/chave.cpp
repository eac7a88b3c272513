/*
 * Looks up a named value for the current user, first in the process's environment and then in the
 * .conf files of the user's environment.d folder. Those files are read in name order and the last
 * assignment wins. Nothing is cached, so each lookup sees the files as they are then. An absent,
 * blank or non-UTF-8 result comes back as nothing, without a reason.
 */
#include "ia/chave.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/texto.hpp"
#include "fendra-common/src/utf8.hpp"

namespace qel::ia {

namespace {

// An environment file is a handful of lines; anything past this is not one and is not read on.
constexpr std::size_t kMaxBytesArquivoAmbiente = 256u << 10;
// With the byte cap, one lookup reads at most 256 x 256 KiB = 64 MiB, one file at a time.
constexpr std::size_t kMaxArquivosAmbiente = 256;

std::optional<std::string> valor_utilizavel(std::string_view bruto) {
    if (!fendra::is_valid_utf8(bruto)) return std::nullopt;
    const std::string_view aparado = base::texto::aparar(bruto);
    if (aparado.empty()) return std::nullopt;
    return std::string(aparado);
}

// A file that does not open gives an empty text, which simply assigns nothing. The buffer starts
// at the full cap and shrinks to the bytes really read.
std::string ler_limitado(const std::filesystem::path& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    if (!f) return {};
    std::string conteudo(kMaxBytesArquivoAmbiente, '\0');
    f.read(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    conteudo.resize(static_cast<std::size_t>(std::max<std::streamsize>(f.gcount(), 0)));
    return conteudo;
}

// Strips one matching pair. The length test keeps a lone quote from counting as both ends.
std::string_view sem_aspas(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

// The value a file assigns to `nome` last, if any.
std::optional<std::string_view> atribuicao_no_arquivo(std::string_view conteudo, std::string_view nome) {
    std::optional<std::string_view> achado;
    std::size_t inicio = 0;
    // For "A=1" the end is 3 and the next start 4, which stops the loop, so a last line without a
    // newline is still read.
    while (inicio <= conteudo.size()) {
        std::size_t fim = conteudo.find('\n', inicio);
        if (fim == std::string_view::npos) fim = conteudo.size();
        const std::string_view linha = base::texto::aparar(conteudo.substr(inicio, fim - inicio));
        inicio = fim + 1;
        if (linha.empty() || linha.front() == '#') continue;
        // Only the first "=" splits, so "K=a=b" gives "a=b".
        const std::size_t igual = linha.find('=');
        if (igual == std::string_view::npos) continue;
        if (base::texto::aparar(linha.substr(0, igual)) != nome) continue;
        // "K=" yields an empty value, not nothing, so it overrides an earlier assignment. The view
        // points into `conteudo`.
        achado = sem_aspas(base::texto::aparar(linha.substr(igual + 1)));
    }
    return achado;
}

std::optional<std::filesystem::path> absoluto(const char* v) {
    if (v == nullptr || *v != '/') return std::nullopt;
    return std::filesystem::path(v);
}

}  // namespace

// A relative XDG_CONFIG_HOME is treated as unset, and HOME is tried next.
std::optional<std::filesystem::path> ia_pasta_ambiente_usuario() {
    if (auto config = absoluto(std::getenv("XDG_CONFIG_HOME"))) return *config / "environment.d";
    if (auto casa = absoluto(std::getenv("HOME"))) return *casa / ".config" / "environment.d";
    return std::nullopt;
}

std::optional<std::string> ia_ambiente_usuario_ler(const std::filesystem::path& pasta, std::string_view nome) {
    std::error_code ec;
    std::vector<std::filesystem::path> arquivos;
    for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
        if (it->path().extension() != ".conf" || !it->is_regular_file(ec)) continue;
        arquivos.push_back(it->path());
        if (arquivos.size() == kMaxArquivosAmbiente) break;
    }
    // Directory order is unspecified. Sorted, 20-b.conf overrides 10-a.conf.
    std::sort(arquivos.begin(), arquivos.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    std::optional<std::string> valor;
    for (const auto& arquivo : arquivos) {
        const std::string conteudo = ler_limitado(arquivo);
        // Copied because the view dies with `conteudo` at the end of this pass.
        if (auto v = atribuicao_no_arquivo(conteudo, nome)) valor = std::string(*v);
    }
    if (!valor) return std::nullopt;
    return valor_utilizavel(*valor);
}

std::optional<std::string> ia_chave_ler(std::string_view nome) {
    // getenv needs a terminating null, which a string_view does not promise.
    const std::string nome_c(nome);
    if (const char* v = std::getenv(nome_c.c_str())) {
        // A variable set but blank does not hide the files' value.
        if (auto chave = valor_utilizavel(v)) return chave;
    }
    const auto pasta = ia_pasta_ambiente_usuario();
    if (!pasta) return std::nullopt;
    return ia_ambiente_usuario_ler(*pasta, nome);
}

}  // namespace qel::ia
