/*
 * Cuts an article's plain text into sections and sentences and answers the word questions that
 * decide which sentence belongs to which title. Text passes from trilha_secoes_do_artigo, which
 * copies it, to trilha_frases_do_texto, whose results are slices of the text it is given, so that
 * text has to outlive them. The matching functions fold both sides with busca_sem_acentos before
 * comparing, and the word lists here must therefore be written already folded. No state is kept
 * between calls.
 */
#include "trilha/artigo.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <algorithm>
#include <array>

#include "base/texto.hpp"

namespace qel::trilha {
namespace {

namespace tx = base::texto;

// Compared with the whole folded title, so "notas" skips a section headed "Notas" but not "Notas
// de campo".
constexpr std::array<std::string_view, 18> kSecoesIgnoradas = {
    "notas",
    "fontes",
    "cinema",
    "galeria",
    "pintura",
    "historia",
    "ver tambem",
    "etimologia",
    "referencias",
    "bibliografia",
    "outras leituras",
    "ligacoes externas",
    "leitura adicional",
    "na cultura popular",
    "notas e referencias",
    "importancia clinica",
    "leituras complementares",
    "representacoes culturais e memoria historica",
};

// Searched for anywhere in the folded text, so a cut form such as "controvers" covers both
// "controverso" and "controversia".
constexpr std::array<std::string_view, 14> kPalavrasDeIncerteza = {
    "provavelmente", "possivelmente", "estima-se", "estimase", "cerca de",     "por volta de", "segundo alguns",
    "nao se sabe",   "controvers",    "incert",    "suposta",  "supostamente", "teria sido",   "acredita-se",
};

constexpr std::array<std::string_view, 6> kPalavrasVaziasDoTitulo = {"das", "dos", "the", "and", "com", "para"};

// A heading line is at least "==X==" long.
constexpr std::size_t kMinBytesDoCabecalho = 5;
// Sentence pieces of this many bytes or fewer are dropped (abbreviation heads, stray fragments).
constexpr std::size_t kMaxBytesDeFraseDescartada = 20;
// Title words shorter than this many characters keep their last two characters as part of their stem.
constexpr std::size_t kMinCaracteresParaRadical = 6;
constexpr std::size_t kMaxCaracteresParaJuntar = 219;

// Decodes a whole code point, so an accented capital such as "É", two bytes long, counts too.
// Ill-formed UTF-8 gives a negative value and answers false. U8_NEXT reads the first byte without
// a bounds check, so `pos` must be below the size.
bool e_maiuscula(std::string_view texto, std::size_t pos) {
    std::int32_t i = static_cast<std::int32_t>(pos);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(texto.data()), i, static_cast<std::int32_t>(texto.size()), c);
    return c >= 0 && u_isUUppercase(c);
}

void guardar_frase(std::string_view peca, std::vector<std::string_view>& frases) {
    peca = tx::aparar(peca);
    if (peca.size() > kMaxBytesDeFraseDescartada) frases.push_back(peca);
}

}  // namespace

// The list starts with the untitled introduction, and text lines go to the last section opened.
// Levels are not kept: "=== X ===" opens a section just as "== X ==" does.
std::vector<SecaoDoArtigo> trilha_secoes_do_artigo(std::string_view extrato) {
    std::vector<SecaoDoArtigo> secoes(1);
    std::size_t inicio = 0;
    while (inicio < extrato.size()) {
        std::size_t fim = extrato.find('\n', inicio);
        if (fim == std::string_view::npos) fim = extrato.size();
        std::string_view linha = extrato.substr(inicio, fim - inicio);
        inicio = fim + 1;
        if (linha.ends_with('\r') && fim < extrato.size()) linha.remove_suffix(1);
        const std::string_view aparada = tx::aparar(linha);
        if (aparada.size() >= kMinBytesDoCabecalho && aparada.starts_with("==") && aparada.ends_with("==")) {
            std::string_view titulo = aparada;
            while (titulo.starts_with('=')) titulo.remove_prefix(1);
            while (titulo.ends_with('=')) titulo.remove_suffix(1);
            // The size is read before the new section goes in, so the first heading gets 1 and
            // each number equals its index in the returned list.
            secoes.push_back(SecaoDoArtigo{std::string(tx::aparar(titulo)), {}, static_cast<std::uint32_t>(secoes.size())});
            continue;
        }
        secoes.back().texto.append(linha);
        secoes.back().texto += '\n';
    }
    return secoes;
}

std::vector<std::string_view> trilha_frases_do_texto(std::string_view texto) {
    std::vector<std::string_view> frases;
    std::size_t inicio_linha = 0;
    while (inicio_linha <= texto.size()) {
        std::size_t fim = texto.find('\n', inicio_linha);
        if (fim == std::string_view::npos) fim = texto.size();
        const std::string_view linha = texto.substr(inicio_linha, fim - inicio_linha);
        std::size_t inicio = 0;
        // Written as i + 2 < size because size - 2 would wrap around on a line shorter than two
        // bytes; it also gives e_maiuscula a byte to read.
        for (std::size_t i = 0; i + 2 < linha.size(); ++i) {
            // "O imperador D. Pedro abdicou em 1831." is cut after "D.": the first piece has 14
            // bytes and is dropped, the second has 22 and is kept. The full stop stays with its
            // piece and the blank belongs to neither.
            if (linha[i] == '.' && linha[i + 1] == ' ' && e_maiuscula(linha, i + 2)) {
                guardar_frase(linha.substr(inicio, i + 1 - inicio), frases);
                inicio = i + 2;
            }
        }
        guardar_frase(linha.substr(inicio), frases);
        if (fim == texto.size()) break;
        inicio_linha = fim + 1;
    }
    return frases;
}

