// A crash at any moment of a save leaves historico.json whole: a recorder that saves in a loop is killed with
// SIGKILL at random moments, many rounds in a row on one folder, alone and with a clearing's save racing it.
// After every kill the file parses and holds the last save the recorder reported or the one after it (which may
// have completed before the report was written).
#include "../../comum/pasta_temporaria.hpp"
#include "historico/arquivo.hpp"
#include "tests/comum/caminhos.hpp"
#include "tests/comum/longo.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

struct ProcessoQueda {
    pid_t pid = -1;
    int saida = -1;  // read end of its standard output
};

ProcessoQueda iniciar(const std::string& pasta, const char* modo) {
    int tubo[2];
    if (::pipe(tubo) != 0) return {};
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, tubo[1], 1);
    posix_spawn_file_actions_addclose(&acoes, tubo[0]);
    std::string programa = ::qel::testes::caminho_do_ambiente("QEL_HISTORICO_GRAVADOR");
    char* argv[] = {programa.data(), const_cast<char*>(pasta.c_str()), const_cast<char*>(modo), nullptr};
    ProcessoQueda p;
    if (posix_spawn(&p.pid, programa.c_str(), &acoes, nullptr, argv, environ) != 0) p.pid = -1;
    posix_spawn_file_actions_destroy(&acoes);
    ::close(tubo[1]);
    p.saida = tubo[0];
    return p;
}

// Reads until a whole line is there (blocking: the recorder writes its first line once it has loaded).
std::string primeira_linha(int fd, std::string& resto) {
    char buf[256];
    for (;;) {
        if (auto nl = resto.find('\n'); nl != std::string::npos) {
            std::string linha = resto.substr(0, nl);
            resto.erase(0, nl + 1);
            return linha;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return {};
        resto.append(buf, static_cast<std::size_t>(n));
    }
}

// The last complete number the recorder reported, reading what is left once it is dead.
std::optional<std::size_t> ultimo_relatado(int fd, std::string resto) {
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) resto.append(buf, static_cast<std::size_t>(n));
    const auto fim = resto.rfind('\n');
    if (fim == std::string::npos) return std::nullopt;
    const auto inicio = resto.rfind('\n', fim - 1);
    return std::stoul(resto.substr(inicio == std::string::npos ? 0 : inicio + 1, fim - (inicio == std::string::npos ? 0 : inicio + 1)));
}

std::string ler_historico(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

void matar_em_rodadas(const char* modo, int quantas) {
    const qel::testes::PastaTemporaria temporaria("qel-queda");
    const std::filesystem::path& pasta = temporaria.caminho();
    std::mt19937 sorte(12345);
    std::uniform_int_distribution<int> espera_us(0, 40'000);
    std::size_t anterior = 0;
    for (int r = 0; r < quantas; ++r) {
        SCOPED_TRACE("rodada " + std::to_string(r));
        ProcessoQueda p = iniciar(pasta.string(), modo);
        ASSERT_GT(p.pid, 0);
        std::string resto;
        const std::string pronto = primeira_linha(p.saida, resto);
        ASSERT_TRUE(pronto.starts_with("pronto ")) << pronto;
        // It loaded what the last round left: the whole of it.
        EXPECT_EQ(std::stoul(pronto.substr(7)), anterior);
        // The kill lands anywhere in the loop of saves: the pause is the point of the test, not a wait for it.
        std::this_thread::sleep_for(std::chrono::microseconds(espera_us(sorte)));
        ::kill(p.pid, SIGKILL);
        int estado = 0;
        ::waitpid(p.pid, &estado, 0);
        ASSERT_TRUE(WIFSIGNALED(estado));
        const auto relatado = ultimo_relatado(p.saida, resto);
        ::close(p.saida);

        const auto lido = qel::historico::arquivo_ler(ler_historico(pasta / "historico.json"));
        if (!lido) {
            // Only possible before the very first save completed.
            ASSERT_EQ(anterior, 0u);
            ASSERT_FALSE(relatado);
            continue;
        }
        for (std::size_t i = 0; i < lido->size(); ++i) {
            const auto& it = (*lido)[i];
            ASSERT_EQ(it.id, i + 1);
            ASSERT_EQ(it.url, "https://x/" + std::to_string(it.id));
            ASSERT_EQ(it.titulo, "título " + std::to_string(it.id));
        }
        const std::size_t minimo = relatado.value_or(anterior);
        EXPECT_GE(lido->size(), minimo);
        EXPECT_LE(lido->size(), minimo + 1);
        EXPECT_GE(lido->size(), anterior);
        anterior = lido->size();
    }
    EXPECT_GT(anterior, 0u) << "no save ever completed";
}

// 30 rounds each in the long run (QEL_TESTES_LONGOS=1), 12 in the ordinary one. A save written in place instead of
// renamed over the file is caught in one round of four: each test alone finds it within 12 rounds about 19 times
// in 20, and the two together all but always.
int quantas_rodadas() { return qel::testes::rodadas(12, 30); }

TEST(HistoricoQueda, KilledWhileSaving) { matar_em_rodadas("um", quantas_rodadas()); }

TEST(HistoricoQueda, KilledWhileTwoSavesRace) { matar_em_rodadas("dois", quantas_rodadas()); }

}  // namespace
