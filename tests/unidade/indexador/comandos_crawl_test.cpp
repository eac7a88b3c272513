// The crawl commands and the quick answer through the real dispatcher, in the cases that reach no site: a hidden
// application, a blank term, and the dispatcher's refusals. (Crawls of a fake site run in the integration test.)
#include "tests/unidade/indexador/app_indexador.hpp"

#include "indexador/crawl.hpp"
#include "lib/processo.hpp"
#include "lib/sites_populares.hpp"

namespace qel::indexador {
namespace {

using plataforma::falsa::Recebido;

struct ComandosCrawl : testes::AppComIndexador {};

TEST_F(ComandosCrawl, EscondidaNaoCrawleiaESalvaAPosicao) {
    processo(app).app_escondida.store(true);
    indexador_progresso_salvar(dir, 100'007);
    const Recebido r = chamar("indexador_crawlear_agora", "{}");
    EXPECT_EQ(r.tipo, Recebido::Tipo::json);
    EXPECT_EQ(r.texto, "0");
    const std::uint64_t n = crawler_sementes(sites_populares_texto()).size();
    EXPECT_EQ(indexador_progresso_ler(dir), 100'007 % n);
}

TEST_F(ComandosCrawl, TermoEmBrancoERespostaSemSitio) {
    EXPECT_EQ(chamar("indexador_crawlear_por_termo", R"({"termo":"   "})").texto, "0");
    EXPECT_EQ(chamar("indexador_resposta_rapida", R"({"termo":""})").texto, "[]");
    EXPECT_TRUE(plat.eventos_emitidos().empty());
}

TEST_F(ComandosCrawl, ArgumentosRecusados) {
    for (const char* nome : {"indexador_crawlear_por_termo", "indexador_resposta_rapida"}) {
        SCOPED_TRACE(nome);
        for (const char* corpo : {"{}", R"({"termo":7})", R"({"termo":null})"}) {
            const Recebido r = chamar(nome, corpo);
            EXPECT_EQ(r.tipo, Recebido::Tipo::erro);
            EXPECT_TRUE(r.texto.starts_with(std::string("argumento `termo` inválido no comando `") + nome + "`: ")) << r.texto;
        }
    }
}

struct SemIndexador : qel::testes::AppFalsa {};

TEST_F(SemIndexador, CrawlSemEstado) {
    EXPECT_EQ(chamar("indexador_crawlear_agora", "{}").texto, "estado `estado` não registrado para o comando `indexador_crawlear_agora`");
    EXPECT_EQ(chamar("indexador_resposta_rapida", R"({"termo":"x"})").texto,
              "estado `estado` não registrado para o comando `indexador_resposta_rapida`");
}

}  // namespace
}  // namespace qel::indexador
