// indexador_sites_por_nome and voz_abrir_site.
#include "abrir_site/resolver.hpp"
#include "abrir_site/sites_por_nome.hpp"
#include "base/relogio.hpp"
#include "busca/rede_sites.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "voz/voz.hpp"

namespace qel::abrir_site {

using despacho::arg;
using despacho::estado;
using despacho::p_app;

// The most names one lookup by name asks for.
inline constexpr std::size_t kSugestoes = 5;

void registrar_comandos(despacho::Tabela& t) {
    t.registrar(
        "indexador_sites_por_nome", [](std::string termo) { return sites_por_nome(termo, kSugestoes); },
        arg<std::string>("termo"));
    // The entries after the lambda follow its parameters in order: the application, the voice
    // state, then the "nome" argument.
    t.registrar(
        "voz_abrir_site",
        [](Aplicacao& app, std::shared_ptr<voz::Voz> v, std::string nome) {
            // The answer is held so that it can be logged before it is returned; failures are
            // logged too, with the name as it was received and not as cleaned.
            auto r = abrir_site_endereco(*busca::rede_sites(app.estados), nome);
            v->log(abrir_site_linha_log(nome, r), app.relogio.agora_unix_ms());
            return r;
        },
        p_app, estado<voz::Voz>("voz"), arg<std::string>("nome"));
}

}  // namespace qel::abrir_site
