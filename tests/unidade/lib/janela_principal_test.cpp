// The feature flags the shell page receives: they must stay one valid JSON object whatever the address table
// holds, and the search box's destinations follow the table.
#include "base/enderecos.hpp"
#include "base/json.hpp"
#include "lib/janela_principal.hpp"
#include "plataforma/falsa/falsa.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using plataforma::falsa::PlataformaFalsa;

struct Capacidades : ::testing::Test {
    PlataformaFalsa plat;
    base::Enderecos enderecos;
    base::Json ler() {
        auto j = base::json_ler(qel::capacidades_da_pagina(plat, enderecos));
        EXPECT_TRUE(j.has_value());
        return j ? *j : base::Json();
    }
};

TEST_F(Capacidades, DestinosDaBuscaComOsPadroes) {
    const base::Json j = ler();
    EXPECT_EQ(j.at("enderecosBusca"), base::Json::parse(R"({"busca_web":"https://www.google.com","ia_perplexity":"https://www.perplexity.ai",
        "ia_chatgpt":"https://chatgpt.com","ia_claude":"https://claude.ai","ia_grok":"https://grok.com"})"));
}

TEST_F(Capacidades, DestinoTrocadoChegaComoTextoJson) {
    // A quotation mark or a backslash in a configured address must not break the page's JSON.
    enderecos.definir(base::Endereco::busca_web, "http://127.0.0.1:8/\"a\\b");
    enderecos.definir(base::Endereco::ia_grok, "http://127.0.0.1:9");
    const base::Json j = ler();
    EXPECT_EQ(j.at("enderecosBusca").at("busca_web"), "http://127.0.0.1:8/\"a\\b");
    EXPECT_EQ(j.at("enderecosBusca").at("ia_grok"), "http://127.0.0.1:9");
    EXPECT_EQ(j.at("enderecosBusca").at("ia_claude"), "https://claude.ai");
}

TEST_F(Capacidades, ReservaDeMemoriaSoOndeOSistemaGuarda) {
    EXPECT_EQ(ler().at("reservaMemoria"), true);
    plat.ajustar([](auto& s) { s.reserva_possivel = false; });
    EXPECT_EQ(ler().at("reservaMemoria"), false);
}

