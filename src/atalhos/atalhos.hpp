#pragma once
// The user's site shortcuts as the back end keeps them: the latest list the shell page sent, one PNG icon per
// domain, and the submenu they make at the top of every site tab's right-click menu.
#include "plataforma/filtro_menu.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.hpp"

namespace qel {
struct Aplicacao;
namespace despacho {
class Tabela;
}
}  // namespace qel

namespace qel::atalhos {

struct Atalho {
    std::string id;
    std::string nome;
    std::string dominio;
    std::optional<std::string> icone;
    static std::expected<Atalho, std::string> ler_json(const base::Json& j);
};

inline constexpr std::string_view kPrefixoPng = "data:image/png;base64,";
inline constexpr std::string_view kComSelecao = "Levar o texto grifado para";
inline constexpr std::string_view kSemSelecao = "Atalhos da Qel";
inline constexpr std::string_view kConfigurar = "Configurar atalhos\u2026";
inline constexpr std::string_view kIdConfigurar = "configurar";

// Each guarded by a lock of its own; no operation holds both.
class EstadoAtalhos {
public:
    void lista_trocar(std::vector<Atalho> lista);
    [[nodiscard]] std::vector<Atalho> lista() const;
    void icone_guardar(const std::string& dominio, std::string png);
    [[nodiscard]] std::unordered_map<std::string, std::string> icones() const;
    // Under the icons' lock: the `dominio` of every shortcut with no icon, in order, repeats included.
    [[nodiscard]] std::vector<std::string> dominios_sem_icone(const std::vector<Atalho>& lista) const;

private:
    mutable std::mutex m_trava_lista;
    std::vector<Atalho> m_lista;
    mutable std::mutex m_trava_icones;
    std::unordered_map<std::string, std::string> m_icones;
};

[[nodiscard]] EstadoAtalhos& estado(Aplicacao& app);

// The command's steps up to the download: stores the PNG data URLs, replaces the list, answers the domains left
// without an icon.
[[nodiscard]] std::vector<std::string> atalhos_definir(EstadoAtalhos& estado, std::vector<Atalho> lista);

// The submenu for a menu opening on a page, from copies of the list and the icons. `emitir(id, texto, pagina)`
// is what choosing an item does.
using Emitir = std::function<void(const std::string& id, const std::string& texto, const std::string& pagina)>;
[[nodiscard]] plataforma::SubmenuSite atalhos_menu_contexto(const EstadoAtalhos& estado, const plataforma::PedidoMenu& pedido,
                                                            Emitir emitir);

// Hands every site tab's menu to atalhos_menu_contexto; the choice emits `atalho-escolhido` to every window.
void atalhos_instalar_menu(Aplicacao& app);

void registrar_comandos(despacho::Tabela& tabela);

}  // namespace qel::atalhos
