// The local index's state: opening, keeping an index that does not open aside and starting a new one, the
// in-memory fallback when another writer holds it, the size on disk, clearing, and pages surviving a restart.
#include "tests/comum/pasta_temporaria.hpp"
#include "tests/unidade/indexador/comum.hpp"

#include "fendra/src/index/index.hpp"

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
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

// Every file of a folder, by its name inside it, with its bytes (a folder, FIFO or link by what it is).
std::map<std::string, std::string> conteudo(const std::filesystem::path& pasta) {
    std::map<std::string, std::string> r;
    for (auto it = std::filesystem::recursive_directory_iterator(pasta); it != std::filesystem::recursive_directory_iterator(); ++it) {
        const auto nome = it->path().lexically_relative(pasta).string();
        const auto tipo = it->symlink_status().type();
        struct stat st {};
        if (tipo == std::filesystem::file_type::regular && std::filesystem::file_size(it->path()) > (1u << 20)) {
            // A large (sparse) file by its size and inode: a move keeps both, a copy or a rewrite does not.
            ::stat(it->path().c_str(), &st);
            r[nome] = "<" + std::to_string(st.st_size) + " bytes, inode " + std::to_string(st.st_ino) + ">";
        } else if (tipo == std::filesystem::file_type::regular) {
            std::ifstream f(it->path(), std::ios::binary);
            r[nome] = std::string(std::istreambuf_iterator<char>(f), {});
        } else {
            r[nome] = "<tipo " + std::to_string(static_cast<int>(tipo)) + ">";
        }
    }
    return r;
}

std::filesystem::path guardado(const std::filesystem::path& dados, const char* sufixo = "") {
    return dados / (std::string(kPastaIndice) + ".ilegivel" + sufixo);
}

// Regression: an index that could not be opened (a meta.json or .managed.json that is no JSON, a segment file cut
// by one byte, a folder, a FIFO or a link to a device in a file's place, something else under the folder's name)
// either stopped start-up for good ("não consegui abrir o índice local: ...") or was deleted with all its pages
// (remove_all), with a warning written nowhere. Now the folder is kept aside whole, byte for byte, a new empty
// index takes its place, and the state says where the old one lies and how many pages its meta.json listed.
TEST(IndexadorEstado, IndiceQueNaoAbreEGuardadoDeLadoInteiroEOutroComeca) {
    struct Caso {
        const char* nome;
        std::function<void(const std::filesystem::path& indice)> danificar;
        std::optional<std::uint64_t> paginas;  // what the notice says
    };
    const auto primeiro_de = [](const std::filesystem::path& indice, const char* extensao) {
        for (const auto& e : std::filesystem::directory_iterator(indice))
            if (e.path().extension() == extensao) return e.path();
        return std::filesystem::path();
    };
    const Caso casos[] = {
        {"meta.json não é JSON", [](const auto& i) { std::ofstream(i / "meta.json", std::ios::trunc) << "{isto não é json"; }, std::nullopt},
        {".managed.json não é JSON", [](const auto& i) { std::ofstream(i / ".managed.json", std::ios::trunc) << "{x"; }, 1},
        {"meta.json é uma pasta",
         [](const auto& i) {
             std::filesystem::remove(i / "meta.json");
             std::filesystem::create_directories(i / "meta.json" / "x");
         },
         std::nullopt},
        {"meta.json é um FIFO",
         [](const auto& i) {
             std::filesystem::remove(i / "meta.json");
             ASSERT_EQ(::mkfifo((i / "meta.json").c_str(), 0600), 0);
         },
         std::nullopt},
        {".managed.json aponta para /dev/zero",
         [](const auto& i) {
             std::filesystem::remove(i / ".managed.json");
             std::filesystem::create_symlink("/dev/zero", i / ".managed.json");
         },
         1},
        {".store sem o último byte",
         [&](const auto& i) {
             const auto store = primeiro_de(i, ".store");
             std::filesystem::resize_file(store, std::filesystem::file_size(store) - 1);
         },
         1},
        {".idx com 2 GiB",
         [&](const auto& i) { std::filesystem::resize_file(primeiro_de(i, ".idx"), std::uint64_t{2} << 30); }, 1},
        {".pos é um FIFO",
         [&](const auto& i) {
             const auto pos = primeiro_de(i, ".pos");
             std::filesystem::remove(pos);
             ASSERT_EQ(::mkfifo(pos.c_str(), 0600), 0);
         },
         1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        qel::testes::PastaTemporaria dados;
        ASSERT_NO_FATAL_FAILURE(indice_com_uma_pagina(dados));
        ASSERT_NO_FATAL_FAILURE(c.danificar(pasta_indice(dados)));
        const auto antes = conteudo(pasta_indice(dados));
        testes::LogCapturado log;
        auto i = abrir_ou_falhar(dados);
        ASSERT_TRUE(i);
        EXPECT_FALSE(i->na_memoria);
        EXPECT_EQ(indexador_contagem(*i), 0u);
        ASSERT_TRUE(i->guardado.has_value());
        EXPECT_EQ(i->guardado->pasta, guardado(dados));
        EXPECT_EQ(i->guardado->paginas, c.paginas);
        EXPECT_EQ(conteudo(guardado(dados)), antes) << "the old folder is not as it was";
        EXPECT_TRUE(log.tem("[app_lib::indexador] [indexador] índice antigo incompatível (")) << ::testing::PrintToString(log.linhas());
        EXPECT_TRUE(log.tem("; guardado de lado em " + guardado(dados).string() + "; recriando do zero"));
        // The new index works, and keeps its pages at the next start.
        adicionar(*i, dados, "https://a.exemplo/novo", "Novo", "texto novo", "a.exemplo");
        i.reset();
        auto depois = abrir_ou_falhar(dados);
        ASSERT_TRUE(depois);
        EXPECT_FALSE(depois->guardado.has_value());
        EXPECT_EQ(indexador_contagem(*depois), 1u);
    }
}

// A copy kept at an earlier start is never overwritten: the next one takes the next free number.
TEST(IndexadorEstado, CadaIndiceGuardadoTomaONomeLivreSeguinte) {
    qel::testes::PastaTemporaria dados;
    for (const char* sufixo : {"", ".1", ".2"}) {
        SCOPED_TRACE(sufixo);
        ASSERT_NO_FATAL_FAILURE(indice_com_uma_pagina(dados));
        std::ofstream(pasta_indice(dados) / "meta.json", std::ios::trunc) << sufixo;
        auto i = abrir_ou_falhar(dados);
        ASSERT_TRUE(i && i->guardado);
        EXPECT_EQ(i->guardado->pasta, guardado(dados, sufixo));
    }
    for (const char* sufixo : {"", ".1", ".2"}) {
        std::ifstream f(guardado(dados, sufixo) / "meta.json", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), sufixo);
    }
}

