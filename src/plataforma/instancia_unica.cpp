#include "plataforma/instancia_unica.hpp"

#include "base/json.hpp"
#include "base/log.hpp"
#include "base/runtime.hpp"
#include "base/thread.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace plataforma {

namespace {

constexpr auto kEsperaServidor = std::chrono::seconds(5);  // the first instance may still be binding
constexpr int kTempoLeituraMs = 2000;                     // a peer that stalls mid-message is dropped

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

sockaddr_un endereco(const std::filesystem::path& caminho) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, caminho.c_str(), sizeof(a.sun_path) - 1);
    return a;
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
        const auto a = endereco(socket);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
            const std::uint32_t n = static_cast<std::uint32_t>(texto.size());
            const unsigned char cab[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                          static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
            char ok = 0;
            const bool feito = escrever_tudo(fd, cab, 4) && escrever_tudo(fd, texto.data(), texto.size()) && ler_tudo(fd, &ok, 1) && ok == 1;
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
    // $XDG_RUNTIME_DIR itself is made by the system; only the fallback folder is ours to create. The subfolder
    // below is the one whose owner and mode are checked.
    std::error_code ec;
    if (!std::filesystem::exists(pasta_base, ec) && ::mkdir(pasta_base.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(erro_sistema("criar " + pasta_base.string()));
    const auto pasta = pasta_base / identificador;
    if (auto r = preparar_pasta(pasta); !r) return std::unexpected(r.error());
    const auto caminho_trava = pasta / "instancia.trava";
    const auto caminho_socket = pasta / "instancia.sock";
    if (caminho_socket.native().size() >= sizeof(sockaddr_un::sun_path))
        return std::unexpected("caminho do socket longo demais: " + caminho_socket.string());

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
    const auto a = endereco(caminho_socket);
    if (::bind(servidor, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(servidor, 8) != 0) {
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

std::expected<void, std::string> InstanciaUnica::ouvir(std::function<void(SegundaInstancia)> fn) {
    Impl* impl = m_impl.get();
    auto ouvinte = base::Thread::iniciar("qel-instancia-unica", [impl, fn = std::move(fn)] {
        for (;;) {
            pollfd pfds[2] = {{impl->servidor, POLLIN, 0}, {impl->acordar[0], POLLIN, 0}};
            if (::poll(pfds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (impl->parar.load() || (pfds[1].revents & POLLIN)) return;
            const int c = ::accept4(impl->servidor, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            ucred cred{};
            socklen_t len = sizeof cred;
            if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
                base::log("instancia", "conexão recusada: outro usuário");
                ::close(c);
                continue;
            }
            unsigned char cab[4];
            std::string texto;
            bool ok = ler_tudo(c, cab, 4);
            if (ok) {
                const std::uint32_t n = cab[0] | (cab[1] << 8) | (cab[2] << 16) | (std::uint32_t(cab[3]) << 24);
                ok = n <= kMaxMensagem;
                if (ok) {
                    texto.resize(n);
                    ok = ler_tudo(c, texto.data(), n);
                }
            }
            SegundaInstancia s;
            if (ok) {
                auto j = base::json_ler(texto);
                ok = j && j->is_object() && j->contains("argumentos") && (*j)["argumentos"].is_array() && j->contains("pasta") &&
                     (*j)["pasta"].is_string();
                if (ok) {
                    for (const auto& a : (*j)["argumentos"]) {
                        if (!a.is_string()) {
                            ok = false;
                            break;
                        }
                        s.argumentos.push_back(a.get<std::string>());
                    }
                    s.pasta = (*j)["pasta"].get<std::string>();
                }
            }
            if (ok) {
                const char um = 1;
                escrever_tudo(c, &um, 1);
            }
            ::close(c);
            if (ok) fn(std::move(s));
        }
    });
    if (!ouvinte) return std::unexpected(ouvinte.error());
    impl->ouvinte = std::move(*ouvinte);
    return {};
}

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
