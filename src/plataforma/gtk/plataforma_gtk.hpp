#pragma once
// The real back end: GTK 3, WebKitGTK 4.1 and X11. The one header outside gtk/ may include to pick it; it brings
// no GTK header.
#include "plataforma/plataforma.hpp"

#include <memory>

namespace plataforma::gtk {

// Initialises GTK (argc/argv may lose the options GTK takes) and builds the back end. Answers null when there is
// no display to open.
[[nodiscard]] std::unique_ptr<Plataforma> criar(int& argc, char**& argv);

}  // namespace plataforma::gtk
