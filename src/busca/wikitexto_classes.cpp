// Reading word classes and definitions out of a Wiktionary page's wikitext.
#include "base/texto.hpp"
#include "busca/dicionario.hpp"
#include "busca/marcacao.hpp"

namespace qel::busca {

using namespace base::texto;
namespace {

constexpr std::size_t kMaxDefinicoesPorClasse = 4;

// Accepts "==Substantivo==" but not "===Sinônimos===". A bare "==" passes too and is discarded by
// the caller for its empty name.
bool cabecalho_de_classe(std::string_view linha) { return linha.starts_with("==") && (linha.size() == 2 || linha[2] != '='); }

std::string_view sem_iguais_nas_pontas(std::string_view s) {
    while (!s.empty() && s.front() == '=') s.remove_prefix(1);
    while (!s.empty() && s.back() == '=') s.remove_suffix(1);
    return s;
}

}  // namespace

// Walks the page line by line, collecting only inside Portuguese sections; each class heading
// opens an entry that receives the definitions below it.
std::vector<Definicoes> busca_classes_do_wikitexto(std::string_view wikitexto) {
    std::vector<Definicoes> classes;
    bool portugues = false;
    std::size_t inicio = 0;
    // The bound includes the size so that a last line without a newline is read; inicio then
    // becomes size + 1 and ends the loop.
    while (inicio <= wikitexto.size()) {
        std::size_t fim = wikitexto.find('\n', inicio);
        if (fim == std::string_view::npos) fim = wikitexto.size();
        std::string_view linha = wikitexto.substr(inicio, fim - inicio);
        inicio = fim + 1;
        if (linha.ends_with('\r')) linha.remove_suffix(1);
        linha = aparar(linha);

        // Any language heading of this form switches collecting on or off, so "={{-en-}}=" closes
        // a Portuguese section.
        if (linha.size() > 3 && linha.starts_with("={{-")) {
            portugues = linha.starts_with("={{-pt-}}");
            continue;
        }
        if (!portugues) continue;
        if (cabecalho_de_classe(linha)) {
            const std::string_view nome = aparar(sem_iguais_nas_pontas(linha));
            if (nome.empty() || nome.find("{{") != std::string_view::npos) continue;
            classes.push_back({busca_limpar_wikitexto(nome), {}});
            continue;
        }
        // Lines starting "#:" or "#*" hold examples and quotations, not definitions. Nested "##"
        // items lose all their marks and count towards the same limit of four.
        if (linha.starts_with('#') && !linha.starts_with("#:") && !linha.starts_with("#*")) {
            if (classes.empty()) continue;
            while (linha.starts_with('#')) linha.remove_prefix(1);
            std::string definicao = busca_limpar_wikitexto(aparar(linha));
            auto& ultima = classes.back().definicoes;
            if (!definicao.empty() && ultima.size() < kMaxDefinicoesPorClasse) ultima.push_back(std::move(definicao));
        }
    }
    // Headings that gathered no definition are removed only now, since definitions follow their
    // heading.
    std::erase_if(classes, [](const Definicoes& c) { return c.definicoes.empty(); });
    return classes;
}

// A sole definition "ver casas" in the first class yields "casas", while "ver casa grande" yields
// nothing because two words remain.
std::optional<std::string> busca_remissao(const std::vector<Definicoes>& classes) {
    if (classes.empty() || classes.front().definicoes.size() != 1) return std::nullopt;
    const std::string& definicao = classes.front().definicoes.front();
    if (!busca_sem_acentos(definicao).starts_with("ver ")) return std::nullopt;
    const std::string_view resto = sem_primeiros_caracteres(definicao, 4);
    if (busca_separar_por_espacos(resto).size() != 1) return std::nullopt;
    return std::string(aparar(resto));
}

}  // namespace qel::busca
