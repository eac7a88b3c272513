// The single-instance guard: the folder checks of its base (a folder another user could have made first) and a
// listener that never lets a silent peer refuse a real second launch.
#include "plataforma/instancia_unica.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

using plataforma::InstanciaUnica;
using plataforma::SegundaInstancia;
namespace fs = std::filesystem;

struct Instancia : ::testing::Test {
    fs::path raiz;
    void SetUp() override {
        std::string modelo = (fs::temp_directory_path() / "qel-instancia-XXXXXX").string();
        ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
        raiz = modelo;
    }
    void TearDown() override {
        std::error_code ec;
        // mkdtemp siblings of a refused base sit next to it, inside raiz.
        fs::remove_all(raiz, ec);
    }
    static mode_t modo(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    }
};

TEST_F(Instancia, BaseFolderMustBeOursRealAndPrivate) {
    struct Caso {
        const char* nome;
        void (*preparar)(const fs::path& base, const fs::path& raiz);
        bool usada;  // the guard's folder goes under the given base
    };
    const Caso casos[] = {
        {"absent: made 0700", [](const fs::path&, const fs::path&) {}, true},
        {"ours and 0700", [](const fs::path& b, const fs::path&) { ::mkdir(b.c_str(), 0700); }, true},
        {"open to others", [](const fs::path& b, const fs::path&) { ::mkdir(b.c_str(), 0700); ::chmod(b.c_str(), 0777); }, false},
        {"group readable", [](const fs::path& b, const fs::path&) { ::mkdir(b.c_str(), 0700); ::chmod(b.c_str(), 0750); }, false},
        {"a link to a private folder", [](const fs::path& b, const fs::path& r) {
             ::mkdir((r / "alvo").c_str(), 0700);
             ::symlink((r / "alvo").c_str(), b.c_str());
         }, false},
        {"a file", [](const fs::path& b, const fs::path&) { ::close(::creat(b.c_str(), 0600)); }, false},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const fs::path base = raiz / ("base-" + std::to_string(n++));
        c.preparar(base, raiz);
        auto g = InstanciaUnica::tentar(base, "br.qel.teste", SegundaInstancia{{"qel"}, "/"});
        ASSERT_TRUE(g.has_value()) << g.error();
        ASSERT_TRUE(*g) << "a fresh base has no other instance";
        const fs::path pasta = (*g)->socket().parent_path();
        EXPECT_EQ(pasta.parent_path() == base, c.usada) << pasta;
        EXPECT_EQ(modo(pasta.parent_path()), 0700u);
        EXPECT_EQ(modo(pasta), 0700u);
        if (!c.usada) {
            EXPECT_FALSE(fs::exists(raiz / "alvo" / "br.qel.teste")) << "wrote through the link";
            EXPECT_EQ(pasta.parent_path().parent_path(), raiz);  // the fresh folder sits beside the refused one
        }
    }
}

// The hand-overs a listener heard, from its thread.
struct Ouvidas {
    std::mutex m;
    std::condition_variable cv;
    std::vector<SegundaInstancia> lista;
    void anotar(SegundaInstancia s) {
        std::lock_guard l(m);
        lista.push_back(std::move(s));
        cv.notify_all();
    }
    std::vector<SegundaInstancia> esperar(std::size_t n) {
        std::unique_lock l(m);
        cv.wait_for(l, std::chrono::seconds(30), [&] { return lista.size() >= n; });
        return lista;
    }
};

int conectar(const fs::path& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, socket.c_str(), sizeof(a.sun_path) - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    return fd;
}

TEST_F(Instancia, ASecondLaunchSucceedsWhileIdlePeersHoldConnections) {
    const fs::path base = raiz / "base";
    auto primeira = InstanciaUnica::tentar(base, "br.qel.teste", SegundaInstancia{{"qel"}, "/"});
    ASSERT_TRUE(primeira && *primeira);
    Ouvidas ouvidas;
    ASSERT_TRUE((*primeira)->ouvir([&](SegundaInstancia s) { ouvidas.anotar(std::move(s)); }));
    // Two silent peers, and one that stops in the middle of its length.
    const int ocioso1 = conectar((*primeira)->socket());
    const int ocioso2 = conectar((*primeira)->socket());
    const int parcial = conectar((*primeira)->socket());
    ASSERT_EQ(::send(parcial, "\x05\x00", 2, MSG_NOSIGNAL), 2);

    for (int vez = 0; vez < 2; ++vez) {
        auto segunda = InstanciaUnica::tentar(base, "br.qel.teste", SegundaInstancia{{"qel", "--vez", std::to_string(vez)}, "/casa"});
        ASSERT_TRUE(segunda.has_value()) << "a launch was refused by silent peers: " << segunda.error();
        EXPECT_FALSE(*segunda) << "the hand-over was taken";
    }
    const auto lista = ouvidas.esperar(2);
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(lista[0].argumentos, (std::vector<std::string>{"qel", "--vez", "0"}));
    EXPECT_EQ(lista[1].pasta, "/casa");
    for (int fd : {ocioso1, ocioso2, parcial}) ::close(fd);
}

