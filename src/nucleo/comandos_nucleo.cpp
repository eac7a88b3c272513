/*
 * Registers the core's commands as short handlers that take the application, the PastaDados state
 * or both, and hand the work to the lib, memory and model modules. What outlives a call sits in
 * the flags of processo(app), in the modules looked up in app.estados, and in one settings object
 * per data folder. Turning lite mode on cuts across all of these: it releases the models, clears
 * their flags and applies the 3D settings again.
 */
#include "nucleo/comandos_nucleo.hpp"

#include "base/json.hpp"
#include "base/runtime.hpp"
#include "classificador/classificador.hpp"
#include "lib/ajustes_paginas.hpp"
#include "lib/barra_windows.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/enderecos_da_linha.hpp"
#include "lib/guarda_saida.hpp"
#include "lib/janela_principal.hpp"
#include "lib/pasta_dados.hpp"
#include "lib/perfil_ler.hpp"
#include "lib/processo.hpp"
#include "lib/segundo_plano.hpp"
#include "memoria/travadas.hpp"
#include "motor/motor.hpp"
#include "nucleo/comandos_gestos.hpp"
#include "nucleo/janela_evento.hpp"
#include "plataforma/plataforma.hpp"
#include "profundidade/ajustes.hpp"
#include "profundidade/profundidade.hpp"
#include "voz/voz.hpp"

#include <fmt/core.h>

#include <map>
#include <memory>
#include <mutex>

namespace qel {

namespace {

using despacho::arg;
using despacho::estado;
using despacho::p_app;
using Dados = std::shared_ptr<PastaDados>;

// One copy of the pages' settings per data folder, its lock shared by every call.
AjustesPaginas& ajustes_paginas(const PastaDados& d) {
    static std::mutex trava;
    static std::map<std::filesystem::path, std::unique_ptr<AjustesPaginas>> por_pasta;
    // The lock covers the lookup and creation only, not the ler or guardar that follows. The
    // returned reference outlives it because no entry is ever erased and each object stays at its
    // own heap address while the map grows.
    std::lock_guard t(trava);
    auto& a = por_pasta[d.caminho];
    if (!a) a = std::make_unique<AjustesPaginas>(d.caminho);
    return *a;
}

// Gives 0 when there is no starting instant or when it lies after `agora`. Without that guard a
// difference of −5 ms would turn into 18446744073709551611 in the unsigned result.
std::uint64_t ms_desde(base::Instante agora, std::optional<base::Instante> desde) {
    if (!desde || agora < *desde) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(agora - *desde).count());
}

}  // namespace

// Logs how long an opening step took. The type "mostrada" counts from the instant the window was
// shown, any other type from the process's start; with no such instant the line says 0 ms. The
// type passes through campo_travadas before it enters the tab-separated line.
void marcar_pronta(Aplicacao& app, const std::filesystem::path& pasta, const std::string& tipo) {
    const auto desde = tipo == "mostrada" ? processo(app).instante_mostrada() : processo(app).instante_inicio();
    const auto ms = ms_desde(app.relogio.agora(), desde);
    memoria::travadas_anotar(pasta, app.relogio.agora_unix_ms(),
                             fmt::format("abertura\t{} em {} ms\t\t{}", memoria::campo_travadas(tipo), ms,
                                         memoria::campo_ram_livre(app.plataforma.sistema().memoria_livre_mb())));
}

