// The system side of the GTK back end: priorities, memory figures, the engine's processes, the window in front
// (X11; its changes as the window manager records them, frente_gtk.cpp) and the autostart entry (XDG).
#include "plataforma/biblioteca_dl.hpp"
#include "plataforma/gtk/estado_gtk.hpp"

#include <glib.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace plataforma::gtk {

namespace {

// Figures of /proc/meminfo or /proc/<pid>/status, in kB, by their keys ("MemTotal:"), read in one pass.
template <std::size_t N>
std::array<std::optional<std::uint64_t>, N> campos_kb(const std::string& caminho, const std::array<std::string_view, N>& chaves) {
    std::array<std::optional<std::uint64_t>, N> r{};
    std::size_t faltam = N;
    std::ifstream f(caminho);
    for (std::string linha; faltam > 0 && std::getline(f, linha);) {
        for (std::size_t i = 0; i < N; ++i) {
            if (r[i] || !linha.starts_with(chaves[i])) continue;
            std::string_view resto(linha);
            resto.remove_prefix(chaves[i].size());
            while (!resto.empty() && resto.front() == ' ') resto.remove_prefix(1);
            std::uint64_t v = 0;
            auto [p, ec] = std::from_chars(resto.data(), resto.data() + resto.size(), v);
            if (ec == std::errc()) r[i] = v;
            --faltam;
            break;
        }
    }
    return r;
}
std::optional<std::uint64_t> campo_kb(const std::string& caminho, std::string_view chave) {
    return campos_kb<1>(caminho, {chave})[0];
}

std::string ler_texto(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::string s;
    std::getline(f, s);
    return s;
}

// The parent pid of a process, from <proc>/<pid>/stat (the field after the parenthesised name).
std::optional<std::uint32_t> pai_de(const std::filesystem::path& proc, std::uint32_t pid) {
    std::ifstream f(proc / std::to_string(pid) / "stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto fim = s.rfind(')');
    if (fim == std::string::npos) return std::nullopt;
    std::istringstream in(s.substr(fim + 1));
    std::string estado;
    std::uint32_t pai = 0;
    if (!(in >> estado >> pai)) return std::nullopt;
    return pai;
}

std::optional<std::uint32_t> pid_de(std::string_view texto) {
    std::uint32_t pid = 0;
    auto [p, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), pid);
    if (erro != std::errc() || p != texto.data() + texto.size()) return std::nullopt;
    return pid;
}

// The children of process `eu`: the kernel lists each thread's own in <proc>/<eu>/task/<tid>/children (a child
// whose thread ended passes to another thread of the process). Where the kernel keeps no such lists, every process
// of <proc> is looked at for its parent, hundreds of files where the lists are a few.
std::vector<std::uint32_t> filhos_de(const std::filesystem::path& proc, std::uint32_t eu) {
    std::vector<std::uint32_t> filhos;
    std::error_code ec;
    const auto tarefas = proc / std::to_string(eu) / "task";
    if (std::filesystem::exists(tarefas / std::to_string(eu) / "children", ec)) {
        for (const auto& t : std::filesystem::directory_iterator(tarefas, ec)) {
            std::ifstream f(t.path() / "children");
            for (std::string p; f >> p;)
                if (auto pid = pid_de(p)) filhos.push_back(*pid);
        }
        return filhos;
    }
    for (const auto& e : std::filesystem::directory_iterator(proc, ec)) {
        const auto pid = pid_de(e.path().filename().string());
        if (pid && pai_de(proc, *pid) == eu) filhos.push_back(*pid);
    }
    return filhos;
}

}  // namespace

std::vector<Sistema::ProcessoMotor> processos_motor_de(const std::filesystem::path& proc, std::uint32_t eu) {
    // WebKit's helpers are children of this process; their names say their role. WebKitGTK gives no frame ids per
    // process, so the frame lists stay empty.
    std::vector<Sistema::ProcessoMotor> r;
    for (const auto pid : filhos_de(proc, eu)) {
        const std::string comm = ler_texto(proc / std::to_string(pid) / "comm");
        if (comm.starts_with("WebKitWebProces"))
            r.push_back({pid, 1, {}});
        else if (comm.starts_with("WebKitNetworkPr"))
            r.push_back({pid, 0, {}});
        else if (comm.starts_with("WebKitGPUProces"))
            r.push_back({pid, 4, {}});
    }
    return r;
}

namespace {

class SistemaGtk final : public Sistema {
public:
    ~SistemaGtk() override {
        if (m_x) xcb_disconnect(m_x);
    }
    void prioridade_acima_do_normal() override {
        // A lower nice value needs privileges most users lack; the failure is expected and ignored.
        [[maybe_unused]] const int r = ::setpriority(PRIO_PROCESS, 0, -5);
    }
    // Linux has no per-process memory priority; the page cache and reclaim treat every process alike.
    void prioridade_memoria_normal() override {}
    void prioridade_memoria_baixa() override {}

