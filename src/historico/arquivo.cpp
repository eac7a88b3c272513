// The text of historico.json.
//
// Written compact: "[", the item objects separated by ",", "]". Every object has the keys id, tipo, url,
// titulo, quando in that order; id and quando are JSON integers (quando may be negative), the three texts are
// JSON strings with the standard escapes ( \" \\ \b \f \n \r \t, \u00XX for the other control characters) and
// their other characters as UTF-8. A byte sequence that is not UTF-8 is written as U+FFFD, so the file always
// reads back.
//
// Read strictly, with a SAX reader (a tree parse would keep the last of two equal keys without telling): one
// array of items and nothing else but white space around it; an item is either an object with all five keys, in
// any order, unknown keys (of any value) skipped, no key twice, or an array of exactly the five values in field
// order. Anything else makes the whole text unreadable, a NUL byte anywhere included. A text read so only in part
// (arquivo_aproveitar) gives every item of it that reads so on its own.
#include "historico/arquivo.hpp"

#include "base/json.hpp"
#include "base/json_lista.hpp"

#include <cstdint>
#include <limits>

namespace qel::historico {

namespace {

// The SAX events of one file, checked as they come.
class Leitor {
public:
    using Json = base::Json;

    std::vector<Item> itens;
    bool terminou = false;

