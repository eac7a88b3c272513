#pragma once
// Keeping the application up to date from the product's own site: a small version manifest at
// <site>/desktop-version.json names the offered version and its installer's address; the shell page asks
// (atualizacao_verificar) at start-up and every six hours, and one click installs (atualizacao_instalar).
//
// The installer is downloaded whole when the person asks for it, held in memory, checked (size, the system's
// package header and the SHA-256 the manifest gives), saved in the data folder and handed to the system's
// installer; then the application ends. No background download, no delta, no rollback.
#include "base/json_fwd.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {
class Enderecos;
struct PedidoHttp;
}  // namespace base

namespace qel {
struct Aplicacao;
namespace despacho {
class Tabela;
}
}  // namespace qel

namespace qel::atualizacao {

inline constexpr std::string_view kCaminhoManifesto = "/desktop-version.json";
// An installer smaller than this is an error page or a truncated file, never the program.
inline constexpr std::size_t kMinBytesInstalador = 1'000'000;
// The whole installer is held in memory before it is checked, so the download is bounded: the program is a few
// hundred megabytes at most, and a manifest that gives the size bounds it to exactly that.
inline constexpr std::size_t kMaxBytesInstalador = 1024u << 20;
// The manifest is a few dozen bytes.
inline constexpr std::size_t kMaxBytesManifesto = 64u << 10;
inline constexpr std::string_view kErroForaDoSite = "endereço fora do site da Qel";
inline constexpr std::string_view kErroNaoInstalador = "o arquivo baixado não é o instalador";
inline constexpr std::string_view kErroSemResumo = "a versão não traz o SHA-256 do instalador";
inline constexpr std::string_view kErroResumo = "o instalador baixado não confere com o SHA-256 da versão";
inline constexpr std::string_view kErroExecutavel = "não consegui saber o caminho do programa";
inline constexpr std::string_view kPastaAtualizacao = "atualizacao";

// The version record, in the manifest and between the page and the back end. `versao` and `url` are required
// texts; `sha256` (64 hexadecimal digits) and `tamanho` (bytes) are the installer's digest and size when the
// manifest gives them; any other key is ignored. Written with the keys in the order versao, url, sha256, tamanho
// (the last two only when present).
struct VersaoSite {
    std::string versao;
    std::string url;
    std::optional<std::string> sha256;  // lower case
    std::optional<std::uint64_t> tamanho;

    [[nodiscard]] static std::expected<VersaoSite, std::string> ler_json(const base::Json& j);
    friend bool operator==(const VersaoSite&, const VersaoSite&) = default;
};
void to_json(base::Json& j, const VersaoSite& v);

// The running application's version: its package version, major.minor.patch.
[[nodiscard]] std::string_view versao_do_app();

// A version text as numbers: blanks trimmed at both ends, every leading lower-case 'v' dropped, split at each
// full stop (empty pieces count); each piece is its decimal value with one optional leading '+', or 0 when it
// is empty, holds anything else or overflows 64 bits.
[[nodiscard]] std::vector<std::uint64_t> versao_em_numeros(std::string_view texto);
// True when `candidata` is newer than `atual`: the first differing number decides; with one list a prefix of the
// other, the longer one is newer; equal lists are not newer.
[[nodiscard]] bool versao_mais_nova(std::string_view candidata, std::string_view atual);

// "https://" + the product site without its scheme + "/": what every manifest and installer address starts with.
[[nodiscard]] std::string prefixo_site(const base::Enderecos& enderecos);
// The installer's file name: "Qel-" + the ASCII letters, digits and full stops of `versao`, in order, + `extensao`.
[[nodiscard]] std::string nome_instalador(std::string_view versao, std::string_view extensao);
// "HTTP 404 Not Found"; a code without a standard reason phrase gives "HTTP <unknown status code>".
[[nodiscard]] std::string texto_status_http(long status);

// The request both commands start from: the site user agent, a connect time-out of 15 s and no total one (a
// long download is never cut off), no Accept header.
[[nodiscard]] base::PedidoHttp http_cliente_site(const base::Enderecos& enderecos, std::string url);

// The offered version when the manifest offers a newer one; none for an older or equal one and for every failure.
[[nodiscard]] std::optional<VersaoSite> atualizacao_verificar(Aplicacao& app);
// Downloads, checks, saves and hands over the installer, then asks the application to end with code 0.
[[nodiscard]] std::expected<void, std::string> atualizacao_instalar(Aplicacao& app, const VersaoSite& versao);

void registrar_comandos(despacho::Tabela& tabela);

}  // namespace qel::atualizacao
