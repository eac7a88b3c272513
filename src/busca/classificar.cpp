/*
 * Sorts a search text into kinds of answer by comparing its folded form with fixed phrase lists.
 * The rules run in a set order and each adds its kinds to one list, so the order of the rules is
 * the order of the kinds in the result. The first kind then decides, together with a few flags,
 * whether the classification counts as certain. Adult text leaves before the other rules, and a
 * text that no rule matches gets a default pair chosen by its length. The result can be turned
 * into JSON with a text name for each kind.
 */
#include "busca/classificar.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "base/texto.hpp"
#include "busca/adulto.hpp"
#include "busca/calculadora.hpp"
#include "busca/frases.hpp"
#include "busca/moedas.hpp"

namespace qel::busca {

using namespace base::texto;
namespace {

using namespace frases;

// Compared with folded text, so a new entry has to be written in lower case and without accents,
// or it cannot match.
constexpr std::array<std::string_view, 40> kFrasesAbertas = {
    "o que aconteceria",
    "na sua opiniao",
    "voce acha",
    "o que voce acha",
    "seria certo",
    "seria errado",
    "seria crime",
    "seria possivel",
    "vale a pena",
    "devemos ",
    "deveria ",
    "e se ",
    "sera que ",
    "qual o sentido",
    "me ajuda",
    "me ajude",
    "escreva ",
    "escreve um",
    "escreve uma",
    "crie um",
    "crie uma",
    "cria um",
    "cria uma",
    "resuma ",
    "traduza ",
    "me explica",
    "me explique",
    "explique ",
    "me de ideias",
    "ideias de ",
    "ideias para ",
    "o que eu faco",
    "o que devo",
    "como posso ",
    "qual a melhor forma",
    "qual o melhor jeito",
    "me recomende",
    "me indica ",
    "me indique ",
    "diferenca entre ",
};

constexpr std::array<std::string_view, 5> kFrasesComoFazer = {"receita de ", "receita ", "tutorial", "passo a passo", "diy "};
// These cancel only the rule for texts that start with «como ». The blank in «como e » matters:
// without it «como emagrecer» would stop being a how-to query.
constexpr std::array<std::string_view, 5> kExcecoesComoFazer = {"como funciona", "como surgiu", "como e ", "como foi ",
                                                                "como era "};

constexpr std::array<std::string_view, 25> kFrasesNoticia = {
    "hoje",      "agora",       "ontem",     "ultimas",  "ultima hora", "noticia",
    "aconteceu", "acontecendo", "ao vivo",   "urgente",  "placar",      "resultado do jogo",
    "eleicao",   "tragedia",    "terremoto", "erupcao",  "vulcao",      "enchente",
    "guerra",    "ataque",      "morreu",    "incendio", "furacao",     "tsunami",
    "acidente",
};

// Each entry is also in kFrasesNoticia, and has to be: this list is consulted only after that one
// has matched, so a phrase added here alone would do nothing.
constexpr std::array<std::string_view, 13> kFrasesUrgentes = {
    "hoje",        "agora",   "ontem",   "ultimas", "ultima hora",       "noticia", "aconteceu",
    "acontecendo", "ao vivo", "urgente", "placar",  "resultado do jogo", "morreu",
};

// Entries cut off after the «d» serve «de», «do» and «da» alike.
constexpr std::array<std::string_view, 9> kFrasesLugar = {
    "perto de mim", "perto d",    "proximo d",
    "endereco",     "onde fica",  "como chegar",
    "mapa d",       "telefone d", "horario de funcionamento",
};

// Compared as prefixes of the whole text: «mercado livre» starts with a place-type word too.
constexpr std::array<std::string_view, 39> kTiposDeLugar = {
    "restaurante",  "pizzaria",     "padaria",    "farmacia",   "drogaria",   "hospital",  "clinica",  "escola",
    "colegio",      "universidade", "faculdade",  "hotel",      "pousada",    "academia",  "igreja",   "mercado",
    "supermercado", "loja",         "shopping",   "posto",      "prefeitura", "delegacia", "cartorio", "bar ",
    "lanchonete",   "hamburgueria", "sorveteria", "pet shop",   "oficina",    "dentista",  "creche",   "museu",
    "parque",       "praia",        "aeroporto",  "rodoviaria", "estadio",    "teatro",    "cinema",
};

constexpr std::array<std::string_view, 10> kFrasesPreco = {
    "preco",     "quanto custa", "quanto ta ", "quanto esta o ", "valor do ",
    "valor da ", "comprar ",     "promocao",   "mais barato",    "barato",
};

constexpr std::array<std::string_view, 12> kFrasesMusica = {
    "clipe", "musica", "cancao", "letra d", "cifra", "album", "videoclipe", "official video", "ouvir ", "som d", "feat", "ft.",
};

constexpr std::array<std::string_view, 8> kFrasesSite = {"site d",   "portal d", "login", "entrar no",
                                                         "pagina d", "www",      ".com",  "app d"};

template <std::size_t N>
bool comeca_com_algum(std::string_view texto, const std::array<std::string_view, N>& lista) {
    return std::any_of(lista.begin(), lista.end(), [&](std::string_view p) { return texto.starts_with(p); });
}

template <std::size_t N>
bool termina_com_algum(std::string_view texto, const std::array<std::string_view, N>& lista) {
    return std::any_of(lista.begin(), lista.end(), [&](std::string_view p) { return texto.ends_with(p); });
}

// A kind added again keeps its first place, so a later rule cannot move it or change which kind
// leads.
void adicionar(std::vector<ClasseBusca>& tipos, ClasseBusca c) {
    if (std::find(tipos.begin(), tipos.end(), c) == tipos.end()) tipos.push_back(c);
}

bool tem(const std::vector<ClasseBusca>& tipos, ClasseBusca c) { return std::find(tipos.begin(), tipos.end(), c) != tipos.end(); }

}  // namespace

// With no default case, a compiler that warns about enum switches can point out a new kind left
// without a name. The last return is reached only by a value outside the enumerators.
std::string_view nome_classe(ClasseBusca classe) {
    switch (classe) {
        case ClasseBusca::site:
            return "site";
        case ClasseBusca::conhecimento:
            return "conhecimento";
        case ClasseBusca::palavra:
            return "palavra";
        case ClasseBusca::como_fazer:
            return "como_fazer";
        case ClasseBusca::lugar:
            return "lugar";
        case ClasseBusca::preco:
            return "preco";
        case ClasseBusca::atualidade:
            return "atualidade";
        case ClasseBusca::instantanea:
            return "instantanea";
        case ClasseBusca::pessoa:
            return "pessoa";
        case ClasseBusca::musica:
            return "musica";
        case ClasseBusca::aberta:
            return "aberta";
        case ClasseBusca::adulto:
            return "adulto";
    }
    return "site";
}

nlohmann::ordered_json classificacao_para_json(const Classificacao& c) {
    nlohmann::ordered_json tipos = nlohmann::ordered_json::array();
    for (ClasseBusca t : c.tipos) tipos.push_back(std::string(nome_classe(t)));
    // An ordered object keeps the keys as inserted, where nlohmann's plain json would sort them by
    // name; the order of the assignments below is therefore part of the output.
    nlohmann::ordered_json objeto = nlohmann::ordered_json::object();
    objeto["tipos"] = std::move(tipos);
    objeto["assunto"] = c.assunto;
    objeto["origem"] = c.origem;
    objeto["certeza"] = c.certeza;
    return objeto;
}

Classificacao busca_classificar(std::string_view termo) {
    Classificacao r;
    r.assunto = busca_assunto(termo);
    r.origem = "regras";

    // Adult text gets this one kind and nothing else, so no rule below can add a site, a place or
    // a person to it. The subject is already filled in by then.
    if (texto_e_adulto(termo)) {
        r.tipos = {ClasseBusca::adulto};
        r.certeza = true;
        return r;
    }

    // t: folded and padded with one blank, so phrases that end in a blank also match at the very end.
    const std::string t = busca_sem_acentos(aparar(termo)) + ' ';
    // A view into t, which must not change while this is in use. The appended blank guarantees at
    // least one character, so the subtraction cannot wrap.
    const std::string_view sem_branco_final(t.data(), t.size() - 1);
    // Suffixes are compared with this form because the added blank or a closing «?» would
    // otherwise hide the end of the last word.
    const std::string_view s = sem_nao_alfanumericos_no_fim(t);
    const std::size_t n = busca_palavras(termo).size();
    const bool pergunta = comeca_com_algum(t, kPrefixosPergunta) || termina_com_algum(s, kSufixosPergunta);
    const bool significado = comeca_com_algum(t, kPrefixosSignificado) || termina_com_algum(s, kSufixosSignificado);

    std::vector<ClasseBusca>& tipos = r.tipos;

    // A calculation counts even when the text is worded as a question; conversions and the two
    // phrase lists count only when it is not.
    if (busca_eh_calculo(sem_branco_final) ||
        (!pergunta && (busca_eh_conversao(t) || busca_contem_frase(t, kFrasesClima) || busca_contem_frase(t, kFrasesHora)))) {
        adicionar(tipos, ClasseBusca::instantanea);
    }
    if (t.starts_with("e se ") || busca_contem_frase(t, kFrasesAbertas)) adicionar(tipos, ClasseBusca::aberta);
    // The limit is on the subject, not on the whole query: up to three words are taken as a term
    // to define, and the word kind goes ahead of general knowledge. With a longer subject this
    // rule adds nothing.
    if (significado && busca_palavras(r.assunto).size() <= 3) {
        adicionar(tipos, ClasseBusca::palavra);
        adicionar(tipos, ClasseBusca::conhecimento);
    }
    if (t.starts_with("como ") && !comeca_com_algum(t, kExcecoesComoFazer)) {
        adicionar(tipos, ClasseBusca::como_fazer);
    } else if (busca_contem_frase(t, kFrasesComoFazer)) {
        // Also reached by the exceptions above, so «como funciona» with «tutorial» later in the
        // text still becomes a how-to query.
        adicionar(tipos, ClasseBusca::como_fazer);
    }
    // Words such as «hoje» and «agora» do not turn a query that already has an instant answer into
    // news.
    if (busca_contem_frase(t, kFrasesNoticia) && !tem(tipos, ClasseBusca::instantanea)) {
        // A topic without an urgent word gets background first: «terremoto» puts knowledge ahead
        // of news, while «terremoto hoje» adds news alone.
        if (!busca_contem_frase(t, kFrasesUrgentes)) adicionar(tipos, ClasseBusca::conhecimento);
        adicionar(tipos, ClasseBusca::atualidade);
    }
    // A bare «?» adds the kind but leaves the flag pergunta unset, so it does not make the result
    // certain below.
    if (pergunta || aparar_fim(t).ends_with("?")) adicionar(tipos, ClasseBusca::conhecimento);
    const bool frase_de_lugar = busca_contem_frase(t, kFrasesLugar);
    const bool tipo_de_lugar = comeca_com_algum(t, kTiposDeLugar);
    if (t.starts_with("onde fica ") || frase_de_lugar || tipo_de_lugar) adicionar(tipos, ClasseBusca::lugar);
    if (busca_contem_frase(t, kFrasesPreco)) adicionar(tipos, ClasseBusca::preco);
    if (busca_contem_frase(t, kFrasesMusica)) adicionar(tipos, ClasseBusca::musica);
    // «padaria central» gets place and site here; a price query gets site too, placed after price.
    if (busca_contem_frase(t, kFrasesSite) || tipo_de_lugar || tem(tipos, ClasseBusca::preco)) {
        adicionar(tipos, ClasseBusca::site);
    }
    // Guarantees a non-empty list, which front() below requires. Six words or more put knowledge
    // before site; shorter texts put site first.
    if (tipos.empty()) {
        tipos = n >= 6 ? std::vector{ClasseBusca::conhecimento, ClasseBusca::site}
                       : std::vector{ClasseBusca::site, ClasseBusca::conhecimento};
    }
    // Has to stay after the default pair: added earlier, it would fill the list and a short name
    // would get neither site nor knowledge. Placed here, it never leads.
    if (n <= 3 && !tem(tipos, ClasseBusca::instantanea)) adicionar(tipos, ClasseBusca::pessoa);

    switch (tipos.front()) {
        case ClasseBusca::palavra:
        case ClasseBusca::como_fazer:
        case ClasseBusca::preco:
        case ClasseBusca::atualidade:
        case ClasseBusca::instantanea:
        case ClasseBusca::musica:
        case ClasseBusca::aberta:
            r.certeza = true;
            break;
        default:
            // The remaining kinds are certain only with a question phrase or a place phrase:
            // «padaria central» is not, «padaria perto de mim» is.
            r.certeza = pergunta || frase_de_lugar;
            break;
    }
    return r;
}

}  // namespace qel::busca
