// The local index's state: opening and recreating the folder, the in-memory fallback when another writer holds
// it, the size on disk, clearing, and pages surviving a restart.
#include "tests/comum/pasta_temporaria.hpp"
#include "tests/unidade/indexador/comum.hpp"

#include "fendra/src/index/index.hpp"

#include <chrono>
#include <fstream>
#include <thread>

namespace qel::indexador {
namespace {

using testes::abrir_ou_falhar;
using testes::adicionar;
using testes::recarregar;

std::filesystem::path pasta_indice(const std::filesystem::path& dados) { return dados / kPastaIndice; }

void escrever(const std::filesystem::path& p, std::size_t bytes) { std::ofstream(p, std::ios::binary) << std::string(bytes, 'x'); }

// An index on disk holding one page, its writer closed.
void indice_com_uma_pagina(const std::filesystem::path& dados) {
    auto i = abrir_ou_falhar(dados);
    ASSERT_TRUE(i);
    adicionar(*i, dados, "https://a.exemplo/1", "Um", "primeiro texto", "a.exemplo");
}

TEST(IndexadorEstado, PrimeiraAberturaCriaPastaEIndiceVazio) {
    qel::testes::PastaTemporaria dados;
    const auto i = abrir_ou_falhar(dados.caminho() / "ainda" / "nao" / "existe");
    ASSERT_TRUE(i);
    EXPECT_TRUE(std::filesystem::exists(pasta_indice(dados.caminho() / "ainda" / "nao" / "existe") / "meta.json"));
    EXPECT_EQ(indexador_contagem(*i), 0u);
    EXPECT_EQ(i->teto.load(), 209'715'200u);
    EXPECT_FALSE(i->na_memoria);
}

TEST(IndexadorEstado, EsquemaTemOsCincoCamposNaOrdem) {
    const fendra::Schema e = indexador_esquema();
    ASSERT_EQ(e.num_fields(), 5u);
    const char* nomes[] = {"url", "titulo", "palavras_chave", "resumo", "dominio"};
    for (std::uint32_t n = 0; n < 5; ++n) EXPECT_EQ(e.field_by_name(nomes[n])->id, n) << nomes[n];
    const auto& url = e.entry(fendra::Field{0}).field_type().text_options();
    EXPECT_EQ(url.indexing->tokenizer, "raw");
    EXPECT_EQ(url.indexing->record, fendra::IndexRecordOption::Basic);
    EXPECT_EQ(e.entry(fendra::Field{1}).field_type().text_options().indexing->tokenizer, "qel_pt");
    EXPECT_FALSE(e.entry(fendra::Field{3}).field_type().text_options().indexing.has_value());
    const auto& dominio = e.entry(fendra::Field{4}).field_type().text_options();
    EXPECT_EQ(dominio.indexing->tokenizer, "default");
    EXPECT_TRUE(dominio.fast.is_enabled());
    for (std::uint32_t n = 0; n < 5; ++n) EXPECT_TRUE(e.entry(fendra::Field{n}).field_type().text_options().stored) << nomes[n];
}

TEST(IndexadorEstado, AnalisadorDobraCaixaEAcentosSemLimiteDeTamanho) {
    fendra::Analyzer a = indexador_analisador();
    const std::string longa(60, 'k');
    const std::string texto = "Fotossíntese NÃO, " + longa + " ação-2";  // the stream reads it in place
    fendra::TokenStream& s = a.token_stream(texto);
    std::vector<std::string> tokens;
    while (const fendra::Token* t = s.next()) tokens.push_back(t->text);
    EXPECT_EQ(tokens, (std::vector<std::string>{"fotossintese", "nao", longa, "acao", "2"}));
}

TEST(IndexadorEstado, PaginasSobrevivemAoReinicio) {
    qel::testes::PastaTemporaria dados;
    {
        auto i = abrir_ou_falhar(dados);
        ASSERT_TRUE(i);
        adicionar(*i, dados, "https://a.exemplo/1", "Um", "primeiro texto", "a.exemplo");
        adicionar(*i, dados, "https://a.exemplo/2", "Dois", "segundo texto", "a.exemplo");
    }
    auto i = abrir_ou_falhar(dados);
    ASSERT_TRUE(i);
    EXPECT_FALSE(i->na_memoria);
    EXPECT_EQ(indexador_contagem(*i), 2u);
    EXPECT_EQ(i->teto.load(), kTetoInicial);
}

TEST(IndexadorEstado, IndiceDeOutroEsquemaERecriado) {
    qel::testes::PastaTemporaria dados;
    std::filesystem::create_directories(pasta_indice(dados));
    {
        fendra::SchemaBuilder b;
        fendra::TextOptions o;
        o.indexing = fendra::TextFieldIndexing{};
        o.stored = true;
        b.add_text_field("url", o);
        auto pasta = fendra::open_index_folder(pasta_indice(dados).string());
        ASSERT_TRUE(pasta.has_value());
        auto antigo = fendra::IndexBuilder().schema(std::move(b).build()).create(std::move(*pasta));
        ASSERT_TRUE(antigo.has_value()) << antigo.error().display();
    }
    testes::LogCapturado log;
    auto i = abrir_ou_falhar(dados);
    ASSERT_TRUE(i);
    EXPECT_TRUE(log.tem("[app_lib::indexador] [indexador] índice antigo incompatível (") && log.tem("schema does not match"))
        << ::testing::PrintToString(log.linhas());
    EXPECT_EQ(indexador_contagem(*i), 0u);
    adicionar(*i, dados, "https://a.exemplo/", "Novo", "texto", "a.exemplo");
    recarregar(*i);
    EXPECT_EQ(indexador_contagem(*i), 1u);
}

TEST(IndexadorEstado, MetaDanificadoERecriado) {
    for (const char* arquivo : {"meta.json", ".managed.json"}) {
        SCOPED_TRACE(arquivo);
        qel::testes::PastaTemporaria dados;
        ASSERT_NO_FATAL_FAILURE(indice_com_uma_pagina(dados));
        ASSERT_TRUE(std::filesystem::exists(pasta_indice(dados) / arquivo));
        std::ofstream(pasta_indice(dados) / arquivo, std::ios::trunc) << "{isto não é json";
        testes::LogCapturado log;
        auto i = abrir_ou_falhar(dados);
        ASSERT_TRUE(i);
        EXPECT_TRUE(log.tem("índice antigo incompatível")) << ::testing::PrintToString(log.linhas());
        EXPECT_EQ(indexador_contagem(*i), 0u);
    }
}

// Regression: a folder that could not be opened (a file that cannot be read, a permission refused) was taken for a
// damaged index, deleted and recreated: the user's crawled pages were gone. Only what the index holds decides that.
TEST(IndexadorEstado, FalhaAoAbrirEDevolvidaEAPastaFica) {
    for (const char* arquivo : {"meta.json", ".managed.json"}) {
        SCOPED_TRACE(arquivo);
        qel::testes::PastaTemporaria dados;
        ASSERT_NO_FATAL_FAILURE(indice_com_uma_pagina(dados));
        const auto original = pasta_indice(dados) / arquivo;
        const auto guardado = dados.caminho() / "guardado";
        ASSERT_TRUE(std::filesystem::exists(original));
        std::filesystem::rename(original, guardado);
        // A folder under the file's name: it exists, and reading it fails the way an unreadable file does.
        std::filesystem::create_directories(original / "x");
        std::vector<std::filesystem::path> antes;
        for (const auto& e : std::filesystem::directory_iterator(pasta_indice(dados))) antes.push_back(e.path());

        testes::LogCapturado log;
        auto falhou = indexador_abrir(dados);
        ASSERT_FALSE(falhou.has_value());
        EXPECT_FALSE(log.tem("recriando")) << ::testing::PrintToString(log.linhas());
        for (const auto& p : antes) EXPECT_TRUE(std::filesystem::exists(p)) << p;
        EXPECT_TRUE(std::filesystem::exists(original / "x"));

        std::filesystem::remove_all(original);
        std::filesystem::rename(guardado, original);
        auto i = abrir_ou_falhar(dados);
        ASSERT_TRUE(i);
        EXPECT_EQ(indexador_contagem(*i), 1u);
    }
}

TEST(IndexadorEstado, PastaQueNaoPodeSerCriadaEErro) {
    qel::testes::PastaTemporaria dados;
    escrever(dados.caminho() / "arquivo", 3);
    auto i = indexador_abrir(dados.caminho() / "arquivo");
    ASSERT_FALSE(i.has_value());
    EXPECT_EQ(i.error().kind(), fendra::FendraError::Kind::SystemError);
    EXPECT_TRUE(i.error().display().starts_with("System error.'não consegui criar a pasta do índice: ")) << i.error().display();
}

TEST(IndexadorEstado, PastaOcupadaUsaIndiceNaMemoria) {
    qel::testes::PastaTemporaria dados;
    auto dono = abrir_ou_falhar(dados);
    ASSERT_TRUE(dono);
    const std::uint64_t tamanho = indexador_tamanho_em_disco(dados);
    testes::LogCapturado log;
    auto segundo = abrir_ou_falhar(dados);
    ASSERT_TRUE(segundo);
    EXPECT_TRUE(segundo->na_memoria);
    EXPECT_TRUE(log.tem("[app_lib::indexador] [indexador] índice ocupado (Failed to acquire Lockfile: LockBusy."))
        << ::testing::PrintToString(log.linhas());
    EXPECT_TRUE(log.tem("); usando um na memória nesta sessão"));

    adicionar(*segundo, dados, "https://m.exemplo/", "Memória viva", "texto da memória", "m.exemplo");
    recarregar(*segundo);
    EXPECT_EQ(indexador_contagem(*segundo), 1u);
    EXPECT_EQ(indexador_tamanho_em_disco(dados), tamanho);
    recarregar(*dono);
    EXPECT_EQ(indexador_contagem(*dono), 0u);

    segundo.reset();
    dono.reset();
    auto depois = abrir_ou_falhar(dados);
    ASSERT_TRUE(depois);
    EXPECT_FALSE(depois->na_memoria);
    EXPECT_EQ(indexador_contagem(*depois), 0u);
}

TEST(IndexadorEstado, TamanhoContaSoArquivosDaPasta) {
    qel::testes::PastaTemporaria dados;
    EXPECT_EQ(indexador_tamanho_em_disco(dados), 0u);  // no folder yet
    auto i = abrir_ou_falhar(dados);
    ASSERT_TRUE(i);
    const std::uint64_t inicial = indexador_tamanho_em_disco(dados);
    EXPECT_GT(inicial, 0u);  // meta.json at least
    std::filesystem::create_directories(pasta_indice(dados) / "sub");
    escrever(pasta_indice(dados) / "sub" / "grande", 50'000);
    escrever(dados.caminho() / "fora", 70'000);
    std::filesystem::create_symlink(dados.caminho() / "fora", pasta_indice(dados) / "elo");
    EXPECT_EQ(indexador_tamanho_em_disco(dados), inicial);
    escrever(pasta_indice(dados) / "solto", 1'234);
    EXPECT_EQ(indexador_tamanho_em_disco(dados), inicial + 1'234);
}

TEST(IndexadorEstado, ApagarTudo) {
    qel::testes::PastaTemporaria dados;
    auto i = abrir_ou_falhar(dados);
    ASSERT_TRUE(i);
    ASSERT_TRUE(indexador_apagar_tudo(*i).has_value());  // empty index
    for (int n = 0; n < 3; ++n) adicionar(*i, dados, "https://a.exemplo/" + std::to_string(n), "T", "texto", "a.exemplo");
    recarregar(*i);
    ASSERT_EQ(indexador_contagem(*i), 3u);
    auto r = indexador_apagar_tudo(*i);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    recarregar(*i);
    EXPECT_EQ(indexador_contagem(*i), 0u);
    // The writer goes on after clearing.
    adicionar(*i, dados, "https://a.exemplo/depois", "T", "texto", "a.exemplo");
    recarregar(*i);
    EXPECT_EQ(indexador_contagem(*i), 1u);
}

TEST(IndexadorEstado, LeitorRecarregaSozinhoAposCommit) {
    qel::testes::PastaTemporaria dados;
    auto i = abrir_ou_falhar(dados);
    ASSERT_TRUE(i);
    adicionar(*i, dados, "https://a.exemplo/", "T", "texto", "a.exemplo");
    // The meta file's watcher reports the commit within its polling period; wait for the state, not for a time.
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (indexador_contagem(*i) != 1u && std::chrono::steady_clock::now() < prazo)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(indexador_contagem(*i), 1u);
}

}  // namespace
}  // namespace qel::indexador
