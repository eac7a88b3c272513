// The tab commands: each names a tab by its label, acts on its webview and answers at once; scripts report back
// only through page messages.
#include "abas/comandos.hpp"

#include "abas/capturas.hpp"
#include "abas/endereco.hpp"
#include "abas/estado.hpp"
#include "abas/navegador.hpp"
#include "abas/scripts.hpp"
#include "abas/teste_log.hpp"
#include "base/json.hpp"
#include "lib/despacho/tabela.hpp"

namespace qel::abas {

namespace {

using despacho::arg;
using despacho::p_app;
using Resultado = std::expected<void, std::string>;

constexpr std::string_view kErroWebview = "a webview não respondeu";

// The webview layer is asked, not EstadoAbas, so a label the layer knows passes here even if it
// has no ContextoAba.
Resultado achar(Aplicacao& app, std::string_view rotulo) {
    if (!app.plataforma.webviews().existe(rotulo)) return std::unexpected(std::string(kErroSemAba));
    return {};
}

// Turns the layer's yes or no into a command result; success means the layer took the call, not
// that a page finished loading or a script ran to its end.
Resultado feito(bool ok) {
    if (!ok) return std::unexpected(std::string(kErroWebview));
    return {};
}

// The common frame of the script commands: look the tab up, hand it the script, do not wait.
Resultado rodar(Aplicacao& app, const std::string& rotulo, const std::string& script) {
    if (auto r = achar(app, rotulo); !r) return r;
    return feito(app.plataforma.webviews().executar(rotulo, script));
}

// Sends a tab to its address in a fixed order: the primed mark goes, the text is put in by script,
// the address is checked and the navigation starts. A refused address therefore returns its error
// with the first two steps already done.
Resultado aba_disparar(Aplicacao& app, const std::string& rotulo, const std::string& url,
                       const std::optional<std::string>& texto) {
    if (auto r = achar(app, rotulo); !r) return r;
    auto& w = app.plataforma.webviews();
    // Cleared before navigating, because carregamento records no visit for a tab still marked when
    // its load ends.
    estado(app).engatilhadas_marcar(rotulo, false);
    // The result is dropped so that the navigation goes ahead even if the script was not taken. A
    // text that is present but empty still runs the script; only an absent one skips it.
    if (texto) (void)w.executar(rotulo, script_caixa_de_busca(*texto));
    // Stricter than aba_criar_webview, which also accepts a file address handed over by a launch:
    // here every file address is refused.
    if (auto r = aba_endereco_verificar(url); !r) return r;
    return feito(w.navegar(rotulo, url));
}

}  // namespace

// Waking undoes the steps in reverse order: the page resumes, its memory target goes back to
// normal, and only then is the webview shown.
Resultado webview_dormir(Aplicacao& app, std::string_view rotulo, bool dormir) {
    auto& w = app.plataforma.webviews();
    if (!w.existe(rotulo)) return std::unexpected(std::string(kErroSemAba));
    if (dormir) {
        // A page that plays audio stays awake and visible.
        if (w.tocando_audio(rotulo)) return {};
        (void)w.dormir(rotulo, true);
        (void)w.memoria_alvo(rotulo, plataforma::NivelMemoria::baixo);
        (void)w.suspender(rotulo);
        // Logged only on this path: a tab kept awake by audio also returns success, but leaves no
        // line.
        teste_log(std::string(rotulo) + " dormir: dormiu");
    } else {
        // The page comes back where it was read, if the engine had to end it.
        (void)w.retomar(rotulo, estado(app).rolagem(rotulo));
        (void)w.memoria_alvo(rotulo, plataforma::NivelMemoria::normal);
        (void)w.dormir(rotulo, false);
    }
    // The layer's results above are discarded, so success says that the tab existed, not that each
    // step took effect.
    return {};
}

void tema_aplicar(Aplicacao& app, bool escuro) {
    app.plataforma.janelas().definir_tema(escuro ? plataforma::Janelas::Tema::escuro : plataforma::Janelas::Tema::claro);
}

// Fills the table with one entry per command. The descriptors after each body stand in the order
// of its parameters, p_app for the application and arg for a named value. The tab's label travels
// under two names, "rotulo" and "label", and a caller must send the one its command was registered
// with.
void registrar_comandos(despacho::Tabela& t) {
    const auto rotulo = arg<std::string>("rotulo");
    const auto label = arg<std::string>("label");
    t.registrar(
        "aba_criar",
        [](Aplicacao& app, std::string r, std::string url, double x, double y, double largura, double altura,
           std::optional<Cor> cor, std::optional<bool> anonima, std::optional<bool> escuro,
           std::optional<bool> engatilhada) -> Resultado {
            // Marked before the webview exists, so that even its first finished load counts as
            // primed and enters no history. False or absent leaves the mark as it is.
            if (engatilhada.value_or(false)) estado(app).engatilhadas_marcar(r, true);
            // Before creation, so the new tab's pages start with the app's scheme.
            if (escuro) app.runtime.no_principal([&app, e = *escuro] { tema_aplicar(app, e); });
            // The label and the address are moved out here, so any step that needs them must come
            // earlier or read them from p.
            PedidoAba p{std::move(r), std::move(url), {x, y, largura, altura}, std::nullopt, anonima.value_or(false)};
            if (cor) p.cor = plataforma::CorFundo{cor->r, cor->g, cor->b};
            // Waits for the main thread for up to kEsperaPrincipal, 10 seconds, and fails if it
            // has not answered by then.
            return aba_criar_webview(app, p);
        },
        p_app, rotulo, arg<std::string>("url"), arg<double>("x"), arg<double>("y"), arg<double>("largura"), arg<double>("altura"),
        arg<std::optional<Cor>>("cor"), arg<std::optional<bool>>("anonima"), arg<std::optional<bool>>("escuro"),
        arg<std::optional<bool>>("engatilhada"));
    t.registrar(
        "aba_dormir", [](Aplicacao& app, std::string r, bool d) { return webview_dormir(app, r, d); }, p_app, rotulo,
        arg<bool>("dormir"));
    // With no earlier entry history.back() does nothing, and the command still succeeds, since
    // only the handing over of the script is reported.
    t.registrar(
        "aba_voltar", [](Aplicacao& app, std::string r) { return rodar(app, r, "history.back()"); }, p_app, label);
    t.registrar(
        "aba_avancar", [](Aplicacao& app, std::string r) { return rodar(app, r, "history.forward()"); }, p_app, label);
    t.registrar(
        "aba_recarregar", [](Aplicacao& app, std::string r) { return rodar(app, r, "location.reload()"); }, p_app, label);
    // No call to achar: the missing value from url() is itself the sign that there is no such tab.
    t.registrar(
        "aba_url",
        [](Aplicacao& app, std::string r) -> std::expected<std::string, std::string> {
            auto u = app.plataforma.webviews().url(r);
            if (!u) return std::unexpected(std::string(kErroSemAba));
            return *u;
        },
        p_app, label);
    // The "senha" value is only passed into the script's text; the command neither checks nor
    // keeps it.
    t.registrar(
        "aba_texto", [](Aplicacao& app, std::string r, std::string s) { return rodar(app, r, script_texto(s)); }, p_app, rotulo,
        arg<std::string>("senha"));
    t.registrar(
        "aba_lingua", [](Aplicacao& app, std::string r, std::string s) { return rodar(app, r, script_lingua(s)); }, p_app, rotulo,
        arg<std::string>("senha"));
    t.registrar(
        "aba_alvos", [](Aplicacao& app, std::string r, std::string s) { return rodar(app, r, script_alvos(s)); }, p_app, rotulo,
        arg<std::string>("senha"));
    t.registrar(
        "aba_traduzir", [](Aplicacao& app, std::string r, std::string s) { return rodar(app, r, script_traduzir(s)); }, p_app,
        rotulo, arg<std::string>("senha"));
    // All pairs of number and text go into a single script, so the list is handed to the page
    // whole or not at all.
    t.registrar(
        "aba_traducao_aplicar",
        [](Aplicacao& app, std::string r, std::vector<std::pair<std::uint64_t, std::string>> itens) {
            return rodar(app, r, traducao_script_aplicar(itens));
        },
        p_app, rotulo, arg<std::vector<std::pair<std::uint64_t, std::string>>>("itens"));
    t.registrar(
        "aba_traducao_original",
        [](Aplicacao& app, std::string r) { return rodar(app, r, std::string(kScriptTraducaoOriginal)); }, p_app, rotulo);
    t.registrar(
        "aba_preencher", [](Aplicacao& app, std::string r, std::string texto) { return rodar(app, r, script_preencher(texto)); },
        p_app, rotulo, arg<std::string>("texto"));
    // Registered without a lambda, as its parameters already match the descriptors; a missing
    // "texto" arrives as an empty optional.
    t.registrar("aba_disparar", aba_disparar, p_app, rotulo, arg<std::string>("url"), arg<std::optional<std::string>>("texto"));
    t.registrar(
        "aba_devtools",
        [](Aplicacao& app, std::string r) -> Resultado {
            if (auto a = achar(app, r); !a) return a;
            (void)app.plataforma.webviews().ferramentas_abrir(r);  // failures are not reported
            return {};
        },
        p_app, rotulo);
    // Labels are not looked up one by one: the layer accepts or refuses the list as a whole.
    t.registrar(
        "webviews_empilhar",
        [](Aplicacao& app, std::vector<std::string> rotulos) -> Resultado {
            if (!app.plataforma.webviews().empilhar(rotulos))
                return std::unexpected(std::string("a camada de webviews recusou o empilhamento"));
            return {};
        },
        p_app, arg<std::vector<std::string>>("rotulos"));
    // Answers only when the slide is over, unlike the script commands. With ms = 200, deY = 0 and
    // ateY = 100, the tick at 100 ms posts 100 * (1 - 0.5^3) = 87.5, and the first tick at or past
    // 200 ms posts 100 and returns. With ms = 0 the first tick normally posts deY and the next one
    // ateY.
    t.registrar(
        "aba_deslizar",
        [](Aplicacao& app, std::string r, double x, double de_y, double ate_y, double largura, double altura, std::uint64_t ms) {
            return aba_deslizar(app, r, x, de_y, ate_y, largura, altura, ms);
        },
        p_app, rotulo, arg<double>("x"), arg<double>("deY"), arg<double>("ateY"), arg<double>("largura"), arg<double>("altura"),
        arg<std::uint64_t>("ms"));
    t.registrar(
        "aba_foto", [](Aplicacao& app, std::string r) { return aba_foto(app, r); }, p_app, rotulo);
    // A tab without a colour reading answers null, not an error; otherwise "topo" and "lado" each
    // hold an array of three numbers.
    t.registrar(
        "aba_cor",
        [](Aplicacao& app, std::string r) {
            const auto cor = aba_cor(app, r);
            if (!cor) return base::Json(nullptr);
            auto rgb = [](const cor_site::Amostra& a) { return base::Json::array({a[0], a[1], a[2]}); };
            return base::Json{{"topo", rgb(cor->topo)}, {"lado", rgb(cor->lado)}};
        },
        p_app, rotulo);
    // The five flags share one type, so the compiler cannot catch two of them swapped: keep this
    // order equal to the parameters of dados_limpar.
    t.registrar("dados_limpar", dados_limpar, p_app, arg<std::int64_t>("desdeMs"), arg<bool>("sites"), arg<bool>("buscas"),
                arg<bool>("cookies"), arg<bool>("cache"), arg<bool>("senhas"));
    t.registrar(
        "tema_definir", [](Aplicacao& app, bool escuro) { tema_aplicar(app, escuro); }, p_app, arg<bool>("escuro"));
    registrar_comandos_navegador(t);
}

}  // namespace qel::abas
