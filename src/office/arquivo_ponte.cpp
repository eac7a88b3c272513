#include "office/arquivo_ponte.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstring>

#include "base/base64.hpp"
#include "base/http.hpp"
#include "base/uuid.hpp"

namespace qel::office {

namespace {

// The random part of a temporary name, in bytes (written as twice as many hex digits), and how many names a save
// tries before it gives up on finding one that is free.
constexpr std::size_t kBytesAleatoriosSalvando = 6;
constexpr int kTentativasSalvando = 8;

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

std::string nome_temporario(const std::filesystem::path& canonico) {
    // The whole file name, extension included, and a random part: "relatorio.docx" and "relatorio.xlsx" saved at
    // once, or two saves of one file from two copies of the program, never share a temporary file.
    unsigned char aleatorio[kBytesAleatoriosSalvando];
    base::bytes_aleatorios(aleatorio, sizeof aleatorio);
    constexpr char kHex[] = "0123456789abcdef";
    std::string sufixo = ".";
    for (const unsigned char b : aleatorio) {
        sufixo += kHex[b >> 4];
        sufixo += kHex[b & 0xF];
    }
    sufixo += '.';
    sufixo += kExtensaoSalvando;
    // A name near the folder's limit is cut, between two characters, to leave room for the suffix.
    std::string nome = canonico.filename().string();
    if (nome.size() + sufixo.size() > NAME_MAX) {
        std::size_t corte = NAME_MAX - sufixo.size();
        while (corte > 0 && (static_cast<unsigned char>(nome[corte]) & 0xC0) == 0x80) --corte;
        nome.resize(corte);
    }
    return nome + sufixo;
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

    std::scoped_lock l(trava);
    // The new file keeps the old one's permission bits (a rename replaces the file, and with it its mode).
    mode_t modo = 0644;
    if (struct stat st{}; ::stat(canonico.c_str(), &st) == 0) modo = st.st_mode & 07777;
    // O_EXCL: the name is new, so nothing planted under it (a link least of all) can turn the save into a write
    // somewhere else; O_NOFOLLOW says the same for links.
    std::filesystem::path temporario;
    int fd = -1;
    for (int tentativa = 0; tentativa < kTentativasSalvando && fd < 0; ++tentativa) {
        temporario = canonico.parent_path() / nome_temporario(canonico);
        fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, modo);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return std::unexpected(erro_do_sistema(errno));
    Descritor f(fd);
    // Past this point a failure leaves the file as it was, and removes the temporary file: its name is this
    // save's alone, so no later save would ever write over it.
    const auto falha = [&](int codigo) {
        (void)::unlink(temporario.c_str());
        return std::unexpected(erro_do_sistema(codigo));
    };
    if (auto r = escrever_tudo(f.fd(), *bytes); !r) {
        (void)::unlink(temporario.c_str());
        return std::unexpected(std::move(r.error()));
    }
    if (::fsync(f.fd()) != 0) return falha(errno);
    if (f.fechar() != 0) return falha(errno);
    if (::rename(temporario.c_str(), canonico.c_str()) != 0) return falha(errno);
    // The rename itself reaches the disk with the folder's entry.
    if (Descritor pasta(::open(canonico.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); pasta.fd() >= 0) {
        (void)::fsync(pasta.fd());
    }
    return base::Json{{"ok", true}};
}

}  // namespace qel::office
