#include "base/json.hpp"

#include <unicode/utf8.h>

#include <deque>
#include <functional>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace base {

namespace {

std::string erro_na_posicao(std::size_t posicao, std::string_view motivo) {
    return "JSON inválido na posição " + std::to_string(posicao) + ": " + std::string(motivo);
}

bool eh_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The code unit of a "\uXXXX" escape starting at `i`, if one is there.
std::optional<unsigned> escape_u(std::string_view t, std::size_t i) {
    if (i + 6 > t.size() || t[i] != '\\' || t[i + 1] != 'u') return std::nullopt;
    unsigned v = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        if (!eh_hex(t[k])) return std::nullopt;
        const char c = t[k];
        v = v * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
}

// One pass before the parser: refuses nesting deeper than the limit (with the position of the bracket that goes
// over it) and rewrites lone surrogate escapes as "\uFFFD", which has the same length, so positions the parser
// reports still point into the caller's text. Answers the rewritten copy only when something was rewritten.
std::expected<std::optional<std::string>, std::string> preparar(std::string_view t, std::size_t max_niveis) {
    std::optional<std::string> copia;
    std::size_t nivel = 0;
    bool em_texto = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (!em_texto) {
            if (c == '"') {
                em_texto = true;
            } else if (c == '[' || c == '{') {
                if (++nivel > max_niveis)
                    return std::unexpected(
                        erro_na_posicao(i + 1, "aninhamento passa do limite de " + std::to_string(max_niveis) + " níveis"));
            } else if ((c == ']' || c == '}') && nivel > 0) {
                --nivel;
            }
            continue;
        }
        if (c == '"') {
            em_texto = false;
            continue;
        }
        if (c != '\\') continue;
        const auto u = escape_u(t, i);
        if (!u) {
            ++i;  // a one-character escape; the parser judges it
            continue;
        }
        const bool alto = *u >= 0xD800 && *u <= 0xDBFF;
        const bool baixo = *u >= 0xDC00 && *u <= 0xDFFF;
        if (alto) {
            const auto seguinte = escape_u(t, i + 6);
            if (seguinte && *seguinte >= 0xDC00 && *seguinte <= 0xDFFF) {
                i += 11;  // a whole pair
                continue;
            }
        }
        if (alto || baixo) {
            if (!copia) copia.emplace(t);
            copia->replace(i, 6, "\\uFFFD");
        }
        i += 5;
    }
    return copia;
}

// The parser's complaint in Portuguese; nlohmann's own texts name tokens in English and are kept out of answers.
std::string_view motivo_do_parser(const nlohmann::detail::exception& e) {
    const std::string_view w = e.what();
    const auto tem = [&](std::string_view s) { return w.find(s) != std::string_view::npos; };
    if (e.id == 406) return "número fora do intervalo";
    // "unexpected end of input; expected ..." before "...; expected end of input".
    if (tem("unexpected end of input") || tem("attempting to parse an empty input")) return "o texto acaba antes do fim do valor";
    if (tem("expected end of input")) return "texto depois do fim do valor";
    if (tem("ill-formed UTF-8")) return "UTF-8 inválido";
    if (tem("U+0000")) return "caractere NUL sem escape";
    if (tem("control character")) return "caractere de controle sem escape";
    if (tem("surrogate") || tem("\\u' must be followed")) return "escape \\u inválido";
    if (tem("forbidden character after backslash")) return "escape inválido";
    if (tem("missing closing quote")) return "texto sem aspas de fechamento";
    if (tem("invalid number")) return "número inválido";
    if (tem("invalid literal")) return "palavra inválida";
    return "sintaxe inválida";
}

// Builds the tree from the parser's events, keeping the first error's position and reason instead of throwing it.
// nlohmann's own builder finds each key of an ordered object by a scan of the keys before it, which makes an object of
// n distinct keys cost n² / 2 comparisons (160,000 keys: 25 s); here each open object keeps its pairs in a vector with
// a hash index over them, and becomes the ordered object only when it closes. The result is the same: keys in the
// order they first appear, and a repeated key takes the later value at its first place.
class Construtor {
public:
    explicit Construtor(Json& raiz) : m_raiz(raiz) {}

