// The steps of a person trail: the five person sources asked at once (labels and person facts, albums, works,
// mandates, affiliations), then the dated sentences of the article that tell something the sources did not. The
// head goes out live as soon as the trail is sure to have steps.
#include <algorithm>
#include <array>
#include <cmath>

#include "trilha/afirmacoes.hpp"
#include "trilha/construcao.hpp"
#include "trilha/itens.hpp"
#include "trilha/ler_json.hpp"
#include "trilha/marcadores.hpp"
#include "trilha/obras.hpp"
#include "trilha/textos.hpp"

namespace qel::trilha {
namespace {

using Json = nlohmann::ordered_json;

// The person-fact properties, in the order their labels are gathered; then the places of birth and death.
constexpr std::array<std::string_view, 9> kPropriedadesDeFatos = {"P54",  "P39", "P102", "P108", "P69",
                                                                  "P463", "P26", "P166", "P793"};
constexpr std::array<std::string_view, 2> kPropriedadesDeLugar = {"P19", "P20"};
constexpr std::array<std::string_view, 3> kQualificadoresDeCargo = {"P642", "P2389", "P1001"};
constexpr std::size_t kPassosParaOCabecalho = 3;

// How many steps the trail will surely have, before anything is asked: the dated facts, birth, death and the
// article's dated sentences.
std::size_t contagem_antecipada(const Construcao& c) {
    std::size_t n = 0;
    for (std::string_view p : kPropriedadesDeFatos) {
        const Json* lista = trilha_afirmacoes_de(c.afirmacoes, p);
        if (lista == nullptr) continue;
        for (const Json& a : *lista) n += trilha_tem_qualificador(a, "P580") || trilha_tem_qualificador(a, "P585");
    }
    n += trilha_afirmacoes_de(c.afirmacoes, "P569") != nullptr;
    n += trilha_afirmacoes_de(c.afirmacoes, "P570") != nullptr;
    return n + trilha_itens_da_busca(c.secoes, c.cabecalho.id, c.artigo.url).size();
}

std::vector<std::string> ids_a_rotular(const Json& afirmacoes) {
    std::vector<std::string> ids;
    auto juntar = [&](std::string_view p) {
        if (const Json* lista = trilha_afirmacoes_de(afirmacoes, p)) {
            const std::vector<std::string> daqui = trilha_ids_das_afirmacoes(*lista);
            ids.insert(ids.end(), daqui.begin(), daqui.end());
        }
    };
    for (std::string_view p : kPropriedadesDeFatos) juntar(p);
    for (std::string_view p : kPropriedadesDeLugar) juntar(p);
    if (const Json* cargos = trilha_afirmacoes_de(afirmacoes, "P39")) {
        for (const Json& a : *cargos) {
            for (std::string_view q : kQualificadoresDeCargo) {
                if (std::optional<std::string> id = trilha_id_do_qualificador(a, q)) ids.push_back(std::move(*id));
            }
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// A dated sentence of the article stays unless it touches a sensitive topic or retells the birth or death.
bool frase_aceita(const Passo& frase, const std::vector<Passo>& passos) {
    if (trilha_tema_sensivel(frase.titulo + " " + frase.resumo + " " + frase.secao_nome.value_or(""))) return false;
    return std::none_of(passos.begin(), passos.end(), [&](const Passo& p) {
        const bool vida = p.chave.ends_with(":P569") || p.chave.ends_with(":P570");
        return vida && std::fabs(p.ordem - frase.ordem) < kMesmoDia;
    });
}

}  // namespace

void trilha_passos_da_pessoa(const base::Enderecos& enderecos, Construcao& c, const EmissorAoVivo& emissor) {
    c.cabecalho.tipo = "pessoa";
    const std::size_t antecipados = contagem_antecipada(c);
    EnvioAoVivo envio(c.cabecalho, emissor);
    if (antecipados >= kPassosParaOCabecalho) trilha_emitir_cabecalho(envio);

    const ObrasDaPessoa obras = trilha_wikidata_rotulos_obras(enderecos, {
                                                                             c.id_item.value_or(""),
                                                                             c.afirmacoes,
                                                                             ids_a_rotular(c.afirmacoes),
                                                                             trilha_texto_da_primeira(c.afirmacoes, "P434"),
                                                                             trilha_texto_da_primeira(c.afirmacoes, "P7480"),
                                                                             trilha_texto_da_primeira(c.afirmacoes, "P10283"),
                                                                             c.secoes,
                                                                             c.artigo.url,
                                                                             envio.emissor_de_passos(),
                                                                         });
    for (const std::vector<Passo>* lista : {&obras.fatos, &obras.albuns, &obras.obras, &obras.mandatos, &obras.afiliacoes}) {
        c.passos.insert(c.passos.end(), lista->begin(), lista->end());
    }

    std::vector<Passo> frases;
    for (Passo& p : trilha_itens_da_busca(c.secoes, c.id_item.value_or(""), c.artigo.url)) {
        if (frase_aceita(p, c.passos)) frases.push_back(std::move(p));
    }
    const std::size_t antes = c.passos.size();
    trilha_marcadores(c.passos, std::move(frases));
    if (c.passos.size() > antes) {
        std::vector<Passo> novos(c.passos.begin() + static_cast<std::ptrdiff_t>(antes), c.passos.end());
        trilha_frases_do_assunto(novos, c.secoes, c.artigo.url, FrasesSensiveis::deixar_de_fora);
        trilha_emitir_passos(envio, PassosTrilha{std::move(novos)});
    }
    // The sender goes with this scope: steps it still holds back are never sent.
}

}  // namespace qel::trilha
