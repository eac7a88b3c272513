#include "profundidade/ajustes.hpp"

#include "base/arquivo_atomico.hpp"
#include "base/arquivo_privado.hpp"
#include "lib/aplicacao.hpp"
#include "lib/pasta_dados.hpp"
#include "lib/perfil_ler.hpp"
#include "lib/processo.hpp"
#include "memoria/travadas.hpp"
#include "plataforma/plataforma.hpp"
#include "profundidade/cabeca_falsa.hpp"
#include "profundidade/fotos_nas_abas.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace qel::profundidade {

void to_json(base::Json& j, const AjustesTresD& a) {
    j = base::Json::object();
    j["ligado"] = a.ligado;
    j["forca"] = a.forca;
    j["definido"] = a.definido;
    j["modo"] = a.modo;
    j["depurar"] = a.depurar;
    // Only when asked for, so the record of every other run keeps its five keys.
    if (a.cabeca_falsa) j["cabecaFalsa"] = true;
}

AjustesTresD tres_d_ajustes(const Processo& p) {
    AjustesTresD a;
    a.ligado = p.tres_d_recurso.load();
    a.forca = p.tres_d_forca.load();
    a.definido = p.tres_d_definido.load();
    a.modo = p.tres_d_ligado.load() && p.tres_d_recurso.load();
    a.depurar = std::getenv("QEL_TESTE_LOG") != nullptr;
    a.cabeca_falsa = cabeca_falsa_pedida();
    return a;
}

std::string ajustes_tres_d_serializar(const Processo& processo) {
    try {
        base::Json j = tres_d_ajustes(processo);
        return j.dump();
    } catch (...) {
        return "null";
    }
}

void tres_d_ler_ajustes(Processo& p, const std::filesystem::path& pasta) {
    p.tres_d_recurso = true;
    p.tres_d_forca = kForcaPadrao;
    p.tres_d_definido = false;
    p.tres_d_ligado = std::getenv("QEL_3D_LIGADO") != nullptr;
    // An unreadable file (a folder, a FIFO, a read error) or one that is no JSON is set aside: the defaults hold,
    // and the next choice of the person writes a new one.
    bool ligado = true;
    std::uint8_t forca = kForcaPadrao;
    const auto lido = perfil_carregar(pasta, perfil::kAjustes3d, "profundidade", [&](std::string texto) {
        const auto j = base::json_ler(texto);
        if (!j) return false;
        if (j->is_object()) {
            if (const auto l = j->find("ligado"); l != j->end() && l->is_boolean()) ligado = l->get<bool>();
            if (const auto v = j->find("forca"); v != j->end() && v->is_number_unsigned())
                forca = static_cast<std::uint8_t>(std::min<std::uint64_t>(v->get<std::uint64_t>(), kForcaMaxima));
        }
        return true;
    });
    if (lido != LidoDoPerfil::usado) return;
    p.tres_d_recurso = ligado;
    p.tres_d_forca = forca;
    p.tres_d_definido = true;
}

std::expected<void, std::string> tres_d_ajustes_salvar(Processo& p, const std::filesystem::path& pasta, bool ligado,
                                                       std::uint8_t forca) {
    const std::uint8_t limitada = std::min(forca, kForcaMaxima);
    p.tres_d_recurso.exchange(ligado);
    p.tres_d_forca.exchange(limitada);
    p.tres_d_definido.exchange(true);
    // Written by hand so the key order is the file's, whatever the JSON library's object order.
    const std::string texto = fmt::format(R"({{"forca":{},"ligado":{}}})", limitada, ligado ? "true" : "false");
    (void)base::pasta_privada_criar(pasta);  // a failure shows as the write's error
    return base::arquivo_gravar_atomico_ou_erro(pasta / kArquivoAjustes, texto);
}

std::string script_ajustes(const Processo& processo) {
    return "window.__qel3dAjustes && window.__qel3dAjustes(" + ajustes_tres_d_serializar(processo) + ")";
}

std::string script_cabeca(float x, float y) {
    return fmt::format("window.__qel3dCabeca && window.__qel3dCabeca({:.4f}, {:.4f})", x, y);
}

void tres_d_aplicar_ajustes(Aplicacao& app) {
    const std::string script = script_ajustes(processo(app));
    auto& w = app.plataforma.webviews();
    for (const auto& rotulo : w.rotulos()) (void)w.executar(rotulo, script);
}

void tres_d_cabeca(Aplicacao& app, float x, float y) {
    auto& p = processo(app);
    if (std::getenv("QEL_DEPURAR") != nullptr && p.tres_d_cabecas.fetch_add(1) % kCabecaACada == 0)
        if (const auto dados = app.estados.obter<PastaDados>())
            memoria::travadas_anotar(dados->caminho, app.relogio.agora_unix_ms(), fmt::format("cabeca x={:.3f} y={:.3f}", x, y));
    // The head is the person's, read from their camera: it goes only where a 3D photo is drawn with it, the site
    // tabs on screen whose page shows one while the 3D mode is on. A page with no 3D photo, a tab out of sight or
    // asleep, a popup (no 3D script of ours, so a page's own function would hear it) and every page while the mode
    // is off get nothing.
    if (!p.tres_d_ligado.load() || !p.tres_d_recurso.load()) return;
    const std::string script = script_cabeca(x, y);
    auto& w = app.plataforma.webviews();
    for (const auto& rotulo : w.rotulos())
        if (rotulo.starts_with(kPrefixoAbaSite) && tres_d_aba_tem_fotos(app, rotulo) && w.na_tela(rotulo))
            (void)w.executar(rotulo, script);
}

}  // namespace qel::profundidade
