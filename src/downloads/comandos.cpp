// The downloads' commands, their state's place in the application, and downloading an address again.
#include "downloads/downloads.hpp"

#include "abas/comandos.hpp"
#include "base/log.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "downloads/abrir.hpp"
#include "downloads/download_json.hpp"
#include "downloads/estado.hpp"
#include "downloads/operacoes.hpp"
#include "downloads/pergunta.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "plataforma/plataforma.hpp"

namespace qel::downloads {

namespace {

using despacho::arg;
using despacho::p_app;

constexpr const char* kModulo = "downloads";
constexpr std::string_view kSemDownloads = "sem downloads";

// Fails with kSemDownloads when no state is registered; otherwise the state's own answer, path or
// error, goes through unchanged.
std::expected<std::string, std::string> achar(Aplicacao& app, std::uint64_t id) {
    auto est = estado(app);
    if (!est) return std::unexpected(std::string(kSemDownloads));
    return est->achar(id);
}

// download_operar: the word applied to the live operation, on the main thread.
void operar(Aplicacao& app, std::uint64_t id, const std::string& acao) {
    // Left unset here because an unknown word returns before it is used.
    plataforma::AcaoDownload a;
    if (acao == "pausar")
        a = plataforma::AcaoDownload::pausar;
    else if (acao == "retomar")
        a = plataforma::AcaoDownload::retomar;
    else if (acao == "cancelar")
        a = plataforma::AcaoDownload::cancelar;
    else
        return;
    // The operation is looked up when the task runs, not when the command arrived, so a download
    // with no live operation by then is left alone. The outcome of the control call is dropped.
    if (auto op = operacoes(app).operacao_de(id)) (void)app.plataforma.downloads().controlar(*op, a);
}

// download_de_novo_tarefa: a download that is still running keeps its hidden webview until it ends; otherwise
// the webview goes now.
void de_novo_conferir(Aplicacao& app, const std::string& url, const std::string& rotulo) {
    auto est = estado(app);
    if (est && est->fechar_ao_terminar(url, rotulo)) return;
    // Existence is tested inside the posted task, because the webview may have gone between the
    // posting and its turn.
    app.plataforma.app().postar([&app, rotulo] {
        if (app.plataforma.webviews().existe(rotulo)) app.plataforma.webviews().fechar(rotulo);
    });
}

// Downloads an address again by loading it in a webview placed at fixed coordinates. Success means
// the webview was created, not that a download began; de_novo_conferir settles the webview's fate
// after kEsperaDeNovo.
std::expected<void, std::string> de_novo(Aplicacao& app, const std::string& url) {
    auto est = estado(app);
    if (!est) return std::unexpected(std::string(kSemDownloads));
    // Done before the webview exists, so the state has handled the address by the time it can
    // load.
    est->liberar_de_novo(url, app.relogio.agora());
    // The label carries the wall clock in milliseconds; a clock set before 1970 counts as 0, which
    // keeps a minus sign out of it.
    const std::string rotulo =
        std::string(kPrefixoDeNovo) + std::to_string(std::max<std::int64_t>(0, app.relogio.agora_unix_ms()));
    abas::PedidoAba p;
    p.rotulo = rotulo;
    p.url = url;
    p.area = plataforma::Retangulo{kDeNovoX, kDeNovoY, kDeNovoLargura, kDeNovoAltura};
    // A failed creation returns here, before the timer is armed, so no check is scheduled for it.
    if (auto r = abas::aba_criar_webview(app, p); !r) return r;
    app.relogio.depois(kEsperaDeNovo, [&app, url, rotulo] { de_novo_conferir(app, url, rotulo); });
    return {};
}

}  // namespace

void downloads_carregar(Aplicacao& app, const std::filesystem::path& pasta_dados) {
    // A repeated call keeps the state already registered instead of loading the list over it.
    if (app.estados.obter<EstadoDownloads>()) return;
    // The state receives a function that hands its work to the runtime's blocking tasks, so it
    // needs no reference to the application itself.
    auto est =
        EstadoDownloads::carregar(pasta_dados, [&app](std::function<void()> fn) { app.runtime.bloqueante(std::move(fn)); });
    app.estados.registrar(std::move(est));
}

// Null until downloads_carregar has registered the state, so callers test the result.
std::shared_ptr<EstadoDownloads> estado(Aplicacao& app) { return app.estados.obter<EstadoDownloads>(); }

void downloads_salvar_final(Aplicacao& app) {
    if (auto est = estado(app)) est->salvar_final();
}

// Each entry gives the command's name, its handler and then one descriptor per handler parameter,
// in the same order; the names given to arg are those of the command's arguments.
void registrar_comandos(despacho::Tabela& t) {
    t.registrar(
        "downloads_listar",
        [](Aplicacao& app) {
            auto est = estado(app);
            return est ? est->listar() : std::vector<Download>{};
        },
        p_app);
    t.registrar(
        "downloads_limpar",
        [](Aplicacao& app) {
            if (auto est = estado(app)) {
                // The list changes first and is saved after, so that what is saved already lacks
                // the cleared records.
                est->limpar();
                est->salvar();
            }
        },
        p_app);
    t.registrar(
        "download_controlar",
        [](Aplicacao& app, std::uint64_t id, std::string acao) {
            // The command returns once the task is posted, so the caller learns nothing of an
            // unknown word or a missing operation. The id and the word are copied because the task
            // outlives this call.
            app.plataforma.app().postar([&app, id, acao] { operar(app, id, acao); });
        },
        p_app, arg<std::uint64_t>("id"), arg<std::string>("acao"));
    t.registrar(
        "download_abrir",
        [](Aplicacao& app, std::uint64_t id) -> std::expected<void, std::string> {
            auto caminho = achar(app, id);
            if (!caminho) return std::unexpected(caminho.error());
            auto& dl = app.plataforma.downloads();
            // A path from achar implies a registered state, but the record is looked up separately
            // and may be absent, hence the test on it below.
            const auto reg = estado(app)->registro(id);
            // The permission check comes before the desktop is asked, and its refusal text reaches
            // the caller as it is.
            if (auto ok = abertura_permitida(*caminho, dl.tipo_conteudo(*caminho), reg ? reg->mime : ""); !ok) return ok;
            if (auto r = dl.abrir(*caminho); !r) {
                // The log keeps the path and the system's detail; the caller gets only the fixed
                // text.
                base::log(kModulo, "abrir {}: {}", *caminho, r.error());
                return std::unexpected(std::string(kErroAbrir));
            }
            return {};
        },
        p_app, arg<std::uint64_t>("id"));
    t.registrar(
        "download_mostrar",
        [](Aplicacao& app, std::uint64_t id) -> std::expected<void, std::string> {
            auto caminho = achar(app, id);
            if (!caminho) return std::unexpected(caminho.error());
            // No permission check here: showing a file in its folder does not open it, and the
            // refusal text of download_abrir sends the user to this action.
            return app.plataforma.downloads().mostrar(*caminho);
        },
        p_app, arg<std::uint64_t>("id"));
    t.registrar(
        "download_remover",
        [](Aplicacao& app, std::uint64_t id) {
            if (auto est = estado(app)) {
                est->remover(id);
                est->salvar();
            }
        },
        p_app, arg<std::uint64_t>("id"));
    t.registrar(
        "download_de_novo", [](Aplicacao& app, std::string url) { return de_novo(app, url); }, p_app, arg<std::string>("url"));
    pergunta_registrar_comando(t);
}

}  // namespace qel::downloads
