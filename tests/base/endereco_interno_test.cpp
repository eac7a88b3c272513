// The one internal-address policy, as text and as socket addresses.
#include "base/endereco_interno.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

namespace base {
namespace {

// One expected answer serves both the text check and the socket-address check, so the two cannot
// drift apart unnoticed.
struct Caso {
    const char* ip;
    bool interno;
};

// Boundaries on both sides of every block, and each IPv6 form that carries an IPv4 address.
constexpr Caso kCasos[] = {
    {"0.0.0.0", true},          {"0.1.2.3", true},          {"1.0.0.0", false},
    {"9.255.255.255", false},   {"10.0.0.0", true},         {"10.255.255.255", true},   {"11.0.0.0", false},
    {"100.63.255.255", false},  {"100.64.0.0", true},       {"100.127.255.255", true},  {"100.128.0.0", false},
    {"126.255.255.255", false}, {"127.0.0.1", true},        {"127.255.255.254", true},  {"128.0.0.0", false},
    {"169.253.255.255", false}, {"169.254.0.1", true},      {"169.255.0.0", false},
    {"172.15.255.255", false},  {"172.16.0.0", true},       {"172.31.255.255", true},   {"172.32.0.0", false},
    {"191.255.255.255", false}, {"192.0.0.1", true},        {"192.0.1.0", false},       {"192.0.2.2", false},
    {"192.167.255.255", false}, {"192.168.1.1", true},      {"192.169.0.0", false},
    {"198.17.255.255", false},  {"198.18.0.0", true},       {"198.19.255.255", true},   {"198.20.0.0", false},
    {"223.255.255.255", false}, {"224.0.0.1", true},        {"239.255.255.250", true},  {"240.0.0.1", true},
    {"255.255.255.255", true},  {"8.8.8.8", false},         {"93.184.216.34", false},
    {"::", true},               {"::1", true},              {"[::1]", true},            {"::2", true},  // compatible: 0.0.0.2
    {"fc00::1", true},          {"fdff::1", true},          {"fe80::1", true},          {"fe80::1%eth0", true},
    {"febf::1", true},          {"fec0::1", true},          {"feff::1", true},          {"ff02::1", true},
    {"100::1", true},           {"100:0:0:1::1", false},
    {"::ffff:127.0.0.1", true}, {"::ffff:8.8.8.8", false},  {"::127.0.0.1", true},      {"::8.8.8.8", false},
    {"::ffff:0:7f00:1", true},  {"64:ff9b::7f00:1", true},  {"64:ff9b::808:808", false}, {"64:ff9b:1::808:808", true},
    {"2002:7f00:1::", true},    {"2002:a00:1::1", true},    {"2002:808:808::1", false},
    {"2001:0:4136:e378:8000:63bf:80ff:fffe", true},  // Teredo client 127.0.0.1, stored inverted
    {"2001:0:4136:e378:8000:63bf:f7f7:f7f7", false},
    {"2001:db8::1", false},     {"2606:2800:220:1::1", false},
    {"exemplo.com", false},     {"", false},                {"1.2.3", false},
};

TEST(EnderecoInterno, TextTable) {
    for (const auto& c : kCasos) {
        SCOPED_TRACE(c.ip);
        EXPECT_EQ(ip_interno(c.ip), c.interno);
    }
}

TEST(EnderecoInterno, SocketAddressesFollowTheSameTable) {
    for (const auto& c : kCasos) {
        std::string ip = c.ip;
        // inet_pton takes neither brackets nor a zone, so both are cut first: "[::1]" has 5
        // characters, and the 3 after the first are "::1"; "fe80::1%eth0" becomes "fe80::1".
        if (ip.starts_with('[')) ip = ip.substr(1, ip.size() - 2);
        if (const auto z = ip.find('%'); z != std::string::npos) ip.resize(z);
        sockaddr_in v4{};
        sockaddr_in6 v6{};
        const sockaddr* sa = nullptr;
        if (inet_pton(AF_INET, ip.c_str(), &v4.sin_addr) == 1) {
            // The policy receives only a pointer to the generic sockaddr, so the family has to be
            // set for it to know which layout lies behind.
            v4.sin_family = AF_INET;
            sa = reinterpret_cast<const sockaddr*>(&v4);
        } else if (inet_pton(AF_INET6, ip.c_str(), &v6.sin6_addr) == 1) {
            v6.sin6_family = AF_INET6;
            sa = reinterpret_cast<const sockaddr*>(&v6);
        } else {
            // Rows that are no address in either family, such as names and "1.2.3", have no socket
            // form to test.
            continue;
        }
        SCOPED_TRACE(c.ip);
        EXPECT_EQ(sockaddr_interno(sa), c.interno);
    }
    // A family that is neither IPv4 nor IPv6 is answered as internal, so it is refused along with
    // the private blocks.
    sockaddr outro{};
    outro.sa_family = AF_UNIX;
    EXPECT_TRUE(sockaddr_interno(&outro));  // not the web
}

// Letter case and one final dot make no difference, and a suffix counts only after a dot:
// "x.LOCAL." matches as "x.local".
TEST(EnderecoInterno, LocalNames) {
    for (const char* n : {"localhost", "LOCALHOST", "localhost.", "app.localhost", "impressora.local", "x.LOCAL."}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(nome_interno(n));
    }
    // Near misses: "meulocalhost" ends in localhost without a dot before it, "localhost.com" has
    // it at the front, and "local" alone has no label before the suffix.
    for (const char* n : {"localhost.com", "local", "servidor.localdomain", "exemplo.com", "meulocalhost"}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(nome_interno(n));
    }
}

}  // namespace
}  // namespace base
