/*
 * Strips markup in a single forward scan and leaves the white space to juntar_espacos at the end.
 * For wiki text, entre cuts out the inside of a link or template and says where to resume, modelo
 * decides what a template contributes, and a second pass removes the apostrophe pairs. Tags need
 * just a flag for being inside one.
 */
#include "busca/marcacao.hpp"

#include "base/texto.hpp"

namespace qel::busca {

using namespace base::texto;
namespace {

// What lies between an opening pair at `abre` and the next closing pair; `fim` is where reading goes on.
std::string_view entre(std::string_view texto, std::size_t abre, std::string_view fecha, std::size_t& fim) {
    // Both opening marks are two bytes long. Without a closing mark the rest of the text counts as
    // the inside and the scan ends.
    const std::size_t inicio = abre + 2;
    const std::size_t achado = texto.find(fecha, inicio);
    if (achado == std::string_view::npos) {
        fim = texto.size();
        return texto.substr(inicio);
    }
    fim = achado + fecha.size();
    return texto.substr(inicio, achado - inicio);
}

// "{{escopo|pt|Música}}" adds "(Música) ". The name is compared exactly, case included.
void modelo(std::string_view dentro, std::string& saida) {
    const auto partes = busca_dividir_por_caractere(dentro, U'|');
    const std::string_view nome = aparar(partes.front());
    if (nome != "escopo" && nome != "escopo2") return;
    saida += '(';
    saida += aparar(partes.back());
    saida += ") ";
}

}  // namespace

std::string busca_limpar_wikitexto(std::string_view wikitexto) {
    std::string bruto;
    bruto.reserve(wikitexto.size());
    std::size_t i = 0;
    while (i < wikitexto.size()) {
        const std::string_view resto = wikitexto.substr(i);
        if (resto.starts_with("[[")) {
            std::size_t fim = 0;
            const std::string_view dentro = entre(wikitexto, i, "]]", fim);
            // "[[casa|lar]]" leaves "lar"; without a bar the whole inside is the label.
            const std::size_t barra = dentro.rfind('|');
            bruto += barra == std::string_view::npos ? dentro : dentro.substr(barra + 1);
            i = fim;
        } else if (resto.starts_with("{{")) {
            std::size_t fim = 0;
            modelo(entre(wikitexto, i, "}}", fim), bruto);
            i = fim;
        } else {
            bruto += wikitexto[i++];
        }
    }
    // Runs after links and templates are gone, so apostrophes brought together by their removal
    // also count as a pair.
    std::string sem_apostrofos;
    sem_apostrofos.reserve(bruto.size());
    for (std::size_t j = 0; j < bruto.size();) {
        if (bruto.compare(j, 2, "''") == 0) {
            j += 2;
        } else {
            sem_apostrofos += bruto[j++];
        }
    }
    return juntar_espacos(sem_apostrofos);
}

std::string busca_sem_tags(std::string_view texto) {
    std::string copia;
    copia.reserve(texto.size());
    bool dentro = false;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (dentro) {
            // Inside a tag a further "<" is ignored; the first ">" ends it.
            if (c == '>') dentro = false;
        } else if (c == '<') {
            // A "<" that no ">" closes drops everything after it.
            if (texto.find('>', i + 1) == std::string_view::npos) break;
            dentro = true;
        } else if (c != '>') {
            copia += c;
        }
    }
    return juntar_espacos(copia);
}

}  // namespace qel::busca
