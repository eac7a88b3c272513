// The descriptor-backed file the streamed downloads write into: every byte accepted is in the file, appending keeps
// what was there, and each failure comes back as the system's text instead of being lost.
#include "base/arquivo_escrita.hpp"
#include "../comum/pasta_temporaria.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using base::ArquivoEscrita;
using Modo = ArquivoEscrita::Modo;

std::string conteudo(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(ArquivoEscrita, TruncatingEmptiesAndAppendingKeepsWhatWasThere) {
    struct Caso {
        const char* nome;
        Modo modo;
        const char* esperado;
    };
    const Caso casos[] = {
        {"truncar", Modo::truncar, "novo-mais"},
        {"acrescentar", Modo::acrescentar, "antigo|novo-mais"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        qel::testes::PastaTemporaria pasta;
        const auto caminho = pasta.caminho() / "modelo.parcial";
        std::ofstream(caminho, std::ios::binary) << "antigo|";
        ArquivoEscrita a;
        ASSERT_TRUE(a.abrir(caminho, c.modo));
        EXPECT_TRUE(a.aberto());
        ASSERT_TRUE(a.escrever("novo"));
        // Written straight to the descriptor: readable before the close.
        EXPECT_TRUE(conteudo(caminho).ends_with("novo"));
        ASSERT_TRUE(a.escrever("-mais"));
        ASSERT_TRUE(a.fechar());
        EXPECT_FALSE(a.aberto());
        EXPECT_EQ(conteudo(caminho), c.esperado);
    }
}

TEST(ArquivoEscrita, ANewFileIsCreatedAndLargeWritesArriveWhole) {
    qel::testes::PastaTemporaria pasta;
    const auto caminho = pasta.caminho() / "novo.bin";
    std::string grande(3 << 20, '\0');
    for (std::size_t i = 0; i < grande.size(); ++i) grande[i] = static_cast<char>(i * 7);
    {
        ArquivoEscrita a;
        ASSERT_TRUE(a.abrir(caminho, Modo::acrescentar));
        ASSERT_TRUE(a.escrever(grande));
        ASSERT_TRUE(a.escrever(""));
    }  // the destructor closes
    EXPECT_EQ(conteudo(caminho), grande);
}

TEST(ArquivoEscrita, FailuresComeBackAsTheSystemsText) {
    qel::testes::PastaTemporaria pasta;
    {
        ArquivoEscrita a;
        const auto r = a.abrir(pasta.caminho() / "falta" / "x.parcial", Modo::truncar);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "No such file or directory");
        EXPECT_FALSE(a.aberto());
    }
    {
        // Writing before opening (or after closing) is refused, not sent to a stray descriptor.
        ArquivoEscrita a;
        const auto r = a.escrever("x");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Bad file descriptor");
        EXPECT_TRUE(a.fechar());  // closing what is not open is nothing
    }
    {
        // A full disk: the write's error reaches the caller.
        ArquivoEscrita a;
        ASSERT_TRUE(a.abrir("/dev/full", Modo::truncar));
        const auto r = a.escrever("bytes");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "No space left on device");
        EXPECT_TRUE(a.fechar());
    }
}

TEST(ArquivoEscrita, OpeningAgainClosesTheFirstFile) {
    qel::testes::PastaTemporaria pasta;
    ArquivoEscrita a;
    ASSERT_TRUE(a.abrir(pasta.caminho() / "um", Modo::truncar));
    ASSERT_TRUE(a.abrir(pasta.caminho() / "dois", Modo::truncar));
    ASSERT_TRUE(a.escrever("2"));
    ASSERT_TRUE(a.fechar());
    EXPECT_EQ(conteudo(pasta.caminho() / "um"), "");
    EXPECT_EQ(conteudo(pasta.caminho() / "dois"), "2");
}

}  // namespace