    bool null() { return colocar(Json(nullptr)); }
    bool boolean(bool v) { return colocar(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return colocar(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return colocar(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return colocar(Json(v)); }
    bool string(Json::string_t& v) { return colocar(Json(std::move(v))); }
    bool binary(Json::binary_t& v) { return colocar(Json::binary(std::move(v))); }
    bool start_object(std::size_t) {
        m_niveis.emplace_back(true);
        return true;
    }
    bool start_array(std::size_t) {
        m_niveis.emplace_back(false);
        return true;
    }
    bool key(Json::string_t& k) {
        m_niveis.back().chave(std::move(k));
        return true;
    }
    bool end_object() {
        Json v = m_niveis.back().objeto();
        m_niveis.pop_back();
        return colocar(std::move(v));
    }
    bool end_array() {
        Json v(std::move(m_niveis.back().itens));
        m_niveis.pop_back();
        return colocar(std::move(v));
    }
    bool parse_error(std::size_t posicao, const std::string&, const nlohmann::detail::exception& e) {
        if (erro.empty()) erro = erro_na_posicao(posicao, motivo_do_parser(e));
        return false;
    }
    std::string erro;

private:
    using Par = std::pair<std::string, Json>;
    // Objects this small find a key by a scan: cheaper than hashing, and most objects are small.
    static constexpr std::size_t kParesSemIndice = 8;

    // An index into a level's pairs, hashed and compared by the pair's key: the pairs may move as their vector
    // grows, their places do not change.
    struct HashChave {
        const std::vector<Par>* pares;
        std::size_t operator()(std::size_t i) const { return std::hash<std::string_view>{}((*pares)[i].first); }
    };
    struct MesmaChave {
        const std::vector<Par>* pares;
        bool operator()(std::size_t a, std::size_t b) const { return (*pares)[a].first == (*pares)[b].first; }
    };

    // An open array or object. Levels live in a deque and never move, so the index may point at its own pairs.
    struct Nivel {
        explicit Nivel(bool e_objeto)
            : e_objeto(e_objeto), indice(0, HashChave{&pares}, MesmaChave{&pares}) {}
        Nivel(const Nivel&) = delete;
        Nivel& operator=(const Nivel&) = delete;

        // The next value goes to this key's pair: a new one at the end, or the one already there.
        void chave(std::string k) {
            pares.emplace_back(std::move(k), Json());
            const std::size_t novo = pares.size() - 1;
            if (pares.size() <= kParesSemIndice) {
                for (std::size_t i = 0; i < novo; ++i)
                    if (pares[i].first == pares[novo].first) return repetida(i);
                destino = novo;
                return;
            }
            if (indice.empty())
                for (std::size_t i = 0; i < novo; ++i) indice.insert(i);
            const auto [onde, inserida] = indice.insert(novo);
            if (!inserida) return repetida(*onde);
            destino = novo;
        }
        void repetida(std::size_t primeira) {
            pares.pop_back();
            destino = primeira;
        }
        void colocar(Json&& v) {
            if (e_objeto)
                pares[destino].second = std::move(v);
            else
                itens.push_back(std::move(v));
        }
        Json objeto() {
            Json::object_t o;
            o.reserve(pares.size());
            for (auto& [k, v] : pares) o.emplace_back(std::move(k), std::move(v));
            return Json(std::move(o));
        }

        bool e_objeto;
        Json::array_t itens;
        std::vector<Par> pares;
        std::unordered_set<std::size_t, HashChave, MesmaChave> indice;
        std::size_t destino = 0;
    };

    bool colocar(Json&& v) {
        if (m_niveis.empty())
            m_raiz = std::move(v);
        else
            m_niveis.back().colocar(std::move(v));
        return true;
    }

    Json& m_raiz;
    std::deque<Nivel> m_niveis;
};

}  // namespace

std::expected<Json, std::string> json_ler(std::string_view texto, std::size_t max_niveis) noexcept {
    try {
        auto preparado = preparar(texto, max_niveis);
        if (!preparado) return std::unexpected(std::move(preparado.error()));
        const std::string_view t = *preparado ? std::string_view(**preparado) : texto;
        Json valor;
        Construtor construtor(valor);
        if (!Json::sax_parse(t.begin(), t.end(), &construtor) || !construtor.erro.empty())
            return std::unexpected(construtor.erro.empty() ? std::string("JSON inválido") : std::move(construtor.erro));
        // The parser takes a NUL byte for the end of the input. Inside a string it is an error of its own, so a
        // NUL in a text that parsed stands after the value: trailing text, which the whole input must not have.
        if (const std::size_t nul = texto.find('\0'); nul != std::string_view::npos)
            return std::unexpected(erro_na_posicao(nul + 1, "texto depois do fim do valor"));
        return valor;
    } catch (const std::exception& e) {
        return std::unexpected(std::string("JSON inválido: ") + e.what());
    }
}

std::string json_texto(const Json& valor) noexcept {
    try {
        return valor.dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (...) {
        return "null";
    }
}

std::string json_texto_bonito(const Json& valor, int recuo) noexcept {
    try {
        return valor.dump(recuo, ' ', false, Json::error_handler_t::replace);
    } catch (...) {
        return "null";
    }
}

namespace {

// Writes compact JSON into `saida` until it holds `max` bytes. Every level writes at least one byte before it
// descends, so the recursion is bounded by `max` whatever the value's depth.
void prefixo(const Json& v, std::string& saida, std::size_t max) {
    if (saida.size() >= max) return;
    if (v.is_object() || v.is_array()) {
        const bool objeto = v.is_object();
        saida += objeto ? '{' : '[';
        bool primeiro = true;
        for (auto it = v.begin(); it != v.end() && saida.size() < max; ++it) {
            if (!primeiro) saida += ',';
            primeiro = false;
            if (objeto) {
                prefixo(Json(it.key()), saida, max);
                if (saida.size() >= max) return;
                saida += ':';
            }
            prefixo(*it, saida, max);
        }
        if (saida.size() < max) saida += objeto ? '}' : ']';
        return;
    }
    if (v.is_string()) {
        // Only as much of a long string as can show; a cut through a character becomes U+FFFD.
        const auto& s = v.get_ref<const std::string&>();
        const std::size_t falta = max - saida.size();
        saida += Json(s.size() > falta * 6 ? s.substr(0, falta * 6) : s).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    saida += v.dump();
}

}  // namespace

std::string json_prefixo(const Json& valor, std::size_t max_bytes, bool* cortado) noexcept {
    try {
        std::string saida;
        prefixo(valor, saida, max_bytes + 1);  // one byte more tells whether anything was left out
        const bool foi_cortado = saida.size() > max_bytes;
        if (foi_cortado) {
            saida.resize(max_bytes);
            // Do not leave half a UTF-8 character at the cut.
            std::size_t inicio = saida.size();
            while (inicio > 0 && (static_cast<unsigned char>(saida[inicio - 1]) & 0xC0) == 0x80) --inicio;
            if (inicio > 0) {
                const auto lider = static_cast<unsigned char>(saida[inicio - 1]);
                const std::size_t tamanho = lider >= 0xF0 ? 4 : lider >= 0xE0 ? 3 : lider >= 0xC0 ? 2 : 1;
                if (saida.size() - (inicio - 1) < tamanho) saida.resize(inicio - 1);
            }
        }
        if (cortado) *cortado = foi_cortado;
        return saida;
    } catch (...) {
        if (cortado) *cortado = true;
        return {};
    }
}

std::string_view json_tipo(const Json& valor) noexcept {
    switch (valor.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "booleano";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "inteiro";
        case Json::value_t::number_float:
            return "número com fração";
        case Json::value_t::string:
            return "texto";
        case Json::value_t::array:
            return "lista";
        case Json::value_t::object:
            return "objeto";
        case Json::value_t::binary:
            return "binário";
        case Json::value_t::discarded:
            return "descartado";
    }
    return "desconhecido";
}

void json_anexar_texto(std::string& saida, std::string_view s) noexcept {
    static constexpr char kHex[] = "0123456789abcdef";
    saida.push_back('"');
    const auto n = static_cast<std::int32_t>(s.size());
    std::int32_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
        if (c < 0x80) {
            ++i;
            switch (c) {
                case '"':
                    saida += "\\\"";
                    break;
                case '\\':
                    saida += "\\\\";
                    break;
                case '\b':
                    saida += "\\b";
                    break;
                case '\f':
                    saida += "\\f";
                    break;
                case '\n':
                    saida += "\\n";
                    break;
                case '\r':
                    saida += "\\r";
                    break;
                case '\t':
                    saida += "\\t";
                    break;
                default:
                    if (c < 0x20) {
                        saida += "\\u00";
                        saida.push_back(kHex[c >> 4]);
                        saida.push_back(kHex[c & 0xF]);
                    } else {
                        saida.push_back(static_cast<char>(c));
                    }
            }
            continue;
        }
        const std::int32_t inicio = i;
        UChar32 cp;
        U8_NEXT(s.data(), i, n, cp);
        if (cp < 0)
            saida += "\xEF\xBF\xBD";
        else
            saida.append(s.data() + inicio, static_cast<std::size_t>(i - inicio));
    }
    saida.push_back('"');
}

}  // namespace base
