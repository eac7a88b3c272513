// Photos of a finished trail: the item's Commons category has one subcategory per year ("Category:X by year"
// holds "X in 1950" and the like); the first image of the subcategory of a step's year becomes the photo of the
// first step of that year.
#include <charconv>
#include <map>
#include <mutex>
#include <set>

#include "base/enderecos.hpp"
#include "trilha/busca_midia.hpp"
#include "trilha/construcao.hpp"
#include "trilha/construir.hpp"
#include "trilha/ler_json.hpp"
#include "trilha/obter_json.hpp"
#include "trilha/paralelo.hpp"
#include "trilha/passo.hpp"
#include "trilha/textos.hpp"

namespace qel::trilha {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kMaxSubcategorias = "200";
// Each chosen year costs one media lookup, so this bounds the work started for a long trail.
constexpr std::size_t kMaxAnosComFoto = 20;

// The year a subcategory title ends with: its last word, an optional sign and decimal digits only.
std::optional<std::int64_t> ano_do_titulo(std::string_view titulo) {
    // "X in 1950" gives 1950, while "X in 1950s" gives nothing because its last word is not all
    // digits. A title without a space is taken whole.
    const std::size_t branco = titulo.rfind(' ');
    std::string_view ultima = branco == std::string_view::npos ? titulo : titulo.substr(branco + 1);
    const bool negativo = ultima.starts_with('-');
    // One sign is removed so that the rest can be checked as digits. A plus is not put back, since
    // std::from_chars does not accept one.
    if (ultima.starts_with('+') || negativo) ultima.remove_prefix(1);
    if (ultima.empty() || ultima.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    // Read with the sign, so the lowest year fits and one past the highest does not.
    const std::string texto = (negativo ? "-" : "") + std::string(ultima);
    std::int64_t ano = 0;
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), ano);
    if (erro != std::errc{} || fim != texto.data() + texto.size()) return std::nullopt;
    return ano;
}

// Maps each year to the full title of its subcategory. A failed request or an unexpected answer
// gives an empty map, which the caller treats like a category without years.
std::map<std::int64_t, std::string> subcategorias_por_ano(const base::Enderecos& enderecos, const std::string& categoria) {
    const std::string url = trilha_endereco_com_consulta(enderecos.endereco(base::Endereco::wikimedia_commons) + "/w/api.php",
                                                         {{"action", "query"},
                                                          {"list", "categorymembers"},
                                                          {"cmtitle", "Category:" + categoria + " by year"},
                                                          {"cmtype", "subcat"},
                                                          {"cmlimit", std::string(kMaxSubcategorias)},
                                                          {"format", "json"}});
    std::map<std::int64_t, std::string> anos;
    const std::optional<Json> resposta = trilha_obter_json(enderecos, url, kTempoSubcategoriasMs);
    const Json* membros = resposta ? trilha_lista(trilha_caminho(*resposta, {"query", "categorymembers"})) : nullptr;
    if (membros == nullptr) return anos;
    for (const Json& m : *membros) {
        const std::string titulo = trilha_texto_ou_vazio(trilha_membro(m, "title"));
        // Titles without a final year are passed over; if two end in the same year, the later one
        // in the answer replaces the earlier.
        if (const std::optional<std::int64_t> ano = ano_do_titulo(titulo)) anos[*ano] = titulo;
    }
    return anos;
}

}  // namespace

// Works in three stages: choose the years, look up their images in parallel, then write the
// results into the steps on the calling thread. The steps must already be in their final order,
// since that order decides which years fit the limit and which step of a year gets the photo.
void trilha_fotos_dos_passos(const base::Enderecos& enderecos, Construcao& c, const EmissorAoVivo& emissor) {
    const std::optional<std::string> categoria = trilha_texto_da_primeira(c.afirmacoes, "P373");
    if (!categoria) return;
    const std::map<std::int64_t, std::string> subcategorias = subcategorias_por_ano(enderecos, *categoria);

    std::vector<std::int64_t> escolhidos;
    for (const Passo& p : c.passos) {
        if (escolhidos.size() == kMaxAnosComFoto) break;
        // Only years that have a subcategory use up a place, and a year shared by several steps
        // uses one.
        if (!p.ano || !subcategorias.contains(*p.ano)) continue;
        if (std::find(escolhidos.begin(), escolhidos.end(), *p.ano) == escolhidos.end()) escolhidos.push_back(*p.ano);
    }
    std::mutex trava;
    std::map<std::int64_t, Credito> creditos;
    std::vector<std::function<void()>> tarefas;
    for (std::int64_t ano : escolhidos) {
        // The year is copied because the loop variable is gone when the task runs. The rest is
        // captured by reference to locals, so trilha_em_paralelo must not return before the last
        // task has ended.
        tarefas.emplace_back([&, ano] {
            auto [etiqueta, credito] = trilha_midia_commons(enderecos, subcategorias.at(ano), ano);
            if (!credito) return;
            // Locked after the lookup, so tasks wait for each other only while storing a result,
            // not during the search.
            std::scoped_lock l(trava);
            creditos.insert_or_assign(etiqueta, std::move(*credito));
        });
    }
    trilha_em_paralelo(std::move(tarefas));

    // Years whose photo has been given out. Later steps of such a year are left without one, so
    // the same image is not repeated.
    std::set<std::int64_t> dados;
    for (Passo& p : c.passos) {
        if (!p.ano || dados.contains(*p.ano)) continue;
        const auto it = creditos.find(*p.ano);
        if (it == creditos.end()) continue;
        dados.insert(*p.ano);
        p.foto = it->second;
        // The image's page joins the step's sources, so the photo's origin is listed with them.
        p.fontes.push_back(FonteTrilha{std::string(kFonteCommons), it->second.pagina});
    }
    FotosTrilha fotos;
    for (const Passo& p : c.passos) {
        if (p.foto) fotos.fotos.emplace_back(p.chave, *p.foto);
    }
    // Sent as one message, and not at all when no step has a photo. Each photo travels with its
    // step's key, which lets the receiver match it to a step.
    if (!fotos.fotos.empty()) emissor(std::move(fotos));
}

}  // namespace qel::trilha
