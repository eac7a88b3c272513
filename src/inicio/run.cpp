#include "inicio/run.hpp"

#include "base/enderecos.hpp"
#include "base/http_testes.hpp"
#include "base/log.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "base/thread.hpp"
#include "classificador/classificador.hpp"
#include "crawler/crawler.hpp"
#include "downloads/downloads.hpp"
#include "historico/comandos.hpp"
#include "inicio/ajuda.hpp"
#include "inicio/configurar.hpp"
#include "inicio/ligar.hpp"
#include "inicio/operandos.hpp"
#include "lib/aplicacao.hpp"
#include "lib/armazenamento_paginas.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/enderecos_da_linha.hpp"
#include "lib/pasta_dados.hpp"
#include "lib/processo.hpp"
#include "lib/segunda_instancia.hpp"
#include "lib/vigia_primeiro_plano.hpp"
#include "login_google/login_google.hpp"
#include "nucleo/janela_evento.hpp"
#include "office/arquivos.hpp"
#include "plataforma/ativos.hpp"
#include "plataforma/instancia_unica.hpp"
#include "plataforma/perfil.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace qel {

namespace {

constexpr std::size_t kPilhaContexto = 8u * 1024 * 1024;  // 8 MiB

// The application context: what the build generated (the window configuration and the asset table). Building
// it checks the table holds the pages the windows open.
struct ContextoApp {
    bool pronto = false;
};

}  // namespace

int run(int argc, char** argv, CriarPlataforma criar) {
    // --help, --version and an unknown option answer before anything starts: no window, no data folder, no word
    // to a running Qel.
    if (auto resposta = resposta_da_linha(std::vector<std::string>(argv, argv + argc))) {
        std::FILE* saida = resposta->codigo == 0 ? stdout : stderr;
        std::fputs(resposta->texto.c_str(), saida);
        return std::fflush(saida) == 0 ? resposta->codigo : 1;
    }
    // From here on the diagnostic lines go to stderr only under the debug switch; what the person must read (the
    // operands that do not open, a fatal error) is printed on its own.
    base::log_so_com_depuracao();
    // Files the desktop hands as file addresses count as their paths from here on (the office files, the pages).
    std::vector<std::string> argumentos = argumentos_com_caminhos(std::vector<std::string>(argv, argv + argc));
    std::error_code ec;
    const std::string pasta_atual = std::filesystem::current_path(ec).string();
    // What cannot be opened is said on this terminal now; the window says it too once it is up (below, or in the
    // running Qel that this start hands its arguments to).
    const auto operandos = operandos_da_linha(argumentos);
    const auto recusados = operandos_recusados(operandos, pasta_atual);
    for (const auto& r : recusados) std::fprintf(stderr, "%s\n", recusado_na_linha(r).c_str());
    // A test's switches that lead named sites to its fakes on 127.0.0.1 (nothing without them); a switch that
    // would lead anywhere else ends the start.
    if (auto fakes = base::http_testes::ligar_do_ambiente(); !fakes) {
        std::fprintf(stderr, "%s\n", fakes.error().c_str());
        return 2;
    }
    const auto pasta_dados = pasta_dados_resolver();
    perfil_proteger(pasta_dados.value_or(std::filesystem::path()));
    // The web engine's store goes inside the data folder too; it is made with the first back end, below.
    if (pasta_dados) plataforma::perfil_web_definir(*pasta_dados);

    // A second start hands its arguments to the running instance and ends before any set-up; with status 1 when
    // none of what it named could be opened.
    const std::string id(identificador_app());
    auto guarda = plataforma::InstanciaUnica::tentar(plataforma::InstanciaUnica::pasta_base_padrao(id), id,
                                                     plataforma::SegundaInstancia{argumentos, pasta_atual});
    if (!guarda) {
        std::fprintf(stderr, "[lib] instância única: %s\n", guarda.error().c_str());
        return 1;
    }
    if (!*guarda) return !operandos.empty() && recusados.size() == operandos.size() ? 1 : 0;
    // The engine deletes a store of the pages it cannot read, with nothing kept: it is checked (and set aside when
    // it does not read) before the engine, made with the back end below, opens it.
    if (pasta_dados) armazenamento_paginas_conferir(*pasta_dados);

    auto plat = criar(argc, argv);
    if (!plat) {
        std::fprintf(stderr, "não consegui iniciar a interface: sem tela (DISPLAY)\n");
        return 1;
    }
    base::Runtime runtime;
    base::RelogioReal relogio(runtime);
    Aplicacao app{*plat, runtime, relogio, {}, argumentos};
    // The outside service addresses, before anything reads them: the defaults, or a test's file.
    app.estados.registrar(std::make_shared<base::Enderecos>(base::Enderecos::do_ambiente()));
    despacho::Tabela tabela;
    aplicacao_ligar(app, tabela);

    // The context is built on a thread of its own with an 8 MiB stack, and waited for.
    ContextoApp contexto;
    auto construir = base::Thread::iniciar(
        "qel-contexto", [&contexto] { contexto.pronto = plataforma::ativo_procurar("index.html").has_value(); },
        base::Thread::Opcoes{kPilhaContexto});
    if (!construir) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", construir.error().c_str());
        std::abort();
    }
    construir->juntar();
    if (!contexto.pronto) {
        std::fprintf(stderr, "o contexto gerado do aplicativo falhou ao ser criado\n");
        std::exit(101);
    }

    if (auto r = configurar_app(app); !r) {
        std::fprintf(stderr, "%s\n", r.error().c_str());
        return 1;
    }
    if (auto r = (*guarda)->ouvir([&app, p = plat.get()](plataforma::SegundaInstancia s) {
            p->app().postar([&app, s = std::move(s)] {
                ao_abrir_segunda_instancia(app, s.argumentos, s.pasta);
                classificador::classificador_ao_abrir_segunda_instancia(app);
                // Office files and the addresses and pages of the new launch (the desktop opening a link with Qel):
                // the file checks run off the main thread.
                app.runtime.bloqueante([&app, argumentos = argumentos_absolutos(s.argumentos, s.pasta), pasta = s.pasta] {
                    office::office_abrir_arquivos_da_linha(app, argumentos);
                    enderecos_da_linha_receber(app, argumentos, pasta);
                    operandos_recusados_avisar(app, operandos_recusados(operandos_da_linha(argumentos), pasta));
                });
            });
        });
        !r)
        base::log("lib", "instância única: {}", r.error());
    const int codigo = plat->app().rodar();
    // Crawls still running (a search's page reads, the radar) stop at their next page instead of holding the
    // runtime's shutdown below until they finish.
    crawler::crawler_sinalizar_saida();
    // Every orderly end (sair_de_vez, closing main with background mode off) comes out of the loop here: the
    // history's last changes are written before the process goes, the loop no longer waits on this thread.
    historico::historico_salvar_final(app);
    downloads::downloads_salvar_final(app);
    vigia_primeiro_plano_parar(app);
    login_google::login_parar_escutas(app);
    guarda->reset();
    // A model download pausing between attempts ends now instead of holding the exit.
    relogio.encerrar();
    runtime.parar();
    return codigo;
}

}  // namespace qel
