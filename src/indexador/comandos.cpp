#include "indexador/comandos.hpp"

#include "base/json.hpp"
#include "base/log.hpp"
#include "busca/resultado.hpp"
#include "indexador/buscar.hpp"
#include "indexador/estado.hpp"
#include "indexador/pagina_texto.hpp"
#include "indexador/texto_do_erro.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/pasta_dados.hpp"

namespace qel::indexador {

void registrar_comandos(despacho::Tabela& tabela) {
    using namespace despacho;
    tabela.registrar(
        "indexador_contagem", [](std::shared_ptr<Indexador> i) { return indexador_contagem(*i); }, estado<Indexador>("estado"));
    // What opening did with an index it could not open: null, or where the old folder now lies and how many pages
    // its meta.json listed (null when that file did not read). The shell says it once at start and in the panel.
    tabela.registrar(
        "indexador_guardado",
        [](std::shared_ptr<Indexador> i) {
            if (!i->guardado) return base::Json(nullptr);
            base::Json j = base::Json::object();
            j["pasta"] = i->guardado->pasta.string();
            j["paginas"] = i->guardado->paginas ? base::Json(*i->guardado->paginas) : base::Json(nullptr);
            return j;
        },
        estado<Indexador>("estado"));
    tabela.registrar(
        "indexador_tamanho_disco", [](std::shared_ptr<PastaDados> d) { return indexador_tamanho_em_disco(d->caminho); },
        estado<PastaDados>("dirDados"));
    tabela.registrar(
        "indexador_limpar_tudo",
        [](std::shared_ptr<Indexador> i) -> std::expected<void, std::string> {
            if (auto r = indexador_apagar_tudo(*i); !r) {
                // The panel says "Não consegui apagar: " and what went wrong; the engine's text goes to the log.
                base::log(kAlvoLog, "[indexador] não consegui apagar o índice: {}", r.error().display());
                return std::unexpected(std::string(indexador_texto_do_erro(r.error())));
            }
            return {};
        },
        estado<Indexador>("estado"));
    // The index panel's line about the last page a crawl could not write: its text, or null.
    tabela.registrar(
        "indexador_falha_gravacao",
        [](std::shared_ptr<Indexador> i) -> base::Json {
            const auto falha = indexador_falha_gravacao(*i);
            return falha ? base::Json(*falha) : base::Json(nullptr);
        },
        estado<Indexador>("estado"));
    tabela.registrar(
        "indexador_buscar",
        [](std::shared_ptr<Indexador> i, std::string termo) -> std::expected<base::Json, std::string> {
            auto r = indexador_buscar_no_indice(*i, termo, kLimiteBusca);
            if (!r) return std::unexpected(r.error().display());
            return busca::resultados_para_json(*r);
        },
        estado<Indexador>("estado"), arg<std::string>("termo"));
}

}  // namespace qel::indexador
