#include "plataforma/instancia_unica.hpp"

#include "base/json.hpp"
#include "base/log.hpp"
#include "base/runtime.hpp"
#include "base/sha256.hpp"
#include "base/thread.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

namespace plataforma {

namespace {

constexpr auto kEsperaServidor = std::chrono::seconds(5);  // the first instance may still be binding
constexpr int kTempoLeituraMs = 2000;                      // a peer that stalls mid-message is dropped
// Peers are served side by side, each with its own deadline, so a silent peer never holds up a real launch.
// Past this many open at once the oldest is dropped.
constexpr std::size_t kMaxPares = 32;

std::string erro_sistema(const std::string& o_que) { return o_que + ": " + std::strerror(errno); }

// The guard's folder must be ours and private, or anyone could answer in our place.
std::expected<void, std::string> preparar_pasta(const std::filesystem::path& pasta) {
    if (::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(erro_sistema("criar " + pasta.string()));
    struct stat st {};
    if (::lstat(pasta.c_str(), &st) != 0) return std::unexpected(erro_sistema("ler " + pasta.string()));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return std::unexpected("a pasta " + pasta.string() + " não é uma pasta deste usuário");
    if ((st.st_mode & 077) != 0 && ::chmod(pasta.c_str(), 0700) != 0)
        return std::unexpected(erro_sistema("proteger " + pasta.string()));
    return {};
}

// The base folder holds the guard's folder, so it must be ours, a real folder (not a link) and private.
// $XDG_RUNTIME_DIR is made so by the system; the /tmp fallback has a name anyone can take first. When the base
// is not so, this start uses a fresh private folder of its own instead: it then runs alone (a later start
// cannot find it) but is never locked out nor made to talk to someone else's socket.
std::expected<std::filesystem::path, std::string> pasta_base_segura(const std::filesystem::path& base) {
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(erro_sistema("criar " + base.string()));
    struct stat st {};
    if (::lstat(base.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0) return base;
    base::log("instancia", "a pasta {} não é uma pasta privada deste usuário: uso uma pasta nova", base.string());
    std::string modelo = base.string() + "-XXXXXX";
    if (::mkdtemp(modelo.data()) == nullptr)
        return std::unexpected(erro_sistema("criar uma pasta privada ao lado de " + base.string()));
    return std::filesystem::path(modelo);
}

bool escrever_tudo(int fd, const void* dados, std::size_t n) {
    const auto* p = static_cast<const char*>(dados);
    while (n > 0) {
        const ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool ler_tudo(int fd, void* destino, std::size_t n) {
    auto* p = static_cast<char*>(destino);
    while (n > 0) {
        pollfd pfd{fd, POLLIN, 0};
        const int pr = ::poll(&pfd, 1, kTempoLeituraMs);
        if (pr <= 0) return false;
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// How the guard's socket is named to bind and connect. sun_path holds 108 bytes, and a long $XDG_RUNTIME_DIR (a
// home folder deep down, a test's temporary folder) makes the socket's path longer: then the folder is opened and
// named through this process's own descriptor, "/proc/self/fd/<n>/instancia.sock", which names the same file in
// the same private folder and is always short. Where /proc is not mounted, an abstract name stands in (no file;
// it carries the user's id and a digest of the folder's path, so each profile of each user has its own), and as
// it has no folder to keep others out, both ends check the other's user (SO_PEERCRED).
struct Endereco {
    sockaddr_un a{};
    socklen_t tamanho = sizeof(sockaddr_un);
    bool abstrato = false;
    int pasta = -1;  // the folder the short form names, open while the name is used

    Endereco() = default;
    Endereco(const Endereco&) = delete;
    Endereco& operator=(const Endereco&) = delete;
    ~Endereco() {
        if (pasta >= 0) ::close(pasta);
    }
};

bool proc_disponivel() { return ::access("/proc/self/fd", X_OK) == 0; }

std::expected<void, std::string> endereco_de(const std::filesystem::path& caminho, Endereco& e) {
    e.a.sun_family = AF_UNIX;
    if (caminho.native().size() < sizeof(e.a.sun_path)) {
        std::memcpy(e.a.sun_path, caminho.c_str(), caminho.native().size() + 1);
        return {};
    }
    const auto pasta = caminho.parent_path();
    const std::string nome = caminho.filename().string();
    if (proc_disponivel()) {
        e.pasta = ::open(pasta.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (e.pasta < 0) return std::unexpected(erro_sistema("abrir " + pasta.string()));
        const std::string curto = "/proc/self/fd/" + std::to_string(e.pasta) + "/" + nome;
        if (curto.size() < sizeof(e.a.sun_path)) {
            std::memcpy(e.a.sun_path, curto.c_str(), curto.size() + 1);
            return {};
        }
        ::close(e.pasta);
        e.pasta = -1;
    }
    // sun_path[0] = 0 makes the name abstract; its length is the address's, with no terminating NUL.
    const std::string abstrato =
        "qel-instancia-" + std::to_string(::getuid()) + "-" + base::sha256_hex(caminho.native()).substr(0, 32);
    std::memcpy(e.a.sun_path + 1, abstrato.data(), abstrato.size());
    e.tamanho = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstrato.size());
    e.abstrato = true;
    return {};
}

// Whether the process at the other end of a connected socket is this user's.
bool par_deste_usuario(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

std::expected<void, std::string> entregar(const std::filesystem::path& socket, const SegundaInstancia& esta) {
    base::Json j;
    j["argumentos"] = esta.argumentos;
    j["pasta"] = esta.pasta;
    const std::string texto = base::json_texto(j);
    const auto prazo = std::chrono::steady_clock::now() + kEsperaServidor;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return std::unexpected(erro_sistema("socket"));
        Endereco a;
        if (auto r = endereco_de(socket, a); !r) {
            ::close(fd);
            return std::unexpected(r.error());
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.a), a.tamanho) == 0) {
            // An abstract name has no private folder around it: whoever answers must be this user.
            if (a.abstrato && !par_deste_usuario(fd)) {
                ::close(fd);
                return std::unexpected(std::string("outro usuário responde pela instância aberta"));
            }
            const std::uint32_t n = static_cast<std::uint32_t>(texto.size());
            const unsigned char cab[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                          static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
            char ok = 0;
            const bool feito =
                escrever_tudo(fd, cab, 4) && escrever_tudo(fd, texto.data(), texto.size()) && ler_tudo(fd, &ok, 1) && ok == 1;
            ::close(fd);
            if (feito) return {};
            return std::unexpected(std::string("a instância aberta não confirmou"));
        }
        ::close(fd);
        if (std::chrono::steady_clock::now() >= prazo) return std::unexpected(erro_sistema("conectar à instância aberta"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

struct InstanciaUnica::Impl {
    int trava = -1;
    int servidor = -1;
    int acordar[2] = {-1, -1};
    std::filesystem::path socket;
    base::Thread ouvinte;
    std::atomic<bool> parar{false};
};

std::filesystem::path InstanciaUnica::pasta_base_padrao(const std::string& identificador) {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') return xdg;
    return std::filesystem::path("/tmp") / (identificador + "-" + std::to_string(::getuid()));
}

std::expected<std::unique_ptr<InstanciaUnica>, std::string> InstanciaUnica::tentar(const std::filesystem::path& pasta_base,
                                                                                   const std::string& identificador,
                                                                                   const SegundaInstancia& esta) {
    auto base_ok = pasta_base_segura(pasta_base);
    if (!base_ok) return std::unexpected(base_ok.error());
    const auto pasta = *base_ok / identificador;
    if (auto r = preparar_pasta(pasta); !r) return std::unexpected(r.error());
    const auto caminho_trava = pasta / "instancia.trava";
    const auto caminho_socket = pasta / "instancia.sock";

    const int trava = ::open(caminho_trava.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (trava < 0) return std::unexpected(erro_sistema("abrir " + caminho_trava.string()));
    if (::flock(trava, LOCK_EX | LOCK_NB) != 0) {
        ::close(trava);
        if (errno != EWOULDBLOCK) return std::unexpected(erro_sistema("travar " + caminho_trava.string()));
        if (auto r = entregar(caminho_socket, esta); !r) return std::unexpected(r.error());
        return std::unique_ptr<InstanciaUnica>();
    }

    // We hold the lock: any socket file left is from a process that died; replace it.
    ::unlink(caminho_socket.c_str());
    const int servidor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (servidor < 0) {
        ::close(trava);
        return std::unexpected(erro_sistema("socket"));
    }
    Endereco a;
    if (auto r = endereco_de(caminho_socket, a); !r) {
        ::close(servidor);
        ::close(trava);
        return std::unexpected(r.error());
    }
    if (::bind(servidor, reinterpret_cast<const sockaddr*>(&a.a), a.tamanho) != 0 || ::listen(servidor, 8) != 0) {
        const auto e = erro_sistema("escutar em " + caminho_socket.string());
        ::close(servidor);
        ::close(trava);
        return std::unexpected(e);
    }
    std::unique_ptr<InstanciaUnica> g(new InstanciaUnica());
    g->m_impl = std::make_unique<Impl>();
    g->m_impl->trava = trava;
    g->m_impl->servidor = servidor;
    g->m_impl->socket = caminho_socket;
    if (::pipe2(g->m_impl->acordar, O_CLOEXEC) != 0) return std::unexpected(erro_sistema("pipe"));
    return g;
}

namespace {

// One peer being heard: what it sent so far and when it must have finished.
struct Par {
    int fd = -1;
    std::string dados;  // the 4-byte length, then the text
    std::chrono::steady_clock::time_point prazo;
};

// The hand-over in a complete message, or nothing when it is malformed.
std::optional<SegundaInstancia> ler_mensagem(std::string_view texto) {
    auto j = base::json_ler(texto);
    if (!j || !j->is_object()) return std::nullopt;
    const auto a = j->find("argumentos");
    const auto p = j->find("pasta");
    if (a == j->end() || !a->is_array() || p == j->end() || !p->is_string()) return std::nullopt;
    SegundaInstancia s;
    for (const auto& e : *a) {
        if (!e.is_string()) return std::nullopt;
        s.argumentos.push_back(e.get<std::string>());
    }
    s.pasta = p->get<std::string>();
    return s;
}

// Reads what is there without blocking. Answers the hand-over once the message is whole; `fechar` is set when
// the peer is done with (whole, malformed, too long, gone).
std::optional<SegundaInstancia> ler_par(Par& par, bool& fechar) {
    char buf[4096];
    for (;;) {
        std::size_t falta = 4;
        if (par.dados.size() >= 4) {
            const auto* c = reinterpret_cast<const unsigned char*>(par.dados.data());
            const std::uint32_t n = c[0] | (c[1] << 8) | (c[2] << 16) | (std::uint32_t(c[3]) << 24);
            if (n > InstanciaUnica::kMaxMensagem) {
                fechar = true;
                return std::nullopt;
            }
            falta = 4 + n;
            if (par.dados.size() == falta) {
                fechar = true;
                auto s = ler_mensagem(std::string_view(par.dados).substr(4));
                if (s) {
                    const char um = 1;
                    escrever_tudo(par.fd, &um, 1);
                }
                return s;
            }
        }
        const ssize_t r = ::recv(par.fd, buf, std::min(sizeof buf, falta - par.dados.size()), 0);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;
        if (r <= 0) {
            fechar = true;
            return std::nullopt;
        }
        par.dados.append(buf, static_cast<std::size_t>(r));
    }
}

}  // namespace

std::expected<void, std::string> InstanciaUnica::ouvir(std::function<void(SegundaInstancia)> fn) {
    Impl* impl = m_impl.get();
    auto ouvinte = base::Thread::iniciar("qel-instancia-unica", [impl, fn = std::move(fn)] {
        std::vector<Par> pares;
        const auto fechar_todos = [&pares] {
            for (auto& p : pares) ::close(p.fd);
            pares.clear();
        };
        for (;;) {
            std::vector<pollfd> pfds{{impl->servidor, POLLIN, 0}, {impl->acordar[0], POLLIN, 0}};
            int espera = -1;
            const auto agora = std::chrono::steady_clock::now();
            for (const auto& p : pares) {
                pfds.push_back({p.fd, POLLIN, 0});
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(p.prazo - agora).count();
                const int falta = static_cast<int>(std::clamp<long long>(ms, 0, kTempoLeituraMs));
                espera = espera < 0 ? falta : std::min(espera, falta);
            }
            if (::poll(pfds.data(), pfds.size(), espera) < 0) {
                if (errno == EINTR) continue;
                fechar_todos();
                return;
            }
            if (impl->parar.load() || (pfds[1].revents & POLLIN)) {
                fechar_todos();
                return;
            }
            // Peers first (their slots match pfds from index 2), then the deadlines, then new peers.
            std::vector<SegundaInstancia> ouvidas;
            const auto depois = std::chrono::steady_clock::now();
            std::vector<Par> ficam;
            for (std::size_t i = 0; i < pares.size(); ++i) {
                bool fechar = false;
                if (pfds[i + 2].revents != 0) {
                    if (auto s = ler_par(pares[i], fechar)) ouvidas.push_back(std::move(*s));
                }
                if (!fechar && depois >= pares[i].prazo) fechar = true;  // stalled: dropped
                if (fechar)
                    ::close(pares[i].fd);
                else
                    ficam.push_back(std::move(pares[i]));
            }
            pares = std::move(ficam);
            if (pfds[0].revents & POLLIN) {
                const int c = ::accept4(impl->servidor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (c >= 0) {
                    if (!par_deste_usuario(c)) {
                        base::log("instancia", "conexão recusada: outro usuário");
                        ::close(c);
                    } else {
                        if (pares.size() >= kMaxPares) {
                            ::close(pares.front().fd);
                            pares.erase(pares.begin());
                        }
                        pares.push_back(Par{c, {}, depois + std::chrono::milliseconds(kTempoLeituraMs)});
                    }
                }
            }
            for (auto& s : ouvidas) fn(std::move(s));
        }
    });
    if (!ouvinte) return std::unexpected(ouvinte.error());
    impl->ouvinte = std::move(*ouvinte);
    return {};
}

std::filesystem::path InstanciaUnica::socket() const { return m_impl->socket; }

InstanciaUnica::~InstanciaUnica() {
    if (!m_impl) return;
    m_impl->parar.store(true);
    if (m_impl->acordar[1] >= 0) {
        const char x = 0;
        [[maybe_unused]] auto n = ::write(m_impl->acordar[1], &x, 1);
    }
    m_impl->ouvinte.juntar();
    ::unlink(m_impl->socket.c_str());
    for (int fd : {m_impl->servidor, m_impl->acordar[0], m_impl->acordar[1], m_impl->trava})
        if (fd >= 0) ::close(fd);
}

}  // namespace plataforma
