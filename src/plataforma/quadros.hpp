#pragma once
// Which frames an internal page may show. An internal webview carries the command bridge, so it shows nothing but
// our own pages; the one exception is a frame whose address starts with an address the application named for that
// page (the video host's embed player in the shell's feed and watch page). Such a frame is the site's, not ours:
// the bridge is injected in the top frame only, the scheme's handler answers no other origin
// (esquema_interno.hpp), and the page sandboxes the frame. The top document of an internal webview is never let
// go to one of these addresses (only a frame may show one), the same on every back end.
#include <span>
#include <string>
#include <string_view>

namespace plataforma {

// Whether `endereco` may load in a frame of an internal page that names `permitidos`: an http(s) address with the
// same scheme, host and port as one of them, whose path starts with that one's path. Each allowed address is an
// origin and a path that ends in "/" ("https://www.youtube.com/embed/"); one written otherwise allows nothing.
[[nodiscard]] bool quadro_permitido(std::span<const std::string> permitidos, std::string_view endereco);

}  // namespace plataforma
