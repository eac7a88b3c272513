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

void EnderecosDaLinha::liberar_arquivos(const std::vector<std::string>& enderecos) {
    std::scoped_lock l(m_trava);
    for (const auto& e : enderecos)
        if (e.starts_with("file://"))
            if (auto c = caminho_do_endereco(e)) m_arquivos.insert(std::move(*c));
}

void EnderecosDaLinha::acrescentar(const std::vector<std::string>& enderecos, std::string rotulo) {
    liberar_arquivos(enderecos);
    std::scoped_lock l(m_trava);
    for (const auto& e : enderecos) {
        m_fila.push_back(ItemDaLinha{e, std::move(rotulo)});
        rotulo.clear();  // only the first one has a tab of its own
    }
}

std::vector<ItemDaLinha> EnderecosDaLinha::tirar() {
    std::scoped_lock l(m_trava);
    return std::exchange(m_fila, {});
}

ItemDaLinha* EnderecosDaLinha::item_da_aba(std::string_view rotulo) {
    if (rotulo.empty()) return nullptr;
    for (auto& i : m_fila)
        if (i.rotulo == rotulo) return &i;
    return nullptr;
}

void EnderecosDaLinha::aba_pronta(std::string_view rotulo) {
    std::scoped_lock l(m_trava);
    if (auto* i = item_da_aba(rotulo)) i->pronta = true;
}

bool EnderecosDaLinha::aba_pintou(std::string_view rotulo) {
    std::scoped_lock l(m_trava);
    auto* i = item_da_aba(rotulo);
    if (!i) return false;
    i->pronta = true;
    if (i->pintou) return false;
    i->pintou = true;
    return true;
}

void EnderecosDaLinha::aba_baixou(std::string_view rotulo) {
    std::scoped_lock l(m_trava);
    if (auto* i = item_da_aba(rotulo)) i->baixou = true;
}

bool EnderecosDaLinha::arquivo_liberado(std::string_view endereco) const {
    if (!base::texto::comeca_sem_caixa_ascii(endereco, "file://")) return false;
    const auto caminho = caminho_do_endereco(endereco);
    if (!caminho) return false;
    std::scoped_lock l(m_trava);
    return m_arquivos.contains(*caminho);
}

EnderecosDaLinha& enderecos_da_linha(Aplicacao& app) { return *app.estados.obter_ou_criar<EnderecosDaLinha>(); }

void enderecos_da_linha_receber(Aplicacao& app, const std::vector<std::string>& argumentos, const std::filesystem::path& pasta,
                                const std::function<std::string(const std::string&)>& adiantar) {
    const auto enderecos = enderecos_dos_argumentos(argumentos, pasta);
    if (enderecos.empty()) return;
    auto& fila = enderecos_da_linha(app);
    std::string rotulo;
    if (adiantar) {
        // A local page opens in a tab only once a launch has handed it over.
        fila.liberar_arquivos(enderecos);
        rotulo = adiantar(enderecos.front());
    }
    fila.acrescentar(enderecos, std::move(rotulo));
    app.plataforma.eventos().emitir(kEventoEnderecosDaLinha, "null");
}

}  // namespace qel
