#pragma once
// What a page may be granted when it asks the engine for a device or a feature. Only our own pages
// (qel://app/, in an internal webview, which is the only kind that carries the bridge) may open the camera (hand
// control) and the microphone (voice). Sites, screen capture, location, notifications and every other request are
// refused, the same on every back end.
#include <string_view>

namespace plataforma {

enum class PedidoPermissao { camera, microfone, camera_e_microfone, tela, outro };
enum class DecisaoPermissao { permitir, negar };

// `uri` is the address the requesting webview shows now; `interna` whether it was made as an internal webview.
[[nodiscard]] DecisaoPermissao decidir_permissao(std::string_view uri, bool interna, PedidoPermissao pedido);

}  // namespace plataforma
