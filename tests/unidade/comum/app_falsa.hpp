#pragma once
// The application on the in-memory back end with the whole command table: the test thread is the main thread,
// the clock is fake, and `chamar` makes a page call and waits for its answer while serving the main thread.
#include "base/enderecos.hpp"
#include "base/json.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/janela_principal.hpp"
#include "lib/pasta_dados.hpp"
#include "inicio/ligar.hpp"
#include "plataforma/falsa/falsa.hpp"
#include "tests/comum/pasta_temporaria.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace qel::testes {

struct AppFalsa : ::testing::Test {
    plataforma::falsa::PlataformaFalsa plat;
    base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
    base::RelogioFalso relogio;
    Aplicacao app{plat, runtime, relogio, {}, {"/opt/qel/qel"}};
    despacho::Tabela tabela;
    PastaTemporaria pasta{"qel-app"};
    std::filesystem::path dir = pasta.caminho();

    void SetUp() override {
        aplicacao_ligar(app, tabela);
        app.estados.registrar(std::make_shared<PastaDados>(PastaDados{dir}));
    }
    void TearDown() override { runtime.parar(); }

    // `limite`: how long the answer may take (a command that loads a model the first time needs longer).
    plataforma::falsa::Recebido chamar(const std::string& nome, const std::string& corpo,
                                       std::chrono::milliseconds limite = std::chrono::seconds(10)) {
        auto r = plat.chamar(nome, corpo);
        auto v = plat.esperar(r, limite);
        EXPECT_TRUE(v.has_value()) << nome << " sem resposta";
        return v.value_or(plataforma::falsa::Recebido{plataforma::falsa::Recebido::Tipo::erro, "sem resposta"});
    }
    // The application's own address table (every entry at its default until the test changes it): a test points
    // services at its fakes here before it calls a command.
    base::Enderecos& enderecos_app() { return *app.estados.obter_ou_criar<base::Enderecos>(); }
    // The main window with its shell webview, as set-up leaves them.
    void criar_principal() { ASSERT_TRUE(janela_principal_criar(app)); }
    void criar_webview(const std::string& rotulo, const std::string& janela = "main") {
        ASSERT_TRUE(plat.webviews().criar(rotulo, janela, {}));
    }
    std::size_t contar_prefixo(std::string_view prefixo) const {
        std::size_t n = 0;
        for (const auto& l : plat.registro()) n += l.starts_with(prefixo);
        return n;
    }
};

}  // namespace qel::testes
