// Test mode's sites reach the shell page four seconds after start-up or, when it is not listening yet, once it
// listens, however long its start takes; and only once.
#include "inicio/teste_url.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "../comum/app_falsa.hpp"
#include "base/json.hpp"

namespace qel {
namespace {

struct TesteUrlAnuncio : testes::AppFalsa {
    std::vector<std::string> enviados() const {
        std::vector<std::string> v;
        for (const auto& e : plat.eventos_emitidos())
            if (e.nome == kEventoTesteAbrir) v.push_back(e.payload);
        return v;
    }
    void shell_ouve() {
        const auto r = plat.esperar(plat.mensagem_da_ponte("main", "ouvir\n" + std::string(kEventoTesteAbrir)));
        ASSERT_TRUE(r.has_value());
    }
    void passos(int n) {
        for (int i = 0; i < n; ++i) {
            plat.processar();
            relogio.avancar(kPassoTesteUrl);
        }
        plat.processar();
    }
};

const std::string kLista = "http://127.0.0.1:8/a.html|http://127.0.0.1:8/b.html";

// A page still loading long after start-up: nothing goes out into it; the list goes at the first look after the
// page listens, once.
TEST_F(TesteUrlAnuncio, EsperaAPaginaOuvirEEnviaUmaVez) {
    criar_principal();
    teste_url_anunciar(app, kLista);
    relogio.avancar(kEsperaTesteUrl);
    passos(80);  // 8 s more
    EXPECT_TRUE(enviados().empty());
    shell_ouve();
    passos(1);
    EXPECT_EQ(enviados(), std::vector<std::string>{base::json_texto(base::Json(kLista))});
    passos(20);
    EXPECT_EQ(enviados().size(), 1u);
}

// A page already listening gets the list at the four seconds, not before.
TEST_F(TesteUrlAnuncio, PaginaQueJaOuveRecebeAosQuatroSegundos) {
    criar_principal();
    shell_ouve();
    teste_url_anunciar(app, kLista);
    relogio.avancar(kEsperaTesteUrl - std::chrono::milliseconds(1));
    plat.processar();
    EXPECT_TRUE(enviados().empty());
    relogio.avancar(std::chrono::milliseconds(1));
    plat.processar();
    EXPECT_EQ(enviados().size(), 1u);
}

// A page that never listens: after the longest wait the list goes out anyway, once.
TEST_F(TesteUrlAnuncio, SemOuvinteEnviaDepoisDaEsperaMaxima) {
    criar_principal();
    teste_url_anunciar(app, kLista);
    relogio.avancar(kEsperaTesteUrl);
    const int n = static_cast<int>(kEsperaMaximaTesteUrl / kPassoTesteUrl);
    passos(n - 1);
    EXPECT_TRUE(enviados().empty());
    passos(2);
    EXPECT_EQ(enviados().size(), 1u);
}

}  // namespace
}  // namespace qel
