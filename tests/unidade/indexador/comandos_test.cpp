// The local index's small commands and its search through the real dispatcher on the in-memory back end:
// answers as JSON, the cap's arithmetic, and the dispatcher's refusals of bad arguments and missing states.
#include "tests/unidade/indexador/app_indexador.hpp"

#include "indexador/buscar.hpp"
#include "indexador/pagina_texto.hpp"

#include <fstream>

namespace qel::indexador {
namespace {

using plataforma::falsa::Recebido;

// Both helpers send a command through the dispatcher and check the kind of reply before handing
// back its text, so an error message cannot pass for an answer. A wrong kind is recorded and the
// test goes on.
struct ComandosIndexador : testes::AppComIndexador {
    std::string json(const std::string& nome, const std::string& corpo = "{}") {
        const Recebido r = chamar(nome, corpo);
        EXPECT_EQ(r.tipo, Recebido::Tipo::json) << nome << ": " << r.texto;
        return r.texto;
    }
    std::string erro(const std::string& nome, const std::string& corpo) {
        const Recebido r = chamar(nome, corpo);
        EXPECT_EQ(r.tipo, Recebido::Tipo::erro) << nome << ": " << r.texto;
        return r.texto;
    }
};

TEST_F(ComandosIndexador, ContagemETamanho) {
    EXPECT_EQ(json("indexador_contagem"), "0");
    testes::adicionar(*i, dir, "https://a.exemplo/", "A", "texto", "a.exemplo");
    // The count comes from the reader, so the page shows only after the reload.
    testes::recarregar(*i);
    EXPECT_EQ(json("indexador_contagem"), "1");
    // Compared with a fresh measurement of the folder, because the size of the index files is not
    // a number to fix in a test.
    EXPECT_EQ(json("indexador_tamanho_disco"), std::to_string(indexador_tamanho_em_disco(dir)));
    EXPECT_NE(json("indexador_tamanho_disco"), "0");
}

TEST_F(ComandosIndexador, TetoEmMb) {
    EXPECT_EQ(json("indexador_teto_mb"), "200");
    EXPECT_EQ(json("indexador_definir_teto_mb", R"({"tetoMb":1536})"), "null");
    EXPECT_EQ(json("indexador_teto_mb"), "1536");
    // The command takes MiB but the state holds bytes: 1536 × 1048576 = 1610612736.
    EXPECT_EQ(i->teto.load(), 1536ull * 1048576);
    // Zero is a valid cap and does not mean "no limit": no page fits any more.
    EXPECT_EQ(json("indexador_definir_teto_mb", R"({"tetoMb":0})"), "null");
    EXPECT_EQ(json("indexador_teto_mb"), "0");
    EXPECT_EQ(json("indexador_rotas_restantes"), "0");
    // The largest cap whose bytes fit in 64 bits, then one more MiB, which would wrap.
    EXPECT_EQ(json("indexador_definir_teto_mb", R"({"tetoMb":17592186044415})"), "null");
    EXPECT_EQ(json("indexador_teto_mb"), "17592186044415");
    // 17592186044416 is 2^44, and times 2^20 it gives 2^64, which would wrap to a cap of 0 bytes.
    // The command refuses it, and the earlier cap stays in force.
    EXPECT_EQ(erro("indexador_definir_teto_mb", R"({"tetoMb":17592186044416})"), "tetoMb grande demais: o teto vai até 17592186044415 MB");
    EXPECT_EQ(json("indexador_teto_mb"), "17592186044415");
}

TEST_F(ComandosIndexador, TetoRecusaArgumentosQueNaoSaoNaturais) {
    // The last body holds 2^64, one past the largest unsigned 64-bit number. These are refused as
    // invalid arguments, with a different message from the "grande demais" given to a number that
    // parses but is too large in bytes.
    for (const char* corpo : {R"({"tetoMb":-1})", R"({"tetoMb":1.5})", R"({"tetoMb":"10"})", R"({"tetoMb":null})", R"({})",
                              R"({"tetoMb":18446744073709551616})"}) {
        SCOPED_TRACE(corpo);
        EXPECT_TRUE(erro("indexador_definir_teto_mb", corpo).starts_with("argumento `tetoMb` inválido no comando `indexador_definir_teto_mb`: "));
    }
    // None of the refusals may touch the cap, so it still has its default.
    EXPECT_EQ(json("indexador_teto_mb"), "200");
}

TEST_F(ComandosIndexador, RotasRestantes) {
    // The cap is set so that the folder's own size lands at the edges: 450 bytes free is one page, 449 none.
    const std::uint64_t usado = indexador_tamanho_em_disco(dir);
    struct Caso {
        const char* nome;
        std::uint64_t teto;
        const char* rotas;
    };
    // The answer is the free bytes divided by 450, rounded down: 450449 free bytes give 1000. A
    // cap below the size must give 0; subtracting unsigned numbers without that check would wrap
    // to a huge count.
    const Caso casos[] = {
        {"450 bytes free", usado + 450, "1"},
        {"449 bytes free", usado + 449, "0"},
        {"cap at the size", usado, "0"},
        {"cap below the size", usado - 1, "0"},
        {"room for many", usado + 450 * 1000 + 449, "1000"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Stored directly in the state because the command accepts only whole MiB and could not
        // land on a single byte.
        i->teto.store(c.teto);
        EXPECT_EQ(json("indexador_rotas_restantes"), c.rotas);
    }
}

TEST_F(ComandosIndexador, LimparTudo) {
    // Clearing an index that is already empty succeeds too.
    EXPECT_EQ(json("indexador_limpar_tudo"), "null");
    testes::adicionar(*i, dir, "https://a.exemplo/1", "A", "texto", "a.exemplo");
    testes::adicionar(*i, dir, "https://a.exemplo/2", "B", "texto", "a.exemplo");
    EXPECT_EQ(json("indexador_limpar_tudo"), "null");
    testes::recarregar(*i);
    EXPECT_EQ(json("indexador_contagem"), "0");
}

// regression: the panel's "Não consegui apagar: " was followed by the engine's English ("An IO error occurred: …").
TEST_F(ComandosIndexador, LimparTudoQueODiscoRecusaDizPorqueEmPortugues) {
    testes::adicionar(*i, dir, "https://a.exemplo/1", "A", "texto", "a.exemplo");
    testes::LogCapturado log;
    {
        // The block keeps the write refusal to this one call, so the limit is lifted before the
        // checks that follow. The page was added earlier, while writing still worked.
        testes::DiscoRecusando cheio;
        EXPECT_EQ(erro("indexador_limpar_tudo", "{}"), "um arquivo do índice passou do tamanho que o sistema permite");
    }
    // The person gets only the Portuguese sentence; the engine's own wording must still reach the
    // log for diagnosis.
    EXPECT_TRUE(log.tem("[indexador] não consegui apagar o índice: ")) << ::testing::PrintToString(log.linhas());
    EXPECT_TRUE(log.tem("File too large")) << ::testing::PrintToString(log.linhas());
}

TEST_F(ComandosIndexador, FalhaDeGravacaoAteAProximaPaginaGravada) {
    EXPECT_EQ(json("indexador_falha_gravacao"), "null");
    const std::string html = "<html><head><title>A</title></head><body>texto da página</body></html>";
    std::string erro_crawl;
    {
        testes::DiscoRecusando cheio;
        // A failed write both returns its error and leaves it in the shared state, which is where
        // the command below finds it.
        const auto r = crawler_pagina_texto(*i, dir, "https://a.exemplo/", html);
        ASSERT_FALSE(r.has_value());
        erro_crawl = r.error();
    }
    // The expected text goes through the same JSON writer, so quotes and escapes match whatever
    // the message contains.
    EXPECT_EQ(json("indexador_falha_gravacao"), base::json_texto(base::Json(erro_crawl)));
    // The same page now goes in, and that success clears the stored failure.
    ASSERT_TRUE(crawler_pagina_texto(*i, dir, "https://a.exemplo/", html).value());
    EXPECT_EQ(json("indexador_falha_gravacao"), "null");
}

TEST_F(ComandosIndexador, BuscarRespondeJsonNaOrdemDasChaves) {
    // The quotes in the title test JSON escaping, and the empty text gives an empty summary. The
    // query below has no accents and still finds the page.
    testes::adicionar(*i, dir, "https://a.exemplo/p", "Página \"Única\"", "", "a.exemplo");
    testes::recarregar(*i);
    EXPECT_EQ(json("indexador_buscar", R"({"termo":"pagina unica"})"),
              R"([{"url":"https://a.exemplo/p","titulo":"Página \"Única\"","resumo":"","dominio":"a.exemplo"}])");
    EXPECT_EQ(json("indexador_buscar", R"({"termo":"o que é"})"), "[]");
    EXPECT_TRUE(erro("indexador_buscar", R"({"termo":3})").starts_with("argumento `termo` inválido no comando `indexador_buscar`: "));
    EXPECT_TRUE(erro("indexador_buscar", R"({})").starts_with("argumento `termo` inválido no comando `indexador_buscar`: "));
}

TEST_F(ComandosIndexador, BuscarDevolveOErroDoMotor) {
    // An index whose schema names an analyser the registry lacks: the parser's error comes back as the text.
    fendra::TokenizerManager vazio;
    // The swap comes after the opening, so the schema still names qel_pt while the lookup finds
    // nothing. The query needs a real word, since one made of stop words is answered with an empty
    // list.
    i->indice.set_tokenizers(vazio);
    const std::string e = erro("indexador_buscar", R"({"termo":"casa"})");
    EXPECT_NE(e.find("Query is invalid. UnknownTokenizer { tokenizer: \"qel_pt\""), std::string::npos) << e;
}

// The same fake application with no index registered, so commands that need one have no state to
// receive.
struct SemEstado : qel::testes::AppFalsa {};

TEST_F(SemEstado, ComandosSemIndexadorFalhamComOTextoDoDespachante) {
    for (const char* nome : {"indexador_contagem", "indexador_teto_mb", "indexador_limpar_tudo", "indexador_rotas_restantes",
                             "indexador_falha_gravacao"}) {
        SCOPED_TRACE(nome);
        const Recebido r = chamar(nome, "{}");
        EXPECT_EQ(r.tipo, Recebido::Tipo::erro);
        EXPECT_EQ(r.texto, std::string("estado `estado` não registrado para o comando `") + nome + "`");
    }
    // The argument is valid here, so the missing state is the only reason left for the refusal.
    const Recebido r = chamar("indexador_buscar", R"({"termo":"x"})");
    EXPECT_EQ(r.texto, "estado `estado` não registrado para o comando `indexador_buscar`");
}

}  // namespace
}  // namespace qel::indexador
