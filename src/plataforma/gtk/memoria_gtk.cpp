// The memory watch of the pages' web processes. A page's process tells its view which process it is (the web-process
// extension's "qel-processo", sent again whenever the page moves to a new process); a thread of ours looks at the
// resident memory of every such process (each as often as its distance from its limit asks: olhada_seguinte), and
// ends at once the one that has gone past the limit
// of its view (limite_da_vista_mb: a site's is the figure the engine's own memory-pressure rules work from; one of our
// own pages in a tab, the office editors on a person's file, may take more), whether its tab is on screen or not. The engine itself only drops caches there, and looks seldom: a page that kept
// allocating took 20 GB of a 24 GB machine before anything stopped it. The views of an ended process show the
// failure page with the memory reason (sinais_gtk.cpp, memoria_encerrou).
//
// A thread and not the main loop: the main thread may be held up (a long task of ours, or the very memory pressure
// this watch is there to prevent) and the watch must not wait for it. The thread only reads /proc and signals.
//
// Each process is held by a pidfd opened when it is first told and checked to be a WebKit web process started by
// this process, so the signal reaches that process and no other, even once its number is used again. A process any
// of our own pages lives in (an internal view) is never ended.
#include "base/log.hpp"
#include "plataforma/gtk/estado_gtk.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

namespace plataforma::gtk {

namespace {

// Near its limit a process is looked at every kOlhadaMemoria: at 1 GB/s (a page that allocates 50 MiB every 50 ms)
// it passes the limit by a quarter of a gigabyte at most before it is seen; reading a process's statm costs
// microseconds and takes no lock of that process's memory.
constexpr auto kOlhadaMemoria = std::chrono::milliseconds(250);
// Far from its limit a process is looked at less often: a page that allocates up to 2 GB/s cannot reach the limit
// before the next look, so it is still seen within kOlhadaMemoria of passing it; an idle site far below its limit
// costs a look a second, not four. The longest wait caps what a faster page may take past the limit unseen.
constexpr std::uint64_t kRitmoMaximoMbPorMs = 2;
constexpr auto kOlhadaMaxima = std::chrono::milliseconds(1000);
constexpr std::string_view kModuloMemoria = "memoria";
// The name the engine gives its web processes, as the kernel keeps it (15 characters).
constexpr std::string_view kNomeProcessoWeb = "WebKitWebProces";
// The ended processes remembered for their views' end, newest last.
constexpr std::size_t kEncerradosLembrados = 64;

// pidfds through their system calls: the C library's header of this system declares them without C linkage.
int pidfd_abrir(std::uint32_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u)); }
bool pidfd_encerrar(int fd) { return ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0u) == 0; }

// Reads a small /proc file whole; empty when it cannot be read.
std::string ler_arquivo_proc(const std::string& caminho) {
    const int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buf[512];
    std::string s;
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return s;
}

}  // namespace

std::chrono::milliseconds olhada_seguinte(std::optional<std::uint64_t> uso_mb, std::uint64_t limite_mb) {
    if (!uso_mb || *uso_mb >= limite_mb) return kOlhadaMemoria;
    // What is left below the limit, at the fastest a page is expected to allocate (MiB per millisecond).
    const auto falta = std::chrono::milliseconds((limite_mb - *uso_mb) / kRitmoMaximoMbPorMs);
    return std::clamp(falta, std::chrono::milliseconds(kOlhadaMemoria), std::chrono::milliseconds(kOlhadaMaxima));
}

std::optional<std::uint64_t> residente_mb_de_statm(std::string_view statm, std::uint64_t pagina_bytes) {
    // "size resident shared text lib data dt", in pages.
    const auto espaco = statm.find(' ');
    if (espaco == std::string_view::npos) return std::nullopt;
    statm.remove_prefix(espaco + 1);
    std::uint64_t paginas = 0;
    const auto [fim, erro] = std::from_chars(statm.data(), statm.data() + statm.size(), paginas);
    if (erro != std::errc() || fim == statm.data() || pagina_bytes == 0) return std::nullopt;
    if (paginas > UINT64_MAX / pagina_bytes) return UINT64_MAX / (1024 * 1024);
    return paginas * pagina_bytes / (1024 * 1024);
}