// Something other than a folder under the index's name (here a file) is set aside like a damaged index.
TEST(IndexadorEstado, ArquivoNoLugarDaPastaEGuardadoDeLado) {
    qel::testes::PastaTemporaria dados;
    escrever(pasta_indice(dados), 3);
    auto i = abrir_ou_falhar(dados);
    ASSERT_TRUE(i && i->guardado);
    EXPECT_FALSE(i->na_memoria);
    EXPECT_EQ(i->guardado->paginas, std::nullopt);
    EXPECT_TRUE(std::filesystem::is_regular_file(guardado(dados)));
    EXPECT_TRUE(std::filesystem::is_directory(pasta_indice(dados)));
}

// The data folder itself cannot hold the index (a file stands where it should be): the run indexes in memory.
TEST(IndexadorEstado, PastaQueNaoPodeSerCriadaUsaIndiceNaMemoria) {
    qel::testes::PastaTemporaria dados;
    escrever(dados.caminho() / "arquivo", 3);
    testes::LogCapturado log;
    auto i = abrir_ou_falhar(dados.caminho() / "arquivo");
    ASSERT_TRUE(i);
    EXPECT_TRUE(i->na_memoria);
    EXPECT_FALSE(i->guardado.has_value());
    EXPECT_TRUE(log.tem("[indexador] índice indisponível (System error.'não consegui criar a pasta do índice: "))
        << ::testing::PrintToString(log.linhas());
    EXPECT_TRUE(std::filesystem::is_regular_file(dados.caminho() / "arquivo"));
}

// A folder another live process writes in is never moved, however it fails to open here: its files change under
// this reader's feet (here: its meta.json is replaced by a FIFO while it runs), which says nothing of damage.
TEST(IndexadorEstado, PastaDeOutroProcessoVivoNuncaEMovida) {
    qel::testes::PastaTemporaria dados;
    auto dono = abrir_ou_falhar(dados);
    ASSERT_TRUE(dono);
    adicionar(*dono, dados, "https://a.exemplo/1", "Um", "primeiro texto", "a.exemplo");
    const auto meta = pasta_indice(dados) / "meta.json";
    std::filesystem::rename(meta, dados.caminho() / "meta.json.original");
    ASSERT_EQ(::mkfifo(meta.c_str(), 0600), 0);
    testes::LogCapturado log;
    auto segundo = abrir_ou_falhar(dados);
    ASSERT_TRUE(segundo);
    EXPECT_TRUE(segundo->na_memoria);
    EXPECT_FALSE(segundo->guardado.has_value());
    EXPECT_FALSE(std::filesystem::exists(guardado(dados)));
    EXPECT_TRUE(log.tem("não consegui guardá-lo de lado (em uso por outro processo)")) << ::testing::PrintToString(log.linhas());
    std::filesystem::remove(meta);
    std::filesystem::rename(dados.caminho() / "meta.json.original", meta);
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
