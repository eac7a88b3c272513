// trilha_itens_da_busca: dated steps from the article's sentences.
#include <fmt/format.h>
#include <unicode/utf8.h>
#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <set>

#include "base/texto.hpp"
#include "trilha/data.hpp"
#include "trilha/itens.hpp"
#include "trilha/passo.hpp"
#include "trilha/textos.hpp"

namespace qel::trilha {
namespace {

namespace tx = base::texto;

// The index plus one is the month number, so marco at index 2 gives 3. Entries must equal the
// normalised word exactly, without accent or cedilla.
constexpr std::array<std::string_view, 12> kMeses = {"janeiro", "fevereiro", "marco",    "abril",   "maio",     "junho",
                                                     "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};

// Stems searched as substrings of folded text: previst matches previsto, prevista and previstos.
// "deve estrear" can match across two words because the window is joined with single blanks.
constexpr std::array<std::string_view, 11> kPalavrasDePlano = {"previst",  "planejad",      "programad", "adiad",
                                                               "adiantad", "originalmente", "marcad",    "agendad",
                                                               "esperad",  "deve estrear",  "devera"};

// How many words before a month name are searched for a plan word ("previsto para 5 de maio de 2020").
constexpr std::size_t kJanelaDePlano = 10;
constexpr std::uint64_t kMenorAnoDeData = 100, kMaiorAno = 2100;
constexpr std::uint64_t kMenorAnoDeAbertura = 1000;
constexpr std::size_t kMaxCaracteresDoResumo = 480;
constexpr std::size_t kMaxCaracteresDoResumoDaSecao = 260;
constexpr std::size_t kMaxCaracteresDoTitulo = 75;
// A title piece this short takes the next comma piece along.
constexpr std::size_t kTituloCurto = 24;
constexpr std::string_view kRotulo = "Acontecimento";

// One date found in one sentence; a sentence with two full dates can yield two of these.
struct FraseDatada {
    DataTrilha data;
    // Candidates with equal text here compete for one step. A full date gives 1990-03-12; an
    // opening year gives 1990-ano-4, ending in the list size at that moment.
    std::string parte_da_chave;
    std::string titulo_secao;
    std::uint32_t numero = 0;
    std::string frase;
    bool relacionada = false;
    unsigned pontos = 0;
};

std::optional<std::uint32_t> mes(std::string_view normal) {
    for (std::size_t i = 0; i < kMeses.size(); ++i) {
        if (kMeses[i] == normal) return static_cast<std::uint32_t>(i + 1);
    }
    return std::nullopt;
}

bool so_digitos(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The whole view must be digits: 05 gives 5, while a sign, an empty view or a value beyond 64 bits
// gives nothing.
std::optional<std::uint64_t> numero(std::string_view digitos) {
    if (!so_digitos(digitos)) return std::nullopt;
    std::uint64_t v = 0;
    const auto [fim, erro] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), v);
    if (erro != std::errc{} || fim != digitos.data() + digitos.size()) return std::nullopt;
    return v;
}

bool comeca_com_digito(std::string_view w) { return !w.empty() && w.front() >= '0' && w.front() <= '9'; }

// A year written with four digits ("1990", "1990,", "(1990)").
bool ano_de_quatro_digitos(std::string_view w) { return comeca_com_digito(w) && trilha_nucleo_de_digitos(w).size() == 4; }

// Strips endings until neither is left, so both 1º and 1o become 1. The º takes more than one byte
// in UTF-8 and is removed whole.
std::string_view sem_ordinal_no_fim(std::string_view w) {
    while (true) {
        if (w.ends_with("º")) {
            w.remove_suffix(std::string_view("º").size());
        } else if (w.ends_with('o')) {
            w.remove_suffix(1);
        } else {
            return w;
        }
    }
}

// Searches only the words before the month at index i: for i = 14, words 4 to 13. The comparison
// before the subtraction keeps the unsigned index from wrapping near the start of a sentence.
bool tem_plano(const std::vector<std::string_view>& w, std::size_t i) {
    std::vector<std::string> dobradas;
    for (std::size_t j = i > kJanelaDePlano ? i - kJanelaDePlano : 0; j < i; ++j) dobradas.push_back(tx::busca_sem_acentos(w[j]));
    const std::string janela = tx::juntar(dobradas, " ");
    return std::any_of(kPalavrasDePlano.begin(), kPalavrasDePlano.end(),
                       [&](std::string_view p) { return janela.find(p) != std::string::npos; });
}

// Earlier mentions score higher, by the index of the month word: 0 to 4 gives 3, 5 to 10 gives 2,
// 11 to 16 gives 1, later ones 0.
unsigned pontos_da_posicao(std::size_t i) { return i < 5 ? 3 : i < 11 ? 2 : i < 17 ? 1 : 0; }

class Candidatos {
public:
    std::vector<FraseDatada> lista;
    // Sections that gave at least one candidate, kept here even when that candidate later loses to
    // another with the same key part.
    std::set<std::uint32_t> secoes_datadas;

