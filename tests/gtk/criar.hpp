#pragma once
// The GTK back end for a test, as the executable makes it (GTK is initialised once per process; each call builds a
// fresh back end).
#include "plataforma/gtk/plataforma_gtk.hpp"

#include <memory>

namespace qel::testes {

inline std::unique_ptr<plataforma::Plataforma> criar_gtk() {
    int argc = 1;
    static char nome[] = "qel_gtk_testes";
    char* args[] = {nome, nullptr};
    char** argv = args;
    return plataforma::gtk::criar(argc, argv);
}

}  // namespace qel::testes
