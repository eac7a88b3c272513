#include "office/arquivo_ponte.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/base64.hpp"
#include "base/http.hpp"

namespace qel::office {

namespace {

std::string erro_do_sistema(int codigo) { return std::strerror(codigo); }

class Descritor {
public:
    explicit Descritor(int fd) : m_fd(fd) {}
    ~Descritor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    [[nodiscard]] int fd() const { return m_fd; }
    // Closes now, for the error a close may report (a delayed write failure).
    [[nodiscard]] int fechar() {
        const int r = ::close(m_fd);
        m_fd = -1;
        return r;
    }

private:
    int m_fd;
};

std::expected<void, std::string> escrever_tudo(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(erro_do_sistema(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

std::expected<base::Json, std::string> office_ler_arquivo(const std::filesystem::path& canonico) {
    Descritor f(::open(canonico.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd() < 0) return std::unexpected(erro_do_sistema(errno));
    std::string conteudo;
    char bloco[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(f.fd(), bloco, sizeof bloco);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(erro_do_sistema(errno));
        }
        if (n == 0) break;
        conteudo.append(bloco, static_cast<std::size_t>(n));
    }
    return base::Json{{"nome", base::utf8_com_substitutos(canonico.filename().string())},
                      {"base64", base::base64_codificar(conteudo)}};
}

std::expected<base::Json, std::string> office_gravar_arquivo(const std::filesystem::path& canonico, std::string_view base64,
                                                             std::mutex& trava) {
    auto bytes = base::base64_decodificar(base64);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    std::filesystem::path temporario = canonico;
    temporario.replace_extension(kExtensaoSalvando);

    std::scoped_lock l(trava);
    // The new file keeps the old one's permission bits (a rename replaces the file, and with it its mode).
    mode_t modo = 0644;
    if (struct stat st{}; ::stat(canonico.c_str(), &st) == 0) modo = st.st_mode & 07777;
    // O_NOFOLLOW: a link planted under the temporary name must not turn the save into a write somewhere else.
    Descritor f(::open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, modo));
    if (f.fd() < 0) return std::unexpected(erro_do_sistema(errno));
    if (auto r = escrever_tudo(f.fd(), *bytes); !r) return std::unexpected(std::move(r.error()));
    if (::fsync(f.fd()) != 0) return std::unexpected(erro_do_sistema(errno));
    if (f.fechar() != 0) return std::unexpected(erro_do_sistema(errno));
    if (::rename(temporario.c_str(), canonico.c_str()) != 0) return std::unexpected(erro_do_sistema(errno));
    // The rename itself reaches the disk with the folder's entry.
    if (Descritor pasta(::open(canonico.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); pasta.fd() >= 0) {
        (void)::fsync(pasta.fd());
    }
    return base::Json{{"ok", true}};
}

}  // namespace qel::office