bool trilha_secao_ignorada(std::string_view titulo) {
    const std::string dobrado = tx::busca_sem_acentos(titulo);
    return std::find(kSecoesIgnoradas.begin(), kSecoesIgnoradas.end(), dobrado) != kSecoesIgnoradas.end();
}

std::optional<std::string> trilha_nota_incerteza(std::string_view texto) {
    const std::string dobrado = tx::busca_sem_acentos(texto);
    for (std::string_view p : kPalavrasDeIncerteza) {
        if (dobrado.find(p) != std::string::npos) return std::string(kNotaIncerteza);
    }
    return std::nullopt;
}

bool trilha_palavra_util(std::string_view palavra_dobrada) {
    return tx::contar_caracteres(palavra_dobrada) >= 3 &&
           std::find(kPalavrasVaziasDoTitulo.begin(), kPalavrasVaziasDoTitulo.end(), palavra_dobrada) ==
               kPalavrasVaziasDoTitulo.end();
}

std::vector<std::string_view> trilha_palavras_dobradas(std::string_view dobrado) {
    return tx::busca_dividir_por_nao_alfanumericos(dobrado);
}

// For "Independência do Brasil" the useful words give the stems "independenc" and "bras"; a
// sentence with only "brasileiro" scores 1 of 2, and 2 * 1 >= 2 accepts it.
bool trilha_frase_cita_titulo(std::string_view titulo, std::string_view frase) {
    const std::string titulo_dobrado = tx::busca_sem_acentos(titulo);
    const std::string frase_dobrada = tx::busca_sem_acentos(frase);
    std::size_t uteis = 0;
    std::size_t acertos = 0;
    for (std::string_view palavra : trilha_palavras_dobradas(titulo_dobrado)) {
        if (!trilha_palavra_util(palavra)) continue;
        ++uteis;
        const std::size_t n = tx::contar_caracteres(palavra);
        const std::string_view radical = n < kMinCaracteresParaRadical ? palavra : tx::primeiros_caracteres(palavra, n - 2);
        acertos += frase_dobrada.find(radical) != std::string::npos;
    }
    // Without the first test a title with no useful words would match any sentence, as 0 >= 0
    // holds.
    return uteis > 0 && 2 * acertos >= uteis;
}

bool trilha_secao_combina_frase(std::string_view titulo_secao, std::string_view frase) {
    const std::string titulo_dobrado = tx::busca_sem_acentos(titulo_secao);
    const std::string frase_dobrada = tx::busca_sem_acentos(frase);
    std::string_view parte = titulo_dobrado;
    if (const std::size_t e = parte.find(" e "); e != std::string_view::npos) parte = parte.substr(0, e);
    for (std::string_view palavra : trilha_palavras_dobradas(parte)) {
        const std::size_t n = tx::contar_caracteres(palavra);
        if (n <= 4) continue;
        // The head drops three characters but keeps at least five: "casamento" becomes "casame"
        // and "morte" stays whole. The skip above keeps n - 3 from wrapping.
        const std::string_view cabeca = tx::primeiros_caracteres(palavra, std::max<std::size_t>(5, n - 3));
        if (frase_dobrada.find(cabeca) != std::string::npos) return true;
    }
    return false;
}

std::string trilha_frase_com_seguinte(const std::vector<std::string_view>& frases, std::size_t i) {
    std::string texto(frases[i]);
    if (tx::contar_caracteres(frases[i]) <= kMaxCaracteresParaJuntar && i + 1 < frases.size()) {
        texto += ' ';
        texto += frases[i + 1];
    }
    return texto;
}

std::string_view trilha_palavra_aparada(std::string_view palavra) {
    std::size_t inicio = 0;
    while (inicio < palavra.size()) {
        std::int32_t i = static_cast<std::int32_t>(inicio);
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(palavra.data()), i, static_cast<std::int32_t>(palavra.size()), c);
        if (c >= 0 && tx::e_alfanumerico(static_cast<char32_t>(c))) break;
        // U8_NEXT has moved i past the character, malformed or not, so the loop ends even on
        // broken UTF-8.
        inicio = static_cast<std::size_t>(i);
    }
    return tx::sem_nao_alfanumericos_no_fim(palavra.substr(inicio));
}

// Inner characters stay: "(1914-1918)," gives "1914-1918", and a word without digits gives an
// empty view.
std::string_view trilha_nucleo_de_digitos(std::string_view palavra) {
    const auto e_digito = [](char c) { return c >= '0' && c <= '9'; };
    while (!palavra.empty() && !e_digito(palavra.front())) palavra.remove_prefix(1);
    while (!palavra.empty() && !e_digito(palavra.back())) palavra.remove_suffix(1);
    return palavra;
}

std::string trilha_palavra_normal(std::string_view palavra) { return tx::busca_sem_acentos(trilha_palavra_aparada(palavra)); }

}  // namespace qel::trilha
