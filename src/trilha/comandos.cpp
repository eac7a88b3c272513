#include "trilha/comandos.hpp"

#include "base/json.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/enderecos_app.hpp"
#include "trilha/contexto.hpp"
#include "trilha/json.hpp"
#include "trilha/montar.hpp"

namespace qel::trilha {

void registrar_comandos(despacho::Tabela& tabela) {
    using namespace despacho;
    // Async: the body waits on Wikipedia on the blocking pool. Every failure of the request answers null; only a
    // missing or mistyped argument is an error.
    tabela.registrar(
        "trilha_contexto",
        [](Aplicacao& app, std::string artigo, std::uint32_t secao) -> base::Json {
            return contexto_json(trilha_contexto(enderecos(app), artigo, secao));
        },
        p_app, arg<std::string>("artigo"), arg<std::uint32_t>("secao"));
    // Both answer the finished trail or null, never an error of their own. The application handle gives only the
    // clock of the cache (and, live, the events); the page sends `assunto` and, live, `pedido`.
    tabela.registrar(
        "trilha_montar",
        [](Aplicacao& app, std::string assunto) -> base::Json {
            return trilha_json(trilha_montar_trilha(enderecos(app), assunto, trilha_emissor_silencioso(), app.relogio));
        },
        p_app, arg<std::string>("assunto"));
    tabela.registrar(
        "trilha_ao_vivo",
        [](Aplicacao& app, std::string assunto, std::uint64_t pedido) -> base::Json {
            return trilha_json(trilha_montar_trilha(enderecos(app), assunto, trilha_emitir_ao_vivo(app, pedido), app.relogio));
        },
        p_app, arg<std::string>("assunto"), arg<std::uint64_t>("pedido"));
}

}  // namespace qel::trilha
