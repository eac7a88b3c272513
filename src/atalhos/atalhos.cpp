/*
 * Keeps the shortcut list and decoded icons in one state object per application and builds the
 * context submenu from them. Defining a list stores the icons it carries, works out which domains
 * still lack one, and only then replaces the old list. When a menu opens, it works from copies of
 * both, and each item's callback carries its id, the selected text and the page to the event sent
 * on choice.
 */
#include "atalhos/atalhos.hpp"

#include "base/base64.hpp"
#include "base/texto.hpp"
#include "lib/aplicacao.hpp"
#include "plataforma/plataforma.hpp"

namespace qel::atalhos {

namespace {

std::expected<std::string, std::string> texto_obrigatorio(const base::Json& j, const char* chave) {
    auto it = j.find(chave);
    if (it == j.end()) return std::unexpected(std::string("falta o campo ") + chave);
    if (!it->is_string()) return std::unexpected(std::string("o campo ") + chave + " não é texto");
    return it->get<std::string>();
}

}  // namespace

// The first failing field, in the order read, is the one reported. Empty texts are accepted.
std::expected<Atalho, std::string> Atalho::ler_json(const base::Json& j) {
    Atalho a;
    auto id = texto_obrigatorio(j, "id");
    if (!id) return std::unexpected(id.error());
    auto nome = texto_obrigatorio(j, "nome");
    if (!nome) return std::unexpected(nome.error());
    auto dominio = texto_obrigatorio(j, "dominio");
    if (!dominio) return std::unexpected(dominio.error());
    a.id = std::move(*id);
    a.nome = std::move(*nome);
    a.dominio = std::move(*dominio);
    // A missing key and an explicit null both mean no icon; a value of another type rejects the
    // whole shortcut.
    if (auto it = j.find("icone"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) return std::unexpected(std::string("o campo icone não é texto nem null"));
        a.icone = it->get<std::string>();
    }
    return a;
}

void EstadoAtalhos::lista_trocar(std::vector<Atalho> lista) {
    std::lock_guard t(m_trava_lista);
    m_lista = std::move(lista);
}

// The copy is made under the lock, so a caller can walk it while another thread replaces the list.
std::vector<Atalho> EstadoAtalhos::lista() const {
    std::lock_guard t(m_trava_lista);
    return m_lista;
}

void EstadoAtalhos::icone_guardar(const std::string& dominio, std::string png) {
    std::lock_guard t(m_trava_icones);
    m_icones[dominio] = std::move(png);
}

std::unordered_map<std::string, std::string> EstadoAtalhos::icones() const {
    std::lock_guard t(m_trava_icones);
    return m_icones;
}

std::vector<std::string> EstadoAtalhos::dominios_sem_icone(const std::vector<Atalho>& lista) const {
    std::lock_guard t(m_trava_icones);
    std::vector<std::string> faltam;
    // Presence is what counts: a domain stored with empty bytes is not reported as missing.
    for (const auto& a : lista)
        if (!m_icones.contains(a.dominio)) faltam.push_back(a.dominio);
    return faltam;
}

EstadoAtalhos& estado(Aplicacao& app) { return *app.estados.obter_ou_criar<EstadoAtalhos>(); }

std::vector<std::string> atalhos_definir(EstadoAtalhos& estado, std::vector<Atalho> lista) {
    for (const auto& a : lista) {
        // An icon in another format is passed over, so its domain is reported as missing unless an
        // earlier icon is already stored for it.
        if (!a.icone || a.icone->size() < kPrefixoPng.size() || !a.icone->starts_with(kPrefixoPng)) continue;
        auto png = base::base64_decodificar(std::string_view(*a.icone).substr(kPrefixoPng.size()));
        // When decoding fails, an icon stored before for this domain stays in place.
        if (png) estado.icone_guardar(a.dominio, std::move(*png));
    }
    // This has to follow the loop, or domains whose icons just arrived would be reported, and
    // precede the move that gives the list away.
    auto faltam = estado.dominios_sem_icone(lista);
    estado.lista_trocar(std::move(lista));
    return faltam;
}

plataforma::SubmenuSite atalhos_menu_contexto(const EstadoAtalhos& estado, const plataforma::PedidoMenu& pedido, Emitir emitir) {
    using plataforma::ItemMenu;
    const std::string texto = pedido.tem_selecao ? pedido.selecao : std::string();
    const auto lista = estado.lista();
    const auto icones = estado.icones();
    plataforma::SubmenuSite sub;
    // A selection of blanks gets the title for no selection, though the items still pass it on
    // untrimmed.
    sub.rotulo = std::string(base::texto::aparar(texto).empty() ? kSemSelecao : kComSelecao);
    auto comando = [&](std::string rotulo, std::string id) {
        ItemMenu item;
        item.rotulo = std::move(rotulo);
        // The callback owns copies of everything it uses, because it runs after this function has
        // returned.
        item.escolher = [emitir, id = std::move(id), texto, pagina = pedido.pagina] { emitir(id, texto, pagina); };
        return item;
    };
    for (const auto& a : lista) {
        ItemMenu item = comando(a.nome, a.id);
        // Icons are keyed by domain, so two shortcuts to the same domain show the same one.
        if (auto it = icones.find(a.dominio); it != icones.end() && !it->second.empty()) item.icone_png = it->second;
        sub.itens.push_back(std::move(item));
    }
    // Without shortcuts there is no separator, and the configure item stands alone.
    if (!sub.itens.empty()) sub.itens.push_back(ItemMenu{ItemMenu::Tipo::separador, "", std::nullopt, nullptr});
    sub.itens.push_back(comando(std::string(kConfigurar), std::string(kIdConfigurar)));
    return sub;
}

void atalhos_instalar_menu(Aplicacao& app) {
    // The handler holds `app` by reference, so `app` must outlive it. State is read at each
    // opening, so a new list or a late icon shows up in the next menu.
    app.plataforma.webviews().ao_menu([&app](const plataforma::PedidoMenu& p) -> std::optional<plataforma::SubmenuSite> {
        return atalhos_menu_contexto(estado(app), p,
                                     [&app](const std::string& id, const std::string& texto, const std::string& pagina) {
                                         base::Json ev = base::Json::object();
                                         ev["id"] = id;
                                         ev["texto"] = texto;
                                         ev["pagina"] = pagina;
                                         app.plataforma.eventos().emitir("atalho-escolhido", base::json_texto(ev));
                                     });
    });
}

}  // namespace qel::atalhos
