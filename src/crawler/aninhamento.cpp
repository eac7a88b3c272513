/*
 * Copies a page from one "<" to the next, passing text through and choosing for each piece of
 * markup whether to copy or drop it. One Limitador handles one page: executar finds the "<",
 * etiqueta sends it to the handler for comments, end tags or start tags, and each handler returns
 * the position where scanning resumes. The handlers share the output, the stack of open names and
 * the tag count. Dropping a tag removes only the tag itself, and its inner text still reaches the
 * output.
 */
#include "crawler/aninhamento.hpp"
#include "base/texto.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace qel::crawler {
namespace {

// Entries in these lists are lower case because nome_em lowers the name before it is looked up.
constexpr std::array<std::string_view, 13> kFormatacao = {"b", "big",   "code",   "em",     "font", "i", "nobr",
                                                          "s", "small", "strike", "strong", "tt",   "u"};
// Copied but never pushed: with no end tag to pop it, a "br" left on the stack would make the next
// "</div>" look unmatched.
constexpr std::array<std::string_view, 15> kVazios = {"area", "base", "br",    "col",    "embed", "hr",  "img",   "input",
                                                      "link", "meta", "param", "source", "track", "wbr", "keygen"};
// Their content is text to the tokenizer: skipped whole, so a "<div>" inside a script never counts.
constexpr std::array<std::string_view, 9> kTextoCru = {"script", "style",   "textarea", "title",    "xmp",
                                                       "iframe", "noembed", "noframes", "plaintext"};
// Opening one of these closes an open one of the same kind; an end tag of their parent closes them.
constexpr std::array<std::string_view, 12> kFimImplicito = {"li", "p",  "dd", "dt", "option", "optgroup",
                                                            "tr", "td", "th", "rb", "rt",     "rp"};
constexpr std::array<std::string_view, 4> kSempre = {"a", "area", "base", "meta"};

template <std::size_t N>
bool em(const std::array<std::string_view, N>& lista, std::string_view nome) {
    return std::find(lista.begin(), lista.end(), nome) != lista.end();
}

bool letra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// "/" ends a name too, so "<br/>" reads as "br".
bool fim_de_nome(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/' || c == '>'; }

// Names are cut at 32 characters, longer than any list entry. Start and end tags are cut alike, so
// a long name still matches its own end tag.
std::string nome_em(std::string_view html, std::size_t i) {
    std::string nome;
    while (i < html.size() && !fim_de_nome(html[i]) && nome.size() < 32) nome += base::texto::minuscula_ascii(html[i++]);
    return nome;
}

// The end of a start tag (one past its ">"), with quoted attribute values skipped; npos when it never ends.
std::size_t fim_da_etiqueta(std::string_view html, std::size_t i) {
    // The quote that opened the current value, or 0 outside one. In title="x>y" the inner ">" is
    // passed over.
    char aspa = 0;
    for (; i < html.size(); ++i) {
        const char c = html[i];
        if (aspa != 0) {
            if (c == aspa) aspa = 0;
        } else if (c == '"' || c == '\'') {
            // Only a quote right after "=" (and blanks) opens a value.
            std::size_t k = i;
            while (k > 0 && (html[k - 1] == ' ' || html[k - 1] == '\t' || html[k - 1] == '\n')) --k;
            if (k > 0 && html[k - 1] == '=') aspa = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// The needle must be lower case and begin with "<", since only the positions of "<" are tried.
std::size_t achar_sem_caixa(std::string_view html, std::string_view agulha, std::size_t desde) {
    for (std::size_t i = html.find('<', desde); i != std::string_view::npos; i = html.find('<', i + 1)) {
        // Later candidates leave even less text, so the search can end here.
        if (html.size() - i < agulha.size()) return std::string_view::npos;
        bool igual = true;
        for (std::size_t k = 0; k < agulha.size() && igual; ++k) igual = base::texto::minuscula_ascii(html[i + k]) == agulha[k];
        if (igual) return i;
    }
    return std::string_view::npos;
}

class Limitador {
public:
    // Each input byte is copied at most once, so this reservation is enough for the whole output.
    // The view must outlive the object.
    explicit Limitador(std::string_view html) : m_html(html) { m_saida.reserve(html.size()); }

    std::string executar() {
        std::size_t i = 0;
        while (i < m_html.size()) {
            const std::size_t lt = m_html.find('<', i);
            if (lt == std::string_view::npos) {
                m_saida.append(m_html.substr(i));
                break;
            }
            m_saida.append(m_html.substr(i, lt - i));
            // Text before this "<" is already copied. Everything from here on is cut, and elements
            // still open stay unclosed in the output.
            if (m_etiquetas >= kMaxEtiquetas) break;
            i = etiqueta(lt);
        }
        return std::move(m_saida);
    }

private:
    // Handles the markup at `lt` (a "<") and answers where to go on.
    std::size_t etiqueta(std::size_t lt) {
        const std::string_view resto = m_html.substr(lt);
        if (resto.starts_with("<!--")) return copiar_ate(lt, m_html.find("-->", lt + 4), 3);
        if (resto.starts_with("<!") || resto.starts_with("<?")) return copiar_ate(lt, m_html.find('>', lt + 2), 1);
        if (resto.size() >= 3 && resto[1] == '/' && letra(resto[2])) return fim(lt);
        if (resto.size() >= 2 && letra(resto[1])) return inicio(lt);
        // A "<" that starts no markup, as in "a < b", is plain text. Advancing by one keeps the
        // loop moving.
        m_saida += '<';
        return lt + 1;
    }

    // `tamanho` is the length of the closing mark, which is copied too. When the mark was not
    // found, the rest of the page is copied.
    std::size_t copiar_ate(std::size_t de, std::size_t achado, std::size_t tamanho) {
        const std::size_t ate = achado == std::string_view::npos ? m_html.size() : achado + tamanho;
        m_saida.append(m_html.substr(de, ate - de));
        return ate;
    }

    // Implied elements on top are popped first: with ul and li open, "</ul>" pops li, then matches
    // ul and is copied.
    std::size_t fim(std::size_t lt) {
        const std::string nome = nome_em(m_html, lt + 2);
        const std::size_t gt = m_html.find('>', lt);
        const std::size_t ate = gt == std::string_view::npos ? m_html.size() : gt + 1;
        if (em(kFormatacao, nome)) return ate;
        if (em(kTextoCru, nome)) {  // never counted as open: its end tag is copied as it stands
            m_saida.append(m_html.substr(lt, ate - lt));
            return ate;
        }
        while (!m_abertos.empty() && m_abertos.back() != nome && em(kFimImplicito, m_abertos.back())) m_abertos.pop_back();
        // An end tag that closes nothing we counted is dropped: kept, it could let the count fall while the tree stays deep.
        if (m_abertos.empty() || m_abertos.back() != nome) return ate;
        m_abertos.pop_back();
        ++m_etiquetas;
        m_saida.append(m_html.substr(lt, ate - lt));
        return ate;
    }

    std::size_t inicio(std::size_t lt) {
        const std::string nome = nome_em(m_html, lt + 1);
        const std::size_t ate = fim_da_etiqueta(m_html, lt + 1);
        if (ate == std::string_view::npos) {  // a tag cut by the end of the page: the parser drops it too
            m_saida.append(m_html.substr(lt));
            return m_html.size();
        }
        if (em(kFormatacao, nome)) return ate;
        const bool auto_fechada = m_html[ate - 2] == '/';
        if (em(kVazios, nome) || auto_fechada) {
            ++m_etiquetas;
            m_saida.append(m_html.substr(lt, ate - lt));
            return ate;
        }
        // Handled before the depth check, so these are kept at any depth and never pushed.
        if (em(kTextoCru, nome)) {
            ++m_etiquetas;
            m_saida.append(m_html.substr(lt, ate - lt));
            // Length 0 stops the copy just before the end tag, which the main loop then hands to
            // fim.
            return copiar_ate(ate, achar_sem_caixa(m_html, "</" + nome, ate), 0);
        }
        // Only the top of the stack is examined, so a run of sibling "<li>" stays one level deep,
        // while an "<li>" inside a "<div>" inside an "<li>" nests.
        if (em(kFimImplicito, nome) && !m_abertos.empty() &&
            (m_abertos.back() == nome || (nome == "td" && m_abertos.back() == "th") ||
             (nome == "th" && m_abertos.back() == "td") || (nome == "dd" && m_abertos.back() == "dt") ||
             (nome == "dt" && m_abertos.back() == "dd"))) {
            m_abertos.pop_back();
        }
        // Tested after the implied close: with 256 open and li on top, a new "<li>" takes the
        // count to 255 and is pushed back to 256.
        if (m_abertos.size() >= kMaxAninhamento && !em(kSempre, nome)) return ate;
        ++m_etiquetas;
        // A kept tag at the limit is copied without being pushed, so the stack never exceeds
        // kMaxAninhamento.
        if (m_abertos.size() >= kMaxAninhamento) {
            m_saida.append(m_html.substr(lt, ate - lt));
            return ate;
        }
        m_abertos.push_back(nome);
        m_saida.append(m_html.substr(lt, ate - lt));
        return ate;
    }

    std::string_view m_html;
    std::string m_saida;
    // Names of the counted open elements, innermost last.
    std::vector<std::string> m_abertos;
    // Counts copied tags only. Dropped tags, comments and the end tags of raw-text elements do not
    // add to it.
    std::size_t m_etiquetas = 0;
};

}  // namespace

std::string crawler_limitar_aninhamento(std::string_view html) { return Limitador(html).executar(); }

}  // namespace qel::crawler
