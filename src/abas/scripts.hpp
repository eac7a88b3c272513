#pragma once
// The scripts a tab runs: the injected ones in their order, and the ones the tab commands run in the page.
// Values from callers go into a script only as JSON string literals (ASCII, so no character of theirs can end
// the literal or the line), never spliced raw.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel {
struct Processo;
}

namespace qel::abas {

// The scripts every site tab gets at document start in its top frame, in this order: recolouring, per-site
// fixes, the scroll reporter, link prefetching (empty in lite mode), the 3D settings with the 3D-photo script,
// and the test timing script only when the test log is on. Lite mode and the 3D settings are read from `processo`.
[[nodiscard]] std::vector<std::string> scripts_da_aba(const Processo& processo, bool teste_log_ligado);

// The prefetching script: our wrapper with the two prefetch libraries' sources spliced in at its markers.
[[nodiscard]] std::string script_antecipar();

// The 3D script's first line: "window.__QEL3D_CFG = " + the settings as compact JSON + ";" + a line break.
[[nodiscard]] std::string script_tres_d_configuracao(const Processo& processo);

[[nodiscard]] std::string json_literal(std::string_view texto);

[[nodiscard]] std::string script_texto(std::string_view senha);
[[nodiscard]] std::string script_lingua(std::string_view senha);
[[nodiscard]] std::string script_alvos(std::string_view senha);
[[nodiscard]] std::string script_traduzir(std::string_view senha);
[[nodiscard]] std::string script_preencher(std::string_view texto);
[[nodiscard]] std::string script_caixa_de_busca(std::string_view texto);
inline constexpr std::string_view kScriptTraducaoOriginal =
    "(() => { const t = window[Symbol.for('qel.traducao')]; if (t) t.original(); })();";
// The apply script for [id, text] pairs, "[]" in their place when they cannot be written.
[[nodiscard]] std::string traducao_script_aplicar(const std::vector<std::pair<std::uint64_t, std::string>>& itens);

// An embedded page script by its path in the asset table; empty when the table lacks it.
[[nodiscard]] std::string ativo_texto(std::string_view caminho);

}  // namespace qel::abas
