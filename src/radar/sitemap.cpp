/*
 * Turns sitemap text into headlines. The text is cut into <url> blocks, each block is searched for
 * its address, title and date, and the date is turned into Unix seconds by calendar arithmetic
 * done here. A block that lacks a field, or fails a check, is dropped without affecting the
 * others. Nothing is kept between calls.
 */
#include "radar/sitemap.hpp"

#include "busca/adulto.hpp"
#include "crawler/pagina.hpp"

namespace qel::radar {
namespace {

bool branco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view aparar_espacos(std::string_view s) {
    while (!s.empty() && branco(s.front())) s.remove_prefix(1);
    while (!s.empty() && branco(s.back())) s.remove_suffix(1);
    return s;
}

// A signed decimal field of a fixed width: an optional sign, then digits only.
std::optional<std::int64_t> campo(std::string_view texto, std::size_t pos, std::size_t largura) {
    if (pos + largura > texto.size()) return std::nullopt;
    std::string_view s = texto.substr(pos, largura);
    bool negativo = false;
    // The sign takes one place of the field's width: in two characters, "-3" reads as -3, while
    // "+-" fails on its second sign.
    if (s.front() == '+' || s.front() == '-') {
        negativo = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return negativo ? -v : v;
}

// Division that rounds down, where C++ rounds toward zero: -1 by 12 gives -1 here, not 0. Months
// below 1 and years below 0 need this to fold correctly. `b` must not be 0.
std::int64_t piso_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// Days from 1970-01-01 to a proleptic Gregorian date, by arithmetic alone: any month is first folded into a year
// and a month 1..12, any day is simply added, so no input indexes anything.
std::int64_t dias_desde_1970(std::int64_t ano, std::int64_t mes, std::int64_t dia) {
    // Month 14 carries one year and leaves 2; month 0 carries -1 and leaves 12, December of the
    // year before.
    const std::int64_t anos_a_mais = piso_div(mes - 1, 12);
    ano += anos_a_mais;
    const std::int64_t m = mes - 12 * anos_a_mais;  // 1..12
    // Years counted from March, so the leap day is the last day of the counted year.
    const std::int64_t a = m <= 2 ? ano - 1 : ano;
    const std::int64_t era = piso_div(a, 400);
    const std::int64_t ano_da_era = a - era * 400;                   // 0..399
    // March counts as month 0, so January is 10 and gives (153 * 10 + 2) / 5 = 306, the days from
    // 1 March to 1 January.
    const std::int64_t dia_do_ano = (153 * ((m + 9) % 12) + 2) / 5;  // 0..365, from 1 March
    const std::int64_t dia_da_era = ano_da_era * 365 + ano_da_era / 4 - ano_da_era / 100 + dia_do_ano;
    // Check with 1 January 1970: era 4 and day 135,080 of it give 4 * 146,097 + 135,080 = 719,468,
    // so the result is 0.
    return era * 146'097 + dia_da_era - 719'468 + (dia - 1);
}

}  // namespace

std::vector<std::string_view> radar_blocos(std::string_view texto, std::string_view tag) {
    const std::string abre = "<" + std::string(tag) + ">";
    const std::string fecha = "</" + std::string(tag) + ">";
    std::vector<std::string_view> blocos;
    std::size_t pos = 0;
    while (true) {
        const std::size_t a = texto.find(abre, pos);
        if (a == std::string_view::npos) break;
        // An opening mark with no closing one after it ends the search, and the blocks found so
        // far are kept. They are views into `texto`, which must outlive them.
        const std::size_t f = texto.find(fecha, a + abre.size());
        if (f == std::string_view::npos) break;
        blocos.push_back(texto.substr(a + abre.size(), f - a - abre.size()));
        pos = f + fecha.size();
    }
    return blocos;
}

std::optional<std::string> radar_texto_da_tag(std::string_view texto, std::string_view tag) {
    const std::size_t a = texto.find("<" + std::string(tag));
    if (a == std::string_view::npos) return std::nullopt;
    const std::size_t gt = texto.find('>', a);
    if (gt == std::string_view::npos) return std::nullopt;
    const std::size_t f = texto.find("</" + std::string(tag) + ">", a);
    // In "<loc</loc>" the first '>' belongs to the closing mark, so `f` comes before `gt`; without
    // this check the length computed below would wrap around.
    if (f == std::string_view::npos || f < gt) return std::nullopt;
    std::string_view conteudo = aparar_espacos(texto.substr(gt + 1, f - gt - 1));
    if (conteudo.size() >= 9 && conteudo.starts_with("<![CDATA[")) {
        conteudo.remove_prefix(9);
        if (conteudo.size() >= 3 && conteudo.ends_with("]]>")) conteudo.remove_suffix(3);
        conteudo = aparar_espacos(conteudo);
    }
    std::string r = crawler::crawler_decodificar_entidades(conteudo);
    // An empty element counts as a missing one, which lets a caller fall back to another tag, as
    // an empty news:title does to image:title.
    if (r.empty()) return std::nullopt;
    return r;
}

std::optional<std::int64_t> radar_ler_data(std::string_view texto) {
    texto = aparar_espacos(texto);
    if (texto.size() < 10) return std::nullopt;
    // The fields are read at fixed positions; the characters between them, at 4 and 7, are not
    // looked at.
    const auto ano = campo(texto, 0, 4), mes = campo(texto, 5, 2), dia = campo(texto, 8, 2);
    if (!ano || !mes || !dia) return std::nullopt;
    const std::int64_t dias = dias_desde_1970(*ano, *mes, *dia);
    // A date alone means midnight UTC. Texts of 11 to 15 characters stop before the minutes end
    // and give nothing.
    if (texto.size() == 10) return dias * 86'400;
    if (texto.size() < 16) return std::nullopt;
    const auto hora = campo(texto, 11, 2), minuto = campo(texto, 14, 2);
    if (!hora || !minuto) return std::nullopt;
    std::int64_t segundos = 0;
    if (texto.size() >= 19 && texto[16] == ':') segundos = campo(texto, 17, 2).value_or(0);
    std::int64_t deslocamento = 0;
    // Starting after the minutes keeps the date's own hyphens out of the search for the offset's
    // sign.
    const std::string_view zona = texto.substr(16);
    const std::size_t sinal = zona.find_last_of("+-");
    if (sinal != std::string_view::npos) {
        std::string digitos;
        for (const char c : zona.substr(sinal + 1)) {
            if (c >= '0' && c <= '9') digitos += c;
        }
        if (digitos.size() >= 4) {
            const std::int64_t h = (digitos[0] - '0') * 10 + (digitos[1] - '0');
            const std::int64_t m = (digitos[2] - '0') * 10 + (digitos[3] - '0');
            // For "-03:00" the digits are 0300 and the offset is -10,800 seconds. The return
            // subtracts it, so 10:00 local time becomes 13:00 UTC.
            deslocamento = (h * 3600 + m * 60) * (zona[sinal] == '+' ? 1 : -1);
        }
    }
    return dias * 86'400 + *hora * 3600 + *minuto * 60 + segundos - deslocamento;
}

std::optional<Noticia> radar_noticia_do_bloco(std::string_view bloco, std::string_view dominio, std::int64_t corte) {
    auto url = radar_texto_da_tag(bloco, "loc");
    if (!url) return std::nullopt;
    auto titulo = radar_texto_da_tag(bloco, "news:title");
    if (!titulo) titulo = radar_texto_da_tag(bloco, "image:title");
    if (!titulo) return std::nullopt;
    auto data = radar_texto_da_tag(bloco, "news:publication_date");
    if (!data) data = radar_texto_da_tag(bloco, "lastmod");
    if (!data) return std::nullopt;
    const auto publicada = radar_ler_data(*data);
    if (!publicada || *publicada < corte) return std::nullopt;
    // The adult test stands last, so it runs only on titles whose entry has passed the other
    // checks.
    if (url->size() < 4 || !url->starts_with("http") || busca::texto_e_adulto(*titulo)) return std::nullopt;
    while (dominio.starts_with("www.")) dominio.remove_prefix(4);
    return Noticia{std::move(*titulo), std::move(*url), std::string(dominio), *publicada};
}

std::vector<Noticia> radar_sitemap_itens(std::string_view texto, std::string_view dominio, std::int64_t agora) {
    const std::int64_t corte = agora - kJanelaSegundos;
    std::vector<Noticia> itens;
    for (const std::string_view bloco : radar_blocos(texto, "url")) {
        if (auto n = radar_noticia_do_bloco(bloco, dominio, corte)) itens.push_back(std::move(*n));
    }
    return itens;
}

}  // namespace qel::radar
