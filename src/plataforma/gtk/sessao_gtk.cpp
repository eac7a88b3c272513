// The desktop's session through the toolkit's application object: a GtkApplication that is never run (the process
// has its own loop and its own single instance), registered on the session bus only to join the desktop's session
// manager (register-session) and to hold a logout with the toolkit's inhibit call. GTK answers the manager's
// QueryEndSession itself, after its "query-end" signal, which is where the application hears that the session
// is about to end; a held session stays held until the person answers (the manager shows the reason meanwhile).
// When the session ends, held or not, the manager sends its clients EndSession; GTK answers it and only quits the
// loop of an application it runs, which is not this one: the signal is heard here too. (The manager's later Stop
// always follows an EndSession, and is also sent to other clients of a session that goes on.)
//
// Without a session bus address in the environment there is nothing to join, and nothing is tried: on X11 GLib
// would otherwise start a bus of its own for the display (autolaunch), a process that outlives the application.
#include "plataforma/gtk/estado_gtk.hpp"

#include "base/log.hpp"
#include "base/protegido.hpp"

#include <cstdlib>

namespace plataforma::gtk {

namespace {

struct SessaoGtk {
    GtkApplication* app = nullptr;
    guint cookie = 0;
    App::AoFimDeSessao ao_fim;
    bool terminou = false;
};

SessaoGtk& sessao() {
    static SessaoGtk s;
    return s;
}

void fim(App::FimDeSessao f) {
    auto& s = sessao();
    if (s.terminou) return;
    if (f == App::FimDeSessao::terminando) s.terminou = true;
    if (s.ao_fim) base::executar_protegido("plataforma", "fim da sessão", [f] { sessao().ao_fim(f); });
}

}  // namespace

void sessao_ligar(const std::string& identificador, App::AoFimDeSessao ao_fim) {
    auto& s = sessao();
    s.ao_fim = std::move(ao_fim);
    if (s.app) return;
    const char* barramento = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!barramento || !*barramento || !g_application_id_is_valid(identificador.c_str())) return;
    s.app = gtk_application_new(identificador.c_str(), G_APPLICATION_NON_UNIQUE);
    g_object_set(s.app, "register-session", TRUE, nullptr);
    g_signal_connect(s.app, "query-end", G_CALLBACK(+[](GtkApplication*, gpointer) { fim(App::FimDeSessao::vai_terminar); }), nullptr);
    GError* erro = nullptr;
    if (!g_application_register(G_APPLICATION(s.app), nullptr, &erro)) {
        base::log("plataforma", "sem o gerente de sessão: {}", erro ? erro->message : "?");
        if (erro) g_error_free(erro);
        g_clear_object(&s.app);
        return;
    }
    // The manager's own name as the sender: no other program on the bus ends the session.
    GDBusConnection* conexao = g_application_get_dbus_connection(G_APPLICATION(s.app));
    if (!conexao) return;
    g_dbus_connection_signal_subscribe(
        conexao, "org.gnome.SessionManager", "org.gnome.SessionManager.ClientPrivate", "EndSession", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer) {
            fim(App::FimDeSessao::terminando);
        },
        nullptr, nullptr);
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
