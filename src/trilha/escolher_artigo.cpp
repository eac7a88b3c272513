// The article a trail is built from: the Portuguese Wikipedia's full-text search for the subject, and the first of
// its first three hits that is relevant to the subject and whose summary is a real article (not a
// disambiguation page, not a stub of a line).
#include <algorithm>

#include "base/enderecos.hpp"
#include "base/texto.hpp"
#include "busca/enciclopedia.hpp"
#include "busca/obter_json.hpp"
#include "trilha/construcao.hpp"
#include "trilha/ler_json.hpp"

namespace qel::trilha {
namespace {

using Json = nlohmann::ordered_json;
namespace tx = base::texto;

// Four hits are asked for; only the first three are ever tried.
constexpr std::string_view kAcertosPedidos = "4";
constexpr std::size_t kAcertosTentados = 3;
// A summary shorter than this is no article to build a trail from.
constexpr std::size_t kMinCaracteresDoResumo = 40;

std::string com_sublinhados(std::string titulo) {
    std::replace(titulo.begin(), titulo.end(), ' ', '_');
    return titulo;
}

bool relevante(std::string_view assunto, const busca::AcertoPesquisa& acerto) {
    // Not-a-number counts as relevant: only a plain zero rejects the hit.
    return !(tx::busca_relevancia(assunto, acerto.titulo) == 0.0f &&
             tx::busca_relevancia(assunto, acerto.titulo_redirecionado) == 0.0f);
}

// The page opens these addresses as links and images: only web addresses are taken from the answer.
std::optional<std::string> endereco_web(std::optional<std::string> url) {
    if (url && (tx::comeca_sem_caixa_ascii(*url, "https://") || tx::comeca_sem_caixa_ascii(*url, "http://"))) return url;
    return std::nullopt;
}

}  // namespace

std::optional<ArtigoEscolhido> trilha_escolher_artigo(const base::Enderecos& enderecos, std::string_view assunto) {
    const std::string wikipedia = enderecos.endereco(base::Endereco::wikipedia_pt);
    const std::optional<std::string> url =
        tx::busca_url_com_parametros(wikipedia + "/w/api.php", {{"action", "query"},
                                                                {"list", "search"},
                                                                {"srsearch", std::string(assunto)},
                                                                {"srlimit", std::string(kAcertosPedidos)},
                                                                {"srprop", "redirecttitle"},
                                                                {"format", "json"}});
    if (!url) return std::nullopt;
    const std::optional<Json> pesquisa = busca::busca_obter_json(enderecos, *url);
    const Json* acertos_json = pesquisa ? trilha_lista(trilha_caminho(*pesquisa, {"query", "search"})) : nullptr;
    if (acertos_json == nullptr) return std::nullopt;
    const std::vector<busca::AcertoPesquisa> acertos = busca::busca_titulos_da_pesquisa(*acertos_json);
    for (std::size_t i = 0; i < std::min(acertos.size(), kAcertosTentados); ++i) {
        const busca::AcertoPesquisa& acerto = acertos[i];
        if (!relevante(assunto, acerto)) continue;
        const std::optional<Json> resumo = busca::busca_obter_json(
            enderecos, wikipedia + "/api/rest_v1/page/summary/" + tx::busca_codificar_titulo(com_sublinhados(acerto.titulo)));
        if (!resumo) continue;
        if (trilha_texto(trilha_membro(*resumo, "type")) == "disambiguation") continue;
        const std::string extrato = trilha_texto_ou_vazio(trilha_membro(*resumo, "extract"));
        if (tx::contar_caracteres(tx::aparar(extrato)) < kMinCaracteresDoResumo) continue;
        ArtigoEscolhido a;
        a.titulo = trilha_texto(trilha_membro(*resumo, "title")).value_or(acerto.titulo);
        a.url = endereco_web(trilha_texto_em(*resumo, {"content_urls", "desktop", "page"}))
                    .value_or(wikipedia + "/wiki/" + com_sublinhados(acerto.titulo));
        a.miniatura = endereco_web(trilha_texto_em(*resumo, {"thumbnail", "source"}));
        return a;
    }
    return std::nullopt;
}

}  // namespace qel::trilha
