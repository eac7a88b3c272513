#include "inicio/configurar.hpp"
#include "base/texto.hpp"

#include "abas/comandos.hpp"
#include "base/enderecos.hpp"
#include "base/json.hpp"

#include "base/log.hpp"
#include "base/runtime.hpp"
#include "bloqueio/bloqueio.hpp"
#include "classificador/classificador.hpp"
#include "downloads/downloads.hpp"
#include "fendra-common/src/utf8.hpp"
#include "historico/comandos.hpp"
#include "indexador/estado.hpp"
#include "inicio/ajuda.hpp"
#include "inicio/operandos.hpp"
#include "inicio/teste_url.hpp"
#include "lib/aplicacao.hpp"
#include "lib/barra_windows.hpp"
#include "lib/enderecos_app.hpp"
#include "lib/ajustes_paginas.hpp"
#include "lib/enderecos_da_linha.hpp"
#include "lib/janela_principal.hpp"
#include "lib/pasta_dados.hpp"
#include "lib/perfil_ler.hpp"
#include "lib/processo.hpp"
#include "lib/segundo_plano.hpp"
#include "lib/vigia_primeiro_plano.hpp"
#include "motor/baixar.hpp"
#include "motor/motor.hpp"
#include "nucleo/comandos_nucleo.hpp"
#include "nucleo/janela_evento.hpp"
#include "office/arquivo_ponte.hpp"
#include "office/arquivos.hpp"
#include "plataforma/plataforma.hpp"
#include "profundidade/profundidade.hpp"
#include "radar/radar.hpp"
#include "radar/tarefa.hpp"
#include "voz/voz.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace qel {

namespace {

bool termina_com_arquivo_office(std::string a) {
    a = base::texto::minusculas_ascii(a);
    const auto i = a.find_first_not_of('"');
    const auto f = a.find_last_not_of('"');
    a = i == std::string::npos ? std::string() : a.substr(i, f - i + 1);
    for (const char* ext : {".docx", ".xlsx", ".pptx"})
        if (a.ends_with(ext)) return true;
    return false;
}

// The profile's files set aside while this application runs reach the shell page as they go (the event
// `perfil-guardado`); the ones before the page listens, through the command perfil_guardados. Held with the
// states, so the listener goes with the application.
struct AvisosDoPerfil {
    std::unique_ptr<OuvinteDoPerfil> ouvinte;
};

void avisos_do_perfil_ligar(Aplicacao& app) {
    auto avisos = std::make_shared<AvisosDoPerfil>();
    avisos->ouvinte = perfil_guardados_ouvir([&app](const GuardadoDoPerfil& g) {
        app.plataforma.app().postar([&app, texto = base::json_texto(perfil_guardado_json(g))] {
            app.plataforma.eventos().emitir("perfil-guardado", texto);
        });
    });
    app.estados.registrar(avisos);
}

}  // namespace

bool iniciado_em_segundo_plano(const std::vector<std::string>& argumentos) {
    return std::find(argumentos.begin() + (argumentos.empty() ? 0 : 1), argumentos.end(), "--segundo-plano") != argumentos.end();
}

bool argumentos_tem_office(const std::vector<std::string>& argumentos) {
    return argumentos.size() > 1 && std::any_of(argumentos.begin() + 1, argumentos.end(), termina_com_arquivo_office);
}

std::expected<void, std::string> estados_registrar(Aplicacao& app, const std::filesystem::path& pasta_dados) {
    // The local index first: without it there is no start-up.
    auto indexador = indexador::indexador_abrir(pasta_dados);
    if (!indexador) return std::unexpected("não consegui abrir o índice local: " + indexador.error().display());
    app.estados.registrar(*indexador);
    // The news radar's store; its task is started by the application's set-up, not by the command tool.
    app.estados.registrar(radar::radar_carregar(pasta_dados));
    // The classifier: its ONNX folder lies beside the executable (in the data folder when that cannot be told).
    // Its file task stays off under QEL_SEM_CLASSIFICADOR.
    const auto exe = app.plataforma.sistema().executavel();
    const std::filesystem::path base = exe ? std::filesystem::path(*exe).parent_path() : pasta_dados;
    auto classificador = classificador::classificador_novo(pasta_dados, base, app.plataforma.sistema(), app.relogio);
    app.estados.registrar(classificador);
    classificador::classificador_tarefa_soltar(classificador, app.estados.obter_ou_criar<Processo>());
    if (std::getenv("QEL_SEM_CLASSIFICADOR") == nullptr) classificador::classificador_tarefa_arquivos(classificador, app.runtime, enderecos(app));
    app.estados.registrar(voz::voz_novo(pasta_dados, app.plataforma.sistema()));
    // The depth model's state, with the 3D settings read (their values live in Processo), and its idle watchdog.
    auto prof = profundidade::tres_d_carregar_ajustes(pasta_dados, base, app.plataforma.sistema(), app.relogio,
                                                      app.estados.obter_ou_criar<Processo>());
    app.estados.registrar(prof);
    profundidade::profundidade_tarefa_soltar(prof);
    // The language model and its idle watchdog (its download pass is set-up's, below). llama.cpp's libraries lie
    // in llama/ beside the executable.
    auto motor = motor::motor_novo(pasta_dados, base / motor::kPastaLlama, app.plataforma.sistema(), app.relogio);
    app.estados.registrar(motor);
    motor::motor_tarefa_soltar(motor);
    app.estados.registrar(std::make_shared<PastaDados>(PastaDados{pasta_dados}));
    return {};
}