    // Takes the acceptable full dates first and falls back to an opening year only when none was
    // appended. Sentences must come in article order, because append order settles ties later.
    void ler_frase(const SecaoDoArtigo& secao, std::string_view s) {
        const std::vector<std::string_view> w = tx::busca_separar_por_espacos(s);
        std::vector<std::string> normal;
        normal.reserve(w.size());
        for (std::string_view p : w) normal.push_back(trilha_palavra_normal(p));
        const bool introducao = secao.numero == 0;
        std::optional<bool> relacionada;  // computed once per sentence, when a date needs it
        const auto e_relacionada = [&] {
            if (!relacionada) relacionada = !introducao && trilha_secao_combina_frase(secao.titulo, s);
            return *relacionada;
        };

        // i is the month word. In "Em 12 de março de 1990" it is 3, with the day at 1 and the year
        // at 5; the bounds keep i - 2 and i + 2 inside the sentence.
        for (std::size_t i = 2; i + 2 < w.size(); ++i) {
            const std::optional<std::uint32_t> m = mes(normal[i]);
            if (!m || normal[i - 1] != "de" || normal[i + 1] != "de") continue;
            const std::optional<std::uint64_t> dia = numero(trilha_nucleo_de_digitos(sem_ordinal_no_fim(w[i - 2])));
            if (!dia || *dia < 1 || *dia > 31) continue;
            const std::optional<std::uint64_t> ano = numero(trilha_nucleo_de_digitos(w[i + 2]));
            if (!ano || *ano < kMenorAnoDeData || *ano > kMaiorAno) continue;
            // Skips this date alone and the loop goes on. A later date is skipped too if the plan
            // word is still among the ten words before its month.
            if (tem_plano(w, i)) continue;
            std::optional<DataTrilha> data =
                trilha_data_com_precisao(fmt::format("+{:04}-{:02}-{:02}T00:00:00Z", *ano, *m, *dia), kPrecisaoDia);
            if (!data) continue;
            data->duvida = trilha_nota_incerteza(s);
            const bool rel = e_relacionada();
            // With the month at index 3, a date scores 3 in the introduction, 4 in a section whose
            // title does not match the sentence and 6 in one whose title does.
            const unsigned pontos = pontos_da_posicao(i) + (introducao ? 0 : rel ? 3 : 1);
            anexar(secao, s, std::move(*data), fmt::format("{:04}-{:02}-{:02}", *ano, *m, *dia), rel, pontos);
        }

        // A full date from this sentence would be the last one appended, so comparing with the
        // last text is enough. The length test also makes reading words 0 and 1 below valid.
        if (w.size() < 5 || (!lista.empty() && lista.back().frase == s)) return;
        if (normal[0] != "em" || !ano_de_quatro_digitos(w[1])) return;
        const std::optional<std::uint64_t> ano = numero(trilha_nucleo_de_digitos(w[1]));
        if (!ano || *ano < kMenorAnoDeAbertura || *ano > kMaiorAno) return;
        std::optional<DataTrilha> data = trilha_data_com_precisao(fmt::format("+{:04}-00-00T00:00:00Z", *ano), kPrecisaoAno);
        if (!data) return;
        data->duvida = trilha_nota_incerteza(s);
        const bool rel = e_relacionada();
        const unsigned pontos = 3 + (introducao ? 0 : 1) + (rel ? 2 : 0);
        // The list size makes the key part unique, so two sentences that open with 1990 stay
        // separate steps. The key therefore changes when the number of earlier candidates does.
        anexar(secao, s, std::move(*data), fmt::format("{:04}-ano-{}", *ano, lista.size()), rel, pontos);
    }

private:
    void anexar(const SecaoDoArtigo& secao, std::string_view s, DataTrilha data, std::string parte, bool rel, unsigned pontos) {
        secoes_datadas.insert(secao.numero);
        lista.push_back(FraseDatada{std::move(data), std::move(parte), secao.titulo, secao.numero, std::string(s), rel, pontos});
    }
};

const SecaoDoArtigo* secao_de_numero(const std::vector<SecaoDoArtigo>& secoes, std::uint32_t numero) {
    for (const SecaoDoArtigo& s : secoes) {
        if (s.numero == numero) return &s;
    }
    return nullptr;
}

// Splits the section again and finds the sentence by its text, since the candidate keeps no
// position. A repeated text uses its first place; one not found is summarised by the sentence
// alone.
std::string resumo_do_candidato(const std::vector<SecaoDoArtigo>& secoes, const FraseDatada& c) {
    if (const SecaoDoArtigo* secao = secao_de_numero(secoes, c.numero)) {
        const std::vector<std::string_view> frases = trilha_frases_do_texto(secao->texto);
        const auto it = std::find(frases.begin(), frases.end(), std::string_view(c.frase));
        if (it != frases.end()) {
            return tx::busca_truncar(trilha_frase_com_seguinte(frases, static_cast<std::size_t>(it - frases.begin())),
                                     kMaxCaracteresDoResumo);
        }
    }
    return tx::busca_truncar(c.frase, kMaxCaracteresDoResumo);
}

void passos_dos_candidatos(const std::vector<SecaoDoArtigo>& secoes, std::vector<FraseDatada>& lista, std::string_view id,
                           std::string_view url, std::vector<Passo>& saida) {
    // One candidate per key part: the highest score, the first appended on a tie.
    std::map<std::string, std::size_t> melhor;
    // Holds indexes into lista, while melhor maps a key part to a position in this vector. Those
    // positions are valid only until the sort below.
    std::vector<std::size_t> mantidos;
    for (std::size_t i = 0; i < lista.size(); ++i) {
        const auto [it, novo] = melhor.emplace(lista[i].parte_da_chave, mantidos.size());
        if (novo) {
            mantidos.push_back(i);
        } else if (lista[i].pontos > lista[mantidos[it->second]].pontos) {
            // Replacing in place keeps the slot of the first appearance: scores 3, 6, 6 leave the
            // second candidate in the first slot.
            mantidos[it->second] = i;
        }
    }
    // Equal ordering values keep the order of first appearance of their key parts, so the result is reproducible.
    std::stable_sort(mantidos.begin(), mantidos.end(),
                     [&](std::size_t a, std::size_t b) { return lista[a].data.ordem < lista[b].data.ordem; });
    // A section title serves as headline once, for the earliest of its related dates, because the
    // candidates are already sorted.
    std::set<std::uint32_t> titulos_usados;
    for (std::size_t i : mantidos) {
        const FraseDatada& c = lista[i];
        std::string titulo;
        if (c.relacionada && titulos_usados.insert(c.numero).second) {
            titulo = c.titulo_secao;
        } else {
            titulo = trilha_titulo_da_frase(c.frase);
        }
        Passo p = trilha_atribuir(std::string(id) + ":data:" + c.parte_da_chave, c.data, kRotulo, titulo,
                                  resumo_do_candidato(secoes, c), trilha_fonte_wikipedia(url));
        if (c.numero != 0) {
            p.secao = c.numero;
            p.secao_nome = c.titulo_secao;
        }
        saida.push_back(std::move(p));
    }
}

// Makes at most one step for each section that gave no candidate, from its first sentence. These
// steps follow section order and are not sorted by date.
void passos_de_ano_da_secao(const std::vector<SecaoDoArtigo>& secoes, const std::set<std::uint32_t>& datadas, std::string_view id,
                            std::string_view url, std::vector<Passo>& saida) {
    for (const SecaoDoArtigo& secao : secoes) {
        if (secao.numero == 0 || datadas.contains(secao.numero) || trilha_secao_ignorada(secao.titulo)) continue;
        const std::vector<std::string_view> frases = trilha_frases_do_texto(secao.texto);
        if (frases.empty()) continue;
        const std::string_view f = frases.front();
        const std::vector<std::string_view> w = tx::busca_separar_por_espacos(f);
        for (std::size_t k = 0; k + 1 < w.size(); ++k) {
            if (tx::busca_sem_acentos(w[k]) != "em") continue;
            const std::optional<std::uint64_t> ano = numero(trilha_nucleo_de_digitos(w[k + 1]));
            // In "Em 12 de março, em 1990" the first em is passed over because 12 has two digits,
            // and the search goes on to the next one.
            if (!ano || trilha_nucleo_de_digitos(w[k + 1]).size() != 4 || *ano < kMenorAnoDeAbertura || *ano > kMaiorAno)
                continue;
            if (std::optional<DataTrilha> data =
                    trilha_data_com_precisao(fmt::format("+{:04}-00-00T00:00:00Z", *ano), kPrecisaoAno)) {
                data->duvida = trilha_nota_incerteza(f);
                Passo p = trilha_atribuir(std::string(id) + ":secao:" + tx::busca_sem_acentos(secao.titulo), *data, kRotulo,
                                          secao.titulo, tx::busca_truncar(f, kMaxCaracteresDoResumoDaSecao),
                                          trilha_fonte_wikipedia(url));
                p.secao = secao.numero;
                p.secao_nome = secao.titulo;
                saida.push_back(std::move(p));
            }
            // The first year in range ends the search, even if no date could be built from it.
            break;
        }
    }
}

}  // namespace

// Drops date phrases, cleans the start, then joins comma pieces while the title is short. "Em 12
// de março de 1990, a banda lançou o disco, que vendeu muito." leaves a first piece of 22
// characters, within the limit of 24, so the next is added: "A banda lançou o disco, que vendeu
// muito".
std::string trilha_titulo_da_frase(std::string_view frase) {
    const std::vector<std::string_view> w = tx::busca_separar_por_espacos(frase);
    std::vector<std::string> tokens;
    for (std::size_t k = 0; k < w.size();) {
        if (k + 4 < w.size() && so_digitos(trilha_palavra_normal(w[k])) && trilha_palavra_normal(w[k + 1]) == "de" &&
            mes(trilha_palavra_normal(w[k + 2])) && trilha_palavra_normal(w[k + 3]) == "de" && ano_de_quatro_digitos(w[k + 4])) {
            if (!tokens.empty()) {
                const std::string ultimo = trilha_palavra_normal(tokens.back());
                // The word before the date was stored in an earlier turn, so it is taken back
                // here.
                if (ultimo == "em" || ultimo == "dia") tokens.pop_back();
            }
            // Keeps the comma that was attached to the year, since the text is split at commas
            // later. It is left out after a token that already ends in one.
            if (w[k + 4].ends_with(',') && (tokens.empty() || !tokens.back().ends_with(','))) tokens.emplace_back(",");
            k += 5;
        } else if (k + 1 < w.size() && trilha_palavra_normal(w[k]) == "em" && ano_de_quatro_digitos(w[k + 1])) {
            if (w[k + 1].ends_with(',')) tokens.emplace_back(",");
            k += 2;
        } else {
            tokens.emplace_back(w[k]);
            k += 1;
        }
    }
    std::string texto = tx::juntar(tokens, " ");
    tx::trocar_todos(texto, " ,", ",");
    std::size_t inicio = 0;
    while (inicio < texto.size()) {
        if (texto[inicio] == ',') {
            ++inicio;
            continue;
        }
        auto i = static_cast<std::int32_t>(inicio);
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(texto.data()), i, static_cast<std::int32_t>(texto.size()), c);
        if (c < 0 || !tx::e_espaco_branco(static_cast<char32_t>(c))) break;
        inicio = static_cast<std::size_t>(i);
    }
    texto.erase(0, inicio);

