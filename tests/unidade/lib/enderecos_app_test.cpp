// Each application reads its own address table: what one test points at its fakes never reaches another
// application, and the commands and the main page read the table of the application they run in.
#include "lib/enderecos_app.hpp"

#include "base/json.hpp"
#include "tests/unidade/comum/app_falsa.hpp"
#include "traducao/modelo.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qel::testes {
namespace {

using base::Endereco;

struct EnderecosApp : AppFalsa {
    // The product server the main page is told to talk to.
    std::string servidor_da_pagina(plataforma::falsa::PlataformaFalsa& p) {
        const auto w = p.webview(std::string(kJanelaPrincipal));
        EXPECT_TRUE(w.has_value());
        if (!w) return {};
        const auto j = base::json_ler(w->opcoes.capacidades_json);
        EXPECT_TRUE(j.has_value());
        return j ? j->value("servidorProduto", std::string()) : std::string();
    }
};

TEST_F(EnderecosApp, UmaAplicacaoNovaTemOsPadroes) {
    const base::Enderecos& t = enderecos(app);
    EXPECT_EQ(&t, &enderecos(app));  // one table for the application's life
    EXPECT_EQ(t.endereco(Endereco::servidor_produto), base::endereco_padrao(Endereco::servidor_produto));
    criar_principal();
    EXPECT_EQ(servidor_da_pagina(plat), "https://api.qel.com.br");
}

TEST_F(EnderecosApp, ATabelaRegistradaEALidaEOutraAplicacaoNaoAVe) {
    auto tabela = std::make_shared<base::Enderecos>();
    tabela->definir(Endereco::servidor_produto, "http://127.0.0.1:6");
    ASSERT_TRUE(app.estados.registrar(tabela));
    EXPECT_EQ(&enderecos(app), tabela.get());
    criar_principal();
    EXPECT_EQ(servidor_da_pagina(plat), "http://127.0.0.1:6");

    // A second application in the same process starts from the defaults.
    plataforma::falsa::PlataformaFalsa plat2;
    Aplicacao app2{plat2, runtime, relogio, {}, {"/opt/qel/qel"}};
    EXPECT_EQ(enderecos(app2).endereco(Endereco::servidor_produto), "https://api.qel.com.br");
    ASSERT_TRUE(janela_principal_criar(app2));
    EXPECT_EQ(servidor_da_pagina(plat2), "https://api.qel.com.br");
}

TEST_F(EnderecosApp, UmComandoUsaATabelaDaSuaAplicacao) {
    // The model address check of the translation command follows the application's table: the same address is
    // refused with the defaults and let through (to fail later, at the closed port) once the table names its host.
    const std::string corpo = R"({"url":"http://127.0.0.1:1/m.bin","sha256":")" + std::string(64, 'a') +
                              R"(","tamanho":10})";
    const auto recusado = chamar("traducao_modelo", corpo);
    EXPECT_EQ(recusado.tipo, plataforma::falsa::Recebido::Tipo::erro);
    EXPECT_EQ(recusado.texto, traducao::kErroEndereco);
    enderecos_app().definir(Endereco::modelos_traducao, "http://127.0.0.1:1");
    const auto tentado = chamar("traducao_modelo", corpo);
    EXPECT_EQ(tentado.tipo, plataforma::falsa::Recebido::Tipo::erro);
    EXPECT_NE(tentado.texto, traducao::kErroEndereco);
    EXPECT_FALSE(tentado.texto.empty());
}

}  // namespace
}  // namespace qel::testes
