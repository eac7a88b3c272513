// The engine's helper processes among our children, as the memory reservation lists them every few seconds: from
// the kernel's own lists of each thread's children, not from a walk of every process on the machine; and from that
// walk where the kernel keeps no such lists.
#include "plataforma/gtk/estado_gtk.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using plataforma::Sistema;
using plataforma::gtk::processos_motor_de;

struct Arvore {
    fs::path raiz = fs::temp_directory_path() / ("qel-proc-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Arvore() { fs::remove_all(raiz); }
    ~Arvore() { fs::remove_all(raiz); }
    void escrever(const fs::path& relativo, const std::string& texto) const {
        fs::create_directories((raiz / relativo).parent_path());
        std::ofstream(raiz / relativo) << texto;
    }
    // A process as /proc shows it: its name (the kernel keeps 15 characters) and its parent.
    void processo(std::uint32_t pid, const std::string& nome, std::uint32_t pai) const {
        escrever(std::to_string(pid) + "/comm", nome.substr(0, 15) + "\n");
        escrever(std::to_string(pid) + "/stat", std::to_string(pid) + " (" + nome.substr(0, 15) + ") S " + std::to_string(pai) + " 1 1 0");
    }
};

std::vector<std::pair<std::uint32_t, std::uint32_t>> pids_e_tipos(std::vector<Sistema::ProcessoMotor> v) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> r;
    for (const auto& p : v) {
        EXPECT_TRUE(p.quadros.empty());
        r.emplace_back(p.pid, p.tipo);
    }
    std::sort(r.begin(), r.end());
    return r;
}

TEST(ProcessosGtk, OsFilhosQueOKernelListaPorFio) {
    Arvore a;
    a.escrever("42/task/42/children", "100 101 104 ");
    a.escrever("42/task/43/children", "102");
    a.escrever("42/task/44/children", "");
    a.processo(42, "qel", 1);
    a.processo(100, "WebKitWebProcess", 42);
    a.processo(101, "WebKitNetworkProcess", 42);
    a.processo(102, "WebKitGPUProcess", 43);
    a.processo(104, "sh", 42);
    // Named our child in its own stat, but in no list of ours: the machine's other processes are never read.
    a.processo(103, "WebKitWebProcess", 42);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> esperado = {{100, 1}, {101, 0}, {102, 4}};
    EXPECT_EQ(pids_e_tipos(processos_motor_de(a.raiz, 42)), esperado);
}

TEST(ProcessosGtk, SemAsListasDoKernelOlhaOPaiDeCadaProcesso) {
    Arvore a;
    a.escrever("42/task/42/stat", "42 (qel) S 1");
    a.processo(42, "qel", 1);
    a.processo(100, "WebKitWebProcess", 42);
    a.processo(101, "WebKitNetworkProcess", 42);
    a.processo(105, "WebKitWebProcess", 7);  // another program's engine
    a.processo(106, "sh", 42);
    a.escrever("self/comm", "qel\n");
    a.escrever("meminfo", "MemTotal: 1 kB\n");
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> esperado = {{100, 1}, {101, 0}};
    EXPECT_EQ(pids_e_tipos(processos_motor_de(a.raiz, 42)), esperado);
}

TEST(ProcessosGtk, NesteSistemaUmFilhoComONomeDoMotor) {
    int canal[2];
    ASSERT_EQ(::pipe(canal), 0);
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        ::prctl(PR_SET_NAME, "WebKitWebProcess");
        const char c = 0;
        (void)!::write(canal[1], &c, 1);
        for (;;) ::pause();  // until the test ends it
    }
    ::close(canal[1]);
    char c = 0;
    ASSERT_EQ(::read(canal[0], &c, 1), 1);
    const auto lista = processos_motor_de("/proc", static_cast<std::uint32_t>(::getpid()));
    ::close(canal[0]);
    ::kill(filho, SIGKILL);
    ::waitpid(filho, nullptr, 0);
    const auto achado = std::find_if(lista.begin(), lista.end(), [&](const auto& p) { return p.pid == static_cast<std::uint32_t>(filho); });
    ASSERT_NE(achado, lista.end());
    EXPECT_EQ(achado->tipo, 1u);
}

}  // namespace