    std::optional<std::uint64_t> memoria_total_mb() override {
        auto kb = campo_kb("/proc/meminfo", "MemTotal:");
        if (!kb) return std::nullopt;
        return *kb / 1024;
    }
    std::optional<std::uint64_t> memoria_livre_mb() override {
        auto kb = campo_kb("/proc/meminfo", "MemAvailable:");
        if (!kb) return std::nullopt;
        return *kb / 1024;
    }
    std::uint32_t processo_atual() override { return static_cast<std::uint32_t>(::getpid()); }
    std::optional<std::uint64_t> processo_uso_mb(std::uint32_t pid) override {
        const auto campos = campos_kb<3>("/proc/" + std::to_string(pid) + "/status", {"VmRSS:", "RssAnon:", "VmSwap:"});
        if (!campos[0]) return std::nullopt;
        // Private use: anonymous memory plus what was swapped out.
        const std::uint64_t priv = campos[1].value_or(0) + campos[2].value_or(0);
        return std::max(*campos[0], priv) / 1024;
    }
    // An unprivileged process has no hard minimum resident size to ask for (mlock would pin pages for good and
    // is capped by RLIMIT_MEMLOCK), so nothing is reserved.
    bool processo_reservar(std::uint32_t, std::uint64_t, std::uint64_t) override { return false; }
    bool reserva_possivel() override { return false; }
    void processo_soltar(std::uint32_t pid) override {
        if (pid == processo_atual()) malloc_trim(0);
    }
    std::vector<ProcessoMotor> processos_motor() override { return processos_motor_de("/proc", processo_atual()); }

    // The watcher asks from its own thread, over a connection of its own; XCB reports a window that vanished
    // meanwhile as a reply error, without a process-wide error handler.
    std::uint32_t processo_em_frente() override {
        std::lock_guard t(m_trava_x);
        if (!conectar()) return 0;
        // A window manager names the active window on the root. A bare X server has none: the window holding the
        // input focus stands for it, and the pid is read on the first of it and its parents that carries one.
        xcb_window_t janela = 0;
        const auto ativa = propriedade(m_raiz, m_ativa, XCB_ATOM_WINDOW);
        // The answer read from the manager's record changes only with it, and GDK reports each of its changes.
        m_avisada = ativa.has_value() && m_ouvindo.load();
        if (ativa) {
            janela = *ativa;
        } else {
            auto* f = xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr);
            if (!f) return 0;
            janela = f->focus;
            std::free(f);
            if (janela == XCB_INPUT_FOCUS_POINTER_ROOT) janela = sob_o_cursor().value_or(0);
        }
        for (int nivel = 0; janela != 0 && janela != m_raiz && nivel < 32; ++nivel) {
            if (auto pid = propriedade(janela, m_pid, XCB_ATOM_CARDINAL)) return *pid;
            auto* r = xcb_query_tree_reply(m_x, xcb_query_tree(m_x, janela), nullptr);
            if (!r) return 0;
            janela = r->parent;
            std::free(r);
        }
        return 0;
    }
    void frente_ao_mudar(std::function<void()> aviso) override {
        m_ouvinte = frente_ouvir_raiz(std::move(aviso));
        m_ouvindo = m_ouvinte != nullptr;
    }
    bool frente_avisada() override {
        std::lock_guard t(m_trava_x);
        return m_avisada;
    }
    std::optional<std::uint32_t> barra_estado() override { return std::nullopt; }
    void barra_aplicar(std::uint32_t) override {}
    std::optional<RetanguloFisico> barra_retangulo() override { return std::nullopt; }
    std::optional<std::pair<std::int32_t, std::int32_t>> cursor_posicao() override {
        std::lock_guard t(m_trava_x);
        if (!conectar()) return std::nullopt;
        auto* r = xcb_query_pointer_reply(m_x, xcb_query_pointer(m_x, m_raiz), nullptr);
        if (!r) return std::nullopt;
        const std::pair<std::int32_t, std::int32_t> p{r->root_x, r->root_y};
        std::free(r);
        return p;
    }