    std::vector<std::string_view> pecas;
    std::string_view resto = texto;
    // Splitting needs the blank after the comma, so a decimal such as 1,5 stays whole.
    for (std::size_t c = resto.find(", "); c != std::string_view::npos; c = resto.find(", ")) {
        pecas.push_back(resto.substr(0, c));
        resto.remove_prefix(c + 2);
    }
    pecas.push_back(resto);
    std::string titulo(pecas.front());
    for (std::size_t i = 1; i < pecas.size() && tx::contar_caracteres(titulo) <= kTituloCurto; ++i) {
        titulo += ", ";
        titulo += pecas[i];
    }
    while (!titulo.empty() && (titulo.back() == ',' || titulo.back() == '.' || titulo.back() == ':' || titulo.back() == ';')) {
        titulo.pop_back();
    }
    return trilha_maiuscula_inicial(tx::busca_truncar(tx::aparar(titulo), kMaxCaracteresDoTitulo));
}

// Reads all sentences before making a step, because the set of dated sections must be complete
// when the section-year pass uses it.
std::vector<Passo> trilha_itens_da_busca(const std::vector<SecaoDoArtigo>& secoes, std::string_view id, std::string_view url) {
    Candidatos candidatos;
    for (const SecaoDoArtigo& secao : secoes) {
        if (trilha_secao_ignorada(secao.titulo)) continue;
        for (std::string_view s : trilha_frases_do_texto(secao.texto)) candidatos.ler_frase(secao, s);
    }
    std::vector<Passo> saida;
    passos_dos_candidatos(secoes, candidatos.lista, id, url, saida);
    passos_de_ano_da_secao(secoes, candidatos.secoes_datadas, id, url, saida);
    return saida;
}

}  // namespace qel::trilha