bool processo_web_do_pai(std::string_view stat, std::uint32_t pai) {
    // "pid (name) state ppid ...": the name may hold blanks and parentheses, so it ends at the last ')'.
    const auto abre = stat.find('(');
    const auto fecha = stat.rfind(')');
    if (abre == std::string_view::npos || fecha == std::string_view::npos || fecha < abre) return false;
    if (stat.substr(abre + 1, fecha - abre - 1) != kNomeProcessoWeb) return false;
    std::string_view resto = stat.substr(fecha + 1);
    // " S ppid"
    if (resto.size() < 4 || resto[0] != ' ' || resto[2] != ' ') return false;
    resto.remove_prefix(3);
    std::uint32_t ppid = 0;
    const auto [fim, erro] = std::from_chars(resto.data(), resto.data() + resto.size(), ppid);
    return erro == std::errc() && fim != resto.data() && ppid == pai;
}

class VigiaMemoria {
public:
    VigiaMemoria() {
        base::log(kModuloMemoria, "cada processo de página pode usar até {} MB; a vigia olha de {} a {} ms, mais perto do limite mais vezes",
                  limite_processo_web_mb(), std::chrono::milliseconds(kOlhadaMemoria).count(),
                  std::chrono::milliseconds(kOlhadaMaxima).count());
        m_linha = std::thread([this] { rodar(); });
    }
    ~VigiaMemoria() {
        {
            std::lock_guard t(m_trava);
            m_parar = true;
        }
        m_acordar.notify_all();
        m_linha.join();
        for (const auto& [pid, o] : m_observados) ::close(o.fd);
    }
    VigiaMemoria(const VigiaMemoria&) = delete;
    VigiaMemoria& operator=(const VigiaMemoria&) = delete;

    // A page says it lives in process `pid`: watched from now on with that limit (the highest any of its views was
    // given), unless one of our own internal pages lives there too.
    void observar(std::uint32_t pid, bool nossa, std::uint64_t limite_mb) {
        std::lock_guard t(m_trava);
        // A number used again is another process, which has ended nothing yet.
        m_encerrados.erase(std::remove(m_encerrados.begin(), m_encerrados.end(), pid), m_encerrados.end());
        if (nossa) {
            m_protegidos.insert(pid);
            if (auto it = m_observados.find(pid); it != m_observados.end()) {
                ::close(it->second.fd);
                m_observados.erase(it);
            }
            return;
        }
        if (m_protegidos.contains(pid)) return;
        if (auto it = m_observados.find(pid); it != m_observados.end()) {
            it->second.limite_mb = std::max(it->second.limite_mb, limite_mb);
            return;
        }
        const int fd = pidfd_abrir(pid);
        if (fd < 0) return;  // already gone
        // Checked after the pidfd is open: from then on the number cannot name another process while the pidfd lives.
        if (!processo_web_do_pai(ler_arquivo_proc("/proc/" + std::to_string(pid) + "/stat"), static_cast<std::uint32_t>(::getpid()))) {
            base::log(kModuloMemoria, "o processo {} que uma página disse ser o seu não é um processo web nosso", pid);
            ::close(fd);
            return;
        }
        m_observados.emplace(pid, Observado{fd, limite_mb, std::chrono::steady_clock::now()});
        // Looked at now: the thread may be waiting with nothing to watch, or for a look far ahead.
        m_novo = true;
        m_acordar.notify_all();
    }

