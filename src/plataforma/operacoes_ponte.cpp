// Windows and webviews by label for internal pages: reading each operation's arguments, and the rules every back
// end shares (only our pages are ever loaded, a label names one thing, unknown labels are errors).
#include "plataforma/operacoes_ponte.hpp"

#include "base/json.hpp"
#include "plataforma/plataforma.hpp"  // Janelas, Webviews

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace plataforma {

namespace {

using Resultado = std::expected<std::string, std::string>;
// The JSON answer of an operation that succeeded with nothing to tell.
const std::string kNull = "null";
constexpr std::string_view kErroSemComposicao = "a tela não tem compositor: a janela transparente sairia opaca";

// An unexpected converts to a std::expected of whatever value type, so helpers that answer text,
// numbers or cursors can all return this.
std::unexpected<std::string> erro(std::string texto) { return std::unexpected(std::move(texto)); }

// The arguments of one operation, read by key; the first key that is missing or of the wrong kind is the error.
class Args {
public:
    // Keeps a reference, not a copy: the JSON object must outlive the reader.
    explicit Args(const base::Json& j) : m_j(j) {}
    // An empty text counts as missing, so a label or page name that passes here has at least one
    // character.
    std::expected<std::string, std::string> texto(const char* chave) const {
        auto it = m_j.find(chave);
        if (it == m_j.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
            return erro(std::string("argumento `") + chave + "` ausente ou inválido");
        return it->get<std::string>();
    }
    // Takes whole and fractional numbers alike. Infinity and NaN are refused, so the max and clamp
    // calls further on work on finite values.
    std::expected<double, std::string> numero(const char* chave) const {
        auto it = m_j.find(chave);
        if (it == m_j.end() || !it->is_number() || !std::isfinite(it->get<double>()))
            return erro(std::string("argumento `") + chave + "` ausente ou inválido");
        return it->get<double>();
    }
    // Two layers: the outer one carries the error, the inner one tells whether the number was
    // given. Absent and null both mean not given, while a value of the wrong kind is still an
    // error. Callers therefore test *x for presence and read the number with **x.
    std::expected<std::optional<double>, std::string> numero_opcional(const char* chave) const {
        if (!m_j.contains(chave) || m_j.at(chave).is_null()) return std::optional<double>{};
        auto n = numero(chave);
        if (!n) return std::unexpected(n.error());
        return std::optional<double>(*n);
    }
    // Absent or null gives the default; other kinds are not converted, so 0 or "true" is an error.
    std::expected<bool, std::string> flag(const char* chave, bool padrao) const {
        auto it = m_j.find(chave);
        if (it == m_j.end() || it->is_null()) return padrao;
        if (!it->is_boolean()) return erro(std::string("argumento `") + chave + "` ausente ou inválido");
        return it->get<bool>();
    }

private:
    const base::Json& m_j;
};

// ASCII ranges written out, so the answer does not depend on the locale and bytes of accented
// letters are refused. A colon is not in the set, which keeps a scheme such as https: out of a
// page name.
bool caractere_do_caminho(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' ||
           c == '/';
}
// Neither ? nor # is here, so a second question mark or a fragment refuses the page.
bool caractere_da_consulta(char c) { return caractere_do_caminho(c) || c == '=' || c == '&' || c == '%' || c == '+' || c == '~'; }

// Each argument is read before the webview is touched, so one that is missing or of the wrong kind
// changes nothing. Width and height may be left out to move without resizing.
Resultado posicionar_webview(Webviews& w, const Args& a) {
    auto rotulo = a.texto("rotulo");
    if (!rotulo) return erro(rotulo.error());
    auto x = a.numero("x");
    if (!x) return erro(x.error());
    auto y = a.numero("y");
    if (!y) return erro(y.error());
    auto largura = a.numero_opcional("largura");
    if (!largura) return erro(largura.error());
    auto altura = a.numero_opcional("altura");
    if (!altura) return erro(altura.error());
    auto elevar = a.flag("elevar", false);
    if (!elevar) return erro(elevar.error());
    if (!w.existe(*rotulo)) return erro("webview não encontrada");
    // Size first: a tab shown at a new place is never drawn there at its old size.
    if (*largura || *altura) {
        // A width of 300 with no height stops here, before the size or the place changes.
        if (!*largura || !*altura) return erro("largura e altura vão juntas");
        if (!w.redimensionar(*rotulo, **largura, **altura)) return erro("a webview recusou o tamanho");
    }
    if (!w.posicionar(*rotulo, *x, *y)) return erro("a webview recusou a posição");
    if (*elevar && !w.empilhar({*rotulo})) return erro("a webview não subiu");
    return kNull;
}

// Several tabs in one message (showing a tab moves every other out of sight): each item as posicionar_webview;
// an item whose webview has gone (a tab closed meanwhile) is skipped, a malformed one refuses the whole list
// before anything moves.
Resultado posicionar_webviews(Webviews& w, const base::Json& corpo) {
    auto it = corpo.find("itens");
    if (it == corpo.end() || !it->is_array()) return erro("argumento `itens` ausente ou inválido");
    // With each label known to be a string, the get_ref in the next loop cannot meet another kind.
    for (const auto& item : *it)
        if (!item.is_object() || !item.contains("rotulo") || !item.at("rotulo").is_string())
            return erro("item de `itens` inválido");
    for (const auto& item : *it) {
        // Without this test a closed tab's item would come back from posicionar_webview as an
        // error and end the loop, leaving the tabs after it unplaced.
        if (!w.existe(item.at("rotulo").get_ref<const std::string&>())) continue;
        auto r = posicionar_webview(w, Args(item));
        if (!r) return r;
    }
    return kNull;
}

// What every operation that makes a webview reads first: its label and the address of the page of ours it loads.
struct Nova {
    std::string rotulo;
    std::string url;
};
// The page sends a name, never a full address: pagina_interna builds the address, and a name it
// refuses ends the creation before a window or webview exists.
std::expected<Nova, std::string> rotulo_e_pagina(const Args& a) {
    auto rotulo = a.texto("rotulo");
    if (!rotulo) return std::unexpected(rotulo.error());
    auto pagina = a.texto("pagina");
    if (!pagina) return std::unexpected(pagina.error());
    auto url = pagina_interna(*pagina);
    if (!url) return std::unexpected(std::string("página interna inválida"));
    return Nova{std::move(*rotulo), std::move(*url)};
}

// Puts a new webview inside the window that asked, at the given area. Unlike posicionar_webview,
// all four numbers are required here.
Resultado criar_webview(Webviews& w, std::string_view janela, const Args& a) {
    auto nova = rotulo_e_pagina(a);
    if (!nova) return erro(nova.error());
    const auto& [rotulo, url] = *nova;
    Retangulo area;
    // Pairs each key with the field it fills; the keys are read in this order, so the first bad
    // one is the one named in the error.
    for (auto [chave, campo] : {std::pair{"x", &area.x}, {"y", &area.y}, {"largura", &area.largura}, {"altura", &area.altura}}) {
        auto n = a.numero(chave);
        if (!n) return erro(n.error());
        *campo = *n;
    }
    // A negative size becomes 0 instead of an error; x and y keep their sign.
    area.largura = std::max(0.0, area.largura);
    area.altura = std::max(0.0, area.altura);
    // The label is the key by which later operations find the webview, so one in use is refused
    // before anything is created.
    if (w.existe(rotulo)) return erro("rótulo em uso");
    OpcoesWebview o;
    o.url = url;
    o.interna = true;
    o.area = area;
    if (!w.criar(rotulo, std::string(janela), o)) return erro("a janela recusou a webview");
    return kNull;
}

// Takes only # and six hex digits, in either case: "#ff8000" gives 255, 128, 0, while the short
// "#fff" fails on its length.
std::optional<CorFundo> cor_hex(const std::string& t) {
    if (t.size() != 7 || t[0] != '#') return std::nullopt;
    auto digito = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::uint8_t v[3];
    // Channel i sits at characters 1 + 2i and 2 + 2i. For "#ff8000", i = 1 reads "80", which is 8
    // * 16 + 0 = 128.
    for (int i = 0; i < 3; ++i) {
        const int a = digito(t[1 + 2 * i]), b = digito(t[2 + 2 * i]);
        if (a < 0 || b < 0) return std::nullopt;
        v[i] = static_cast<std::uint8_t>(a * 16 + b);
    }
    return CorFundo{v[0], v[1], v[2]};
}

// Two hands and the head are three; a few more leave room, and a page cannot make the window draw thousands.
constexpr std::size_t kMaxCursores = 8;

// Reads one item of `cursores`. Only x and y are required; an absent or null color or frame leaves
// the field as CursorDesenhado starts it.
std::expected<CursorDesenhado, std::string> ler_cursor(const base::Json& j) {
    if (!j.is_object()) return erro("argumento `cursores` ausente ou inválido");
    const Args a(j);
    CursorDesenhado c;
    auto x = a.numero("x");
    if (!x) return erro(x.error());
    auto y = a.numero("y");
    if (!y) return erro(y.error());
    c.x = *x;
    c.y = *y;
    if (auto it = j.find("cor"); it != j.end() && !it->is_null()) {
        // A value that is not text takes the same path as a badly written color, so both give one
        // error.
        auto cor = it->is_string() ? cor_hex(it->get<std::string>()) : std::nullopt;
        if (!cor) return erro("argumento `cor` ausente ou inválido");
        c.cor = *cor;
    }
    struct Flag {
        const char* chave;
        bool* campo;
    };
    // The JSON key and the field can differ in spelling (emBotao fills em_botao), so the table
    // names both.
    for (const Flag& f : {Flag{"pinca", &c.pinca}, Flag{"emBotao", &c.em_botao}, Flag{"parado", &c.parado}}) {
        auto v = a.flag(f.chave, false);
        if (!v) return erro(v.error());
        *f.campo = *v;
    }
    auto miolo = a.numero_opcional("miolo");
    if (!miolo) return erro(miolo.error());
    // Absent, null and negative all end as 0.
    c.miolo = std::max(0.0, miolo->value_or(0));
    // The frame is optional as a whole, but once given it needs all five numbers.
    if (auto it = j.find("moldura"); it != j.end() && !it->is_null()) {
        if (!it->is_object()) return erro("argumento `moldura` ausente ou inválido");
        const Args m(*it);
        CursorDesenhado::Moldura q;
        for (auto [chave, campo] : {std::pair{"x", &q.x}, std::pair{"y", &q.y}, std::pair{"w", &q.largura},
                                    std::pair{"h", &q.altura}, std::pair{"a", &q.opacidade}}) {
            auto v = m.numero(chave);
            if (!v) return erro(v.error());
            *campo = *v;
        }
        q.largura = std::max(0.0, q.largura);
        q.altura = std::max(0.0, q.altura);
        // An opacity of 1.5 becomes 1 and one of -0.2 becomes 0.
        q.opacidade = std::clamp(q.opacidade, 0.0, 1.0);
        // Assigned only after the five numbers were read and limited, so a cursor never carries a
        // half-filled frame.
        c.moldura = q;
    }
    return c;
}

// The whole list is read before the window is called, so one bad cursor refuses the message and no
// part of it is drawn. An empty list is valid and is passed on as such.
Resultado desenhar_cursores(Janelas& j, const base::Json& corpo) {
    auto rotulo = Args(corpo).texto("rotulo");
    if (!rotulo) return erro(rotulo.error());
    // Without a theme the cursors are drawn for the dark one; a name other than claro or escuro is
    // an error, not a fallback.
    bool escuro = true;
    if (auto it = corpo.find("tema"); it != corpo.end() && !it->is_null()) {
        if (!it->is_string() || (*it != "claro" && *it != "escuro")) return erro("argumento `tema` ausente ou inválido");
        escuro = *it == "escuro";
    }
    auto it = corpo.find("cursores");
    if (it == corpo.end() || !it->is_array()) return erro("argumento `cursores` ausente ou inválido");
    // Tested before the items are read: 8 pass, 9 are refused whole.
    if (it->size() > kMaxCursores) return erro("cursores demais");
    std::vector<CursorDesenhado> cursores;
    for (const auto& c : *it) {
        auto lido = ler_cursor(c);
        if (!lido) return erro(lido.error());
        cursores.push_back(*lido);
    }
    if (!j.desenhar_cursores(*rotulo, std::move(cursores), escuro)) return erro("janela não encontrada");
    return kNull;
}

// Makes a window and the one page that fills it, under the same label. Arguments and refusals come
// first, then the window, its webview, and last the showing.
Resultado criar_janela(Janelas& j, Webviews& webviews, const Args& a) {
    auto nova = rotulo_e_pagina(a);
    if (!nova) return erro(nova.error());
    const auto& [rotulo, url] = *nova;
    OpcoesJanela o;
    o.titulo = rotulo;
    auto largura = a.numero("largura");
    if (!largura) return erro(largura.error());
    auto altura = a.numero("altura");
    if (!altura) return erro(altura.error());
    // The floor is 1 here, not the 0 that criar_webview allows.
    o.largura = std::max(1.0, *largura);
    o.altura = std::max(1.0, *altura);
    auto x = a.numero_opcional("x");
    if (!x) return erro(x.error());
    auto y = a.numero_opcional("y");
    if (!y) return erro(y.error());
    // Compares presence, not value: both or neither. With neither, o.posicao is left unset.
    if (x->has_value() != y->has_value()) return erro("x e y vão juntos");
    if (*x) o.posicao = std::pair{**x, **y};
    struct Flag {
        const char* chave;
        bool* campo;
        bool padrao;
    };
    // The third column is what an omitted key means: a decorated, resizable window with a shadow
    // and a taskbar entry, neither transparent nor kept on top. The key "focada" sets whether the
    // window can take focus.
    for (const Flag& f :
         {Flag{"transparente", &o.transparente, false}, Flag{"decorada", &o.decorada, true},
          Flag{"sempreNoTopo", &o.sempre_no_topo, false}, Flag{"naBarraDeTarefas", &o.na_barra_tarefas, true},
          Flag{"focada", &o.focavel, true}, Flag{"redimensionavel", &o.redimensionavel, true}, Flag{"sombra", &o.sombra, true}}) {
        auto v = a.flag(f.chave, f.padrao);
        if (!v) return erro(v.error());
        *f.campo = *v;
    }
    // Lets the page prefer no window to an opaque one. It counts only together with
    // `transparente`; without it, a screen with no compositor still gets the window.
    auto so_transparente = a.flag("soTransparente", false);
    if (!so_transparente) return erro(so_transparente.error());
    // The label will name both a window and a webview, so it must be free in both lists.
    if (j.existe(rotulo) || webviews.existe(rotulo)) return erro("rótulo em uso");
    if (o.transparente && *so_transparente && !j.tela_composta()) return erro(std::string(kErroSemComposicao));
    if (!j.criar(rotulo, o)) return erro("o sistema recusou a janela");
    OpcoesWebview w;
    w.url = url;
    w.interna = true;
    // The webview follows the window: an opaque page would cover a transparent window's
    // background.
    w.transparente = o.transparente;
    // The first argument is the webview's label and the second its window's, here the same. The
    // window must exist by now, which is why it is created first.
    if (!webviews.criar(rotulo, rotulo, w)) {
        (void)j.destruir(rotulo);
        // The window was destroyed just above, so a failed creation leaves no empty window behind
        // holding the label.
        return erro("a janela recusou a sua página");
    }
    (void)j.mostrar(rotulo);
    // Reached with the window and its webview both made; the result of showing it does not change
    // the answer.
    return kNull;
}

}  // namespace

std::optional<std::string> pagina_interna(std::string_view pagina) {
    const auto q = pagina.find('?');
    // With no question mark q is npos, and substr then takes the whole text as the path.
    const auto caminho = pagina.substr(0, q);
    // Two dots are refused wherever they stand in the path, even inside a name such as "a..b". The
    // query is not held to this rule.
    if (caminho.empty() || caminho.front() == '/' || caminho.find("..") != std::string_view::npos ||
        caminho.find("//") != std::string_view::npos)
        return std::nullopt;
    for (char c : caminho)
        if (!caractere_do_caminho(c)) return std::nullopt;
    // The guard is needed because npos + 1 wraps to 0, which would read the path again as a query.
    // An empty query after the question mark passes.
    if (q != std::string_view::npos)
        for (char c : pagina.substr(q + 1))
            if (!caractere_da_consulta(c)) return std::nullopt;
    return "qel://app/" + std::string(pagina);
}

// Finds the operation by name, reads its arguments and answers JSON text or an error sentence.
// `janela_origem` matters only to webview_criar; the other operations name their target in
// `rotulo`.
std::expected<std::string, std::string> operar_por_rotulo(Janelas& j, Webviews& w, std::string_view janela_origem,
                                                          std::string_view op, std::string_view corpo_json) {
    // The arguments must be a JSON object whatever the operation, so this error comes before the
    // one for an unknown name.
    auto corpo = base::json_ler(corpo_json);
    if (!corpo || !corpo->is_object()) return erro("argumentos da operação inválidos");
    // Refers into `corpo`, which lives until the function returns.
    const Args a(*corpo);
    auto so_rotulo = [&]() { return a.texto("rotulo"); };
    if (op == "webview_existe") {
        auto r = so_rotulo();
        if (!r) return erro(r.error());
        return w.existe(*r) ? "true" : "false";
    }
    if (op == "webview_posicionar") return posicionar_webview(w, a);
    if (op == "webviews_posicionar") return posicionar_webviews(w, *corpo);
    if (op == "webview_fechar") {
        auto r = so_rotulo();
        if (!r) return erro(r.error());
        if (!w.fechar(*r)) return erro("webview não encontrada");
        return kNull;
    }
    if (op == "webview_pedir_fechar") {
        auto r = so_rotulo();
        if (!r) return erro(r.error());
        // A request to close has two good outcomes, so the answer is a flag: true when the webview
        // is already closed, false when closing was only asked for. No default label, so a
        // compiler can warn when the enumeration gains a value.
        switch (w.pedir_fechar(*r)) {
            case Webviews::Fechamento::fechada: return std::string("true");
            case Webviews::Fechamento::pedida: return std::string("false");
            // Leaves the switch for the error below, as no webview has the label.
            case Webviews::Fechamento::inexistente: break;
        }
        return erro("webview não encontrada");
    }
    if (op == "webview_focar") {
        auto r = so_rotulo();
        if (!r) return erro(r.error());
        if (!w.focar(*r)) return erro("webview não encontrada");
        return kNull;
    }
    if (op == "webview_criar") return criar_webview(w, janela_origem, a);
    if (op == "janela_criar") return criar_janela(j, w, a);
    if (op == "janela_existe") {
        auto r = so_rotulo();
        if (!r) return erro(r.error());
        return j.existe(*r) ? "true" : "false";
    }
    if (op == "janela_mover") {
        auto r = so_rotulo();
        if (!r) return erro(r.error());
        auto x = a.numero("x");
        if (!x) return erro(x.error());
        auto y = a.numero("y");
        if (!y) return erro(y.error());
        // Negative coordinates are passed on as they are; only the sizes in these operations are
        // limited.
        if (!j.mover(*r, *x, *y)) return erro("janela não encontrada");
        return kNull;
    }
    if (op == "janela_ignorar_cursor") {
        auto r = so_rotulo();
        if (!r) return erro(r.error());
        // The label alone turns ignoring on; the page must send false to undo it.
        auto ignorar = a.flag("ignorar", true);
        if (!ignorar) return erro(ignorar.error());
        if (!j.ignorar_cursor(*r, *ignorar)) return erro("janela não encontrada");
        return kNull;
    }
    if (op == "janela_redimensionar") {
        auto r = so_rotulo();
        if (!r) return erro(r.error());
        auto largura = a.numero("largura");
        if (!largura) return erro(largura.error());
        auto altura = a.numero("altura");
        if (!altura) return erro(altura.error());
        // The same floor as at creation: a width of 0 or -5 becomes 1.
        if (!j.redimensionar(*r, std::max(1.0, *largura), std::max(1.0, *altura))) return erro("janela não encontrada");
        return kNull;
    }
    if (op == "janela_mostrar") {
        auto r = so_rotulo();
        if (!r) return erro(r.error());
        // One operation shows and hides: with the key left out it shows, with false it hides.
        auto mostrar = a.flag("mostrar", true);
        if (!mostrar) return erro(mostrar.error());
        if (!(*mostrar ? j.mostrar(*r) : j.esconder(*r))) return erro("janela não encontrada");
        return kNull;
    }
    // Takes the whole object instead of `a`, because the cursor list is nested and Args reads only
    // texts, numbers and flags.
    if (op == "janela_desenhar_cursores") return desenhar_cursores(j, *corpo);
    if (op == "janela_destruir") {
        auto r = so_rotulo();
        if (!r) return erro(r.error());
        if (!j.destruir(*r)) return erro("janela não encontrada");
        return kNull;
    }
    return erro("operação desconhecida");
}

}  // namespace plataforma