    bool null() { return escalar(Valor{}); }
    bool boolean(bool) { return escalar(Valor{}); }
    bool number_integer(Json::number_integer_t v) {
        Valor x;
        x.tipo = Valor::inteiro;
        x.i = v;
        return escalar(x);
    }
    bool number_unsigned(Json::number_unsigned_t v) {
        Valor x;
        x.tipo = Valor::natural;
        x.u = v;
        return escalar(x);
    }
    bool number_float(Json::number_float_t, const Json::string_t&) { return escalar(Valor{}); }
    bool string(Json::string_t& s) {
        Valor x;
        x.tipo = Valor::texto;
        x.s = &s;
        return escalar(x);
    }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return abrir(false); }
    bool start_array(std::size_t) { return abrir(true); }
    bool end_object() { return fechar(false); }
    bool end_array() { return fechar(true); }
    bool key(Json::string_t& k) {
        if (m_pular > 0) return true;
        if (m_nivel != 2 || m_em_lista) return false;
        m_campo = campo_de(k);
        if (m_campo == kDesconhecido) return true;
        const unsigned bit = 1u << m_campo;
        if (m_vistos & bit) return false;  // a key twice in one object
        m_vistos |= bit;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    static constexpr int kDesconhecido = -1;
    static constexpr unsigned kTodos = 0x1F;

    struct Valor {
        enum { outro, inteiro, natural, texto } tipo = outro;
        std::int64_t i = 0;
        std::uint64_t u = 0;
        std::string* s = nullptr;
    };

    static int campo_de(std::string_view k) {
        if (k == "id") return 0;
        if (k == "tipo") return 1;
        if (k == "url") return 2;
        if (k == "titulo") return 3;
        if (k == "quando") return 4;
        return kDesconhecido;
    }

    bool atribuir(int campo, const Valor& v) {
        switch (campo) {
            case 0:
                if (v.tipo != Valor::natural) return false;
                m_item.id = v.u;
                return true;
            case 1:
            case 2:
            case 3: {
                if (v.tipo != Valor::texto) return false;
                std::string& destino = campo == 1 ? m_item.tipo : campo == 2 ? m_item.url : m_item.titulo;
                destino = std::move(*v.s);
                return true;
            }
            case 4:
                if (v.tipo == Valor::inteiro) {
                    m_item.quando = v.i;
                    return true;
                }
                if (v.tipo == Valor::natural && v.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                    m_item.quando = static_cast<std::int64_t>(v.u);
                    return true;
                }
                return false;
            default:
                return false;
        }
    }

    bool escalar(const Valor& v) {
        if (m_pular > 0) return true;
        if (m_nivel != 2) return false;  // a bare value at the top or as an item
        if (m_em_lista) {
            if (m_posicao >= 5) return false;
            return atribuir(m_posicao++, v);
        }
        if (m_campo == kDesconhecido) return true;
        return atribuir(m_campo, v);
    }

    bool abrir(bool lista) {
        if (m_pular > 0) {
            ++m_pular;
            return true;
        }
        if (terminou) return false;
        if (m_nivel == 0) {
            if (!lista) return false;
            m_nivel = 1;
            return true;
        }
        if (m_nivel == 1) {
            m_nivel = 2;
            m_em_lista = lista;
            m_item = Item{};
            m_vistos = 0;
            m_posicao = 0;
            m_campo = kDesconhecido;
            return true;
        }
        // Nested inside an item: only the value of an unknown key may be a container.
        if (m_em_lista || m_campo != kDesconhecido) return false;
        m_pular = 1;
        return true;
    }

    bool fechar(bool lista) {
        if (m_pular > 0) {
            --m_pular;
            // The skipped value ended: the next thing in the object is a key.
            return true;
        }
        if (m_nivel == 1) {
            if (!lista) return false;
            m_nivel = 0;
            terminou = true;
            return true;
        }
        if (m_nivel != 2 || lista != m_em_lista) return false;
        if (lista ? m_posicao != 5 : m_vistos != kTodos) return false;
        itens.push_back(std::move(m_item));
        m_nivel = 1;
        m_campo = kDesconhecido;
        return true;
    }

    int m_nivel = 0;  // 0 outside, 1 in the file's array, 2 in an item
    bool m_em_lista = false;
    int m_pular = 0;  // depth inside the skipped value of an unknown key
    int m_campo = kDesconhecido;
    unsigned m_vistos = 0;
    int m_posicao = 0;
    Item m_item;
};

}  // namespace

std::string arquivo_escrever(const std::vector<Item>& itens) {
    std::string saida;
    std::size_t tamanho = 2;
    for (const auto& it : itens) tamanho += 64 + it.tipo.size() + it.url.size() + it.titulo.size();
    saida.reserve(tamanho);
    saida.push_back('[');
    bool primeiro = true;
    for (const auto& it : itens) {
        if (!primeiro) saida.push_back(',');
        primeiro = false;
        saida += "{\"id\":";
        saida += std::to_string(it.id);
        saida += ",\"tipo\":";
        base::json_anexar_texto(saida, it.tipo);
        saida += ",\"url\":";
        base::json_anexar_texto(saida, it.url);
        saida += ",\"titulo\":";
        base::json_anexar_texto(saida, it.titulo);
        saida += ",\"quando\":";
        saida += std::to_string(it.quando);
        saida.push_back('}');
    }
    saida.push_back(']');
    return saida;
}

std::optional<std::vector<Item>> arquivo_ler(std::string_view texto) {
    // The parser takes a NUL byte for the end of its input, so what follows one would go unread and be dropped by
    // the next save. No JSON text holds one (inside a string it must be escaped): the file is unreadable.
    if (texto.find('\0') != std::string_view::npos) return std::nullopt;
    Leitor leitor;
    bool ok = false;
    try {
        ok = base::Json::sax_parse(texto.begin(), texto.end(), &leitor, nlohmann::detail::input_format_t::json, true);
    } catch (...) {
        return std::nullopt;
    }
    if (!ok || !leitor.terminou) return std::nullopt;
    return std::move(leitor.itens);
}

std::optional<ListaLida> arquivo_aproveitar(std::string_view texto) {
    if (auto inteiro = arquivo_ler(texto)) {
        ListaLida r;
        r.aproveitamento.aproveitados = inteiro->size();
        r.itens = std::move(*inteiro);
        return r;
    }
    const auto partes = base::json_lista_partes(texto);
    if (!partes.lista) return std::nullopt;
    ListaLida r;
    r.aproveitamento.fim_perdido = partes.fim_perdido;
    std::string um;
    for (std::string_view parte : partes.itens) {
        // Each item read as a list of one, by the same strict reader.
        um.assign("[").append(parte).append("]");
        auto lido = arquivo_ler(um);
        if (lido && lido->size() == 1) {
            r.itens.push_back(std::move(lido->front()));
        } else {
            ++r.aproveitamento.deixados;
        }
    }
    r.aproveitamento.aproveitados = r.itens.size();
    return r;
}

}  // namespace qel::historico