    [[nodiscard]] bool encerrou(std::uint32_t pid) {
        std::lock_guard t(m_trava);
        return std::find(m_encerrados.begin(), m_encerrados.end(), pid) != m_encerrados.end();
    }

private:
    void rodar() {
        const auto pagina = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        std::unique_lock t(m_trava);
        while (!m_parar) {
            const auto agora = std::chrono::steady_clock::now();
            auto proxima = std::chrono::steady_clock::time_point::max();
            for (auto it = m_observados.begin(); it != m_observados.end();) {
                const auto pid = it->first;
                const auto [fd, limite_mb, quando] = it->second;
                if (quando > agora) {
                    proxima = std::min(proxima, quando);
                    ++it;
                    continue;
                }
                pollfd p{fd, POLLIN, 0};
                // Readable once the process has ended.
                if (::poll(&p, 1, 0) != 0) {
                    ::close(fd);
                    it = m_observados.erase(it);
                    continue;
                }
                const auto uso = residente_mb_de_statm(ler_arquivo_proc("/proc/" + std::to_string(pid) + "/statm"), pagina);
                if (!uso || *uso <= limite_mb) {
                    it->second.proxima = agora + olhada_seguinte(uso, limite_mb);
                    proxima = std::min(proxima, it->second.proxima);
                    ++it;
                    continue;
                }
                // Noted before the signal, so the views' end (on the main thread) always finds it.
                m_encerrados.push_back(pid);
                if (m_encerrados.size() > kEncerradosLembrados) m_encerrados.pop_front();
                if (pidfd_encerrar(fd))
                    base::log(kModuloMemoria, "o processo {} de uma página chegou a {} MB (o limite é {} MB): encerrado", pid,
                              *uso, limite_mb);
                ::close(fd);
                it = m_observados.erase(it);
            }
            // Until the earliest next look; with nothing to watch, until a page says where it lives.
            const auto pronto = [this] { return m_parar || m_novo; };
            if (proxima == std::chrono::steady_clock::time_point::max())
                m_acordar.wait(t, pronto);
            else
                m_acordar.wait_until(t, proxima, pronto);
            m_novo = false;
        }
    }

    struct Observado {
        int fd;
        std::uint64_t limite_mb;
        std::chrono::steady_clock::time_point proxima;  // its next look
    };
    std::mutex m_trava;
    std::condition_variable m_acordar;
    bool m_parar = false;                         // under m_trava
    bool m_novo = false;                          // a process to look at now, under m_trava
    std::map<std::uint32_t, Observado> m_observados;  // pid → its pidfd and limit, under m_trava
    std::set<std::uint32_t> m_protegidos;         // under m_trava
    std::deque<std::uint32_t> m_encerrados;       // under m_trava
    std::thread m_linha;
};

bool memoria_mensagem(EstadoGtk& e, const std::string& rotulo, WebKitUserMessage* mensagem) {
    if (g_strcmp0(webkit_user_message_get_name(mensagem), "qel-processo") != 0) return false;
    GVariant* p = webkit_user_message_get_parameters(mensagem);
    auto it = e.webviews.find(rotulo);
    if (!p || !g_variant_is_of_type(p, G_VARIANT_TYPE("(u)")) || it == e.webviews.end()) return true;
    guint32 pid = 0;
    g_variant_get(p, "(u)", &pid);
    if (pid == 0) return true;
    it->second.processo = pid;
    if (!e.vigia_memoria) e.vigia_memoria = std::make_shared<VigiaMemoria>();
    static const std::uint64_t total_mb = memoria_da_maquina_mb();
    const char* uri = webkit_web_view_get_uri(it->second.view);
    e.vigia_memoria->observar(pid, it->second.interna, limite_da_vista_mb(total_mb, uri ? uri : ""));
    return true;
}

bool memoria_encerrou(EstadoGtk& e, const std::string& rotulo) {
    auto it = e.webviews.find(rotulo);
    return it != e.webviews.end() && it->second.processo != 0 && e.vigia_memoria &&
           e.vigia_memoria->encerrou(it->second.processo);
}

}  // namespace plataforma::gtk
