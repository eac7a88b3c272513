// The data folder's table and its reader: which row a path of the profile belongs to, and what reading a row's file
// does with what it finds (nothing, a file its module takes, one it refuses, one that cannot be read at all).
#include "base/log.hpp"
#include "lib/perfil_arquivos.hpp"
#include "lib/perfil_ler.hpp"
#include "tests/comum/pasta_temporaria.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qel {
namespace {

std::string ler(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(PerfilArquivos, CadaCaminhoAchaSuaLinha) {
    struct Caso {
        const char* caminho;
        const char* linha;  // null: no row
    };
    const Caso casos[] = {
        {"historico.json", "historico.json"},
        {"historico.json.ilegivel", "historico.json"},
        {"historico.json.ilegivel.12", "historico.json"},
        {"historico.json.ilegivel/dentro.txt", "historico.json"},  // a folder kept aside, with what it held
        {"historico.json.ilegivelx", nullptr},
        {"historico.json.ilegivel.", nullptr},
        {"historico.json.ilegivel.1a", nullptr},
        {"indexador-qel", "indexador-qel/"},
        {"indexador-qel/0123.store", "indexador-qel/"},
        {"indexador-qel.ilegivel.2/meta.json", "indexador-qel/"},
        {"radar/noticias.json.ilegivel", "radar/noticias.json"},
        {"noticias.json.ilegivel", nullptr},  // beside its file only
        {"profundidade/ajustes.json", "profundidade/ajustes.json"},
        {"motor/qwen2.5-1.5b-instruct-q4_k_m.gguf.parcial", "motor/*.parcial"},
        {"traducao/" "0000.bin", "traducao/*.bin"},
        {"webkit/dados/localstorage/x", "webkit/"},
        {"qualquer-coisa.json", nullptr},
        {"radar/outro.json", nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caminho);
        const perfil::Arquivo* a = perfil::perfil_arquivo_de(c.caminho);
        if (c.linha == nullptr) {
            EXPECT_EQ(a, nullptr) << a->caminho;
        } else {
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->caminho, c.linha);
        }
    }
    EXPECT_EQ(perfil::perfil_nome(perfil::kRadarNoticias), "noticias.json");
    EXPECT_EQ(perfil::perfil_nome(perfil::kIndice), "indexador-qel");
}

// Every row read whole has a cap and a name for its kept-aside copies.
TEST(PerfilArquivos, CadaArquivoLidoInteiroTemTetoENomeDeGuardado) {
    for (const perfil::Arquivo& a : perfil::kArquivos) {
        if (a.uso != perfil::Uso::lido_inteiro) continue;
        SCOPED_TRACE(a.caminho);
        EXPECT_GT(a.teto, 0u);
        EXPECT_TRUE(a.ilegivel.starts_with(perfil::perfil_nome(a)));
    }
}

class PerfilLer : public ::testing::Test {
protected:
    void SetUp() override {
        base::log_capturar([this](std::string_view l) { m_log.emplace_back(l); });
    }
    void TearDown() override { base::log_capturar(nullptr); }

    // A row of this test, read whole with a cap of 8 bytes.
    static constexpr perfil::Arquivo kArquivo{"teste.json", perfil::Uso::lido_inteiro, 8, "teste.json.ilegivel"};
    testes::PastaTemporaria m_pasta{"qel-perfil-ler"};
    std::filesystem::path m_arquivo = m_pasta.caminho() / "teste.json";
    std::vector<std::string> m_log;

    LidoDoPerfil carregar(bool aceitar, std::string* recebido = nullptr) {
        return perfil_carregar(m_pasta.caminho(), kArquivo, "teste", [&](std::string texto) {
            if (recebido) *recebido = texto;
            return aceitar;
        });
    }
};

TEST_F(PerfilLer, NadaNoNomeEAusenteENadaEFeito) {
    EXPECT_EQ(carregar(true), LidoDoPerfil::ausente);
    EXPECT_TRUE(std::filesystem::is_empty(m_pasta.caminho()));
    EXPECT_TRUE(m_log.empty());
}

TEST_F(PerfilLer, UmArquivoAceitoFicaOndeEstava) {
    std::ofstream(m_arquivo) << "12345678";  // exactly the cap
    std::string recebido;
    EXPECT_EQ(carregar(true, &recebido), LidoDoPerfil::usado);
    EXPECT_EQ(recebido, "12345678");
    EXPECT_EQ(ler(m_arquivo), "12345678");
    EXPECT_TRUE(m_log.empty());
}

// What the module refuses, what throws, and what cannot be read at all are kept aside under the next free name,
// each with a line that says why and where it went; the copies before it are never touched.
TEST_F(PerfilLer, OQueNaoServeEGuardadoDeLadoComUmaLinhaQueDizOnde) {
    struct Caso {
        const char* nome;
        std::function<void(const std::filesystem::path&)> fazer;
        std::function<bool(std::string)> usar;
        const char* motivo;
    };
    const Caso casos[] = {
        {"recusado", [](const auto& p) { std::ofstream(p) << "{x"; }, [](std::string) { return false; }, "(conteúdo inválido)"},
        {"lança", [](const auto& p) { std::ofstream(p) << "{}"; },
         [](std::string) -> bool { throw std::runtime_error("quebrou"); }, "(conteúdo inválido)"},
        {"passa do teto", [](const auto& p) { std::ofstream(p) << "123456789"; }, [](std::string) { return true; },
         "(file of 9 bytes is larger than the limit of 8 bytes)"},
        {"FIFO", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, [](std::string) { return true; },
         "(not a regular file (a FIFO))"},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        m_log.clear();
        ASSERT_NO_FATAL_FAILURE(c.fazer(m_arquivo));
        EXPECT_EQ(perfil_carregar(m_pasta.caminho(), kArquivo, "teste", c.usar), LidoDoPerfil::guardado);
        const std::string guardado = n == 0 ? "teste.json.ilegivel" : "teste.json.ilegivel." + std::to_string(n);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(m_arquivo)));
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(m_pasta.caminho() / guardado)));
        const std::string esperado = "[teste] " + m_arquivo.string() + " ilegível " + c.motivo + ": guardado como " + guardado;
        EXPECT_NE(std::find(m_log.begin(), m_log.end(), esperado), m_log.end()) << ::testing::PrintToString(m_log);
        ++n;
    }
    EXPECT_EQ(ler(m_pasta.caminho() / "teste.json.ilegivel"), "{x");
    EXPECT_EQ(ler(m_pasta.caminho() / "teste.json.ilegivel.2"), "123456789");
}

}  // namespace
}  // namespace qel
