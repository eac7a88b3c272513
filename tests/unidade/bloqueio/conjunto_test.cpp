// The mapped set file every web process searches: golden bytes, lookups, and refusal of damaged files.
#include "bloqueio/conjunto_mapeado.hpp"

#include <gtest/gtest.h>

namespace {

using namespace qel::bloqueio;

TEST(ConjuntoMapeado, GoldenBytes) {
    const std::string b = conjunto_codificar({"a.io", "bc.de"});
    const std::string esperado = std::string("QELBLQ1\n", 8) + std::string("\x02\x00\x00\x00", 4) +
                                 std::string("\x00\x00\x00\x00\x04\x00\x00\x00\x09\x00\x00\x00", 12) + "a.iobc.de";
    EXPECT_EQ(b, esperado);
    EXPECT_EQ(conjunto_codificar({}), std::string("QELBLQ1\n\0\0\0\0\0\0\0\0", 16));
}

TEST(ConjuntoMapeado, FindsExactlyTheNames) {
    std::vector<std::string> nomes;
    for (int i = 0; i < 1000; ++i) nomes.push_back("n" + std::to_string(100000 + i * 7) + ".com");
    std::sort(nomes.begin(), nomes.end());
    const std::vector<std::string_view> vistas(nomes.begin(), nomes.end());
    const std::string b = conjunto_codificar(vistas);
    const auto c = ConjuntoMapeado::abrir(b);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->tamanho(), 1000u);
    for (const auto& n : nomes) EXPECT_TRUE(c->contem(n)) << n;
    for (const char* n : {"", "n100001.com", "n100000.co", "n100000.comm", "zzz", "a"}) EXPECT_FALSE(c->contem(n)) << n;
    const auto vazio = ConjuntoMapeado::abrir(conjunto_codificar({}));
    ASSERT_TRUE(vazio);
    EXPECT_FALSE(vazio->contem("x.com"));
}

TEST(ConjuntoMapeado, EveryTruncationAndDamageIsRefused) {
    const std::string b = conjunto_codificar({"a.io", "bc.de", "c.net"});
    for (std::size_t n = 0; n < b.size(); ++n) EXPECT_FALSE(ConjuntoMapeado::abrir(std::string_view(b).substr(0, n))) << n;
    EXPECT_FALSE(ConjuntoMapeado::abrir(b + "x"));  // names area longer than the last offset says
    struct Dano {
        const char* nome;
        std::size_t pos;
        char valor;
    };
    const Dano danos[] = {
        {"magic", 0, 'X'},
        {"version", 6, '2'},
        {"count too large", 8, '\x7F'},
        {"count huge", 11, '\x7F'},
        {"first offset not zero", 12, '\x01'},
        {"offsets decreasing", 16, '\x0A'},  // 0, 10, 9
        {"names out of order", 24, 'z'},    // "a.io" becomes "z.io", after "bc.de"
    };
    for (const auto& d : danos) {
        SCOPED_TRACE(d.nome);
        std::string x = b;
        x[d.pos] = d.valor;
        EXPECT_FALSE(ConjuntoMapeado::abrir(x));
    }
    // A repeated name breaks the strict order.
    EXPECT_FALSE(ConjuntoMapeado::abrir(conjunto_codificar({"a.io", "a.io"})));
}

// Regression: an offset past the names area in the middle of the table, with the first and the last right, was
// read before the offsets after it were checked, and the exception that followed ended every web process.
TEST(ConjuntoMapeado, OffsetsPastTheNamesAreaAreRefusedBeforeAnyNameIsRead) {
    struct Caso {
        const char* nome;
        std::vector<std::uint32_t> inicios;  // n + 1 offsets over 49 bytes of names
    };
    const Caso casos[] = {
        {"past the area, then back to its end", {0, 60, 70, 49}},
        {"one past the end, then the end", {0, 50, 49}},
        {"far past, in the first slot", {0, 0xFFFFFFF0u, 49}},
        {"within the area but decreasing", {0, 30, 20, 49}},
    };
    const std::string nomes(49, 'a');
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::string b(kMagiaConjunto);
        const auto u32 = [&b](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        };
        u32(static_cast<std::uint32_t>(c.inicios.size() - 1));
        for (auto v : c.inicios) u32(v);
        b += nomes;
        std::optional<ConjuntoMapeado> aberto;
        EXPECT_NO_THROW(aberto = ConjuntoMapeado::abrir(b));
        EXPECT_FALSE(aberto);
    }
}

}  // namespace
