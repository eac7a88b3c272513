// Reader of the structures that indice/publicar.cpp writes (layouts documented there).
#include "indice/formato.hpp"

#include <limits>

#include "base/http.hpp"
#include "base/json.hpp"
#include "busca/paginas.hpp"

namespace qel::indice {

// The test is on the stored kind, not the value: 5 parsed from text qualifies, while 5.0 does not,
// nor does a Json built in code from a signed int 5.
std::optional<std::uint64_t> indice_sem_sinal(const base::Json& valor) {
    if (!valor.is_number_unsigned()) return std::nullopt;
    return valor.get<std::uint64_t>();
}

std::optional<std::uint64_t> indice_sem_sinal_em(const base::Json& objeto, std::string_view chave) {
    if (!objeto.is_object()) return std::nullopt;
    const auto it = objeto.find(chave);
    if (it == objeto.end()) return std::nullopt;
    return indice_sem_sinal(*it);
}

namespace {

// A count the reader divides by: present, unsigned and not 0.
std::optional<std::uint64_t> contagem(const base::Json& manifesto, std::string_view chave) {
    const auto v = indice_sem_sinal_em(manifesto, chave);
    // Zero is refused here because indice_lugar_termo and indice_lugar_pagina take remainders by
    // these counts without checking them.
    if (!v || *v == 0) return std::nullopt;
    return v;
}

}  // namespace

// Fields are filled as they are read, so an early return still carries `partes`, `dividido` and
// `paginas`; only `contagens` is all or nothing.
Manifesto indice_manifesto_ler(const base::Json& manifesto) {
    Manifesto m;
    if (!manifesto.is_object()) return m;
    if (const auto partes = contagem(manifesto, "partes"); partes && *partes <= kMaxPartes) m.partes = partes;
    const auto formato = manifesto.find("formato");
    m.dividido = formato != manifesto.end() && formato->is_string() && formato->get<std::string>() == "dividido";
    if (const auto paginas = manifesto.find("paginas"); paginas != manifesto.end()) m.paginas = base::json_texto(*paginas);
    const auto fatias = contagem(manifesto, "fatias");
    const auto por_bloco = contagem(manifesto, "paginas_por_bloco");
    if (!fatias || !por_bloco) return m;
    Manifesto::Contagens c{*fatias, *por_bloco, std::nullopt};
    if (m.dividido) {
        const auto b = indice_sem_sinal_em(manifesto, "bits_local");
        // One bad `bits_local` discards the two valid counts as well, so a split manifest never
        // yields counts without a shift. The bound also makes the narrowing to 32 bits lossless.
        if (!b || *b >= 64) return m;
        c.bits_local = static_cast<std::uint32_t>(*b);
    }
    m.contagens = c;
    return m;
}

std::uint32_t indice_fnv1a(std::string_view bytes) {
    std::uint32_t h = 0x811C9DC5u;
    for (const char c : bytes) {
        // Without the cast, a platform with signed char would extend byte 0xC3 to 0xFFFFFFC3, and
        // terms with non-ASCII bytes would land in other slices.
        h ^= static_cast<unsigned char>(c);
        h *= 0x01000193u;  // unsigned arithmetic: the product is taken mod 2^32
    }
    return h;
}

// With 4096 slices and 16 parts, a hash of 1000003 gives slice 579 and part 3. Part 3 therefore
// lists slices 3, 19, 35 and so on.
LugarTermo indice_lugar_termo(std::string_view termo, std::uint64_t fatias, std::uint64_t partes) {
    const std::uint64_t fatia = indice_fnv1a(termo) % fatias;
    return {fatia, fatia % partes};
}

std::optional<EntradaPack> indice_entrada_ler(const base::Json& entrada) {
    if (!entrada.is_array()) return std::nullopt;
    std::uint64_t valores[3] = {0, 0, 0};
    std::size_t n = 0;
    for (const base::Json& e : entrada) {
        const auto v = indice_sem_sinal(e);
        // A skipped element takes no position: [100, null, 50] reads as offset 100, length 50.
        if (!v) continue;
        // Checked before the write, which also keeps `n` inside the array.
        if (n == 3) return std::nullopt;  // a fourth value: no layout has one
        valores[n++] = *v;
    }
    EntradaPack r;
    if (n == 2) {
        r.inicio = valores[0];
        r.tamanho = valores[1];
    } else if (n == 3) {
        r.k = valores[0];
        r.inicio = valores[1];
        r.tamanho = valores[2];
    } else {
        return std::nullopt;
    }
    // The Range header names the last byte, inicio + tamanho - 1: it must exist and fit in 64 bits.
    if (r.tamanho == 0 || r.inicio > std::numeric_limits<std::uint64_t>::max() - (r.tamanho - 1)) return std::nullopt;
    return r;
}

std::string indice_arquivo_pack(std::string_view pack, const EntradaPack& entrada) {
    std::string nome(pack);
    if (entrada.k) nome += "-" + std::to_string(*entrada.k);
    return nome + ".pack";
}

std::string indice_faixa(const EntradaPack& entrada) {
    // Offset 100 and length 50 give "bytes=100-149". The length must be at least 1, as
    // indice_entrada_ler ensures; a default-constructed entry would wrap in the subtraction.
    return "bytes=" + std::to_string(entrada.inicio) + "-" + std::to_string(entrada.inicio + (entrada.tamanho - 1));
}

LugarPagina indice_lugar_pagina(std::uint64_t pagina, std::uint64_t paginas_por_bloco, std::optional<std::uint32_t> bits_local) {
    LugarPagina r;
    std::uint64_t local = pagina;
    if (bits_local) {
        const unsigned b = *bits_local;  // below 64: the opening refuses a manifest with more
        r.arquivo = pagina >> b;
        // The one is 64 bits wide because `b` can reach 63. With `b` 0 the mask is 0, so each page
        // is local page 0 of its own file.
        local = pagina & ((std::uint64_t{1} << b) - 1);
    }
    r.bloco = local / paginas_por_bloco;
    r.linha = local % paginas_por_bloco;
    return r;
}

std::string indice_pack_arquivo_paginas(std::uint64_t arquivo) { return "p" + std::to_string(arquivo); }

std::string indice_bloco_chave(std::string_view pack, const base::Json& entrada) {
    // The whole entry is compared as text, including elements indice_entrada_ler skips: [100,50]
    // and [100,50,null] address the same bytes under different keys.
    return std::string(pack) + ":" + base::json_texto(entrada);
}

// "a\nb\n" gives "a", "b" and "", and empty input gives one empty line, so the result is never
// empty.
std::vector<std::string> indice_linhas_bloco(std::string_view bytes) {
    const std::string texto = base::utf8_com_substitutos(bytes);
    std::vector<std::string> linhas;
    std::size_t inicio = 0;
    for (;;) {
        const std::size_t fim = texto.find('\n', inicio);
        if (fim == std::string::npos) {
            linhas.push_back(texto.substr(inicio));
            return linhas;
        }
        linhas.push_back(texto.substr(inicio, fim - inicio));
        inicio = fim + 1;
    }
}

std::optional<busca::ResultadoBusca> indice_resultado_linha(std::string_view linha) {
    const std::size_t tab = linha.find('\t');
    // Without a tab, `tab` is npos and the whole line is the address; the result then has an empty
    // title.
    const std::string_view url = linha.substr(0, tab);
    if (url.empty()) return std::nullopt;
    std::string_view titulo;
    if (tab != std::string_view::npos) {
        titulo = linha.substr(tab + 1);
        titulo = titulo.substr(0, titulo.find('\t'));
    }
    return busca::ResultadoBusca{std::string(url), std::string(titulo), std::string(), busca::busca_dominio_da_pagina(url)};
}

}  // namespace qel::indice
