/*
 * Turns a recognised utterance into one command: type text, click a label, run a fixed intent or
 * open a site. The phrase is cleaned of closing marks and a leading wake word, then embedded, and
 * the choices are tried in a fixed order where the first that passes returns. Typing comes first,
 * then a spoken domain after an opening verb, then the on-screen labels, then the fixed intents,
 * with opening a site as the last resort for a phrase that starts with such a verb. Word tests use
 * folded text, while the text returned to the caller keeps its spoken form.
 */
#include "comandos/entender.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/json.hpp"
#include "base/texto.hpp"
#include "comandos/exemplos.hpp"
#include "comandos/rotulos.hpp"

namespace qel::comandos {

namespace {

namespace tx = base::texto;

// The name "Qel" as a recogniser writes it: "kel", "quel", "keu" (a final l said as u)... The looser test catches
// the rest: a q or k sound that opens the word and the "el"/"eu" that follows it.
constexpr std::array<std::string_view, 11> kFormasNome = {"qel",  "quel", "quell", "kel",  "kell", "keu",
                                                          "queu", "qeu",  "kew",   "kiel", "quiel"};
constexpr std::array<std::string_view, 2> kIniciaisNome = {"q", "k"};
constexpr std::array<std::string_view, 3> kMeiosNome = {"el", "eu", "ew"};
const PalavrasDespertar kDespertar{kFormasNome, kIniciaisNome, kMeiosNome};
// These are compared with the output of palavra_reduzida, so they are written without accents:
// "você" arrives as "voce".
constexpr std::array<std::string_view, 2> kDespertarFixas = {"vc", "voce"};
constexpr std::size_t kMaxLetrasNome = 6;

// Compared after palavra_reduzida, so an entry with an accent or punctuation would never match;
// "vá" is covered by "va".
constexpr std::array<std::string_view, 17> kVerbosAbrir = {"va",     "ir",     "vai",    "abre",   "abra",   "abri",
                                                           "open",   "abrir",  "entra",  "entre",  "visit",  "entrar",
                                                           "acessa", "acesse", "visita", "visite", "acessar"};
constexpr std::array<std::string_view, 5> kPalavrasAba = {"aba", "tab", "guia", "pestana", "onglet"};
// The closing space makes each filler match whole words only: "ai nova aba" loses its first word,
// but "aipo" is left alone. Entries are matched against folded text.
constexpr std::array<std::string_view, 6> kEnchimentos = {"ai ", "pra mim ", "para mim ", "por favor ", "please ", "ahi "};
constexpr std::string_view kPontuacaoResto = ",.:;!?\"'";
// Leaves out the full stop and the colon, unlike the set above, since the full stop is what
// parece_dominio looks for.
constexpr std::string_view kPontuacaoPalavra = ",;!?\"'";
// These are strings and not characters because the ellipsis takes three bytes in UTF-8.
constexpr std::array<std::string_view, 4> kFechos = {".", "!", "?", "…"};

bool contem(std::span<const std::string_view> lista, std::string_view s) { return std::ranges::find(lista, s) != lista.end(); }

std::string juntar_de(std::span<const std::string_view> palavras, std::size_t inicio) {
    std::string saida;
    for (std::size_t i = inicio; i < palavras.size(); ++i) {
        if (i > inicio) saida += ' ';
        saida += palavras[i];
    }
    return saida;
}

// The set is matched byte by byte, so it must hold ASCII only. The result is a view into `s`, and
// is empty when nothing but set characters is present.
std::string_view aparar_de(std::string_view s, std::string_view conjunto) {
    const auto a = s.find_first_not_of(conjunto);
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(conjunto) - a + 1);
}

std::string_view sem_fechos_no_fim(std::string_view s) {
    // Repeats until a whole pass removes nothing, since the marks can come in any order: "Oi!?."
    // loses "." and "?" in the first pass and "!" in the second.
    for (bool tirou = true; tirou;) {
        tirou = false;
        for (std::string_view f : kFechos) {
            if (s.ends_with(f)) {
                s.remove_suffix(f.size());
                tirou = true;
            }
        }
    }
    return s;
}

// A word whose part after its last full stop has two or more ASCII letters and nothing else ("exemplo.com.br").
bool parece_dominio(std::string_view palavra) {
    // Punctuation goes before the trailing full stops, so "exemplo.com.," is still seen to end in
    // "com". A number such as "3.5" fails because "5" is not made of letters.
    palavra = aparar_de(palavra, kPontuacaoPalavra);
    while (palavra.ends_with('.')) palavra.remove_suffix(1);
    const auto ponto = palavra.rfind('.');
    if (ponto == std::string_view::npos) return false;
    const std::string_view tld = palavra.substr(ponto + 1);
    return tld.size() >= 2 && std::ranges::all_of(tld, [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// to_chars writes the shortest digits that read back as the same float and ignores the locale, so
// the decimal separator is always a point. It adds no terminator, hence the explicit end.
std::string numero(float v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string linha_rastro(std::string_view frase, const PrefixosPontuados& p, const IntencaoPontuada& fixa,
                         std::span<const std::pair<std::string, float>> topo) {
    std::string l = "[depurar] ";
    l += frase;
    l += " dig=(" + std::to_string(p.digitar.palavras) + ", " + numero(p.digitar.nota) + ")";
    l += " cli=(" + std::to_string(p.clicar.palavras) + ", " + numero(p.clicar.nota) + ")";
    l += " fixa=(\"" + std::string(fixa.nome) + "\", " + numero(fixa.nota) + ")";
    l += " top=[";
    for (std::size_t i = 0; i < topo.size(); ++i) {
        if (i > 0) l += ", ";
        l += "(\"" + topo[i].first + "\", " + numero(topo[i].second) + ")";
    }
    l += "]\n";
    return l;
}

}  // namespace

const PalavrasDespertar& palavras_despertar() { return kDespertar; }

// Keeps only letters and digits after folding, so "você," and "voce" compare equal. A word made
// only of punctuation becomes empty.
std::string palavra_reduzida(std::string_view palavra) {
    std::string saida;
    for (char32_t c : tx::busca_caracteres(tx::busca_sem_acentos(palavra)))
        if (tx::e_alfanumerico(c)) tx::anexar_utf8(saida, c);
    return saida;
}

// Expects a word already reduced by palavra_reduzida. Beyond the listed forms it accepts a word of
// up to six characters that starts with q or k and contains one of the middles: "kelly" passes
// through "el", "quero" has none of them and fails.
bool e_palavra_despertar(std::string_view r) {
    if (contem(kDespertarFixas, r)) return true;
    const std::size_t n = tx::contar_caracteres(r);
    if (n == 0 || n > kMaxLetrasNome) return false;
    const PalavrasDespertar& d = palavras_despertar();
    if (contem(d.formas, r)) return true;
    return std::ranges::any_of(d.iniciais, [&](std::string_view i) { return r.starts_with(i); }) &&
           std::ranges::any_of(d.meios, [&](std::string_view m) { return r.find(m) != std::string_view::npos; });
}

// Joins the words from `inicio` on, then drops leading fillers until none is left: "ai por favor
// nova aba" becomes "por favor nova aba" and then "nova aba". Each turn shortens the text, so the
// loop ends.
std::string comandos_normalizar(std::span<const std::string_view> palavras, std::size_t inicio) {
    std::string texto(aparar_de(juntar_de(palavras, inicio), kPontuacaoResto));
    for (;;) {
        // The search runs on a folded copy while the cut is made in `texto`, so what is typed or
        // matched later keeps its accents.
        const std::string dobrado = tx::busca_sem_acentos(texto);
        const auto enchimento = std::ranges::find_if(kEnchimentos, [&](std::string_view f) { return dobrado.starts_with(f); });
        if (enchimento == kEnchimentos.end()) break;
        // Folding keeps one character per character, so the filler's length in characters cuts the spoken text.
        texto = std::string(tx::aparar(tx::sem_primeiros_caracteres(texto, tx::contar_caracteres(*enchimento))));
    }
    return texto;
}

std::string comando_de_voz_json(const ComandoDeVoz& c) {
    base::Json j = base::Json::object();
    j["acao"] = c.acao;
    j["texto"] = c.texto;
    j["indice"] = c.indice ? base::Json(*c.indice) : base::Json(nullptr);
    // Through its shortest text, so 0.9f is written 0.9 and not as the nearest double's digits; a whole score
    // (0 or 1) is written as an integer.
    const double nota = std::strtod(numero(c.nota).c_str(), nullptr);
    // The bound keeps the cast to a 64-bit integer in range and exact, and the isfinite test keeps
    // NaN and infinity away from it.
    if (std::isfinite(nota) && std::trunc(nota) == nota && std::fabs(nota) < 1e15)
        j["nota"] = static_cast<std::int64_t>(nota);
    else
        j["nota"] = nota;
    j["parecidos"] = c.parecidos;
    j["frase"] = c.frase;
    return base::json_texto(j);
}

ComandoDeVoz comandos_entender(const Embeddings& e, std::string_view entrada, std::span<const std::string> rotulos,
                               const Rastro& rastro) {
    ComandoDeVoz r;
    // 1-2: the utterance without closing marks at its end, and without a leading wake word when more words follow.
    const std::string_view limpa = tx::aparar(sem_fechos_no_fim(tx::aparar(entrada)));
    std::vector<std::string_view> palavras = tx::busca_separar_por_espacos(limpa);
    std::size_t primeira = 0;
    // At least two words are required, so a wake word said alone stays as the phrase instead of
    // leaving it empty.
    if (palavras.size() >= 2 && e_palavra_despertar(palavra_reduzida(palavras[0]))) primeira = 1;
    std::string frase = juntar_de(palavras, primeira);
    // Drops separators left behind by the wake word, as in "Qel , nova aba". If only separators
    // remain, find_first_not_of gives npos and the min turns that into erasing the whole string.
    frase.erase(0, std::min(frase.find_first_not_of(", "), frase.size()));
    r.frase = frase;

    const auto embedding = comandos_embedding_cache(e, frase);
    // With an empty phrase or no embedding available nothing can be scored, so the result carries
    // only the phrase.
    if (!embedding) return r;

    // Split again from r.frase because the earlier words came from the raw utterance and may
    // include the wake word. These views need r.frase to stay unchanged from here on.
    palavras = tx::busca_separar_por_espacos(r.frase);
    const std::size_t n = palavras.size();
    const PrefixosPontuados p = comandos_pontuar_prefixos(e, palavras);
    const float sd = p.digitar.nota, sc = p.clicar.nota;
    // Typing wins a tie with clicking. If nothing is left to type after its prefix, the phrase
    // goes on to the other choices instead of typing an empty text.
    if (sd >= kNotaDigitar && sd >= sc) {
        std::string resto = comandos_normalizar(palavras, p.digitar.palavras);
        if (!resto.empty()) {
            r.acao = "digitar";
            r.texto = std::move(resto);
            r.nota = sd;
            return r;
        }
    }

    const IntencaoPontuada fixa = comandos_intencao_fixa(e, *embedding);
    // When the click prefix scores high enough, its words are removed so that the target alone is
    // compared with the labels; otherwise the target is the whole phrase.
    std::string alvo = sc >= kNotaDigitar ? comandos_normalizar(palavras, p.clicar.palavras) : r.frase;
    alvo.erase(0, std::min(alvo.find_first_not_of(' '), alvo.size()));

    const bool verbo = n >= 2 && contem(kVerbosAbrir, palavra_reduzida(palavras[0]));
    const std::string resto = n >= 2 ? juntar_de(palavras, 1) : std::string();
    std::vector<std::string> candidatos;
    // After an opening verb only the remaining words are compared with the labels. Without one,
    // both the target and the full phrase compete, and the inequality test avoids ranking the same
    // text twice.
    if (verbo) {
        candidatos.push_back(resto);
    } else {
        if (alvo != r.frase) candidatos.push_back(alvo);
        candidatos.push_back(r.frase);
    }

    if (verbo) {
        // A spoken domain skips the label ranking, so a similar label on the screen cannot take it
        // over. The whole remainder is returned, not just the word that matched.
        for (std::string_view w : tx::busca_separar_por_espacos(resto)) {
            if (parece_dominio(w)) {
                r.acao = "abrir_site";
                r.texto = resto;
                r.nota = kNotaAtalhoDominio;
                return r;
            }
        }
    }

    const auto ranking = comandos_ranquear_rotulos(e, candidatos, rotulos);
    if (rastro) rastro(linha_rastro(r.frase, p, fixa, rotulos_para_rastro(ranking, rotulos)));

    // A label must reach its own threshold and at least equal the fixed intent, so a tie goes to
    // the label. Only the front entry is examined, which relies on the ranking being ordered best
    // first; its posicao indexes `rotulos`.
    if (!ranking.empty() && ranking.front().nota >= kNotaClicar && ranking.front().nota >= fixa.nota) {
        r.acao = "clicar";
        r.indice = ranking.front().posicao;
        r.texto = rotulos[ranking.front().posicao];
        r.nota = ranking.front().nota;
        r.parecidos = comandos_parecidos(ranking);
        return r;
    }

    const std::string resto_dobrado = tx::busca_sem_acentos(resto);
    const bool aba = std::ranges::any_of(tx::busca_separar_por_espacos(resto_dobrado),
                                         [](std::string_view w) { return contem(kPalavrasAba, w); });
    if (fixa.nota >= kNotaIntencao) {
        // An opening verb can make a phrase resemble the new-tab intent. "abre uma aba" names a
        // tab and keeps the intent; "abre notícias" does not, so it falls through and opens
        // "notícias" as a site.
        if (!(fixa.nome == "nova_aba" && verbo && !aba)) {
            r.acao = std::string(fixa.nome);
            r.nota = fixa.nota;
            return r;
        }
    } else if (!verbo) {
        // No opening verb and no intent strong enough: the command stays unrecognised and only the
        // phrase is returned.
        return r;
    }
    // Reached only with an opening verb, which requires two words, so there is always a remainder
    // to open. The score is the better of the two prefix scores, since no label or intent was
    // chosen.
    r.acao = "abrir_site";
    r.texto = resto;
    r.nota = std::max(sc, sd);
    return r;
}

ComandoDeVoz comandos_entender(classificador::Classificador& c, std::string_view frase, std::span<const std::string> rotulos) {
    Rastro rastro;
    // The variable is read on every call, and its mere presence turns the trace on, whatever its
    // value. Otherwise `rastro` stays empty and the trace line is never built.
    if (std::getenv("QEL_DEPURAR") != nullptr) rastro = [](std::string_view l) { std::fwrite(l.data(), 1, l.size(), stderr); };
    return comandos_entender(embeddings_do_classificador(c), frase, rotulos, rastro);
}

void comandos_exemplos_aquecer(classificador::Classificador& c) { comandos_exemplos_aquecer(embeddings_do_classificador(c)); }

}  // namespace qel::comandos
