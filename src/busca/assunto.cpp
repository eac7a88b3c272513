// Subject and content words of a query (the declarations live in classificar.hpp).
//
// Every test is made on the folded text, while every cut is made on the user's own text by counting characters,
// so that the subject keeps its case and accents. All phrases are ASCII: their length in characters is their
// length in bytes.

#include <array>
#include <optional>
#include <string>

#include "base/texto.hpp"
#include "busca/classificar.hpp"
#include "busca/frases.hpp"

namespace qel::busca {

using namespace base::texto;
namespace {

using namespace frases;

// The first match is the only one cut, so a longer phrase has to stand before a shorter one that
// it starts with. «site do banco» loses «site do » and leaves «banco»; with «site » listed first,
// «do banco» would remain.
constexpr std::array<std::string_view, 25> kPrefixosIntencao = {
    "site do ",  "site da ",        "site de ",        "site ",         "portal do ", "portal da ", "clipe do ",
    "clipe da ", "clipe de ",       "clipe ",          "musica do ",    "musica da ", "musica ",    "letra de ",
    "letra da ", "letra do ",       "receita de ",     "como fazer ",   "como ",      "preco do ",  "preco da ",
    "preco de ", "quanto custa o ", "quanto custa a ", "quanto custa ",
};

constexpr std::array<std::string_view, 6> kArtigos = {"um ", "uma ", "o ", "a ", "os ", "as "};

// The leading blank asks for something before the ending, so a text that is just «hoje» stays
// whole.
constexpr std::array<std::string_view, 4> kFinaisDeLugarETempo = {" perto de mim", " aqui perto", " hoje", " agora"};

constexpr std::array<std::string_view, 8> kPalavrasDeNoticia = {
    "ontem", "ultima", "noticia", "ultimas", "urgente", "noticias", "aconteceu", "acontecendo",
};

// The view handed back points into the constant list, not into the folded text, so it stays valid
// after a caller's temporary string is gone.
template <std::size_t N>
std::optional<std::string_view> prefixo_em(std::string_view dobrado, const std::array<std::string_view, N>& lista) {
    for (std::string_view p : lista) {
        if (dobrado.starts_with(p)) return p;
    }
    return std::nullopt;
}

std::optional<std::string_view> primeiro_prefixo_de_pergunta(std::string_view dobrado) {
    if (auto p = prefixo_em(dobrado, kPrefixosSignificado)) return p;
    return prefixo_em(dobrado, kPrefixosPergunta);
}

std::optional<std::string_view> primeiro_sufixo_de_pergunta(std::string_view dobrado) {
    for (std::string_view p : kSufixosSignificado) {
        if (dobrado.ends_with(p)) return p;
    }
    for (std::string_view p : kSufixosPergunta) {
        if (dobrado.ends_with(p)) return p;
    }
    return std::nullopt;
}

// The loop stops at the first character that is not one of the three marks, a blank included:
// «bolo ?!» gives «bolo», while «bolo ? ?» keeps its first mark.
std::string_view sem_pontuacao_final(std::string_view texto) {
    texto = aparar(texto);
    while (!texto.empty() && (texto.back() == '?' || texto.back() == '!' || texto.back() == '.')) {
        texto.remove_suffix(1);
    }
    return aparar(texto);
}

}  // namespace

// Works on views into the caller's text and copies only at the end. Each step folds what the step
// before it left, so the order matters: an intent phrase or an article behind a question phrase is
// found only once that phrase is gone.
std::string busca_assunto(std::string_view texto) {
    const std::string_view base = sem_pontuacao_final(texto);
    std::string_view atual = base;

    if (auto p = primeiro_prefixo_de_pergunta(busca_sem_acentos(base))) {
        atual = aparar(sem_primeiros_caracteres(base, p->size()));
    }

    {
        const std::string_view u = sem_nao_alfanumericos_no_fim(atual);
        if (auto p = primeiro_sufixo_de_pergunta(busca_sem_acentos(u))) {
            const std::size_t caracteres = contar_caracteres(u);
            const std::size_t ficam = caracteres > p->size() ? caracteres - p->size() : 0;
            const std::string_view cortado = aparar(sem_nao_alfanumericos_no_fim(primeiros_caracteres(u, ficam)));
            // A text made of nothing but the suffix keeps its words.
            if (!cortado.empty()) atual = cortado;
        }
    }

    if (auto p = prefixo_em(busca_sem_acentos(atual), kPrefixosIntencao)) {
        atual = aparar(sem_primeiros_caracteres(atual, p->size()));
    }

    {
        const std::string dobrado = busca_sem_acentos(atual);
        const std::size_t caracteres = contar_caracteres(atual);
        for (std::string_view artigo : kArtigos) {
            // More than one character must remain after the article: «o rei» (5 > 3) becomes
            // «rei», but «o x» (3 > 3 fails) is left alone.
            if (dobrado.starts_with(artigo) && caracteres > artigo.size() + 1) {
                atual = aparar(sem_primeiros_caracteres(atual, artigo.size()));
                break;
            }
        }
    }

    // One pass in list order, each ending tried once: «pizza hoje perto de mim» loses both
    // endings, while «pizza perto de mim hoje» loses only « hoje», because « perto de mim» was
    // tried before it came to the end.
    for (std::string_view final_ : kFinaisDeLugarETempo) {
        if (busca_sem_acentos(atual).ends_with(final_)) {
            const std::size_t caracteres = contar_caracteres(atual);
            atual = aparar(primeiros_caracteres(atual, caracteres > final_.size() ? caracteres - final_.size() : 0));
        }
    }

    return std::string(atual.empty() ? base : atual);
}

std::vector<std::string> busca_palavras_chave(std::string_view texto) {
    std::vector<std::string> chaves;
    for (std::string& palavra : busca_sem_palavras_vazias(busca_palavras(busca_assunto(texto)))) {
        // Compared before the stem is cut, which is why the list holds both «noticia» and
        // «noticias».
        bool de_noticia = false;
        for (std::string_view n : kPalavrasDeNoticia) de_noticia = de_noticia || palavra == n;
        if (de_noticia) continue;
        // Lengths in bytes (folded Portuguese words are ASCII): a crude stem, so that a singular and its plural, or
        // «eleicao» and words built on «eleic», meet in the radar's look-ups.
        if (palavra.size() >= 5 && palavra.ends_with("ao")) {
            palavra.resize(palavra.size() - 2);
        } else if (palavra.size() >= 5 && palavra.ends_with('s')) {
            // «carros» becomes «carro»; «pais», with four bytes, is kept whole by the length test.
            palavra.pop_back();
        }
        chaves.push_back(std::move(palavra));
    }
    return chaves;
}

}  // namespace qel::busca
