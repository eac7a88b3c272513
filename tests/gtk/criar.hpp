#pragma once
// The GTK back end for a test, as the executable makes it (GTK is initialised once per process; each call builds a
// fresh back end), and the internal start page the page-driving tests open.
#include "plataforma/gtk/plataforma_gtk.hpp"

#include <memory>
#include <string>

namespace qel::testes {

inline std::unique_ptr<plataforma::Plataforma> criar_gtk() {
    int argc = 1;
    static char nome[] = "qel_gtk_testes";
    char* args[] = {nome, nullptr};
    char** argv = args;
    return plataforma::gtk::criar(argc, argv);
}

// The internal start page with its command bridge. `capacidades` are the page's flags: with the test log on, the
// page reports its load through teste_marca.
inline plataforma::OpcoesWebview pagina_inicial(std::string capacidades = R"({"registroTeste":true})") {
    plataforma::OpcoesWebview o;
    o.url = "qel://app/index.html";
    o.interna = true;
    o.capacidades_json = std::move(capacidades);
    return o;
}

}  // namespace qel::testes
