/*
 * Fills plain step values and their source records for code that builds trail steps. The date
 * fields of a step come together from one date record, the texts from the caller. Sources are
 * either made as a one-entry list or appended to a finished step.
 */
#include "trilha/passo.hpp"

#include "base/enderecos.hpp"

namespace qel::trilha {

Passo trilha_atribuir(std::string chave, const DataTrilha& data, std::string_view rotulo, std::string_view titulo,
                      std::string_view resumo, std::vector<FonteTrilha> fontes) {
    Passo p;
    p.chave = std::move(chave);
    p.quando = data.quando;
    p.ordem = data.ordem;
    p.rotulo = std::string(rotulo);
    p.titulo = std::string(titulo);
    p.resumo = std::string(resumo);
    p.fontes = std::move(fontes);
    p.duvida = data.duvida;
    p.ano = data.ano;
    return p;
}

std::vector<FonteTrilha> trilha_fonte_wikipedia(std::string_view url_artigo) {
    return {FonteTrilha{std::string(kFonteWikipedia), std::string(url_artigo)}};
}

void trilha_adicionar_fonte_wikipedia(Passo& passo, std::string_view url_artigo) {
    // The test goes by name alone: a step that already cites Wikipedia keeps its page even when
    // the new address differs.
    for (const FonteTrilha& f : passo.fontes) {
        if (f.nome == kFonteWikipedia) return;
    }
    passo.fontes.push_back(FonteTrilha{std::string(kFonteWikipedia), std::string(url_artigo)});
}

FonteTrilha trilha_fonte_wikidata_item(const base::Enderecos& enderecos, std::string_view id) {
    // The id is joined without encoding, so it must already be a bare item id such as Q42.
    return FonteTrilha{std::string(kFonteWikidata), enderecos.endereco(base::Endereco::wikidata) + "/wiki/" + std::string(id)};
}

std::vector<FonteTrilha> trilha_fonte_wikidata(const base::Enderecos& enderecos, std::string_view id) {
    return {trilha_fonte_wikidata_item(enderecos, id)};
}

}  // namespace qel::trilha
