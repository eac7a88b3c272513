// Frames of an internal page: only addresses under the ones the application named for it.
#include "plataforma/quadros.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An address passes when its scheme, host and port equal those of a named entry and its path lies
// under the entry's path. The entry's final slash is what keeps `/embedded/abc` out.
TEST(Quadros, SoOsEnderecosNomeadosCarregam) {
    const std::vector<std::string> player{"https://www.youtube.com/embed/"};
    struct Caso {
        const char* nome;
        const char* endereco;
        bool permitido;
    };
    // Comparing raw text would get several rows wrong. Port 443 is the https default and host
    // names ignore case, so those two pass although they differ from the entry. What stands before
    // `@` is a user name, which makes the host evil.example, and `/embed/../watch` resolves to
    // `/watch`.
    const Caso casos[] = {
        // valid: the embed player as the server gives it, with the page's parameters
        {"player", "https://www.youtube.com/embed/abc123XYZ", true},
        {"player com parâmetros", "https://www.youtube.com/embed/abc123XYZ?autoplay=1&mute=1", true},
        {"porta padrão escrita", "https://www.youtube.com:443/embed/abc123", true},
        {"host em maiúsculas", "https://WWW.YouTube.com/embed/abc123", true},
        // invalid: the same host outside the player, other hosts, other schemes
        {"página do vídeo", "https://www.youtube.com/watch?v=abc123", false},
        {"raiz do host", "https://www.youtube.com/", false},
        {"caminho parecido", "https://www.youtube.com/embedded/abc", false},
        {"http em vez de https", "http://www.youtube.com/embed/abc123", false},
        {"outra porta", "https://www.youtube.com:8443/embed/abc123", false},
        {"outro host", "https://evil.example/embed/abc123", false},
        {"subdomínio", "https://m.youtube.com/embed/abc123", false},
        {"host que começa igual", "https://www.youtube.com.evil.example/embed/abc123", false},
        {"usuário antes do host", "https://www.youtube.com@evil.example/embed/abc123", false},
        {"voltando do player", "https://www.youtube.com/embed/../watch?v=abc", false},
        {"nosso esquema", "qel://app/index.html", false},
        {"javascript", "javascript:alert(1)", false},
        {"data", "data:text/html,oi", false},
        {"vazio", "", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(plataforma::quadro_permitido(player, c.endereco), c.permitido);
    }
}

// The address asked for is one that the well-written entry of the test above lets through, so a
// refusal here can only come from the entry.
TEST(Quadros, EnderecoPermitidoMalEscritoNaoPermiteNada) {
    struct Caso {
        const char* nome;
        std::vector<std::string> permitidos;
    };
    // An entry needs an http or https scheme, a path ending in a slash and no query. One that
    // breaks this matches nothing, and an empty list permits nothing either.
    const Caso casos[] = {
        {"nenhum", {}},
        {"sem barra no fim", {"https://www.youtube.com/embed"}},
        {"só a origem", {"https://www.youtube.com"}},
        {"com consulta", {"https://www.youtube.com/embed/?x=1"}},
        {"não é http", {"qel://app/"}},
        {"vazio", {""}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_FALSE(plataforma::quadro_permitido(c.permitidos, "https://www.youtube.com/embed/abc123"));
    }
    // A fake on this machine, as the tests point the address table at.
    const std::vector<std::string> falso{"http://127.0.0.1:8123/embed/"};
    EXPECT_TRUE(plataforma::quadro_permitido(falso, "http://127.0.0.1:8123/embed/video0001?autoplay=1"));
    EXPECT_FALSE(plataforma::quadro_permitido(falso, "http://127.0.0.1:8124/embed/video0001"));
    EXPECT_FALSE(plataforma::quadro_permitido(falso, "http://localhost:8123/embed/video0001"));
}

}  // namespace
