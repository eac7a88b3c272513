// Reading an embedded asset a piece at a time (what the qel:// scheme serves): the same bytes as decompressing it
// whole, for every asset and any piece size, and a clear error, never a short success, for a damaged table.
#include "plataforma/ativos.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plataforma::Ativo;
using plataforma::LeitorAtivo;

// Everything the reader gives, `peca` bytes asked for at a time; the error text when it fails.
std::expected<std::string, std::string> ler_tudo(const Ativo& a, std::size_t peca) {
    LeitorAtivo leitor(a);
    std::string out;
    std::vector<char> buf(peca);
    for (;;) {
        auto n = leitor.ler(buf);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) break;
        EXPECT_LE(*n, peca);
        out.append(buf.data(), *n);
    }
    // Once at the end it stays there.
    auto depois = leitor.ler(buf);
    EXPECT_TRUE(depois && *depois == 0);
    return out;
}

Ativo ativo(std::string_view caminho) {
    const auto a = plataforma::ativo_procurar(caminho);
    EXPECT_TRUE(a.has_value()) << caminho;
    return a.value_or(Ativo{});
}

// The largest asset of the table: the office bundles, many megabytes each.
Ativo maior_ativo() {
    Ativo maior;
    for (std::size_t i = 0; i < plataforma::ativos_quantos(); ++i) {
        const auto a = plataforma::ativo_procurar(plataforma::ativo_caminho(i));
        if (a && a->tamanho_original > maior.tamanho_original) maior = *a;
    }
    return maior;
}

TEST(LeitorAtivo, EveryAssetReadInPiecesIsTheWholeAsset) {
    ASSERT_GT(plataforma::ativos_quantos(), 0u);
    for (std::size_t i = 0; i < plataforma::ativos_quantos(); ++i) {
        const auto caminho = plataforma::ativo_caminho(i);
        SCOPED_TRACE(std::string(caminho));
        const Ativo a = ativo(caminho);
        const auto inteiro = plataforma::ativo_bytes(a);
        ASSERT_TRUE(inteiro.has_value());
        const auto lido = ler_tudo(a, 256 * 1024);
        ASSERT_TRUE(lido.has_value()) << lido.error();
        EXPECT_TRUE(*lido == *inteiro) << "the pieces differ from the whole asset";
    }
}

TEST(LeitorAtivo, AnyPieceSizeGivesTheSameBytes) {
    struct Caso {
        const char* nome;
        Ativo a;
        std::size_t peca;
    };
    const Ativo pagina = ativo("index.html");
    const Ativo maior = maior_ativo();
    ASSERT_GT(maior.tamanho_original, 1u << 20) << "the table should hold a bundle of megabytes";
    const Caso casos[] = {
        {"one byte at a time", pagina, 1},                                  // boundary
        {"an odd size", pagina, 7},                                         // valid
        {"the engine's read size", maior, 8192},                            // valid
        {"one byte short of the whole", pagina, pagina.tamanho_original - 1},  // boundary
        {"exactly the whole", pagina, pagina.tamanho_original},             // boundary
        {"more than the whole", maior, maior.tamanho_original + 1},         // boundary
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto inteiro = plataforma::ativo_bytes(c.a);
        ASSERT_TRUE(inteiro.has_value());
        const auto lido = ler_tudo(c.a, c.peca);
        ASSERT_TRUE(lido.has_value()) << lido.error();
        EXPECT_EQ(lido->size(), inteiro->size());
        EXPECT_TRUE(*lido == *inteiro);
    }
}

TEST(LeitorAtivo, ADamagedTableIsAnErrorNeverAShortAsset) {
    const Ativo bom = ativo("index.html");
    struct Caso {
        const char* nome;
        Ativo a;
    };
    auto cortado = bom;
    cortado.comprimido = bom.comprimido.substr(0, bom.comprimido.size() / 2);
    auto quase = bom;
    quase.comprimido = bom.comprimido.substr(0, bom.comprimido.size() - 1);
    auto maior = bom;
    maior.tamanho_original += 1;
    auto menor = bom;
    menor.tamanho_original -= 1;
    const std::string lixo(64, '\xff');
    auto ruido = bom;
    ruido.comprimido = lixo;
    const Caso casos[] = {
        {"compressed bytes cut in half", cortado},      // invalid
        {"the last compressed byte missing", quase},    // boundary
        {"the table says one byte more", maior},        // invalid
        {"the table says one byte less", menor},        // invalid
        {"not brotli at all", ruido},                   // invalid
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        for (const std::size_t peca : {std::size_t{4096}, std::size_t{1} << 20}) {
            const auto lido = ler_tudo(c.a, peca);
            ASSERT_FALSE(lido.has_value()) << "read " << lido->size() << " bytes as if whole";
            EXPECT_EQ(lido.error(), "ativo danificado: index.html");
        }
    }
}

}  // namespace
