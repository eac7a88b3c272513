#include "office/arquivo_ponte.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "base/arquivo_privado.hpp"
#include "base/http.hpp"
#include "base/sha256.hpp"
#include "base/uuid.hpp"
#include "fendra-common/src/regular_file.hpp"

namespace qel::office {

namespace {

// The random part of a temporary name, in bytes (written as twice as many hex digits), and how many names a save
// tries before it gives up on finding one that is free.
constexpr std::size_t kBytesAleatoriosSalvando = 6;
constexpr int kTentativasSalvando = 8;
// How many names "(original)", "(original 2)" … a save tries for the kept copy before it gives up.
constexpr int kTentativasOriginal = 999;
constexpr std::size_t kBlocoCopia = 256 * 1024;
// A new file goes out to the disk this much at a time before the fsync: on slow storage that is most of a save's
// time (a 256 MB file to a card that writes 10 MB/s takes 25 s), and each piece that reached the disk is headway
// the page can see.
constexpr std::uint64_t kBlocoSincronia = 8 * 1024 * 1024;
constexpr std::uint64_t kBlocosAdiante = 4;

// What the person reads for the failures a save or a read meets in practice; the system's own text otherwise.
std::string erro_do_sistema(int codigo) {
    switch (codigo) {
        case EACCES:
        case EPERM: return "sem permissão para gravar nesta pasta ou neste arquivo";
        case ENOSPC:
        case EDQUOT: return "não há espaço livre no disco";
        case EROFS: return "o disco só permite leitura";
        case ENOENT: return "o arquivo ou a pasta dele não existe mais";
        case EISDIR: return "há uma pasta com o nome do arquivo";
        case EIO: return "o disco falhou ao ler ou gravar";
        default: return std::strerror(codigo);
    }
}

class Descritor {
public:
    explicit Descritor(int fd) : m_fd(fd) {}
    ~Descritor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    [[nodiscard]] int fd() const { return m_fd; }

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

// Makes the file's first `tamanho` bytes durable: written out a block at a time, each block counted in the save's
// headway as it reaches the disk, then the fsync, which reports every write failure the system held back (and,
// after the blocks, has only the file's own records left to write). The next kBlocosAdiante blocks are already
// on their way while one is waited for, so the disk's queue stays as full as a single fsync would keep it (blocks
// waited for one by one took 1.5 to 1.7 times as long here). A file system that cannot write out a part of a file
// leaves it all to the fsync.
std::expected<void, std::string> sincronizar(int fd, std::uint64_t tamanho, ControleGravacao* controle) {
    constexpr unsigned kEsperar = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    const auto comecar = [&](std::uint64_t de) {
        if (de < tamanho)
            (void)::sync_file_range(fd, static_cast<off64_t>(de), static_cast<off64_t>(std::min(kBlocoSincronia, tamanho - de)),
                                    SYNC_FILE_RANGE_WRITE);
    };
    for (std::uint64_t b = 0; b < kBlocosAdiante; ++b) comecar(b * kBlocoSincronia);
    for (std::uint64_t de = 0; de < tamanho; de += kBlocoSincronia) {
        comecar(de + kBlocosAdiante * kBlocoSincronia);
        const std::uint64_t n = std::min(kBlocoSincronia, tamanho - de);
        if (::sync_file_range(fd, static_cast<off64_t>(de), static_cast<off64_t>(n), kEsperar) != 0) break;
        if (controle) controle->avancar(n);
    }
    if (::fsync(fd) != 0) return std::unexpected(erro_do_sistema(errno));
    return {};
}

// `nome` cut, between two UTF-8 characters, so that `resto` more bytes still fit in a folder's name.
std::string cortar_para_caber(std::string nome, std::size_t resto) {
    if (nome.size() + resto <= NAME_MAX) return nome;
    std::size_t corte = resto < NAME_MAX ? NAME_MAX - resto : 0;
    while (corte > 0 && (static_cast<unsigned char>(nome[corte]) & 0xC0) == 0x80) --corte;
    nome.resize(corte);
    return nome;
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
    return cortar_para_caber(canonico.filename().string(), sufixo.size()) + sufixo;
}

// Whether `nome` is a temporary name a save writes: "<a file's name, cut>.<12 hex>.qel-salvando".
bool eh_temporario(std::string_view nome) {
    const std::string fim = std::string(".") + std::string(kExtensaoSalvando);
    constexpr std::size_t kHex = kBytesAleatoriosSalvando * 2;
    if (nome.size() < 2 + kHex + fim.size() || !nome.ends_with(fim)) return false;
    const std::string_view antes = nome.substr(0, nome.size() - fim.size());
    const std::string_view hex = antes.substr(antes.size() - kHex);
    if (hex.find_first_not_of("0123456789abcdef") != std::string_view::npos) return false;
    return antes.substr(0, antes.size() - kHex).ends_with('.');
}

// Removes one save's leftover in the open folder `pasta_fd`, when it is this user's regular file and no live save
// holds it (a save keeps its temporary file locked until it is renamed).
bool remover_sobra(int pasta_fd, const char* nome) {
    Descritor f(::openat(pasta_fd, nome, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (f.fd() < 0) return false;
    struct stat st {};
    if (::fstat(f.fd(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if (::flock(f.fd(), LOCK_EX | LOCK_NB) != 0) return false;
    // Still the same file under that name (nothing was renamed into it meanwhile).
    struct stat agora {};
    if (::fstatat(pasta_fd, nome, &agora, AT_SYMLINK_NOFOLLOW) != 0 || agora.st_ino != st.st_ino || agora.st_dev != st.st_dev)
        return false;
    return ::unlinkat(pasta_fd, nome, 0) == 0;
}

void esquecer_temporario(const std::filesystem::path& temporario);

// Removes what saves left in the file's folder when their process died (a kill, a crash, a power cut, or an older
// version that kept the temporary file named for the whole upload), whichever file of the folder they were saving:
// the folder a person saves into is where the last one died, most likely.
void limpar_sobras(const std::filesystem::path& canonico) {
    DIR* d = ::opendir(canonico.parent_path().c_str());
    if (!d) return;
    const int pasta_fd = ::dirfd(d);
    while (const dirent* e = ::readdir(d))
        if (eh_temporario(e->d_name) && remover_sobra(pasta_fd, e->d_name))
            esquecer_temporario(canonico.parent_path() / e->d_name);
    ::closedir(d);
}

// ---- the notes of named temporary files, for the next start ----
//
// A save notes a temporary file's path in the profile before the file gets its name, and drops the note once the
// name is gone (renamed over the file, or removed): a process killed between the two leaves a note, which the next
// start follows to remove the file, in whichever folder it lies. One note per temporary file, named by the file's
// random part, holding its absolute path.

std::mutex g_trava_notas;
std::optional<std::filesystem::path> g_pasta_notas;

std::optional<std::filesystem::path> nota_de(const std::filesystem::path& temporario) {
    std::lock_guard t(g_trava_notas);
    if (!g_pasta_notas) return std::nullopt;
    const std::string nome = temporario.filename().string();
    constexpr std::size_t kHex = kBytesAleatoriosSalvando * 2;
    const std::size_t fim = nome.size() - kExtensaoSalvando.size() - 1;
    return *g_pasta_notas / nome.substr(fim - kHex, kHex);
}

void anotar_temporario(const std::filesystem::path& temporario) {
    const auto nota = nota_de(temporario);
    if (!nota) return;
    (void)base::pasta_privada_criar(nota->parent_path());
    const int fd = base::descritor_privado_abrir(*nota, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return;
    (void)escrever_tudo(fd, temporario.string());
    ::close(fd);
}

void esquecer_temporario(const std::filesystem::path& temporario) {
    if (const auto nota = nota_de(temporario)) (void)::unlink(nota->c_str());
}

// The permission bits and the owner of `de` on the open file `fd`, set explicitly: the mode given to open() is
// masked by the process's umask, a rename replaces the file and with it its mode. The owner changes only where the
// system lets this user (the group, to one of the user's own); a file system without modes keeps its own.
void copiar_dono_e_modo(int fd, const struct stat& de) {
    (void)::fchown(fd, de.st_uid, de.st_gid);
    // After the owner: changing it clears the set-id bits.
    (void)::fchmod(fd, de.st_mode & 07777);
}

// A copy of `origem` under the new name `destino` (created, never opened if it is there), synced, with the same
// mode and owner: for a file system without hard links.
std::expected<void, std::string> copiar_arquivo(const std::filesystem::path& origem, const std::filesystem::path& destino,
                                               ControleGravacao& controle) {
    Descritor de(::open(origem.c_str(), O_RDONLY | O_CLOEXEC));
    if (de.fd() < 0) return std::unexpected(erro_do_sistema(errno));
    struct stat st{};
    if (::fstat(de.fd(), &st) != 0) return std::unexpected(erro_do_sistema(errno));
    Descritor para(::open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (para.fd() < 0) return std::unexpected(erro_do_sistema(errno));
    const auto falhar = [&](int codigo) {
        (void)::unlink(destino.c_str());
        return std::unexpected(erro_do_sistema(codigo));
    };
    std::string bloco(kBlocoCopia, '\0');
    for (;;) {
        const ssize_t n = ::read(de.fd(), bloco.data(), bloco.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return falhar(errno);
        }
        if (n == 0) break;
        if (auto r = escrever_tudo(para.fd(), std::string_view(bloco.data(), static_cast<std::size_t>(n))); !r) {
            (void)::unlink(destino.c_str());
            return std::unexpected(std::move(r.error()));
        }
        controle.avancar(static_cast<std::uint64_t>(n));
    }
    copiar_dono_e_modo(para.fd(), st);
    if (auto r = sincronizar(para.fd(), static_cast<std::uint64_t>(st.st_size), &controle); !r) {
        (void)::unlink(destino.c_str());
        return r;
    }
    return {};
}

// Keeps the file as it is now beside it, under the first free name of office_nome_do_original: a second name for
// the same bytes (a hard link: nothing copied, mode, owner and times kept), or a copy where the file system has no
// hard links. Gives the name; none when the file is gone (there is nothing left to keep).
std::expected<std::optional<std::string>, std::string> guardar_original(const std::filesystem::path& canonico,
                                                                        ControleGravacao& controle) {
    for (int tentativa = 1; tentativa <= kTentativasOriginal; ++tentativa) {
        const std::string nome = office_nome_do_original(canonico, tentativa);
        const auto destino = canonico.parent_path() / nome;
        if (::link(canonico.c_str(), destino.c_str()) == 0) return std::optional<std::string>(nome);
        if (errno == EEXIST) continue;
        if (errno == ENOENT) {
            struct stat st{};
            if (::lstat(canonico.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
            return std::unexpected(erro_do_sistema(ENOENT));
        }
        if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != ENOTSUP && errno != ENOSYS)
            return std::unexpected(erro_do_sistema(errno));
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(destino, ec))) continue;
        if (auto r = copiar_arquivo(canonico, destino, controle); !r) return std::unexpected(std::move(r.error()));
        return std::optional<std::string>(nome);
    }
    return std::unexpected(std::string("já há cópias demais do original na pasta"));
}

}  // namespace

std::string office_megabytes(std::uint64_t bytes) {
    constexpr std::uint64_t kMega = 1024 * 1024;
    return fmt::format("{} MB", (bytes + kMega - 1) / kMega);
}

std::expected<ArquivoAberto, std::string> office_abrir_para_ler(const std::filesystem::path& canonico) {
    plataforma::DescritorServico fd(::open(canonico.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::unexpected(erro_do_sistema(errno));
    struct stat st{};
    if (::fstat(fd.fd(), &st) != 0) return std::unexpected(erro_do_sistema(errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("não é um arquivo comum"));
    const auto tamanho = static_cast<std::uint64_t>(st.st_size);
    if (tamanho > kTamanhoMaximoOffice) {
        return std::unexpected(fmt::format("o arquivo tem {}, e o escritório da Qel abre arquivos de até {}",
                                           office_megabytes(tamanho), office_megabytes(kTamanhoMaximoOffice)));
    }
    return ArquivoAberto{std::move(fd), tamanho, base::utf8_com_substitutos(canonico.filename().string())};
}

std::expected<std::string, std::string> office_ler_inteiro(ArquivoAberto& arquivo) {
    std::string bytes(arquivo.tamanho, '\0');
    std::size_t feito = 0;
    while (feito < bytes.size()) {
        const ssize_t n = ::read(arquivo.fd.fd(), bytes.data() + feito, bytes.size() - feito);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(erro_do_sistema(errno));
        }
        if (n == 0) return std::unexpected(std::string("o arquivo mudou enquanto era lido"));
        feito += static_cast<std::size_t>(n);
    }
    return bytes;
}

std::string office_nome_do_original(const std::filesystem::path& canonico, int tentativa) {
    const std::string nome = canonico.filename().string();
    const std::size_t ponto = nome.rfind('.');
    const std::string base = ponto == std::string::npos || ponto == 0 ? nome : nome.substr(0, ponto);
    const std::string extensao = ponto == std::string::npos || ponto == 0 ? std::string() : nome.substr(ponto);
    const std::string marca = tentativa <= 1 ? " (original)" : fmt::format(" (original {})", tentativa);
    return cortar_para_caber(base, marca.size() + extensao.size()) + marca + extensao;
}

bool office_resumo_valido(std::string_view resumo) {
    return resumo.size() == 64 && resumo.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

GravacaoOffice::GravacaoOffice(std::filesystem::path canonico, std::filesystem::path temporario, int fd, std::uint64_t tamanho,
                               std::string resumo)
    : m_canonico(std::move(canonico)),
      m_temporario(std::move(temporario)),
      m_fd(fd),
      m_tamanho(tamanho),
      m_resumo(std::move(resumo)),
      m_sha(std::make_unique<base::Sha256>()),
      m_controle(std::make_shared<ControleGravacao>()) {}

std::expected<std::unique_ptr<GravacaoOffice>, std::string> GravacaoOffice::comecar(const std::filesystem::path& canonico,
                                                                                   std::uint64_t tamanho, std::string resumo) {
    if (tamanho > kTamanhoMaximoOffice) {
        return std::unexpected(fmt::format("o arquivo ficou com {}, e a Qel salva arquivos de até {} no arquivo original",
                                           office_megabytes(tamanho), office_megabytes(kTamanhoMaximoOffice)));
    }
    if (!office_resumo_valido(resumo)) return std::unexpected(std::string("resumo do arquivo inválido"));
    struct stat atual{};
    const bool existe = ::stat(canonico.c_str(), &atual) == 0;
    limpar_sobras(canonico);
    // The new content goes into a file without a name in the file's folder (O_TMPFILE): a save that dies leaves
    // nothing behind, and the file gets a name only at the last step (concluir). A file system without such files
    // gets a named one, locked while this save lives, so a later save knows a dead one's file from a live one's.
    // O_EXCL: that name is new, so nothing planted under it (a link least of all) can turn the save into a write
    // somewhere else; O_NOFOLLOW says the same for links. A file deleted since it was opened comes back as a new
    // file does, under the process's umask.
    std::filesystem::path temporario;
    int fd = ::open(canonico.parent_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, existe ? 0600 : 0666);
    const bool sem_nome = fd >= 0;
    for (int tentativa = 0; !sem_nome && tentativa < kTentativasSalvando && fd < 0; ++tentativa) {
        temporario = canonico.parent_path() / nome_temporario(canonico);
        anotar_temporario(temporario);
        fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, existe ? 0600 : 0666);
        if (fd < 0) {
            const int codigo = errno;
            esquecer_temporario(temporario);
            errno = codigo;
            if (codigo != EEXIST) break;
        }
    }
    if (fd < 0) return std::unexpected(erro_do_sistema(errno));
    (void)::flock(fd, LOCK_EX);
    if (existe) copiar_dono_e_modo(fd, atual);
    auto g = std::unique_ptr<GravacaoOffice>(new GravacaoOffice(canonico, std::move(temporario), fd, tamanho, std::move(resumo)));
    g->m_sem_nome = sem_nome;
    return g;
}

GravacaoOffice::~GravacaoOffice() {
    // Its name is this save's alone, so no later save would ever write over it: an unfinished one goes (before its
    // lock does). A file without a name goes with its descriptor.
    if (!m_concluida) m_controle->encerrar_sem_trocar();
    if (!m_concluida && !m_temporario.empty()) {
        (void)::unlink(m_temporario.c_str());
        esquecer_temporario(m_temporario);
    }
    if (m_fd >= 0) ::close(m_fd);
}

std::expected<void, std::string> GravacaoOffice::escrever(std::string_view bytes) {
    if (m_fd < 0) return std::unexpected(std::string("o salvamento já terminou"));
    if (bytes.size() > m_tamanho - m_recebidos) return std::unexpected(std::string("chegaram mais bytes do que o anunciado"));
    if (auto r = escrever_tudo(m_fd, bytes); !r) return r;
    m_sha->atualizar(bytes);
    m_recebidos += bytes.size();
    m_controle->avancar(bytes.size());
    return {};
}

std::expected<std::optional<std::string>, std::string> GravacaoOffice::concluir(bool guardar, std::mutex& trava) {
    auto r = concluir_agora(guardar, trava);
    if (!r) m_controle->encerrar_sem_trocar();
    return r;
}

std::expected<std::optional<std::string>, std::string> GravacaoOffice::concluir_agora(bool guardar, std::mutex& trava) {
    if (m_fd < 0) return std::unexpected(std::string("o salvamento já terminou"));
    if (m_recebidos != m_tamanho) {
        return std::unexpected(fmt::format("o arquivo chegou incompleto ({} de {} bytes)", m_recebidos, m_tamanho));
    }
    if (base::hex_minusculo(m_sha->finalizar()) != m_resumo) {
        return std::unexpected(std::string("o arquivo chegou diferente do que a página enviou"));
    }
    // A save the page gave up on does no more work; the look that counts is the one right before the rename.
    if (!m_controle->em_curso()) return std::unexpected(std::string(kSalvamentoCancelado));
    // The descriptor stays open (and the file locked) until the file has its place, a file without a name living
    // only as long as it.
    if (auto r = sincronizar(m_fd, m_tamanho, m_controle.get()); !r) return std::unexpected(std::move(r.error()));

    std::scoped_lock l(trava);
    if (!m_controle->em_curso()) return std::unexpected(std::string(kSalvamentoCancelado));
    std::optional<std::string> original;
    if (guardar) {
        auto r = guardar_original(m_canonico, *m_controle);
        if (!r) return std::unexpected("não consegui guardar o original ao lado (" + r.error() + "), e por isso não salvei por cima dele");
        original = std::move(*r);
    }
    const auto desfazer_original = [&] {
        // The kept copy is a second name for the untouched file: it goes, so a retry does not number another.
        if (original) (void)::unlink((m_canonico.parent_path() / *original).c_str());
    };
    if (m_sem_nome) {
        // A name for the unnamed file, for the instant before the rename: the rename cannot take an unnamed file, and
        // a link cannot replace one. Through /proc (any user), or by the descriptor itself (where the process may).
        // A save that stops after this leaves the name to its destructor.
        const std::string pelo_proc = "/proc/self/fd/" + std::to_string(m_fd);
        for (int tentativa = 0; tentativa < kTentativasSalvando && m_temporario.empty(); ++tentativa) {
            const auto nome = m_canonico.parent_path() / nome_temporario(m_canonico);
            anotar_temporario(nome);
            if (::linkat(AT_FDCWD, pelo_proc.c_str(), AT_FDCWD, nome.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                ::linkat(m_fd, "", AT_FDCWD, nome.c_str(), AT_EMPTY_PATH) == 0) {
                m_temporario = nome;
            } else {
                const int codigo = errno;
                esquecer_temporario(nome);
                if (codigo == EEXIST) continue;
                desfazer_original();
                return std::unexpected(erro_do_sistema(codigo));
            }
        }
        if (m_temporario.empty()) {
            desfazer_original();
            return std::unexpected(erro_do_sistema(EEXIST));
        }
    }
    if (m_antes_de_trocar) m_antes_de_trocar(*m_controle);
    // The rename happens only if the page has not cancelled the save by now, and a cancel from now on learns that
    // the file was replaced.
    auto trocado = m_controle->trocar_se_em_curso(
        [&]() -> std::expected<void, std::string> {
            if (::rename(m_temporario.c_str(), m_canonico.c_str()) != 0) return std::unexpected(erro_do_sistema(errno));
            m_concluida = true;
            esquecer_temporario(m_temporario);
            return {};
        },
        original);
    if (!trocado) {
        desfazer_original();
        return std::unexpected(std::move(trocado.error()));
    }
    ::close(m_fd);
    m_fd = -1;
    // The rename (and the kept copy's name) reach the disk with the folder's entries.
    if (Descritor pasta(::open(m_canonico.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); pasta.fd() >= 0) {
        (void)::fsync(pasta.fd());
    }
    return original;
}

std::expected<std::optional<std::string>, std::string> office_gravar_arquivo(const std::filesystem::path& canonico,
                                                                             std::string_view bytes, std::mutex& trava,
                                                                             bool guardar_original) {
    auto g = GravacaoOffice::comecar(canonico, bytes.size(), base::sha256_hex(bytes));
    if (!g) return std::unexpected(std::move(g.error()));
    if (auto r = (*g)->escrever(bytes); !r) return std::unexpected(std::move(r.error()));
    return (*g)->concluir(guardar_original, trava);
}

void office_notas_definir(std::optional<std::filesystem::path> pasta) {
    std::lock_guard t(g_trava_notas);
    g_pasta_notas = std::move(pasta);
}

void office_sobras_anotadas_limpar() {
    std::optional<std::filesystem::path> pasta;
    {
        std::lock_guard t(g_trava_notas);
        pasta = g_pasta_notas;
    }
    if (!pasta) return;
    std::error_code ec;
    std::vector<std::filesystem::path> notas;
    for (auto it = std::filesystem::directory_iterator(*pasta, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        notas.push_back(it->path());
    for (const auto& nota : notas) {
        // A note holds one absolute path of at most PATH_MAX bytes; anything else is no note of ours.
        auto lido = fendra::read_regular_file(nota.string(), PATH_MAX, fendra::Links::refuse);
        (void)::unlink(nota.c_str());
        if (!lido) continue;
        const std::filesystem::path temporario(*lido);
        if (!temporario.is_absolute() || !eh_temporario(temporario.filename().string())) continue;
        Descritor pasta_fd(::open(temporario.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (pasta_fd.fd() >= 0) (void)remover_sobra(pasta_fd.fd(), temporario.filename().c_str());
    }
}

}  // namespace qel::office