void registrar_comandos_nucleo(despacho::Tabela& tabela) {
    tabela.registrar(
        "modo_lite",
        [](Aplicacao& app, bool ligado) {
            processo(app).modo_lite.store(ligado);
            // Switching lite mode off only clears the flag: nothing is loaded again here, and the
            // voice and 3D flags stay as they are.
            if (!ligado) return;
            // A module that is not registered is skipped. The language model is released in the
            // handler itself, while the classifier's release can wait for a running computation
            // and so goes to the blocking pool.
            if (auto m = app.estados.obter<motor::Motor>()) motor::motor_soltar(*m);
            if (auto c = app.estados.obter<classificador::Classificador>())
                app.runtime.bloqueante([c] { classificador::classificador_soltar(*c); });
            // Then the speech model (its release waits for a running transcription).
            if (auto v = app.estados.obter<voz::Voz>()) app.runtime.bloqueante([v] { voz::voz_soltar(*v); });
            processo(app).voz_ligada.exchange(false);
            // The depth session waits for a running estimate: released on the blocking pool.
            if (auto p = app.estados.obter<profundidade::Profundidade>())
                app.runtime.bloqueante([p] { profundidade::profundidade_soltar(*p); });
            processo(app).tres_d_ligado.exchange(false);
            // Comes after the flag is cleared, so the settings are applied with tres_d_ligado
            // already false.
            profundidade::tres_d_aplicar_ajustes(app);
        },
        p_app, arg<bool>("ligado"));
    tabela.registrar(
        "marcar_pronta", [](Aplicacao& app, Dados d, std::string tipo) { marcar_pronta(app, d->caminho, tipo); }, p_app,
        estado<PastaDados>("dados"), arg<std::string>("tipo"));
    tabela.registrar(
        "registrar_travadas",
        [](Aplicacao& app, Dados d, std::vector<memoria::Travada> itens) {
            // One reading of free memory, taken when the batch arrives, serves all its items.
            memoria::travadas_registrar(d->caminho, itens, app.plataforma.sistema().memoria_livre_mb());
        },
        p_app, estado<PastaDados>("dados"), arg<std::vector<memoria::Travada>>("itens"));
    tabela.registrar(
        "segundo_plano_definir",
        [](Aplicacao& app, Dados d, bool ligado) { return segundo_plano_definir(app.plataforma.sistema(), d->caminho, ligado); },
        p_app, estado<PastaDados>("dados"), arg<bool>("ligado"));
    tabela.registrar(
        "segundo_plano_ligado", [](Dados d) { return segundo_plano_ligado(d->caminho); }, estado<PastaDados>("dados"));
    tabela.registrar(
        "barra_fixada", [](Aplicacao& app) { return barra_fixada(app.plataforma.sistema()); }, p_app);
    tabela.registrar(
        "enderecos_da_linha",
        [](Aplicacao& app) {
            // An address alone as a string; one whose tab start-up already made, as {url, rotulo, pronta, baixou}.
            base::Json lista = base::Json::array();
            for (auto& i : enderecos_da_linha(app).tirar()) {
                // An empty rotulo is what marks a bare address, so one answer can mix strings and
                // objects.
                if (i.rotulo.empty()) lista.push_back(std::move(i.endereco));
                else lista.push_back(base::Json{{"url", i.endereco}, {"rotulo", i.rotulo}, {"pronta", i.pronta}, {"baixou", i.baixou}});
            }
            return lista;
        },
        p_app);
    // Asks the window itself, not the app_escondida flag; without a main window the answer is
    // false.
    tabela.registrar(
        "qel_escondida", [](Aplicacao& app) { return esta_escondida(app); }, p_app);
    // The result, which tells janela_pedir_fechar whether to keep the window, is dropped here: no
    // close is waiting on it.
    tabela.registrar(
        "sair_de_vez", [](Aplicacao& app) { (void)sair_perguntando(app); }, p_app);
    tabela.registrar(
        "qel_na_frente",
        [](Aplicacao& app) {
            auto& plat = app.plataforma;
            // A minimized main window answers false even if the process counts as the front one; a
            // missing main window leaves the decision to the process comparison.
            if (plat.janelas().existe(kJanelaPrincipal) && plat.janelas().minimizada(kJanelaPrincipal)) return false;
            const auto frente = plat.sistema().processo_em_frente();
            // Compares processes, not windows, so another window of this process counts too. A
            // front process of 0 is never a match.
            return frente != 0 && frente == plat.sistema().processo_atual();
        },
        p_app);
    // The profile's files this start set aside, for the shell's notice at start (later ones come as the event
    // `perfil-guardado`, with the same record).
    tabela.registrar("perfil_guardados", [] {
        base::Json lista = base::Json::array();
        for (const auto& g : perfil_guardados()) lista.push_back(perfil_guardado_json(g));
        return lista;
    });
    // The pages' copy of the settings the shell cannot lose (lib/ajustes_paginas.hpp); the file work runs off the
    // main thread.
    tabela.registrar(
        "ajustes_paginas_ler",
        [](Dados d) {
            // Starts as an object so that a folder without settings answers {} and not null.
            base::Json j = base::Json::object();
            for (const auto& [chave, valor] : ajustes_paginas(*d).ler()) j[chave] = valor;
            return j;
        },
        estado<PastaDados>("dados"));
    tabela.registrar(
        "ajustes_paginas_guardar",
        [](Dados d, std::string chave, std::optional<std::string> valor) {
            // A missing valor travels on as an empty optional, distinct from an empty string, and
            // guardar's result becomes the answer.
            return ajustes_paginas(*d).guardar(chave, std::move(valor));
        },
        estado<PastaDados>("dados"), arg<std::string>("chave"), arg<std::optional<std::string>>("valor"));
    registrar_comandos_gestos(tabela);
}

base::Json perfil_guardado_json(const GuardadoDoPerfil& g) {
    return base::Json{{"arquivo", g.arquivo}, {"guardado", g.guardado}, {"texto", g.texto}, {"propria", g.propria}};
}

}  // namespace qel