std::expected<void, std::string> configurar_app(Aplicacao& app) {
    auto& plat = app.plataforma;
    plat.sistema().prioridade_acima_do_normal();
    processo(app).marcar_inicio(app.relogio.agora());
    auto pasta = pasta_dados_resolver();
    if (!pasta) return std::unexpected(pasta.error());
    // Addresses and pages named on the command line wait for the shell page, which asks for them when it starts.
    // The first one's tab is made here, right after the window and before the rest of set-up (unless the app
    // starts hidden), and the shell page's webview is made, with its page, only once that tab has painted (and
    // shows on the stage), or kEsperaAbaDaLinha later: on a busy or single processor the two pages' processes
    // starting together would each take twice as long, and the person asked to see this page. A look at each
    // argument's file, on the main thread.
    const bool com_linha = app.argumentos.size() > 1 && !iniciado_em_segundo_plano(app.argumentos);
    // That tab starts in the theme the shell page will set once it loads (the page keeps it in the profile too):
    // a change of scheme after it painted would recolour it under a veil.
    bool escuro = false;
    if (com_linha) {
        const auto guardados = AjustesPaginas(*pasta).ler();
        const auto tema = guardados.find("qel_tema");
        escuro = tema != guardados.end() && tema->second == "escuro";
        abas::tema_aplicar(app, escuro);
    }
    std::string feita;
    const auto primeira_aba = [&app, &feita, escuro] {
        std::error_code ec;
        enderecos_da_linha_receber(app, app.argumentos, std::filesystem::current_path(ec), [&app, &feita, escuro](const std::string& url) {
            return feita = abas::aba_da_linha_criar(app, url, escuro);
        });
    };
    if (!janela_principal_criar(app, !com_linha, com_linha ? std::function<void()>(primeira_aba) : std::function<void()>()))
        return std::unexpected(std::string("não consegui criar a janela principal"));
    if (com_linha) {
        if (feita.empty()) pagina_principal_carregar(app);
        else app.relogio.depois(kEsperaAbaDaLinha, [&app] { app.plataforma.app().postar([&app] { pagina_principal_carregar(app); }); });
    }
    avisos_do_perfil_ligar(app);

    // The managed states and their background tasks, in set-up's order (the data folder's state is the last
    // of them to be registered, below).
    if (auto r = estados_registrar(app, *pasta); !r) return r;
    // The download pass does nothing when the model file is there or the person removed it.
    if (auto m = app.estados.obter<motor::Motor>()) {
        motor::motor_tarefa_baixar(
            m, app.runtime, enderecos(app), [&app](const std::string& payload) { app.plataforma.eventos().emitir("motor-estado", payload); });
    }
    // The news radar reads outside sites every 15 minutes; tests of the whole application turn it off.
    if (std::getenv("QEL_SEM_RADAR") == nullptr)
        if (auto r = app.estados.obter<radar::Radar>()) radar::radar_tarefa_iniciar(app, r);

    // A save killed between naming its new file and renaming it left that file beside the person's: the notes
    // say where, and it goes now, off the main thread.
    office::office_notas_definir(*pasta / "office-salvando");
    app.runtime.bloqueante([] { office::office_sobras_anotadas_limpar(); });
    // Office files named on the command line are opened once the shell page has had time to start listening.
    if (argumentos_tem_office(app.argumentos)) office::tarefa_abrir_arquivos(app, app.argumentos);
    // What the command line names beyond addresses and pages, and cannot be opened, is told once the page listens.
    if (app.argumentos.size() > 1) {
        std::error_code ec;
        app.runtime.bloqueante([&app, pasta = std::filesystem::current_path(ec)] {
            operandos_recusados_avisar(app, operandos_recusados(operandos_da_linha(app.argumentos), pasta));
        });
    }
    if (const char* url = std::getenv("QEL_TESTE_URL"); url && fendra::is_valid_utf8(url)) {
        teste_url_anunciar(app, url);
    }
    // A recorded hand sequence for the page to play through its gesture callbacks, once the test site is open.
    if (const char* mao = std::getenv("QEL_TESTE_MAO"); mao && std::getenv("QEL_TESTE_LOG")) {
        app.relogio.depois(std::chrono::seconds(7), [&app, caminho = std::string(mao)] {
            std::ifstream f(caminho, std::ios::binary);
            std::string texto(1024 * 1024, '\0');
            f.read(texto.data(), static_cast<std::streamsize>(texto.size()));
            texto.resize(static_cast<std::size_t>(f.gcount()));
            auto j = base::json_ler(texto);
            if (!j) {
                base::log("lib", "QEL_TESTE_MAO ignorado: {}", j.error());
                return;
            }
            base::log("lib", "QEL_TESTE_MAO: sequência de {} bytes para a página", texto.size());
            app.plataforma.eventos().emitir("teste-mao", base::json_texto(*j));
        });
    }
    // The block list (its set is built and refreshed in the background), the stored history, then the
    // downloads: those a previous run left running are marked interrupted there.
    bloqueio::bloqueio_carregar(app, *pasta);
    historico::historico_carregar(app, *pasta);
    downloads::downloads_carregar(app, *pasta);

    // Disk work on the main thread, kept short: a marker's metadata and one small file.
    if (auto r = segundo_plano_aplicar(plat.sistema(), *pasta); !r) base::log("lib", "início automático: {}", r.error());
    barra_windows_ler(plat.sistema(), *pasta);
    vigia_primeiro_plano_iniciar(app, *pasta);

    if (iniciado_em_segundo_plano(app.argumentos))
        tarefa_esconder_inicio(app);
    else if (plat.janelas().existe(kJanelaPrincipal))
        plat.janelas().mostrar(kJanelaPrincipal);
    return {};
}

}  // namespace qel
