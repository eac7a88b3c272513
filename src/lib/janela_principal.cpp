#include "lib/janela_principal.hpp"

#include "base/enderecos.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "lib/aplicacao.hpp"
#include "lib/enderecos_app.hpp"
#include "plataforma/plataforma.hpp"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>

namespace qel {

namespace {

// The pages the home search box opens, from the address table (so a test points them at local pages).
std::string enderecos_da_busca(const base::Enderecos& enderecos) {
    using base::Endereco;
    base::Json j = base::Json::object();
    for (const Endereco e :
         {Endereco::busca_web, Endereco::ia_perplexity, Endereco::ia_chatgpt, Endereco::ia_claude, Endereco::ia_grok})
        j[std::string(base::endereco_nome(e))] = enderecos.endereco(e);
    return base::json_texto(j);
}

}  // namespace

// What the shell page may count on here. A taskbar the user pins programs to exists only where the system
// reports a taskbar state (not on Linux), so the page's pin card is not offered without one. Under the test
// log the page also reports its steps and errors there. Downloads can be paused only where the engine can.
std::string capacidades_da_pagina(plataforma::Plataforma& plat, const base::Enderecos& enderecos) {
    const bool barra = plat.sistema().barra_estado().has_value();
    const char* log = std::getenv("QEL_TESTE_LOG");
    const bool teste = log && *log;
    std::string json = std::string("{\"barraTarefasFixavel\":") + (barra ? "true" : "false") +
                       ",\"registroTeste\":" + (teste ? "true" : "false");
    // The favicon services the pages draw site icons from (settings, so tests point them at a fake).
    json += ",\"icones\":{\"servico\":" + base::json_texto(enderecos.endereco(base::Endereco::icones_sites)) +
            ",\"reserva\":" + base::json_texto(enderecos.endereco(base::Endereco::favicons)) + "}";
    json += std::string(",\"downloadsPausaveis\":") + (plat.downloads().pausa_suportada() ? "true" : "false");
    // Whether the system keeps a process's memory resident when asked: where it does not (Linux) the page never
    // asks, neither on its clock nor when the tabs on screen change.
    json += std::string(",\"reservaMemoria\":") + (plat.sistema().reserva_possivel() ? "true" : "false");
    // The product server the page's REST client talks to (corrections and votes of the trails, the account).
    json += ",\"servidorProduto\":" + base::json_texto(enderecos.endereco(base::Endereco::servidor_produto));
    // The product site, whose address the watch page's share links carry.
    json += ",\"siteProduto\":" + base::json_texto(enderecos.endereco(base::Endereco::site_produto));
    // Under the test log, QEL_TESTE_TEMA ("claro" or "escuro") picks the page's theme, so both can be captured.
    const char* tema = std::getenv("QEL_TESTE_TEMA");
    if (teste && tema && (std::string_view(tema) == "claro" || std::string_view(tema) == "escuro"))
        json += std::string(",\"temaTeste\":\"") + tema + "\"";
    // Under the test log, QEL_TESTE_TRILHA is a subject the page asks a trail for as soon as it loads, as the search
    // page's own run would (nothing else in the page starts one).
    if (const char* assunto = std::getenv("QEL_TESTE_TRILHA"); teste && assunto && *assunto)
        json += ",\"trilhaTeste\":" + base::json_texto(base::Json(std::string(assunto)));
    // Under the test log, QEL_TESTE_BUSCA is a query the page runs through the search page's own run once the
    // start-up crawl is over (nothing else in the page starts that run).
    if (const char* busca = std::getenv("QEL_TESTE_BUSCA"); teste && busca && *busca)
        json += ",\"buscaTeste\":" + base::json_texto(base::Json(std::string(busca)));
    // Under the test log, QEL_TESTE_MICROFONE mixes a steady tone made in the page into every microphone it opens
    // (the mock microphone's hum falls silent on a loaded machine).
    if (const char* mic = std::getenv("QEL_TESTE_MICROFONE"); teste && mic && *mic) json += ",\"microfoneTeste\":true";
    // Page translation: the models' registry and the models' host (settings); under the test log,
    // QEL_TESTE_TRADUTOR puts the test translator in place of the engine (no model can be reached in tests).
    json += ",\"traducao\":{\"registro\":" + base::json_texto(enderecos.endereco(base::Endereco::registro_traducao)) +
            ",\"modelos\":" + base::json_texto(enderecos.endereco(base::Endereco::modelos_traducao)) + "}";
    const char* tradutor = std::getenv("QEL_TESTE_TRADUTOR");
    if (teste && tradutor && *tradutor) json += ",\"tradutorTeste\":true";
    // The chat service the page keeps its socket to.
    json += ",\"servidorChat\":" + base::json_texto(enderecos.endereco(base::Endereco::servidor_chat));
    return json + ",\"enderecosBusca\":" + enderecos_da_busca(enderecos) + "}";
}

namespace {

constexpr const char* kPaginaPrincipal = "qel://app/index.html";

// Whether the shell page was loaded into the main window's webview (once only), and, until then, the options of
// that webview when it is made with its page (main thread only).
struct PaginaPrincipal {
    std::atomic<bool> carregada{false};
    std::optional<plataforma::OpcoesWebview> adiada;
};

plataforma::OpcoesWebview opcoes_da_pagina(Aplicacao& app) {
    plataforma::OpcoesWebview pagina;
    pagina.interna = true;
    pagina.capacidades_json = capacidades_da_pagina(app.plataforma, enderecos(app));
    // The feed's previews and the watch page show the video host's embed player in a frame.
    pagina.quadros_permitidos = {enderecos(app).endereco(base::Endereco::youtube) + "/embed/"};
    return pagina;
}

}  // namespace

void pagina_principal_carregar(Aplicacao& app) {
    auto estado = app.estados.obter_ou_criar<PaginaPrincipal>();
    if (estado->carregada.exchange(true)) return;
    if (!estado->adiada) {
        app.plataforma.webviews().navegar(kJanelaPrincipal, kPaginaPrincipal);
        return;
    }
    auto pagina = std::move(*estado->adiada);
    estado->adiada.reset();
    pagina.url = kPaginaPrincipal;
    if (!app.plataforma.webviews().criar(std::string(kJanelaPrincipal), std::string(kJanelaPrincipal), pagina))
        base::log("lib", "a janela principal recusou a webview da página");
}

bool janela_principal_criar(Aplicacao& app, bool carregar, const std::function<void()>& antes_da_pagina) {
    auto& plat = app.plataforma;
    const std::string rotulo(kJanelaPrincipal);
    plataforma::OpcoesJanela janela;
    janela.titulo = "Qel";
    janela.largura = kLarguraPrincipal;
    janela.altura = kAlturaPrincipal;
    janela.visivel = false;
    // The page draws its own title bar, window buttons and drag areas.
    janela.decorada = false;
    if (!plat.janelas().criar(rotulo, janela)) return false;
    if (antes_da_pagina) antes_da_pagina();
    auto pagina = opcoes_da_pagina(app);
    if (!carregar) {
        // The engine starts a web process for a webview as soon as it is made, page or not: made now, the shell
        // page's process would start beside the first tab's and take its share of the processor while that tab
        // loads and paints. It is made with its page, once that page is asked for.
        app.estados.obter_ou_criar<PaginaPrincipal>()->adiada = std::move(pagina);
        return true;
    }
    pagina.url = kPaginaPrincipal;
    app.estados.obter_ou_criar<PaginaPrincipal>()->carregada = true;
    return plat.webviews().criar(rotulo, rotulo, pagina);
}

}  // namespace qel