    std::optional<std::uint64_t> espaco_livre(const std::filesystem::path& pasta) override {
        struct statvfs s {};
        if (::statvfs(pasta.c_str(), &s) != 0) return std::nullopt;
        return static_cast<std::uint64_t>(s.f_bavail) * static_cast<std::uint64_t>(s.f_frsize);
    }
    std::expected<std::shared_ptr<Biblioteca>, std::string> biblioteca_abrir(const std::string& caminho) override {
        return biblioteca_dl_abrir(caminho);
    }
    std::optional<std::string> executavel() override {
        std::error_code ec;
        auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return std::nullopt;
        return p.string();
    }
    // xdg-open with one argument, no shell. The launcher runs through an intermediate child that GLib reaps, so
    // no process or handle stays ours.
    static std::expected<void, std::string> xdg_abrir(const std::string& alvo) {
        gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(alvo.c_str()), nullptr};
        GError* erro = nullptr;
        const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
        if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, &erro)) {
            std::string texto = erro && erro->message ? erro->message : "erro desconhecido";
            if (erro) g_error_free(erro);
            return std::unexpected(std::move(texto));
        }
        return {};
    }
    std::expected<void, std::string> abrir_no_navegador_impl(const std::string& endereco) override { return xdg_abrir(endereco); }
    // A Debian package is an ar archive whose first member is debian-binary.
    FormatoPacote formato_pacote() override { return {"!<arch>\ndebian-binary", ".deb"}; }
    // The desktop's handler for a package is its software installer: it shows the package, asks the user and
    // installs it through the package manager, checking what the package manager checks. That installer is
    // interactive, so nothing here can start the program again after it: the person opens it from the menu.
    std::expected<void, std::string> instalar_pacote_impl(const std::filesystem::path& pacote,
                                                          const std::string& /*executavel*/) override {
        return xdg_abrir(pacote.string());
    }
    std::expected<void, std::string> autoiniciar_registrar(std::string_view id,
                                                           const std::optional<EntradaAutoinicio>& entrada) override {
        const std::filesystem::path pasta = std::filesystem::path(g_get_user_config_dir()) / "autostart";
        const std::filesystem::path arquivo = pasta / (std::string(id) + ".desktop");
        std::error_code ec;
        if (!entrada) {
            std::filesystem::remove(arquivo, ec);
            if (ec) return std::unexpected("não consegui remover " + arquivo.string() + ": " + ec.message());
            return {};
        }
        std::filesystem::create_directories(pasta, ec);
        if (ec) return std::unexpected("não consegui criar " + pasta.string() + ": " + ec.message());
        GKeyFile* k = g_key_file_new();
        const char* g = G_KEY_FILE_DESKTOP_GROUP;
        g_key_file_set_string(k, g, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
        g_key_file_set_string(k, g, G_KEY_FILE_DESKTOP_KEY_NAME, "Qel");
        g_key_file_set_string(k, g, G_KEY_FILE_DESKTOP_KEY_EXEC, entrada->linha_comando.c_str());
        // The session tests TryExec before it runs the entry: after the package is removed, no login tries a
        // program that is gone.
        g_key_file_set_string(k, g, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, entrada->programa.c_str());
        g_key_file_set_boolean(k, g, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
        g_key_file_set_boolean(k, g, G_KEY_FILE_DESKTOP_KEY_NO_DISPLAY, TRUE);
        g_key_file_set_string(k, g, "X-GNOME-Autostart-enabled", "true");
        GError* erro = nullptr;
        // g_key_file_save_to_file writes a temporary file and renames it over the entry.
        const gboolean ok = g_key_file_save_to_file(k, arquivo.c_str(), &erro);
        g_key_file_free(k);
        if (!ok) {
            std::string texto = "não consegui gravar " + arquivo.string() + ": " + (erro ? erro->message : "erro desconhecido");
            if (erro) g_error_free(erro);
            return std::unexpected(std::move(texto));
        }
        return {};
    }

private:
    // The connection, made on first use; false when there is no X server to talk to. Under m_trava_x.
    bool conectar() {
        if (m_x) return true;
        if (m_x_falhou) return false;
        m_x = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_x)) {
            xcb_disconnect(m_x);
            m_x = nullptr;
            m_x_falhou = true;
            return false;
        }
        m_raiz = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        m_ativa = atomo("_NET_ACTIVE_WINDOW");
        m_pid = atomo("_NET_WM_PID");
        return true;
    }
    // The top-level window under the cursor, for a focus that follows the pointer.
    std::optional<xcb_window_t> sob_o_cursor() {
        auto* r = xcb_query_pointer_reply(m_x, xcb_query_pointer(m_x, m_raiz), nullptr);
        if (!r) return std::nullopt;
        const xcb_window_t w = r->child;
        std::free(r);
        return w;
    }
    xcb_atom_t atomo(const char* nome) {
        // Made if missing: the names are fixed, and asking for an atom nobody made yet must not hide it for good.
        auto* r =
            xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, static_cast<std::uint16_t>(std::strlen(nome)), nome), nullptr);
        if (!r) return XCB_ATOM_NONE;
        const xcb_atom_t a = r->atom;
        std::free(r);
        return a;
    }
    std::optional<std::uint32_t> propriedade(xcb_window_t w, xcb_atom_t a, xcb_atom_t tipo) {
        xcb_generic_error_t* erro = nullptr;
        auto* r = xcb_get_property_reply(m_x, xcb_get_property(m_x, 0, w, a, tipo, 0, 1), &erro);
        std::free(erro);
        if (!r) return std::nullopt;
        std::optional<std::uint32_t> v;
        if (r->format == 32 && xcb_get_property_value_length(r) >= 4) v = *static_cast<std::uint32_t*>(xcb_get_property_value(r));
        std::free(r);
        return v;
    }

    std::shared_ptr<void> m_ouvinte;  // the root window's reports of the active window (main thread)
    std::atomic<bool> m_ouvindo{false};
    std::mutex m_trava_x;
    bool m_avisada = false;  // under m_trava_x
    xcb_connection_t* m_x = nullptr;
    bool m_x_falhou = false;
    xcb_window_t m_raiz = 0;
    xcb_atom_t m_ativa = XCB_ATOM_NONE, m_pid = XCB_ATOM_NONE;
};

}  // namespace

std::unique_ptr<Sistema> sistema_criar() { return std::make_unique<SistemaGtk>(); }

}  // namespace plataforma::gtk
