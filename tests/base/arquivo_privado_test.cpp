// Writing a profile file never waits on what stands under its name: a FIFO with no reader would hold the writer
// for good (the main thread, for the freeze log or a marker), a link to a device would take the bytes elsewhere.
// Only a regular file is opened; the atomic writer's own temporary name is taken back from whatever holds it.
#include "base/arquivo_atomico.hpp"
#include "base/arquivo_privado.hpp"
#include "../comum/pasta_temporaria.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <utility>

namespace arquivo_privado_teste {

std::string lido(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Runs fn on a thread of its own: a writer that blocks on the FIFO fails the test (and is let go by a reader).
template <typename T>
T sem_travar(const std::filesystem::path& fifo, std::function<T()> fn) {
    auto futuro = std::async(std::launch::async, std::move(fn));
    if (futuro.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "a escrita ficou esperando no FIFO " << fifo;
        const int leitor = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const T r = futuro.get();
        if (leitor >= 0) ::close(leitor);
        return r;
    }
    return futuro.get();
}

TEST(ArquivoPrivado, SoUmArquivoComumEAbertoParaEscrever) {
    qel::testes::PastaTemporaria pasta;
    const auto fifo = pasta.caminho() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", pasta.caminho() / "zero");
    std::filesystem::create_directory(pasta.caminho() / "pasta");
    struct Caso {
        const char* nome;
        int erro;
    };
    // A FIFO nobody reads cannot even be opened without waiting (ENXIO); one being read is refused by its kind. A
    // link is never followed (ELOOP), whatever it points at.
    const Caso casos[] = {{"fifo", ENXIO}, {"zero", ELOOP}, {"pasta", EISDIR}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto caminho = pasta.caminho() / c.nome;
        // errno is the opening thread's own.
        const auto [fd, erro] = sem_travar<std::pair<int, int>>(fifo, [&] {
            const int aberto = base::descritor_privado_abrir(caminho, O_WRONLY | O_APPEND | O_CREAT);
            return std::pair{aberto, errno};
        });
        EXPECT_EQ(fd, -1);
        if (fd < 0) {
            EXPECT_EQ(erro, c.erro);
        }
        EXPECT_EQ(sem_travar<std::FILE*>(fifo, [&] { return base::arquivo_privado_abrir(caminho, "ab"); }), nullptr);
    }
    const int lendo = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(lendo, 0);
    EXPECT_EQ(base::descritor_privado_abrir(fifo, O_WRONLY | O_APPEND), -1);
    EXPECT_EQ(errno, EINVAL);
    ::close(lendo);

    // A regular file is opened, 0600 when new, and its descriptor blocks as usual.
    const auto novo = pasta.caminho() / "novo.log";
    const int fd = base::descritor_privado_abrir(novo, O_WRONLY | O_APPEND | O_CREAT);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ASSERT_EQ(::write(fd, "linha\n", 6), 6);
    ::close(fd);
    EXPECT_EQ(lido(novo), "linha\n");
    EXPECT_EQ(std::filesystem::status(novo).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Regression: a FIFO left under "<name>.tmp" held every save of that file for good, and a link there had the bytes
// written where it pointed. The temporary's name is the writer's own: what stands there goes, and the save is done.
TEST(ArquivoPrivado, AGravacaoAtomicaRetomaONomeDoSeuTemporario) {
    qel::testes::PastaTemporaria pasta;
    const auto destino = pasta.caminho() / "historico.json";
    const auto temporario = pasta.caminho() / "historico.json.tmp";
    const auto fora = pasta.caminho() / "fora.txt";
    std::ofstream(fora) << "de outra pessoa";
    struct Caso {
        const char* nome;
        std::function<void()> por;
    };
    const Caso casos[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(temporario.c_str(), 0600), 0); }},
        {"elo para outro arquivo", [&] { std::filesystem::create_symlink(fora, temporario); }},
        {"elo para /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", temporario); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ASSERT_NO_FATAL_FAILURE(c.por());
        const std::string bytes = std::string("[") + c.nome + "]";
        const auto r = sem_travar<std::expected<void, std::string>>(temporario, [&] { return base::arquivo_gravar_atomico_ou_erro(destino, bytes); });
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(lido(destino), bytes);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporario)));
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(destino)));
        EXPECT_EQ(lido(fora), "de outra pessoa");
    }
}

}  // namespace arquivo_privado_teste
