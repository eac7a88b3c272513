// The version record, version texts as numbers and their order, and the names the update derives from them.
#include "atualizacao/atualizacao.hpp"

#include <charconv>

#include "base/enderecos.hpp"
#include "base/json.hpp"
#include "base/texto.hpp"

#ifndef QEL_VERSAO
#error "QEL_VERSAO vem da versão do projeto no CMake"
#endif

namespace qel::atualizacao {

namespace {

// Takes exactly 64 hexadecimal digits in either case, the length of a SHA-256 written as text. A
// shorter or longer text, or one with a prefix or spaces, is refused.
bool hex_de_resumo(std::string_view s) {
    if (s.size() != 64) return false;
    for (const char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Changes ASCII letters only, whatever the locale. Digests are kept in one case because conferir
// compares them as plain text.
std::string minusculas(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// One piece between dots as a number: "12" gives 12 and "+3" gives 3. An empty piece, one with a
// character other than a digit ("3-beta") or one too large for 64 bits counts as 0, so a malformed
// version still has an order.
std::uint64_t numero_do_pedaco(std::string_view p) {
    if (!p.empty() && p.front() == '+') p.remove_prefix(1);
    if (p.empty()) return 0;
    for (const char c : p)
        if (c < '0' || c > '9') return 0;
    std::uint64_t v = 0;
    const auto [fim, erro] = std::from_chars(p.data(), p.data() + p.size(), v);
    if (erro != std::errc{} || fim != p.data() + p.size()) return 0;
    return v;
}

}  // namespace

std::expected<VersaoSite, std::string> VersaoSite::ler_json(const base::Json& j) {
    if (!j.is_object()) return std::unexpected("esperava um objeto com versao e url");
    VersaoSite v;
    const auto versao = j.find("versao");
    if (versao == j.end() || !versao->is_string()) return std::unexpected("versao: esperava um texto");
    const auto url = j.find("url");
    if (url == j.end() || !url->is_string()) return std::unexpected("url: esperava um texto");
    v.versao = versao->get<std::string>();
    v.url = url->get<std::string>();
    // The digest and the size are the installer's, when the manifest gives them; anything else there reads as
    // absent (and installing then refuses a record without a digest).
    if (const auto r = j.find("sha256"); r != j.end() && r->is_string() && hex_de_resumo(r->get_ref<const std::string&>()))
        v.sha256 = minusculas(r->get_ref<const std::string&>());
    // A negative, fractional or quoted size is treated as absent, and conferir then skips the size
    // comparison.
    if (const auto t = j.find("tamanho"); t != j.end() && t->is_number_unsigned()) v.tamanho = t->get<std::uint64_t>();
    return v;
}

void to_json(base::Json& j, const VersaoSite& v) {
    j = base::Json::object();
    j["versao"] = v.versao;
    j["url"] = v.url;
    // Absent values are left out instead of written as null, so a record read back through
    // ler_json has the same empty fields.
    if (v.sha256) j["sha256"] = *v.sha256;
    if (v.tamanho) j["tamanho"] = *v.tamanho;
}

std::string_view versao_do_app() { return QEL_VERSAO; }

// "v1.10.2" gives {1, 10, 2}. The list is never empty: an empty text gives {0}.
std::vector<std::uint64_t> versao_em_numeros(std::string_view texto) {
    std::string_view t = base::texto::aparar(texto);
    while (!t.empty() && t.front() == 'v') t.remove_prefix(1);
    std::vector<std::uint64_t> numeros;
    for (;;) {
        const auto ponto = t.find('.');
        // Without a dot left, ponto is npos and substr takes the whole remainder. "1." therefore
        // gives 1 and then 0 for the empty tail.
        numeros.push_back(numero_do_pedaco(t.substr(0, ponto)));
        if (ponto == std::string_view::npos) break;
        t.remove_prefix(ponto + 1);
    }
    return numeros;
}

// The first differing number decides, compared as numbers: 1.10.0 is newer than 1.9.9. When one
// list begins with the whole of the other, the longer is newer (1.2.1 against 1.2), and equal
// lists give false.
bool versao_mais_nova(std::string_view candidata, std::string_view atual) {
    const auto a = versao_em_numeros(candidata);
    const auto b = versao_em_numeros(atual);
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return a[i] > b[i];
    return a.size() > b.size();
}

std::string prefixo_site(const base::Enderecos& enderecos) {
    const std::string site = enderecos.endereco(base::Endereco::site_produto);
    std::string resto = site;
    if (const auto p = site.find("://"); p != std::string::npos) resto = site.substr(p + 3);
    // Whatever scheme the configured address has is replaced by https. The closing slash matters
    // to the callers' starts_with: without it, a longer host name that merely begins with the
    // site's would match.
    return "https://" + resto + "/";
}

// Dropping separators keeps the result a single path component: version "1.2/3" becomes "Qel-1.23"
// plus the extension, which is appended unfiltered.
std::string nome_instalador(std::string_view versao, std::string_view extensao) {
    std::string nome = "Qel-";
    for (const char c : versao) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
        if (ok) nome += c;
    }
    nome += extensao;
    return nome;
}

}  // namespace qel::atualizacao
