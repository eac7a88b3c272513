// Reader and writer of the mapped set; the layout is in conjunto_mapeado.hpp.
#include "bloqueio/conjunto_mapeado.hpp"

#include <cstring>

namespace qel::bloqueio {

namespace {

void por_u32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t ler_u32(std::string_view s, std::size_t pos) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace

std::string conjunto_codificar(const std::vector<std::string_view>& nomes) {
    std::size_t bytes_nomes = 0;
    for (auto n : nomes) bytes_nomes += n.size();
    std::string s;
    s.reserve(kCabecaConjunto + 4 * (nomes.size() + 1) + bytes_nomes);
    s.append(kMagiaConjunto);
    por_u32(s, static_cast<std::uint32_t>(nomes.size()));
    std::uint32_t pos = 0;
    for (auto n : nomes) {
        por_u32(s, pos);
        pos += static_cast<std::uint32_t>(n.size());
    }
    por_u32(s, pos);
    for (auto n : nomes) s.append(n);
    return s;
}

std::optional<ConjuntoMapeado> ConjuntoMapeado::abrir(std::string_view bytes) {
    if (bytes.size() < kCabecaConjunto || bytes.substr(0, 8) != kMagiaConjunto) return std::nullopt;
    const std::uint64_t n = ler_u32(bytes, 8);
    const std::uint64_t tabela = 4 * (n + 1);
    if (bytes.size() - kCabecaConjunto < tabela) return std::nullopt;
    const std::uint64_t area = bytes.size() - kCabecaConjunto - tabela;
    ConjuntoMapeado c(bytes, static_cast<std::uint32_t>(n));
    // Every offset within the names area and none before the one ahead of it, all checked before any name is
    // read: a damaged table may point past the area from anywhere in its middle.
    if (c.inicio(0) != 0 || c.inicio(c.m_n) != area) return std::nullopt;
    for (std::uint32_t i = 0; i < c.m_n; ++i)
        if (c.inicio(i + 1) < c.inicio(i) || c.inicio(i + 1) > area) return std::nullopt;
    for (std::uint32_t i = 1; i < c.m_n; ++i)
        if (!(c.nome(i - 1) < c.nome(i))) return std::nullopt;
    return c;
}

std::uint32_t ConjuntoMapeado::inicio(std::uint32_t i) const { return ler_u32(m_bytes, kCabecaConjunto + 4 * std::size_t(i)); }

std::string_view ConjuntoMapeado::nome(std::uint32_t i) const {
    if (i >= m_n) return {};
    const std::size_t area = kCabecaConjunto + 4 * (std::size_t(m_n) + 1);
    const std::uint32_t a = inicio(i), b = inicio(i + 1);
    // abrir checked that a <= b and that both lie within the names area.
    return std::string_view(m_bytes.data() + area + a, b - a);
}

bool ConjuntoMapeado::contem(std::string_view nome) const {
    std::uint32_t baixo = 0, alto = m_n;
    while (baixo < alto) {
        const std::uint32_t meio = baixo + (alto - baixo) / 2;
        const auto m = this->nome(meio);
        if (m == nome) return true;
        if (m < nome)
            baixo = meio + 1;
        else
            alto = meio;
    }
    return false;
}

}  // namespace qel::bloqueio
