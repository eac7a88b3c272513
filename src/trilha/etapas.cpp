// trilha_etapas_das_secoes: the article's sections as numbered stages, for process-like subjects.
#include "base/texto.hpp"
#include "trilha/itens.hpp"
#include "trilha/passo.hpp"

namespace qel::trilha {
namespace {

namespace tx = base::texto;

constexpr std::size_t kMaxEtapas = 30;
// A section with less text than this is a heading over sub-sections, not a stage.
constexpr std::size_t kMinBytesDaEtapa = 40;
constexpr std::size_t kMaxCaracteresDoResumo = 260;

// The length is measured in bytes after trimming, so in UTF-8 an accented letter counts as two.
// The folded title is refused when it starts with "tipos de", but "terminologia" refuses it
// anywhere in the title.
bool serve_de_etapa(const SecaoDoArtigo& secao) {
    if (secao.numero == 0 || trilha_secao_ignorada(secao.titulo)) return false;
    if (tx::aparar(secao.texto).size() < kMinBytesDaEtapa) return false;
    const std::string dobrado = tx::busca_sem_acentos(secao.titulo);
    return !dobrado.starts_with("tipos de") && dobrado.find("terminologia") == std::string::npos;
}

}  // namespace

std::vector<Passo> trilha_etapas_das_secoes(const std::vector<SecaoDoArtigo>& secoes, std::string_view id, std::string_view url) {
    std::vector<Passo> etapas;
    for (const SecaoDoArtigo& secao : secoes) {
        if (etapas.size() == kMaxEtapas) break;
        if (!serve_de_etapa(secao)) continue;
        // Numbers count the stages kept, not the sections: if section 2 is refused, sections 1 and
        // 3 become "Etapa 1" and "Etapa 2", while `secao` still holds 1 and 3.
        const std::size_t n = etapas.size() + 1;
        const std::vector<std::string_view> frases = trilha_frases_do_texto(secao.texto);
        // A text may yield no sentence, and front() on an empty vector is undefined, so the
        // summary then starts from an empty view.
        const std::string_view primeira = frases.empty() ? std::string_view() : frases.front();
        Passo p;
        p.chave = std::string(id) + ":etapa:" + tx::busca_sem_acentos(secao.titulo);
        p.quando = "Etapa " + std::to_string(n);
        p.ordem = static_cast<double>(n);
        p.rotulo = "Etapa";
        p.titulo = secao.titulo;
        p.resumo = tx::busca_truncar(primeira, kMaxCaracteresDoResumo);
        p.fontes = trilha_fonte_wikipedia(url);
        // Doubt is looked for in the whole first sentence, so a word cut off by the 260 limit of
        // the summary still counts.
        p.duvida = trilha_nota_incerteza(primeira);
        p.secao = secao.numero;
        p.secao_nome = secao.titulo;
        etapas.push_back(std::move(p));
    }
    return etapas;
}

}  // namespace qel::trilha
