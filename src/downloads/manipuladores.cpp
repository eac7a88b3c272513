// The engine's reports of downloads, on the main thread: a new download is refused as a repeat or given a
// record and a reserved file in the download folder; progress updates the record (one event per 300 ms at most);
// a change of state moves it through its states and lets go of the operation when it ends.
#include "downloads/downloads.hpp"

#include "abas/estado.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/relogio.hpp"
#include "downloads/arquivo.hpp"
#include "downloads/espaco.hpp"
#include "downloads/estado.hpp"
#include "downloads/nomes.hpp"
#include "downloads/operacoes.hpp"
#include "downloads/pergunta.hpp"
#include "lib/aplicacao.hpp"
#include "lib/enderecos_da_linha.hpp"
#include "plataforma/plataforma.hpp"

#include <algorithm>
#include <system_error>

namespace qel::downloads {

namespace {

constexpr const char* kModuloManipuladores = "downloads";

std::int64_t agora_ms(Aplicacao& app) { return std::max<std::int64_t>(0, app.relogio.agora_unix_ms()); }

// A downloaded file never runs by a click: whatever mode it was written with, nobody may execute it.
void tirar_execucao(const std::string& caminho) {
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(caminho, ec);
    if (ec || !std::filesystem::is_regular_file(st)) return;
    using std::filesystem::perms;
    std::filesystem::permissions(caminho, perms::owner_exec | perms::group_exec | perms::others_exec,
                                 std::filesystem::perm_options::remove, ec);
}

// The site tab that started a download hears of it (event `aba-baixou`): a tab opened only for a file it cannot
// show has nothing to show, and the shell page takes the user back to where they were.
void avisar_aba(Aplicacao& app, const std::string& webview) {
    if (!abas::estado(app).contexto(webview)) return;
    enderecos_da_linha(app).aba_baixou(webview);  // a tab made ahead of the page: told when the page takes it
    app.plataforma.eventos().emitir("aba-baixou", base::json_texto(base::Json{{"rotulo", webview}}));
}

plataforma::DestinoDownload ao_iniciar(Aplicacao& app, const plataforma::DownloadNovo& d) {
    auto est = estado(app);
    if (!est) return plataforma::DestinoDownload{};
    avisar_aba(app, d.webview);
    // A save-as is the person's own choice of a file, however often they make it.
    if (d.escolhido) return download_aceitar(app, d);
    if (auto repetido = est->repeticao(d.url, agora_ms(app), app.relogio.agora())) {
        download_emitir(app, "download-repetido", std::move(*repetido));
        return plataforma::DestinoDownload{};
    }
    if (!d.gesto) {
        const std::string pagina = app.plataforma.webviews().url(d.webview).value_or("");
        switch (pergunta_julgar(app, d, site_de(pagina, d.url))) {
            case Julgamento::baixar:
                break;
            case Julgamento::esperar:
                return plataforma::DestinoDownload::depois();
            case Julgamento::recusar:
                return plataforma::DestinoDownload{};
        }
    }
    return download_aceitar(app, d);
}

void ao_progresso(Aplicacao& app, std::uint64_t operacao, std::int64_t recebidos, std::int64_t total) {
    auto est = estado(app);
    if (!est) return;
    auto amostra = operacoes(app).amostrar(operacao, recebidos, app.relogio.agora());
    if (!amostra) return;
    auto copia = est->progresso(amostra->id, recebidos, total, amostra->velocidade);
    // A download that stopped for the disk's sake has told the pages already.
    if (espaco_conferir(app, operacao)) return;
    if (copia && amostra->evento_devido) download_emitir(app, "download", std::move(*copia));
}

void ao_mudar(Aplicacao& app, const plataforma::MudancaDownload& m) {
    auto est = estado(app);
    if (!est) return;
    auto& ops = operacoes(app);
    const auto id = ops.id_de(m.operacao);
    if (!id) return;
    auto r = est->mudar(*id, m, agora_ms(app));
    const bool terminal = r ? r->terminou
                            : m.fase == plataforma::FaseDownload::concluido ||
                                  (m.fase == plataforma::FaseDownload::interrompido && !m.pode_retomar);
    if (terminal) {
        ops.terminar(*id);
        app.plataforma.downloads().soltar(m.operacao);
    }
    if (!r) {
        est->salvar();
        return;
    }
    // A body cut short stays in its file too: it does not run by a click either.
    if (m.fase == plataforma::FaseDownload::concluido) tirar_execucao(r->copia.caminho);
    if (r->webview_fechar && app.plataforma.webviews().existe(*r->webview_fechar))
        app.plataforma.webviews().fechar(*r->webview_fechar);
    est->salvar();
    download_emitir(app, "download", std::move(r->copia));
}

}  // namespace

std::optional<std::string> download_aceitar(Aplicacao& app, const plataforma::DownloadNovo& d) {
    auto est = estado(app);
    if (!est) return std::nullopt;
    const auto ms = agora_ms(app);
    const std::string pagina = app.plataforma.webviews().url(d.webview).value_or("");
    Download campos;
    campos.url = d.url;
    campos.site = site_de(pagina, d.url);
    campos.total = d.total;
    campos.recebidos = 0;
    campos.inicio = ms;
    campos.mime = d.mime;
    auto destino = d.escolhido ? std::expected<std::filesystem::path, std::string>(*d.escolhido)
                               : destino_reservar(app.plataforma.downloads().pasta(), d.nome_sugerido);
    if (!destino) {
        // The user still sees the download, as one that could not be written.
        base::log(kModuloManipuladores, "{}", destino.error());
        campos.nome = nome_seguro(d.nome_sugerido);
        campos.estado = std::string(kFalhou);
        campos.motivo = std::string(motivo_texto(plataforma::MotivoParada::arquivo_falhou));
        campos.fim = ms;
        auto copia = est->criar(std::move(campos));
        est->salvar();
        download_emitir(app, "download", std::move(copia));
        return std::nullopt;
    }
    campos.caminho = destino->string();
    campos.nome = nome_do_caminho(campos.caminho);
    campos.estado = std::string(kBaixando);
    auto copia = est->criar(std::move(campos));
    operacoes(app).comecar(d.operacao, copia.id, app.relogio.agora());
    est->salvar();
    download_emitir(app, "download", copia);
    return copia.caminho;
}

void download_emitir(Aplicacao& app, std::string_view evento, Download d) {
    d.existe = entrada_existe(d.caminho);
    app.plataforma.eventos().emitir(evento, registro_escrever(d));
}

void manipuladores_instalar(Aplicacao& app) {
    auto& dl = app.plataforma.downloads();
    dl.ao_iniciar([&app](const plataforma::DownloadNovo& d) { return ao_iniciar(app, d); });
    dl.ao_progresso(
        [&app](std::uint64_t op, std::int64_t recebidos, std::int64_t total) { ao_progresso(app, op, recebidos, total); });
    dl.ao_mudar([&app](const plataforma::MudancaDownload& m) { ao_mudar(app, m); });
    // The tab creator runs off the main thread; handing a webview over is the engine's business, on it.
    abas::estado(app).ganchos_alterar([&app](abas::Ganchos& g) {
        g.download_instalar = [&app](const std::string& rotulo) {
            app.plataforma.app().postar([&app, rotulo] { app.plataforma.downloads().instalar(rotulo); });
        };
    });
}

}  // namespace qel::downloads
