/*
 * Turns typed text into domains from a list whose earlier entries score slightly higher. The text
 * is folded and cut into words, every entry is scored against those words and their concatenation,
 * and the sorted candidates are then filtered by strength and by first label. A separate lookup
 * compares sound folds instead of spelling and stops at the first entry that matches.
 */
#include "abrir_site/sites_por_nome.hpp"

#include "abrir_site/nome.hpp"
#include "base/texto.hpp"

#include <algorithm>
#include <utility>

namespace qel::abrir_site {

namespace {

bool alfanumerico_ascii(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

struct Candidato {
    double pontos;
    const std::string* dominio;
};

// Here `nome` is the list entry's name. The first test that hits decides: "mercado livre" gives
// `junto` "mercadolivre", so entry "mercadolivre" gets 100, "mercadolivrebr" 80, and "mercado" 45
// through its single word.
double base_dos_pontos(std::string_view nome, std::string_view junto, const std::vector<std::string_view>& palavras) {
    if (nome == junto) return 100;
    if (nome.size() > junto.size() && nome.starts_with(junto)) return 80;
    if (junto.size() >= 4 && nome.find(junto) != std::string_view::npos) return 60;
    if (palavras.size() >= 2)
        for (std::string_view p : palavras)
            if (p.size() >= 4 && p == nome) return 45;
    return 0;
}

}  // namespace

std::vector<std::string> sites_por_nome(const std::vector<SitePopular>& lista, std::string_view nome, std::size_t limite) {
    const std::string dobrado = base::texto::dobrar_acentos(base::texto::minusculas(nome));
    std::vector<std::string_view> palavras;
    std::string junto;
    for (std::size_t i = 0; i < dobrado.size();) {
        if (!alfanumerico_ascii(dobrado[i])) {
            ++i;
            continue;
        }
        std::size_t f = i;
        while (f < dobrado.size() && alfanumerico_ascii(dobrado[f])) ++f;
        // Shorter runs are left out of both forms, so "o globo" searches as "globo", and text made
        // only of such runs returns nothing.
        if (f - i >= 3) {
            // These views point into `dobrado`, which must stay unchanged while `palavras` is in
            // use.
            palavras.push_back(std::string_view(dobrado).substr(i, f - i));
            junto.append(dobrado, i, f - i);
        }
        i = f;
    }
    std::vector<std::string> saida;
    if (palavras.empty()) return saida;

    const double n = static_cast<double>(std::max<std::size_t>(lista.size(), 1));
    std::vector<Candidato> candidatos;
    for (std::size_t i = 0; i < lista.size(); ++i) {
        const auto& e = lista[i];
        if (e.nome.size() < 3) continue;
        double pontos = base_dos_pontos(e.nome, junto, palavras);
        if (pontos == 0) continue;
        // The penalty stays below 10, so the score bands never overlap, even with the 3 points for
        // ".br". An exact name keeps more than 90 and makes the result strong; a prefix reaches 83
        // at most and is then dropped.
        pontos -= 10.0 * static_cast<double>(i) / n;
        if (e.dominio.size() > 2 && e.dominio.ends_with(".br")) pontos += 3;
        candidatos.push_back({pontos, &e.dominio});
    }
    std::stable_sort(candidatos.begin(), candidatos.end(),
                     [](const Candidato& a, const Candidato& b) { return a.pontos > b.pontos; });
    const bool forte = !candidatos.empty() && candidatos.front().pontos >= kForte;
    std::vector<std::pair<std::string_view, std::size_t>> por_rotulo;
    for (const auto& c : candidatos) {
        if (saida.size() >= limite) break;
        if (forte && c.pontos < kMinimoForte) continue;
        // "loja.com.br" and "loja.com" share the label "loja"; a domain without a full stop is its
        // own label.
        const std::string_view rotulo = std::string_view(*c.dominio).substr(0, c.dominio->find('.'));
        auto it = std::find_if(por_rotulo.begin(), por_rotulo.end(), [&](const auto& p) { return p.first == rotulo; });
        if (it == por_rotulo.end()) it = por_rotulo.insert(por_rotulo.end(), {rotulo, 0});
        // A domain skipped here does not use up `limite`, so a later label can take the place.
        if (it->second >= kPorRotulo) continue;
        ++it->second;
        saida.push_back(*c.dominio);
    }
    return saida;
}

std::vector<std::string> sites_por_nome(std::string_view nome, std::size_t limite) {
    return sites_por_nome(sites_populares_lista(), nome, limite);
}

std::optional<std::string> abrir_site_por_som(const std::vector<SitePopular>& lista, std::string_view nome) {
    const std::string dobra = abrir_site_dobra_sonora(nome);
    // Each entry visited costs a sound fold, so the walk is capped.
    const std::size_t fim = std::min(lista.size(), kPorSomMaximo);
    for (std::size_t i = 0; i < fim; ++i) {
        const auto& e = lista[i];
        if (e.nome.size() < 4) continue;
        if (abrir_site_dobras_parecidas(abrir_site_dobra_sonora(e.nome), dobra)) return e.dominio;
    }
    return std::nullopt;
}

}  // namespace qel::abrir_site
