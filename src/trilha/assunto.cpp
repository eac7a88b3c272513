// The article's sections and sentences given to steps that other sources made: trilha_atribuir_secoes by title
// words, trilha_frases_do_assunto by the step's year.
#include <algorithm>

#include "base/texto.hpp"
#include "trilha/data.hpp"
#include "trilha/itens.hpp"
#include "trilha/passo.hpp"
#include "trilha/textos.hpp"

namespace qel::trilha {
namespace {

namespace tx = base::texto;

// Section-title words shorter than this many bytes ("do", "de") say nothing about a step.
constexpr std::size_t kMinBytesDaPalavraDaSecao = 3;
// A summary this long or longer is already a sentence: it is kept.
constexpr std::size_t kResumoCurto = 90;
constexpr std::size_t kMaxCaracteresDoResumo = 480;
// With one point added for an opening "em " and one taken in the introduction, an exact year
// scores 4 to 6 and a neighbouring one 1 to 3, so a sentence with the step's own year wins over
// any with only a near one.
constexpr int kPontosAnoExato = 5, kPontosAnoVizinho = 2;

// Borrows from the caller's sections: the pointer and the slices are good only while that list and
// its texts stay unchanged.
struct SecaoComFrases {
    const SecaoDoArtigo* secao;
    std::vector<std::string_view> frases;
};

}  // namespace

void trilha_atribuir_secoes(std::vector<Passo>& passos, const std::vector<SecaoDoArtigo>& secoes, std::string_view url) {
    // Each section's useful title words, folded once for every step.
    std::vector<std::pair<const SecaoDoArtigo*, std::vector<std::string>>> candidatas;
    for (const SecaoDoArtigo& secao : secoes) {
        if (secao.numero == 0 || trilha_secao_ignorada(secao.titulo)) continue;
        std::vector<std::string> palavras;
        const std::string dobrado = tx::busca_sem_acentos(secao.titulo);
        for (std::string_view p : trilha_palavras_dobradas(dobrado)) {
            if (p.size() >= kMinBytesDaPalavraDaSecao) palavras.emplace_back(p);
        }
        // A section left with no words must stay out: all_of over an empty list is true, and it
        // would claim every step that has no section yet.
        if (!palavras.empty()) candidatas.emplace_back(&secao, std::move(palavras));
    }
    for (Passo& passo : passos) {
        if (passo.secao) continue;
        const std::string titulo = tx::busca_sem_acentos(passo.titulo);
        // Sections are tried in article order and the first whose words all occur in the step's
        // title wins; "Primeira viagem" takes a step titled "A primeira viagem a Roma".
        for (const auto& [secao, palavras] : candidatas) {
            const bool todas = std::all_of(palavras.begin(), palavras.end(),
                                           [&](const std::string& p) { return titulo.find(p) != std::string::npos; });
            if (!todas) continue;
            passo.secao = secao->numero;
            passo.secao_nome = secao->titulo;
            trilha_adicionar_fonte_wikipedia(passo, url);
            break;
        }
    }
}

// Steps without a year, or whose summary has 90 characters or more, are left as they are; so are
// steps for which no sentence qualifies.
void trilha_frases_do_assunto(std::vector<Passo>& passos, const std::vector<SecaoDoArtigo>& secoes, std::string_view url,
                              FrasesSensiveis sensiveis) {
    std::vector<SecaoComFrases> candidatas;
    for (const SecaoDoArtigo& secao : secoes) {
        // Unlike trilha_atribuir_secoes, this keeps the introduction as a source of sentences.
        if (!trilha_secao_ignorada(secao.titulo)) candidatas.push_back({&secao, trilha_frases_do_texto(secao.texto)});
    }
    for (Passo& passo : passos) {
        if (!passo.ano || tx::contar_caracteres(passo.resumo) >= kResumoCurto) continue;
        const std::string_view alvo = passo.termo.empty() ? passo.titulo : passo.termo;
        // Wider than the year: the year after next of the largest year is past the 64-bit range.
        const __int128 ano = *passo.ano;
        const std::string exato = trilha_inteiro_texto(ano);
        // For 1822 these are 1821, 1823 and 1824: one year back, two ahead.
        const std::string vizinhos[] = {trilha_inteiro_texto(ano - 1), trilha_inteiro_texto(ano + 1),
                                        trilha_inteiro_texto(ano + 2)};

        const SecaoComFrases* melhor_secao = nullptr;
        std::size_t melhor_frase = 0;
        int melhores_pontos = 0;
        for (const SecaoComFrases& c : candidatas) {
            const bool introducao = c.secao->numero == 0;
            // The introduction's first sentence is left out; in an encyclopedia article it usually
            // defines the subject.
            for (std::size_t i = introducao ? 1 : 0; i < c.frases.size(); ++i) {
                const std::string_view s = c.frases[i];
                int pontos = 0;
                if (s.find(exato) != std::string_view::npos) {
                    pontos = kPontosAnoExato;
                } else if (std::any_of(std::begin(vizinhos), std::end(vizinhos),
                                       [&](const std::string& v) { return s.find(v) != std::string_view::npos; })) {
                    pontos = kPontosAnoVizinho;
                } else {
                    continue;
                }
                if (!trilha_frase_cita_titulo(alvo, s)) continue;
                if (sensiveis == FrasesSensiveis::deixar_de_fora && trilha_tema_sensivel(s)) continue;
                if (tx::busca_sem_acentos(s).starts_with("em ")) ++pontos;
                if (introducao) --pontos;
                // Strictly greater, so on a tie the earliest sentence in article order stays.
                if (melhor_secao == nullptr || pontos > melhores_pontos) {
                    melhor_secao = &c;
                    melhor_frase = i;
                    melhores_pontos = pontos;
                }
            }
        }
        if (melhor_secao == nullptr) continue;
        // The short summary is replaced, not extended; a chosen sentence of up to 219 characters
        // brings the one after it along before the cut.
        passo.resumo = tx::busca_truncar(trilha_frase_com_seguinte(melhor_secao->frases, melhor_frase), kMaxCaracteresDoResumo);
        // A section already set, by title words for instance, is kept, and a sentence from the
        // introduction sets none.
        if (melhor_secao->secao->numero != 0 && !passo.secao) {
            passo.secao = melhor_secao->secao->numero;
            passo.secao_nome = melhor_secao->secao->titulo;
        }
        trilha_adicionar_fonte_wikipedia(passo, url);
    }
}

}  // namespace qel::trilha
