/*
 * Merges new steps into a trail by comparing each one with the steps already held and stopping at
 * the first duplicate. Equal keys settle the matter at once; otherwise closeness in time decides
 * how much further evidence is needed from keys, sections or texts. A step with no match is
 * appended, so it takes part in the comparisons for the rest of the batch.
 */
#include "trilha/marcadores.hpp"

#include <cmath>

#include <algorithm>

#include "base/texto.hpp"
#include "trilha/artigo.hpp"

namespace qel::trilha {
namespace {

// Ordering values closer than this are within about one day (a day is 1/400).
constexpr double kDistanciaDeUmDia = 0.003;
constexpr std::string_view kMarcaData = ":data:";
constexpr std::string_view kMarcaParte = ":parte:";

bool tem(std::string_view texto, std::string_view marca) { return texto.find(marca) != std::string_view::npos; }

// A day date ("11 mar. 1952") has two blanks; so do "década de 1950" and "por volta de 1500".
bool dois_brancos(std::string_view quando) {
    std::size_t n = 0;
    for (char c : quando) n += c == ' ';
    return n >= 2;
}

// Equal folded titles are enough; otherwise the term of one step must be found with the summary of
// the other. An empty term is not tried.
bool textos_relacionados(const Passo& e, const Passo& n) {
    if (base::texto::busca_sem_acentos(e.titulo) == base::texto::busca_sem_acentos(n.titulo)) return true;
    if (!e.termo.empty() && trilha_frase_cita_titulo(e.termo, n.resumo)) return true;
    return !n.termo.empty() && trilha_frase_cita_titulo(n.termo, e.resumo);
}

// The title and the section name must match in both directions, so a one-way match is not enough.
bool secoes_relacionadas(const Passo& e, const Passo& n) {
    if (e.secao_nome && trilha_frase_cita_titulo(n.titulo, *e.secao_nome) && trilha_frase_cita_titulo(*e.secao_nome, n.titulo)) {
        return true;
    }
    return n.secao_nome && trilha_frase_cita_titulo(e.titulo, *n.secao_nome) && trilha_frase_cita_titulo(*n.secao_nome, e.titulo);
}

bool data_e_parte(const Passo& e, const Passo& n) {
    if (!dois_brancos(e.quando) || !dois_brancos(n.quando)) return false;
    return (tem(e.chave, kMarcaData) && tem(n.chave, kMarcaParte)) || (tem(e.chave, kMarcaParte) && tem(n.chave, kMarcaData));
}

bool duplica(const Passo& e, const Passo& n) {
    if (e.chave == n.chave) return true;
    // Neighbouring days differ by 0.0025 and pass; two days differ by 0.005 and do not, leaving
    // only the same-year text test.
    if (std::fabs(e.ordem - n.ordem) < kDistanciaDeUmDia) {
        return data_e_parte(e, n) || secoes_relacionadas(e, n) || textos_relacionados(e, n);
    }
    return e.ano == n.ano && textos_relacionados(e, n);
}

}  // namespace

void trilha_marcadores(std::vector<Passo>& passos, std::vector<Passo> novos) {
    for (Passo& n : novos) {
        Passo* achado = nullptr;
        for (Passo& e : passos) {
            if (duplica(e, n)) {
                achado = &e;
                break;
            }
        }
        if (achado == nullptr) {
            passos.push_back(std::move(n));
            continue;
        }
        // Only this direction changes the existing step. Its key, date and summary stay as they
        // were.
        if (tem(n.chave, kMarcaParte) && tem(achado->chave, kMarcaData)) {
            achado->titulo = n.titulo;
            for (FonteTrilha& f : n.fontes) {
                const bool ja_tem = std::any_of(achado->fontes.begin(), achado->fontes.end(),
                                                [&](const FonteTrilha& g) { return g.nome == f.nome; });
                if (!ja_tem) achado->fontes.push_back(std::move(f));
            }
        }
    }
}

}  // namespace qel::trilha
