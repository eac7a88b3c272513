#include "bloqueio/lista.hpp"

#include "bloqueio/conjunto_mapeado.hpp"
#include "bloqueio/decidir.hpp"
#include "bloqueio/lista_embutida.hpp"
#include "lib/perfil_ler.hpp"

#include <algorithm>
#include <vector>

namespace qel::bloqueio {

namespace {

std::vector<std::string_view> ordenados(const Conjunto& c) {
    std::vector<std::string_view> v(c.begin(), c.end());
    std::sort(v.begin(), v.end());  // string_view compares bytes as unsigned chars
    return v;
}

}  // namespace

void EstadoBloqueio::lembrar_pasta(const std::filesystem::path& pasta) {
    std::lock_guard t(m_trava_pasta);
    if (!m_pasta) m_pasta = pasta;
}

std::optional<std::filesystem::path> EstadoBloqueio::pasta() const {
    std::lock_guard t(m_trava_pasta);
    return m_pasta;
}

std::shared_ptr<const Conjunto> EstadoBloqueio::conjunto() {
    {
        std::shared_lock t(m_trava_conjunto);
        if (m_conjunto) return m_conjunto;
    }
    auto novo = conjunto_embutido();
    {
        std::unique_lock t(m_trava_conjunto);
        if (m_conjunto) return m_conjunto;  // another set arrived meanwhile: it wins
        m_conjunto = novo;
    }
    std::lock_guard a(m_trava_aviso);
    if (m_ao_trocar) m_ao_trocar(*novo);
    return novo;
}

void EstadoBloqueio::trocar(std::shared_ptr<const Conjunto> novo) {
    {
        std::unique_lock t(m_trava_conjunto);
        m_conjunto = novo;
    }
    std::lock_guard a(m_trava_aviso);
    if (m_ao_trocar) m_ao_trocar(*novo);
}

bool EstadoBloqueio::tem_conjunto() const {
    std::shared_lock t(m_trava_conjunto);
    return m_conjunto != nullptr;
}

void EstadoBloqueio::ao_trocar(std::function<void(const Conjunto&)> fn) {
    std::lock_guard a(m_trava_aviso);
    m_ao_trocar = std::move(fn);
}

std::uint64_t EstadoBloqueio::contar_bloqueio(const std::string& rotulo) {
    std::lock_guard t(m_trava_contas);
    return ++m_contas[rotulo];
}

std::shared_ptr<const Conjunto> conjunto_embutido() {
    auto c = std::make_shared<Conjunto>();
    bloqueio_ler_hosts(kListaEmbutida, *c);
    return c;
}

std::shared_ptr<const Conjunto> conjunto_do_arquivo(const std::filesystem::path& arquivo) {
    // A file that cannot be read (past the cap, a folder or a FIFO under the name) is set aside: the name is free
    // for the next download, which a missing list brings forward. A readable one that names too few domains stays
    // where it is until the next download replaces it.
    auto c = std::make_shared<Conjunto>();
    (void)perfil_carregar(arquivo.parent_path(), perfil::kBloqueioDominios, "bloqueio", [&c](std::string texto) {
        bloqueio_ler_hosts(texto, *c);
        return true;
    });
    if (c->size() < kMinimoDominios) return nullptr;
    return c;
}

void bloqueio_montar_lista(EstadoBloqueio& estado, const std::filesystem::path& arquivo) {
    auto c = conjunto_do_arquivo(arquivo);
    estado.trocar(c ? std::move(c) : conjunto_embutido());
}

bool bloqueio_bloqueado(EstadoBloqueio& estado, std::string_view url, std::string_view host_da_pagina) {
    const auto c = estado.conjunto();
    return bloqueio_bloqueado(url, host_da_pagina, [&c](std::string_view d) { return c->find(d) != c->end(); });
}

std::string conjunto_texto(const Conjunto& conjunto) {
    const auto v = ordenados(conjunto);
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) s += '\n';
        s.append(v[i]);
    }
    return s;
}

std::string conjunto_arquivo(const Conjunto& conjunto) { return conjunto_codificar(ordenados(conjunto)); }

}  // namespace qel::bloqueio
