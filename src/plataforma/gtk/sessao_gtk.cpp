// The desktop's session through the toolkit's application object: a GtkApplication that is never run (the process
// has its own loop and its own single instance), registered on the session bus only to join the desktop's session
// manager (register-session) and to hold a logout with the toolkit's inhibit call. GTK answers the manager's
// QueryEndSession itself, after its "query-end" signal, which is where the application hears that the session
// ends; a held session stays held until the person answers (the manager shows the reason meanwhile).
//
// Without a session bus address in the environment there is nothing to join, and nothing is tried: on X11 GLib
// would otherwise start a bus of its own for the display (autolaunch), a process that outlives the application.
#include "plataforma/gtk/estado_gtk.hpp"

#include "base/log.hpp"

#include <cstdlib>

namespace plataforma::gtk {

namespace {

struct SessaoGtk {
    GtkApplication* app = nullptr;
    guint cookie = 0;
    std::function<void()> ao_fim;
};

SessaoGtk& sessao() {
    static SessaoGtk s;
    return s;
}

}  // namespace

void sessao_ligar(const std::string& identificador, std::function<void()> ao_fim) {
    auto& s = sessao();
    s.ao_fim = std::move(ao_fim);
    if (s.app) return;
    const char* barramento = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!barramento || !*barramento || !g_application_id_is_valid(identificador.c_str())) return;
    s.app = gtk_application_new(identificador.c_str(), G_APPLICATION_NON_UNIQUE);
    g_object_set(s.app, "register-session", TRUE, nullptr);
    g_signal_connect(s.app, "query-end", G_CALLBACK(+[](GtkApplication*, gpointer) {
                         if (sessao().ao_fim) base::executar_protegido("plataforma", "fim da sessão", sessao().ao_fim);
                     }),
                     nullptr);
    GError* erro = nullptr;
    if (!g_application_register(G_APPLICATION(s.app), nullptr, &erro)) {
        base::log("plataforma", "sem o gerente de sessão: {}", erro ? erro->message : "?");
        if (erro) g_error_free(erro);
        g_clear_object(&s.app);
    }
}

void sessao_segurar(const std::optional<std::string>& motivo) {
    auto& s = sessao();
    if (!s.app) return;
    if (s.cookie != 0) {
        gtk_application_uninhibit(s.app, s.cookie);
        s.cookie = 0;
    }
    if (motivo) s.cookie = gtk_application_inhibit(s.app, nullptr, GTK_APPLICATION_INHIBIT_LOGOUT, motivo->c_str());
}

}  // namespace plataforma::gtk