TEST_F(Instancia, MalformedOrOversizedHandOversAreDroppedAndTheListenerGoesOn) {
    const fs::path base = raiz / "base";
    auto primeira = InstanciaUnica::tentar(base, "br.qel.teste", SegundaInstancia{{"qel"}, "/"});
    ASSERT_TRUE(primeira && *primeira);
    Ouvidas ouvidas;
    ASSERT_TRUE((*primeira)->ouvir([&](SegundaInstancia s) { ouvidas.anotar(std::move(s)); }));
    const auto enviar = [&](const std::string& bytes) {
        const int fd = conectar((*primeira)->socket());
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        char ok = 0;
        const ssize_t r = ::recv(fd, &ok, 1, 0);  // the listener closes a refused peer: no acknowledgement
        ::close(fd);
        return r == 1 && ok == 1;
    };
    const auto com_tamanho = [](const std::string& t) {
        const auto n = static_cast<std::uint32_t>(t.size());
        return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16), static_cast<char>(n >> 24)} + t;
    };
    EXPECT_FALSE(enviar(std::string("\xff\xff\xff\x7f", 4)));                         // past the limit
    EXPECT_FALSE(enviar(com_tamanho(R"({"argumentos":[1],"pasta":"/"})")));          // not texts
    EXPECT_FALSE(enviar(com_tamanho(std::string(2000, '[') + std::string(2000, ']'))));  // nested past the reader
    EXPECT_TRUE(enviar(com_tamanho(R"({"argumentos":["qel"],"pasta":"/ok"})")));
    const auto lista = ouvidas.esperar(1);
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].pasta, "/ok");
}

// regression: a base whose socket path passed the 108 bytes of a socket address ended the start at once, rc 1.
TEST_F(Instancia, ABaseTooLongForASocketAddressStillGuardsAndHandsOver) {
    struct Caso {
        const char* nome;
        std::size_t comprimento;  // of the base's path
    };
    const Caso casos[] = {
        {"just under the socket address", 60},  // valid: the plain path (with br.qel.teste/instancia.sock) fits
        {"past it", 120},                         // boundary: over 108 bytes with the folder and the name
        {"far past it", 3000},                    // a home folder deep down
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Nested folders of at most 200 bytes each until the path is as long as the case asks.
        fs::path base = raiz / c.nome;
        while (base.native().size() < c.comprimento)
            base /= std::string(std::min<std::size_t>(200, c.comprimento - base.native().size() + 1), 'p');
        fs::create_directories(base.parent_path());
        auto primeira = InstanciaUnica::tentar(base, "br.qel.teste", SegundaInstancia{{"qel"}, "/"});
        ASSERT_TRUE(primeira.has_value()) << primeira.error();
        ASSERT_TRUE(*primeira) << "a fresh base has no other instance";
        const fs::path socket = (*primeira)->socket();
        EXPECT_EQ(socket.parent_path().parent_path(), base);
        struct stat st {};
        ASSERT_EQ(::lstat(socket.c_str(), &st), 0) << "the socket sits in the private folder, whatever its length";
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(modo(socket.parent_path()), 0700u);
        Ouvidas ouvidas;
        ASSERT_TRUE((*primeira)->ouvir([&](SegundaInstancia s) { ouvidas.anotar(std::move(s)); }));
        auto segunda = InstanciaUnica::tentar(base, "br.qel.teste", SegundaInstancia{{"qel", "a.docx"}, "/casa"});
        ASSERT_TRUE(segunda.has_value()) << segunda.error();
        EXPECT_FALSE(*segunda) << "the second start handed over instead of running alone";
        const auto lista = ouvidas.esperar(1);
        ASSERT_EQ(lista.size(), 1u);
        EXPECT_EQ(lista[0].argumentos, (std::vector<std::string>{"qel", "a.docx"}));
        primeira->reset();
        EXPECT_FALSE(fs::exists(fs::symlink_status(socket))) << "the socket is removed at the end";
    }
}

}  // namespace
