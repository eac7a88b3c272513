// The crawl commands and the quick answer, wired to the application: the built-in popular-domain list (or a
// test's, under QEL_TESTE_SEMENTES), the crawler thread with the application's clock and site user agent, the
// hidden flag, and the live-result event.
#include "abrir_site/sites_por_nome.hpp"
#include "base/enderecos.hpp"
#include "base/json.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "busca/resultado.hpp"
#include "indexador/comandos_crawl.hpp"
#include "indexador/crawl.hpp"
#include "indexador/estado.hpp"
#include "indexador/resposta_rapida.hpp"
#include "indexador/site_oficial.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/enderecos_app.hpp"
#include "lib/pasta_dados.hpp"
#include "lib/processo.hpp"
#include "lib/sites_populares.hpp"
#include "plataforma/plataforma.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qel::indexador {

namespace {

// Test switch: QEL_TESTE_SEMENTES names a file whose text replaces the popular-domain list as the crawl's seeds
// (tests of the whole application point it at an empty file or at their fake sites, so no crawl leaves the
// machine). A file that cannot be read gives no seeds at all, never the real list.
std::vector<std::string> sementes_do_ambiente() {
    const char* arquivo = std::getenv("QEL_TESTE_SEMENTES");
    if (arquivo == nullptr) return crawler_sementes(sites_populares_texto());
    std::ifstream f(arquivo, std::ios::binary);
    if (!f) return {};
    return crawler_sementes(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
}

AmbienteCrawl ambiente_da_app(Aplicacao& app) {
    AmbienteCrawl a;
    crawler::OpcoesCrawl opcoes;
    opcoes.relogio = &app.relogio;
    opcoes.agente_usuario = base::agente_usuario_site(enderecos(app));
    a.crawlear = [opcoes](const std::string& site, std::uint64_t orcamento) { return crawler::crawler_thread_iniciar(site, orcamento, opcoes); };
    a.site_oficial = [](std::string_view termo) { return crawler_site_oficial(termo); };
    a.escondida = [&app] { return processo(app).app_escondida.load(); };
    a.emitir = [&app](const std::string& payload) { app.plataforma.eventos().emitir(kEventoAoVivo, payload); };
    return a;
}

}  // namespace

void registrar_comandos_crawl(despacho::Tabela& tabela) {
    using namespace despacho;
    tabela.registrar(
        "indexador_crawlear_agora",
        [](Aplicacao& app, std::shared_ptr<Indexador> i, std::shared_ptr<PastaDados> d) {
            return indexador_crawlear_agora(*i, d->caminho, sementes_do_ambiente(), ambiente_da_app(app));
        },
        p_app, estado<Indexador>("estado"), estado<PastaDados>("dirDados"));
    tabela.registrar(
        "indexador_crawlear_por_termo",
        [](Aplicacao& app, std::shared_ptr<Indexador> i, std::shared_ptr<PastaDados> d, std::string termo) {
            return indexador_crawlear_por_termo(*i, d->caminho, termo, sementes_do_ambiente(), ambiente_da_app(app));
        },
        p_app, estado<Indexador>("estado"), estado<PastaDados>("dirDados"), arg<std::string>("termo"));
    tabela.registrar(
        "indexador_resposta_rapida",
        [](Aplicacao& app, std::shared_ptr<Indexador> i, std::shared_ptr<PastaDados> d, std::string termo) -> base::Json {
            const AmbienteResposta ambiente{
                app.runtime, app.relogio,
                [](std::string_view t, std::size_t limite) { return abrir_site::sites_por_nome(t, limite); },
                [](std::string_view t) { return crawler_site_oficial(t); }, crawler_tarefa_baixar};
            return busca::resultados_para_json(indexador_resposta_rapida(*i, d->caminho, termo, ambiente));
        },
        p_app, estado<Indexador>("estado"), estado<PastaDados>("dirDados"), arg<std::string>("termo"));
}

}  // namespace qel::indexador
