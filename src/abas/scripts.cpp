/*
 * Produces JavaScript source as text, from embedded assets and values known at run time; running
 * it is left to the callers. Values enter a script as JSON, either replacing a marker in an asset
 * or joined to a short inline expression. A missing asset becomes an empty script, and JSON that
 * cannot be built becomes a neutral literal.
 */
#include "abas/scripts.hpp"

#include "base/json.hpp"
#include "base/log.hpp"
#include "base/texto.hpp"
#include "lib/processo.hpp"
#include "nucleo/comandos_camada.hpp"
#include "plataforma/ativos.hpp"

namespace qel::abas {

namespace {

// Every occurrence of the placeholder replaced (the value is never scanned again for it).
std::string com_valor(std::string modelo, std::string_view marca, const std::string& valor) {
    base::texto::trocar_todos(modelo, marca, valor);
    return modelo;
}

}  // namespace

std::string ativo_texto(std::string_view caminho) {
    const auto a = plataforma::ativo_procurar(caminho);
    // An asset that is not found and one whose bytes cannot be had end alike: a log line and an
    // empty text.
    auto bytes = a ? plataforma::ativo_bytes(*a) : std::nullopt;
    if (!bytes) {
        base::log("abas", "script embutido ausente: {}", caminho);
        return {};
    }
    return std::move(*bytes);
}

std::string json_literal(std::string_view texto) {
    try {
        return base::Json(std::string(texto)).dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    } catch (...) {
        return "\"\"";
    }
}

std::string script_tres_d_configuracao(const Processo& processo) {
    std::string json = "null";
    try {
        base::Json j = camada::tres_d_ajustes(processo);
        // Unlike json_literal, this dump throws on invalid UTF-8; the catch then leaves null, so
        // the assignment stays valid JavaScript.
        json = j.dump();
    } catch (...) {
        json = "null";
    }
    return "window.__QEL3D_CFG = " + json + ";\n";
}

std::string script_antecipar() { return ativo_texto("sites/antecipar.js"); }

std::vector<std::string> scripts_da_aba(const Processo& processo, bool teste_log_ligado) {
    const bool modo_lite = processo.modo_lite.load();
    std::vector<std::string> s;
    s.push_back(ativo_texto("qel-cor.js"));
    s.push_back(ativo_texto("qel-sites.js"));
    s.push_back(ativo_texto("sites/rolagem.js"));
    // Lite mode keeps the slot with an empty script, so the entries after it hold the same
    // positions in both modes.
    s.push_back(modo_lite ? std::string() : script_antecipar());
    // One string, settings first: the global is assigned before the code of qel3d.js runs.
    s.push_back(script_tres_d_configuracao(processo) + ativo_texto("qel3d.js"));
    if (teste_log_ligado) s.push_back(ativo_texto("sites/teste.js"));
    return s;
}

std::string script_texto(std::string_view senha) {
    return com_valor(ativo_texto("abas/texto.js"), "__SENHA__", json_literal(senha));
}
std::string script_lingua(std::string_view senha) {
    return com_valor(ativo_texto("abas/lingua.js"), "__SENHA__", json_literal(senha));
}
std::string script_alvos(std::string_view senha) {
    return com_valor(ativo_texto("abas/alvos.js"), "__SENHA__", json_literal(senha));
}
std::string script_traduzir(std::string_view senha) {
    return com_valor(ativo_texto("abas/traduzir.js"), "__SENHA__", json_literal(senha));
}
std::string script_preencher(std::string_view texto) {
    return com_valor(ativo_texto("abas/preencher.js"), "__TEXTO__", json_literal(texto));
}

// Takes the first match in document order, whichever selector it meets, and does nothing when
// there is none.
std::string script_caixa_de_busca(std::string_view texto) {
    return "(() => { const c = document.querySelector('textarea[name=q], input[name=q], textarea, input[type=search]'); if (c) { "
           "c.value = " +
           json_literal(texto) + "; c.blur(); } })();";
}

std::string traducao_script_aplicar(const std::vector<std::pair<std::uint64_t, std::string>>& itens) {
    std::string json = "[]";
    try {
        base::Json a = base::Json::array();
        // Each item becomes a pair: id 7 with "Oi" gives [[7,"Oi"]].
        for (const auto& [id, texto] : itens) a.push_back(base::Json::array({id, texto}));
        json = a.dump();
    } catch (...) {
        json = "[]";
    }
    return "(() => { const t = window[Symbol.for('qel.traducao')]; if (t) t.aplicar(" + json + "); })();";
}

}  // namespace qel::abas
