// The data folder's table and its reader: which row a path of the profile belongs to, and what reading a row's file
// does with what it finds (nothing, a file its module takes, one it refuses, one that cannot be read at all).
#include "base/log.hpp"
#include "lib/perfil_arquivos.hpp"
#include "lib/perfil_ler.hpp"
#include "tests/comum/pasta_temporaria.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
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

// What the person is told names the file, the name it now has and its folder, and says why.
TEST_F(PerfilLer, CadaArquivoGuardadoDeLadoViraUmaFraseParaAPessoa) {
    perfil_guardados_esquecer();
    std::vector<GuardadoDoPerfil> ouvidos;
    {
        auto ouvinte = perfil_guardados_ouvir([&](const GuardadoDoPerfil& g) { ouvidos.push_back(g); });
        std::ofstream(m_arquivo) << "{x";
        EXPECT_EQ(carregar(false), LidoDoPerfil::guardado);
    }
    std::ofstream(m_arquivo) << "{y";
    EXPECT_EQ(carregar(false), LidoDoPerfil::guardado);  // no one listens now: only the list has it
    const auto lista = perfil_guardados();
    ASSERT_EQ(lista.size(), 2u);
    ASSERT_EQ(ouvidos.size(), 1u);
    EXPECT_EQ(ouvidos[0].texto, lista[0].texto);
    EXPECT_EQ(lista[0].arquivo, "teste.json");
    EXPECT_EQ(lista[0].guardado, (m_pasta.caminho() / "teste.json.ilegivel").string());
    EXPECT_EQ(lista[0].texto, "Não consegui ler teste.json: ele foi guardado sem mudança como teste.json.ilegivel em " +
                                  m_pasta.caminho().string() + ".");
    EXPECT_EQ(lista[1].guardado, (m_pasta.caminho() / "teste.json.ilegivel.1").string());
    perfil_guardados_esquecer();
}

// regression: a profile file that was a link was read through it (and the next save replaced it), and a log the
// application appends to wrote into the file it pointed at.
TEST_F(PerfilLer, UmAtalhoNoLugarDoArquivoNaoESeguidoEGuardadoDeLado) {
    perfil_guardados_esquecer();
    testes::PastaTemporaria fora("qel-perfil-fora");
    const auto alvo = fora.caminho() / "de-outro.json";
    std::ofstream(alvo) << "{}";
    struct Caso {
        const char* nome;
        std::function<void()> fazer;
    };
    const Caso casos[] = {
        {"a link to a file it would take", [&] { std::filesystem::create_symlink(alvo, m_arquivo); }},
        {"a link that points nowhere", [&] { std::filesystem::create_symlink(fora.caminho() / "nada", m_arquivo); }},
        {"a link to a folder", [&] { std::filesystem::create_directory_symlink(fora.caminho(), m_arquivo); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        perfil_guardados_esquecer();
        c.fazer();
        bool lido = false;
        EXPECT_EQ(perfil_carregar(m_pasta.caminho(), kArquivo, "teste", [&](std::string) { return lido = true; }),
                  LidoDoPerfil::guardado);
        EXPECT_FALSE(lido) << "read through the link";
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(m_arquivo)));
        const auto guardados = perfil_guardados();
        ASSERT_EQ(guardados.size(), 1u);
        EXPECT_TRUE(std::filesystem::is_symlink(guardados[0].guardado)) << "the link itself is kept, not what it points at";
        EXPECT_NE(guardados[0].texto.find("teste.json era um atalho para outro lugar, e a Qel não segue atalhos"),
                  std::string::npos)
            << guardados[0].texto;
        std::filesystem::remove(guardados[0].guardado);
    }
    EXPECT_EQ(ler(alvo), "{}");

    // A file written in place: the link goes aside and a file of the profile's own is made in its place.
    static constexpr perfil::Arquivo kRegistro{"teste.log", perfil::Uso::registro, 0, "teste.log.ilegivel"};
    const auto registro = m_pasta.caminho() / "teste.log";
    std::filesystem::create_symlink(alvo, registro);
    perfil_guardados_esquecer();
    const int fd = perfil_abrir_para_gravar(m_pasta.caminho(), kRegistro, "teste", O_APPEND | O_CREAT);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "linha\n", 6), 6);
    ::close(fd);
    EXPECT_EQ(ler(alvo), "{}") << "wrote through the link";
    EXPECT_FALSE(std::filesystem::is_symlink(registro));
    EXPECT_EQ(ler(registro), "linha\n");
    EXPECT_TRUE(std::filesystem::is_symlink(m_pasta.caminho() / "teste.log.ilegivel"));
    EXPECT_EQ(perfil_guardados().size(), 1u);
    perfil_guardados_esquecer();
}

// A list read in part: the items taken, only the original file aside, and the sentence says what was left out.
TEST_F(PerfilLer, UmaListaLidaEmParteGuardaOOriginalEDizQuantoFicouDeFora) {
    struct Caso {
        const char* nome;
        std::optional<Aproveitamento> aproveitado;
        LidoDoPerfil resultado;
        const char* frase;  // null: nothing said
    };
    const Caso casos[] = {
        {"whole", Aproveitamento{3, 0, false}, LidoDoPerfil::usado, nullptr},
        {"one item left out", Aproveitamento{2, 1, false}, LidoDoPerfil::em_parte,
         "teste.json estava danificado: 1 item que não consegui ler ficou de fora; a Qel ficou com 2 itens, e o arquivo original "
         "foi guardado como "},
        {"cut short", Aproveitamento{1, 0, true}, LidoDoPerfil::em_parte,
         "teste.json estava danificado: o fim dele não se lia; a Qel ficou com 1 item, e o arquivo original foi guardado como "},
        {"both", Aproveitamento{0, 12'000, true}, LidoDoPerfil::em_parte,
         "teste.json estava danificado: 12.000 itens que não consegui ler ficaram de fora e o fim dele não se lia; nenhum item "
         "se "
         "aproveitou, e o arquivo original foi guardado como "},
        {"no list at all", std::nullopt, LidoDoPerfil::guardado,
         "Não consegui ler teste.json: ele foi guardado sem mudança como "},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        perfil_guardados_esquecer();
        std::filesystem::remove_all(m_pasta.caminho());
        std::filesystem::create_directories(m_pasta.caminho());
        std::ofstream(m_arquivo) << "[1,2]";
        const auto r = perfil_carregar_lista(m_pasta.caminho(), kArquivo, "teste", [&](std::string t) {
            EXPECT_EQ(t, "[1,2]");
            return c.aproveitado;
        });
        EXPECT_EQ(r, c.resultado);
        const auto guardados = perfil_guardados();
        if (!c.frase) {
            EXPECT_TRUE(guardados.empty());
            EXPECT_EQ(ler(m_arquivo), "[1,2]");
            continue;
        }
        ASSERT_EQ(guardados.size(), 1u);
        EXPECT_TRUE(guardados[0].texto.starts_with(c.frase)) << guardados[0].texto;
        EXPECT_FALSE(std::filesystem::exists(m_arquivo));
        EXPECT_EQ(ler(m_pasta.caminho() / "teste.json.ilegivel"), "[1,2]") << "kept aside as it was";
    }
    perfil_guardados_esquecer();
}

}  // namespace
}  // namespace qel
