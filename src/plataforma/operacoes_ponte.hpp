#pragma once
// What internal pages do with windows and webviews by label over the bridge (qelHost in the page), the same on
// every back end. Arguments are one JSON object; positions and sizes are logical pixels of the window (webviews)
// or of the screen (windows). Answers are JSON texts; failures are error sentences.
//   webview_existe {rotulo}                                   → flag (attaching to a webview made elsewhere)
//   webview_posicionar {rotulo, x, y, largura?, altura?, elevar?}  moves, sizes and raises a child webview
//   webviews_posicionar {itens: [{rotulo, x, y, ...}, ...]}   the same for several, in one message; items whose
//                                                             webview has gone are skipped
//   webview_fechar {rotulo}                                   closes it (its page ends)
//   webview_pedir_fechar {rotulo}                             a person's close: → true when it closed now, false
//                                                             when the application asks its page first
//   webview_focar {rotulo}                                    gives it the keyboard focus in its window (a page
//                                                             that puts the focus in one of its fields gives its
//                                                             own webview the focus too, or the keys go elsewhere)
//   webview_criar {rotulo, pagina, x, y, largura, altura}     an internal child webview in the caller's window
//   janela_criar {rotulo, pagina, largura, altura, x?, y?, transparente?, decorada?, sempreNoTopo?,
//                 naBarraDeTarefas?, focada?, redimensionavel?, sombra?, soTransparente?}
//                                                             a shown top-level window whose page is ours; the
//                                                             answer comes once it exists, or is the error.
//                                                             soTransparente: refuse a transparent window the
//                                                             screen would paint opaque (no compositing manager)
//   janela_existe {rotulo} → flag;  janela_mover {rotulo, x, y};  janela_ignorar_cursor {rotulo, ignorar};
//   janela_redimensionar {rotulo, largura, altura};  janela_mostrar {rotulo, mostrar};  janela_destruir {rotulo}
//   janela_desenhar_cursores {rotulo, tema?, cursores: [{x, y, cor?, pinca?, emBotao?, parado?, miolo?,
//                             moldura?: {x, y, w, h, a}}, ...]}   the cursors that window paints over its page
//                                                             from now on ([] for none; at most 8); cor
//                                                             "#rrggbb", tema "claro" or "escuro" (default)
// `pagina` is the path of one of our pages with an optional query ("moldura.html?id=site-1-aaaa"): pages never
// name an address of their own, so nothing but our pages ever gets the bridge this way.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace plataforma {

class Janelas;
class Webviews;

// Only the two interfaces, not the whole platform: a back end hands over its windows and webviews and the
// operations never reach back into the rest of it. `janela_origem` is the window of the asking page (a
// webview_criar puts the new webview there).
[[nodiscard]] std::expected<std::string, std::string> operar_por_rotulo(Janelas& janelas, Webviews& webviews,
                                                                        std::string_view janela_origem,
                                                                        std::string_view op, std::string_view corpo_json);

// The address of our page at `pagina`, or none when it is not a plain page path (a scheme, "..", an absolute path,
// a fragment, a character outside the safe set).
[[nodiscard]] std::optional<std::string> pagina_interna(std::string_view pagina);

}  // namespace plataforma
