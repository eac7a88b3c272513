// The charset a page declares in its own markup: the web platform's prescan of the first 1,024 bytes for a
// <meta charset> or a <meta http-equiv="Content-Type" content="...; charset=..."> (comments and other tags
// skipped the way a browser skips them before it has a decoder).

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/http.hpp"
#include "base/http_charset.hpp"
#include "base/texto.hpp"

namespace base {
namespace {

// Walks the start of an HTML page looking for the charset its markup declares, and answers that
// label in lower case or an empty string. The methods of Prescan share one cursor, m_pos: executar
// recognises each construct, meta and the loop that skips other tags pull attributes through
// atributo, and atributo hands over to valor after an '='. Leitura::fim travels back up from
// either of these and ends the search with nothing, so a declaration cut short is not half read. A
// label counts only when detail::codificacao_web knows it.
constexpr std::size_t kBytesPrescan = 1024;

bool espaco(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool letra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// substr throws when pos is beyond the end, so pos must not exceed s.size(); executar calls this
// with m_pos still inside the bytes.
bool comeca_sem_caixa(std::string_view s, std::size_t pos, std::string_view prefixo) {
    return texto::comeca_sem_caixa_ascii(s.substr(pos), prefixo);
}

struct Atributo {
    std::string nome;
    std::string valor;
};
// nenhum means the tag's '>' was reached; it is left unread, so whoever ends the tag still has to
// step over it.
enum class Leitura { atributo, nenhum, fim };  // fim: the bytes ran out: the whole prescan gives up

class Prescan {
public:
    explicit Prescan(std::string_view b) : m_b(b) {}

    std::string executar() {
        while (m_pos < m_b.size()) {
            if (m_b.compare(m_pos, 4, "<!--") == 0) {
                // The search starts two bytes in, so the opening dashes may also close the
                // comment: in "<!-->" it finds "-->" at offset 2 and reading goes on at 5.
                const std::size_t fim = m_b.find("-->", m_pos + 2);
                if (fim == std::string_view::npos) return {};
                m_pos = fim + 3;
                continue;
            }
            if (comeca_sem_caixa(m_b, m_pos, "<meta") && m_pos + 5 < m_b.size() &&
                (espaco(m_b[m_pos + 5]) || m_b[m_pos + 5] == '/')) {
                // Steps over "<meta" and the separator after it. "<metadata" and "<meta>" fail the
                // test above and are skipped as ordinary tags.
                m_pos += 6;
                std::string achado;
                if (!meta(achado)) return {};
                if (!achado.empty()) return achado;
                continue;
            }
            if (m_b[m_pos] == '<' && m_pos + 1 < m_b.size() &&
                (letra(m_b[m_pos + 1]) || (m_b[m_pos + 1] == '/' && m_pos + 2 < m_b.size() && letra(m_b[m_pos + 2])))) {
                while (m_pos < m_b.size() && !espaco(m_b[m_pos]) && m_b[m_pos] != '>') ++m_pos;
                Atributo a;
                Leitura l;
                // Attributes are read and dropped instead of searching for the next '>', because a
                // quoted value such as title="a>b" may contain one.
                while ((l = atributo(a)) == Leitura::atributo) {
                }
                if (l == Leitura::fim) return {};
                ++m_pos;
                continue;
            }
            if (m_b.compare(m_pos, 2, "<!") == 0 || m_b.compare(m_pos, 2, "</") == 0 || m_b.compare(m_pos, 2, "<?") == 0) {
                const std::size_t fim = m_b.find('>', m_pos + 2);
                if (fim == std::string_view::npos) return {};
                m_pos = fim + 1;
                continue;
            }
            ++m_pos;
        }
        return {};
    }

private:
    // One <meta>: false when the bytes ran out; `achado` gets the label when the tag declares a known one.
    bool meta(std::string& achado) {
        std::vector<std::string> vistos;
        bool pragma = false;
        // Three states: unset when no charset was named, true when it came from content and counts
        // only beside http-equiv="content-type", false when the charset attribute gave it.
        std::optional<bool> precisa_pragma;
        std::string codificacao;
        Atributo a;
        while (true) {
            const Leitura l = atributo(a);
            if (l == Leitura::fim) return false;
            if (l == Leitura::nenhum) break;
            // The first attribute of a given name wins; a repeated one is ignored whatever its
            // value.
            if (std::find(vistos.begin(), vistos.end(), a.nome) != vistos.end()) continue;
            vistos.push_back(a.nome);
            if (a.nome == "http-equiv") {
                if (a.valor == "content-type") pragma = true;
            } else if (a.nome == "content") {
                if (codificacao.empty()) {
                    const std::string rotulo = charset_do_conteudo(a.valor);
                    if (!rotulo.empty() && !detail::codificacao_web(rotulo).empty()) {
                        codificacao = rotulo;
                        precisa_pragma = true;
                    }
                }
            } else if (a.nome == "charset") {
                // A known charset attribute beats content in either order: here it replaces an
                // earlier label, and afterwards the non-empty codificacao keeps content from
                // setting one.
                codificacao = detail::codificacao_web(a.valor).empty() ? std::string() : a.valor;
                precisa_pragma = false;
            }
        }
        // Returning true with achado still empty tells executar to go on to later tags, as this
        // one declared nothing usable.
        if (!precisa_pragma || (*precisa_pragma && !pragma) || codificacao.empty()) return true;
        // A page cannot be UTF-16 if its own bytes were just read as ASCII; x-user-defined is not in our table.
        if (detail::codificacao_web(codificacao).starts_with("UTF-16")) codificacao = "utf-8";
        achado = codificacao;
        return true;
    }

    Leitura atributo(Atributo& a) {
        a = {};
        while (m_pos < m_b.size() && (espaco(m_b[m_pos]) || m_b[m_pos] == '/')) ++m_pos;
        if (m_pos >= m_b.size()) return Leitura::fim;
        if (m_b[m_pos] == '>') return Leitura::nenhum;
        // The name.
        while (true) {
            if (m_pos >= m_b.size()) return Leitura::fim;
            const char c = m_b[m_pos];
            // An '=' in first position is taken as part of the name, so it does not start a value.
            if (c == '=' && !a.nome.empty()) {
                ++m_pos;
                return valor(a);
            }
            if (espaco(c)) break;
            if (c == '/' || c == '>') return Leitura::atributo;
            a.nome += texto::minuscula_ascii(c);
            ++m_pos;
        }
        while (m_pos < m_b.size() && espaco(m_b[m_pos])) ++m_pos;
        if (m_pos >= m_b.size()) return Leitura::fim;
        if (m_b[m_pos] != '=') return Leitura::atributo;
        ++m_pos;
        return valor(a);
    }

    Leitura valor(Atributo& a) {
        while (m_pos < m_b.size() && espaco(m_b[m_pos])) ++m_pos;
        if (m_pos >= m_b.size()) return Leitura::fim;
        const char aspa = m_b[m_pos];
        if (aspa == '"' || aspa == '\'') {
            ++m_pos;
            while (true) {
                if (m_pos >= m_b.size()) return Leitura::fim;
                const char c = m_b[m_pos++];
                if (c == aspa) return Leitura::atributo;
                // Lower-casing here is what lets meta compare with "content-type" and
                // charset_do_conteudo search for "charset" without regard to case.
                a.valor += texto::minuscula_ascii(c);
            }
        }
        // An '=' directly before '>' gives an empty value; the '>' stays unread so that the next
        // atributo call ends the tag.
        if (aspa == '>') return Leitura::atributo;
        while (true) {
            if (m_pos >= m_b.size()) return Leitura::fim;
            const char c = m_b[m_pos];
            if (espaco(c) || c == '>') return Leitura::atributo;
            a.valor += texto::minuscula_ascii(c);
            ++m_pos;
        }
    }

    // The charset named in a Content-Type meta's content ("text/html; charset=windows-1252"); empty when none.
    static std::string charset_do_conteudo(std::string_view s) {
        std::size_t pos = 0;
        while (true) {
            const std::size_t achado = s.find("charset", pos);
            if (achado == std::string_view::npos) return {};
            pos = achado + 7;
            while (pos < s.size() && espaco(s[pos])) ++pos;
            // The word without an '=' after it names nothing, so the search resumes behind it:
            // "charset; charset=l1" still gives "l1".
            if (pos >= s.size() || s[pos] != '=') continue;
            ++pos;
            while (pos < s.size() && espaco(s[pos])) ++pos;
            if (pos >= s.size()) return {};
            if (s[pos] == '"' || s[pos] == '\'') {
                const std::size_t fim = s.find(s[pos], pos + 1);
                if (fim == std::string_view::npos) return {};
                return std::string(s.substr(pos + 1, fim - pos - 1));
            }
            std::size_t fim = pos;
            while (fim < s.size() && !espaco(s[fim]) && s[fim] != ';') ++fim;
            return std::string(s.substr(pos, fim - pos));
        }
    }

    // A borrowed view: the bytes must outlive the object.
    std::string_view m_b;
    std::size_t m_pos = 0;
};

}  // namespace

// A tag that crosses the limit is not seen: with <meta charset="utf-8"> starting at offset 1010,
// the 14 bytes left end right after the '=', valor reports fim and the answer is empty.
std::string http_charset_meta(std::string_view bytes) {
    return Prescan(bytes.substr(0, std::min(bytes.size(), kBytesPrescan))).executar();
}

}  // namespace base
