/*
 * Reads and changes the page settings in their profile file. Both public methods take the same
 * lock and go through one filtering reader, so reading and writing agree on which entries count. A
 * change is a read, modify and rewrite of the whole file under that lock, and no map is kept in
 * memory between calls.
 */
#include "lib/ajustes_paginas.hpp"

#include "base/arquivo_atomico.hpp"
#include "base/json.hpp"
#include "lib/perfil_arquivos.hpp"
#include "lib/perfil_ler.hpp"

#include <algorithm>

namespace qel {

namespace {

bool chave_valida(std::string_view chave) {
    return std::find(std::begin(kChavesAjustesPaginas), std::end(kChavesAjustesPaginas), chave) !=
           std::end(kChavesAjustesPaginas);
}

// Takes no lock itself: `guardar` calls it while already holding `m_trava`, which is not
// recursive. The map stays empty when the text is not a JSON object.
std::map<std::string, std::string> ler_arquivo(const std::filesystem::path& pasta) {
    std::map<std::string, std::string> r;
    (void)perfil_carregar(pasta, perfil::kAjustesPaginas, "lib", [&r](std::string texto) {
        auto j = base::json_ler(texto);
        if (!j || !j->is_object()) return false;
        // Keys of no setting of ours, or values of another kind, are left out: the next change writes the file
        // without them.
        for (const auto& [chave, valor] : j->items())
            if (chave_valida(chave) && valor.is_string() && valor.get_ref<const std::string&>().size() <= kMaxValorAjuste)
                r[chave] = valor.get<std::string>();
        return true;
    });
    return r;
}

}  // namespace

std::map<std::string, std::string> AjustesPaginas::ler() {
    std::lock_guard t(m_trava);
    return ler_arquivo(m_pasta);
}

std::expected<void, std::string> AjustesPaginas::guardar(std::string_view chave, std::optional<std::string> valor) {
    if (!chave_valida(chave)) return std::unexpected("ajuste desconhecido: " + std::string(chave));
    if (valor && valor->size() > kMaxValorAjuste) return std::unexpected(std::string("ajuste grande demais"));
    std::lock_guard t(m_trava);
    auto atuais = ler_arquivo(m_pasta);
    const auto it = atuais.find(std::string(chave));
    // A value already stored, or the removal of an absent key, succeeds without touching the disk.
    if (valor ? (it != atuais.end() && it->second == *valor) : it == atuais.end()) return {};
    if (valor)
        atuais[std::string(chave)] = std::move(*valor);
    else
        atuais.erase(std::string(chave));
    // Rebuilt from the filtered map, so only known keys with text values within the limit reach
    // the new file.
    base::Json j = base::Json::object();
    for (const auto& [k, v] : atuais) j[k] = v;
    if (auto r = base::arquivo_gravar_atomico_ou_erro(m_pasta / perfil::kAjustesPaginas.caminho, base::json_texto(j)); !r)
        return std::unexpected("não consegui guardar o ajuste: " + r.error());
    return {};
}

}  // namespace qel
