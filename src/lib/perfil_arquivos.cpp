#include "lib/perfil_arquivos.hpp"

namespace qel::perfil {

namespace {

// `nome` against a pattern with at most one "*" (any text, the empty text included).
bool casa(std::string_view padrao, std::string_view nome) {
    const auto estrela = padrao.find('*');
    if (estrela == std::string_view::npos) return padrao == nome;
    const std::string_view antes = padrao.substr(0, estrela), depois = padrao.substr(estrela + 1);
    return nome.size() >= antes.size() + depois.size() && nome.starts_with(antes) && nome.ends_with(depois);
}

// `nome` is `guardado` or one of its numbered copies ("<guardado>.<n>").
bool copia_guardada(std::string_view guardado, std::string_view nome) {
    if (guardado.empty() || !nome.starts_with(guardado)) return false;
    std::string_view resto = nome.substr(guardado.size());
    if (resto.empty()) return true;
    if (!resto.starts_with('.') || resto.size() == 1) return false;
    for (char c : resto.substr(1))
        if (c < '0' || c > '9') return false;
    return true;
}

// The folder part of a row's path ("" at the data folder's top), with its "/".
std::string_view pasta_de(std::string_view caminho) {
    const auto barra = caminho.substr(0, caminho.empty() ? 0 : caminho.size() - 1).rfind('/');
    return barra == std::string_view::npos ? std::string_view() : caminho.substr(0, barra + 1);
}

}  // namespace

const Arquivo* perfil_arquivo_de(std::string_view relativo) noexcept {
    for (const Arquivo& a : kArquivos) {
        if (a.caminho.ends_with('/')) {
            const std::string_view pasta = a.caminho.substr(0, a.caminho.size() - 1);
            if (relativo == pasta || relativo.starts_with(a.caminho)) return &a;
        } else if (casa(a.caminho, relativo)) {
            return &a;
        }
        // A kept-aside copy lies beside its file (or beside the folder, for a folder).
        const std::string_view pasta = pasta_de(a.caminho);
        if (!a.ilegivel.empty() && relativo.starts_with(pasta)) {
            std::string_view resto = relativo.substr(pasta.size());
            const auto barra = resto.find('/');
            if (copia_guardada(a.ilegivel, resto.substr(0, barra))) return &a;
        }
    }
    return nullptr;
}

}  // namespace qel::perfil