TEST_F(Capacidades, ServicosDeIconesSeguemATabela) {
    EXPECT_EQ(ler().at("icones"), base::Json::parse(R"({"servico":"https://icons.duckduckgo.com","reserva":"https://www.google.com"})"));
    enderecos.definir(base::Endereco::icones_sites, "http://127.0.0.1:7");
    enderecos.definir(base::Endereco::favicons, "http://127.0.0.1:8");
    EXPECT_EQ(ler().at("icones"), base::Json::parse(R"({"servico":"http://127.0.0.1:7","reserva":"http://127.0.0.1:8"})"));
}

TEST_F(Capacidades, EnderecosDaTraducaoSeguemATabela) {
    enderecos.definir(base::Endereco::registro_traducao, "http://127.0.0.1:7/v1/registros");
    enderecos.definir(base::Endereco::modelos_traducao, "http://127.0.0.1:8");
    const base::Json j = ler();
    EXPECT_EQ(j.at("traducao"), base::Json::parse(R"({"registro":"http://127.0.0.1:7/v1/registros","modelos":"http://127.0.0.1:8"})"));
    EXPECT_FALSE(j.contains("tradutorTeste"));
}

TEST_F(Capacidades, TradutorDeTesteSoComORegistroDeTeste) {
    const char* log = std::getenv("QEL_TESTE_LOG");
    const std::string antes = log ? log : "";
    ::setenv("QEL_TESTE_TRADUTOR", "1", 1);
    ::unsetenv("QEL_TESTE_LOG");
    EXPECT_FALSE(ler().contains("tradutorTeste"));
    ::setenv("QEL_TESTE_LOG", "/nao/usado.log", 1);
    EXPECT_EQ(ler().value("tradutorTeste", false), true);
    ::unsetenv("QEL_TESTE_TRADUTOR");
    EXPECT_FALSE(ler().contains("tradutorTeste"));
    if (log) ::setenv("QEL_TESTE_LOG", antes.c_str(), 1); else ::unsetenv("QEL_TESTE_LOG");
}

TEST_F(Capacidades, AssuntoDeTrilhaSoComORegistroDeTeste) {
    const char* log = std::getenv("QEL_TESTE_LOG");
    const std::string antes = log ? log : "";
    ::setenv("QEL_TESTE_TRILHA", "Lia \"Moura\"", 1);
    ::unsetenv("QEL_TESTE_LOG");
    EXPECT_FALSE(ler().contains("trilhaTeste"));
    ::setenv("QEL_TESTE_LOG", "/nao/usado.log", 1);
    EXPECT_EQ(ler().value("trilhaTeste", ""), "Lia \"Moura\"");
    ::unsetenv("QEL_TESTE_TRILHA");
    EXPECT_FALSE(ler().contains("trilhaTeste"));
    if (log) ::setenv("QEL_TESTE_LOG", antes.c_str(), 1); else ::unsetenv("QEL_TESTE_LOG");
}

// The search query and the test microphone of the real-app tests: only under the test log, gone with the variable.
TEST_F(Capacidades, BuscaEMicrofoneDeTesteSoComORegistroDeTeste) {
    struct Caso {
        const char* variavel;
        const char* valor;
        const char* chave;
        base::Json esperado;
    };
    const Caso casos[] = {
        {"QEL_TESTE_BUSCA", "fotossíntese \"das\" plantas", "buscaTeste", base::Json("fotossíntese \"das\" plantas")},
        {"QEL_TESTE_MICROFONE", "1", "microfoneTeste", base::Json(true)},
    };
    const char* log = std::getenv("QEL_TESTE_LOG");
    const std::string antes = log ? log : "";
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.variavel);
        ::setenv(c.variavel, c.valor, 1);
        ::unsetenv("QEL_TESTE_LOG");
        EXPECT_FALSE(ler().contains(c.chave));
        ::setenv("QEL_TESTE_LOG", "/nao/usado.log", 1);
        EXPECT_EQ(ler().value(c.chave, base::Json()), c.esperado);
        ::setenv(c.variavel, "", 1);
        EXPECT_FALSE(ler().contains(c.chave));
        ::unsetenv(c.variavel);
        EXPECT_FALSE(ler().contains(c.chave));
    }
    if (log) ::setenv("QEL_TESTE_LOG", antes.c_str(), 1); else ::unsetenv("QEL_TESTE_LOG");
}

TEST_F(Capacidades, ServidorDoChatSegueATabela) {
    EXPECT_EQ(ler().at("servidorChat"), "https://chat.qel.com.br");
    enderecos.definir(base::Endereco::servidor_chat, "http://127.0.0.1:7");
    EXPECT_EQ(ler().at("servidorChat"), "http://127.0.0.1:7");
    EXPECT_EQ(ler().at("servidorProduto"), "https://api.qel.com.br");
}

TEST_F(Capacidades, ServidorDoProdutoSegueATabela) {
    EXPECT_EQ(ler().at("servidorProduto"), "https://api.qel.com.br");
    enderecos.definir(base::Endereco::servidor_produto, "http://127.0.0.1:6");
    EXPECT_EQ(ler().at("servidorProduto"), "http://127.0.0.1:6");
}

TEST_F(Capacidades, SiteDoProdutoSegueATabela) {
    EXPECT_EQ(ler().at("siteProduto"), "https://qel.com.br");
    enderecos.definir(base::Endereco::site_produto, "http://127.0.0.1:7");
    EXPECT_EQ(ler().at("siteProduto"), "http://127.0.0.1:7");
}

}  // namespace
