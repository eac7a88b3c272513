// Who opened a connection to the sign-in listener: the kernel table's address forms, the owner read from a table
// text, and the owner of a real loopback connection of this process.
#include "login_google/dono.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace qel::login_google {
namespace {

TEST(LoginDono, FormasDaTabela) {
    const std::uint32_t local = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(login_endereco_tabela_v4(local, 8080), "0100007F:1F90");
    EXPECT_EQ(login_endereco_tabela_v4(htonl(0x0A000102), 1), "0201000A:0001");
    EXPECT_EQ(login_endereco_tabela_v6(local, 50707), "0000000000000000FFFF00000100007F:C613");
}

TEST(LoginDono, DonoNaTabela) {
    // As the kernel writes it: a head line, then one line per socket (here the two ends of one connection and a
    // listener), padded with blanks.
    constexpr std::string_view kTabela =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:C613 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 7180 1 0 100 0 0 10 0\n"
        "   2: 0100007F:8F30 0100007F:C613 01 00000000:00000000 00:00000000 00000000  1001        0 147335 2 0 20 0 0 10 -1\n"
        "   3: 0100007F:C613 0100007F:8F30 01 00000000:00000000 00:00000000 00000000  1000        0 147336 1 0 20 0 0 10 -1\n";
    struct Caso {
        const char* nome;
        std::string_view tabela, local, remoto;
        std::optional<std::uint32_t> uid;
    };
    const Caso casos[] = {
        {"a ponta do cliente", kTabela, "0100007F:8F30", "0100007F:C613", 1001u},
        {"a ponta do ouvinte", kTabela, "0100007F:C613", "0100007F:8F30", 1000u},
        {"hexadecimal minúsculo", kTabela, "0100007f:8f30", "0100007f:c613", 1001u},
        {"outra porta", kTabela, "0100007F:8F31", "0100007F:C613", std::nullopt},
        {"só a cabeça", kTabela.substr(0, kTabela.find('\n') + 1), "0100007F:8F30", "0100007F:C613", std::nullopt},  // boundary
        {"vazia", "", "0100007F:8F30", "0100007F:C613", std::nullopt},
        {"uid que não é número", "cabeça\n 2: 0100007F:8F30 0100007F:C613 01 0:0 0:0 0 mil 0 1\n", "0100007F:8F30", "0100007F:C613",
         std::nullopt},  // invalid
        {"linha cortada antes do uid", "cabeça\n 2: 0100007F:8F30 0100007F:C613 01\n", "0100007F:8F30", "0100007F:C613",
         std::nullopt},  // invalid
        {"a cabeça não conta", "0: 0100007F:8F30 0100007F:C613 01 0:0 0:0 0 7 0 1\n", "0100007F:8F30", "0100007F:C613",
         std::nullopt},  // boundary: the first line is the head, whatever it holds
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(login_dono_na_tabela(c.tabela, c.local, c.remoto), c.uid);
    }
}

TEST(LoginDono, ConexaoDestaContaNoLoopback) {
    const int ouvinte = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(ouvinte, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(ouvinte, 4), 0);
    socklen_t n = sizeof a;
    ASSERT_EQ(::getsockname(ouvinte, reinterpret_cast<sockaddr*>(&a), &n), 0);
    // An IPv4 client and an IPv6 one that reaches 127.0.0.1 through its mapped address.
    for (const bool v6 : {false, true}) {
        SCOPED_TRACE(v6 ? "IPv6" : "IPv4");
        const int cliente = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int r = -1;
        if (v6) {
            sockaddr_in6 b{};
            b.sin6_family = AF_INET6;
            b.sin6_port = a.sin_port;
            ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:127.0.0.1", &b.sin6_addr), 1);
            r = ::connect(cliente, reinterpret_cast<sockaddr*>(&b), sizeof b);
        } else {
            r = ::connect(cliente, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        ASSERT_EQ(r, 0);
        const int aceita = ::accept4(ouvinte, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(aceita, 0);
        EXPECT_EQ(login_dono_da_conexao(aceita), std::optional<std::uint32_t>(::getuid()));
        ::close(aceita);
        ::close(cliente);
    }
    // Not a connection: nothing to tell.
    EXPECT_EQ(login_dono_da_conexao(ouvinte), std::nullopt);
    ::close(ouvinte);
}

}  // namespace
}  // namespace qel::login_google
