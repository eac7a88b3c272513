#include "lib/enderecos_da_linha.hpp"

#include "base/texto.hpp"
#include "lib/aplicacao.hpp"
#include "lib/guarda_endereco.hpp"
#include "plataforma/plataforma.hpp"

#include <optional>
#include <system_error>
#include <utility>

namespace qel {

namespace {

constexpr std::string_view kExtensoesPagina[] = {".html", ".htm", ".xhtml"};

int valor_hex_da_linha(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a file address: "file://" with no host or "localhost", percent-escapes decoded; none for another
// host, a broken escape, a decoded NUL, a query or a fragment.
std::optional<std::string> caminho_do_endereco(std::string_view url) {
    std::string_view resto = url.substr(7);  // after "file://"
    if (base::texto::comeca_sem_caixa_ascii(resto, "localhost/")) resto.remove_prefix(9);
    if (!resto.starts_with('/')) return std::nullopt;
    if (resto.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    std::string caminho;
    for (std::size_t i = 0; i < resto.size(); ++i) {
        if (resto[i] != '%') {
            caminho += resto[i];
            continue;
        }
        if (i + 2 >= resto.size()) return std::nullopt;
        const int a = valor_hex_da_linha(resto[i + 1]);
        const int b = valor_hex_da_linha(resto[i + 2]);
        if (a < 0 || b < 0 || (a == 0 && b == 0)) return std::nullopt;
        caminho += static_cast<char>(a * 16 + b);
        i += 2;
    }
    return caminho;
}

std::optional<std::string> endereco_web(std::string_view a) {
    if (!base::texto::comeca_sem_caixa_ascii(a, "http://") && !base::texto::comeca_sem_caixa_ascii(a, "https://")) return std::nullopt;
    const auto u = url_analisar(a);
    if (!u || u->host.empty()) return std::nullopt;
    return std::string(a);
}

std::optional<std::string> pagina_local(std::string_view a, const std::filesystem::path& pasta) {
    std::filesystem::path caminho;
    if (base::texto::comeca_sem_caixa_ascii(a, "file://")) {
        auto c = caminho_do_endereco(a);
        if (!c) return std::nullopt;
        caminho = *c;
    } else {
        caminho = std::filesystem::path(std::string(a));
        if (caminho.is_relative()) {
            if (pasta.empty()) return std::nullopt;
            caminho = pasta / caminho;
        }
    }
    std::error_code ec;
    const auto canonico = std::filesystem::canonical(caminho, ec);
    if (ec || !eh_pagina_local(canonico) || !std::filesystem::is_regular_file(canonico, ec)) return std::nullopt;
    return endereco_de_arquivo(canonico);
}

}  // namespace

bool eh_pagina_local(const std::filesystem::path& caminho) {
    const std::string nome = base::texto::minusculas_ascii(caminho.filename().string());
    for (const auto e : kExtensoesPagina)
        if (nome.size() > e.size() && nome.ends_with(e)) return true;
    return false;
}

std::string endereco_de_arquivo(const std::filesystem::path& absoluto) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string r = "file://";
    for (const char c : absoluto.string()) {
        const auto u = static_cast<unsigned char>(c);
        const bool livre = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
                           u == '_' || u == '~' || u == '/';
        if (livre) {
            r += c;
        } else {
            r += '%';
            r += kHex[u >> 4];
            r += kHex[u & 15];
        }
    }
    return r;
}

std::vector<std::string> argumentos_com_caminhos(std::vector<std::string> argumentos) {
    for (auto& a : argumentos) {
        if (!base::texto::comeca_sem_caixa_ascii(a, "file://")) continue;
        if (auto caminho = caminho_do_endereco(a)) a = std::move(*caminho);
    }
    return argumentos;
}

std::vector<std::string> enderecos_dos_argumentos(const std::vector<std::string>& argumentos, const std::filesystem::path& pasta) {
    std::vector<std::string> r;
    for (std::size_t i = 1; i < argumentos.size(); ++i) {
        const std::string_view a = argumentos[i];
        if (a.empty() || a.front() == '-') continue;
        if (auto w = endereco_web(a)) {
            r.push_back(std::move(*w));
        } else if (auto l = pagina_local(a, pasta)) {
            r.push_back(std::move(*l));
        }
    }
    return r;
}

void EnderecosDaLinha::acrescentar(const std::vector<std::string>& enderecos) {
    std::scoped_lock l(m_trava);
    for (const auto& e : enderecos) {
        if (e.starts_with("file://"))
            if (auto c = caminho_do_endereco(e)) m_arquivos.insert(std::move(*c));
        m_fila.push_back(e);
    }
}

std::vector<std::string> EnderecosDaLinha::tirar() {
    std::scoped_lock l(m_trava);
    return std::exchange(m_fila, {});
}

bool EnderecosDaLinha::arquivo_liberado(std::string_view endereco) const {
    if (!base::texto::comeca_sem_caixa_ascii(endereco, "file://")) return false;
    const auto caminho = caminho_do_endereco(endereco);
    if (!caminho) return false;
    std::scoped_lock l(m_trava);
    return m_arquivos.contains(*caminho);
}

EnderecosDaLinha& enderecos_da_linha(Aplicacao& app) { return *app.estados.obter_ou_criar<EnderecosDaLinha>(); }

void enderecos_da_linha_receber(Aplicacao& app, const std::vector<std::string>& argumentos, const std::filesystem::path& pasta) {
    const auto enderecos = enderecos_dos_argumentos(argumentos, pasta);
    if (enderecos.empty()) return;
    enderecos_da_linha(app).acrescentar(enderecos);
    app.plataforma.eventos().emitir(kEventoEnderecosDaLinha, "null");
}

}  // namespace qel
