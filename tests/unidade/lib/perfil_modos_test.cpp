// The profile is private by the modes of what Qel makes in it, not by a umask set for the whole process: under the
// most permissive umask and under the usual one, every folder Qel makes in the data folder is 0700 and every file
// 0600, while what it makes for the user (a download and the download folder) follows the user's umask; and the
// start-up leaves the process's umask as it found it, so the programs Qel starts inherit the user's.
#include "base/arquivo_atomico.hpp"
#include "base/arquivo_escrita.hpp"
#include "base/arquivo_privado.hpp"
#include "downloads/nomes.hpp"
#include "indexador/estado.hpp"
#include "lib/pasta_dados.hpp"
#include "lib/segundo_plano.hpp"
#include "memoria/travadas.hpp"
#include "plataforma/falsa/falsa.hpp"
#include "radar/radar.hpp"
#include "tests/comum/pasta_temporaria.hpp"
#include "voz/voz.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace qel;

unsigned modo_de(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return 01000;  // missing: no mode matches it
    return st.st_mode & 07777;
}

// A mode for the profile (fixed) or for the user (what the umask leaves of `base`).
struct ModoEsperado {
    unsigned base;
    bool do_usuario;
    unsigned com(mode_t umask) const { return do_usuario ? base & ~umask : base; }
};
constexpr ModoEsperado kPasta{0700, false};
constexpr ModoEsperado kArquivo{0600, false};
constexpr ModoEsperado kPastaDoUsuario{0777, true};
constexpr ModoEsperado kArquivoDoUsuario{0666, true};

struct CasoPerfil {
    const char* nome;
    std::function<void(const fs::path& dados, plataforma::falsa::PlataformaFalsa& plat)> fazer;
    std::vector<std::pair<const char*, ModoEsperado>> caminhos;  // relative to the test's folder
};

const std::vector<CasoPerfil>& casos_perfil() {
    static const std::vector<CasoPerfil> casos = {
        // regression: the data folder and its parents were private only because of a process-wide umask 077
        {"a pasta de dados e as pastas de cima que faltam",
         [](const fs::path& d, auto&) { perfil_proteger(d / "share" / "br.qel.navegador"); },
         {{"share", kPasta}, {"share/br.qel.navegador", kPasta}}},
        {"pastas privadas aninhadas",
         [](const fs::path& d, auto&) { ASSERT_FALSE(base::pasta_privada_criar(d / "a" / "b" / "c")); },
         {{"a", kPasta}, {"a/b", kPasta}, {"a/b/c", kPasta}}},
        {"arquivo privado para acrescentar",
         [](const fs::path& d, auto&) {
             std::FILE* f = base::arquivo_privado_abrir(d / "log", "ab");
             ASSERT_NE(f, nullptr);
             std::fclose(f);
         },
         {{"log", kArquivo}}},
        {"um modelo baixando",
         [](const fs::path& d, auto&) {
             base::ArquivoEscrita a;
             ASSERT_TRUE(a.abrir(d / "modelo.parcial", base::ArquivoEscrita::Modo::truncar).has_value());
             ASSERT_TRUE(a.fechar().has_value());
         },
         {{"modelo.parcial", kArquivo}}},
        {"um arquivo gravado inteiro",
         [](const fs::path& d, auto&) { ASSERT_TRUE(base::arquivo_gravar_atomico(d / "historico.json", "[]")); },
         {{"historico.json", kArquivo}}},
        {"o registro de travadas",
         [](const fs::path& d, auto&) { memoria::travadas_anotar(d / "dados", 42, "abertura"); },
         {{"dados", kPasta}, {"dados/travadas.log", kArquivo}}},
        {"o marcador do segundo plano desligado",
         [](const fs::path& d, auto& plat) { ASSERT_TRUE(segundo_plano_definir(plat.sistema(), d / "dados", false).has_value()); },
         {{"dados", kPasta}, {"dados/segundo-plano-desligado", kArquivo}}},
        {"o radar e os seus arquivos",
         [](const fs::path& d, auto&) {
             auto radar = radar::radar_carregar(d / "dados");
             radar::radar_salvar(*radar);
         },
         {{"dados/radar", kPasta}, {"dados/radar/noticias.json", kArquivo}, {"dados/radar/fontes.json", kArquivo}}},
        {"o índice local, pasta e arquivos do motor de índice",
         [](const fs::path& d, auto&) {
             ASSERT_TRUE(base::pasta_privada_criar(d / "dados") == std::error_code());
             ASSERT_TRUE(indexador::indexador_abrir(d / "dados").has_value());
         },
         {{"dados/indexador-qel", kPasta}, {"dados/indexador-qel/meta.json", kArquivo},
          {"dados/indexador-qel/.fendra-writer.lock", kArquivo}}},
        {"a pasta da voz",
         [](const fs::path& d, auto& plat) { (void)voz::voz_novo(d / "dados", plat.sistema()); },
         {{"dados/voz", kPasta}}},
        // Made for the user: a download and the download folder it lacked follow the umask.
        {"um download na pasta de downloads",
         [](const fs::path& d, auto&) { ASSERT_TRUE(downloads::destino_reservar(d / "Downloads", "nota.txt").has_value()); },
         {{"Downloads", kPastaDoUsuario}, {"Downloads/nota.txt", kArquivoDoUsuario}}},
    };
    return casos;
}

TEST(PerfilModos, PrivadoPelosProprioModosEOQueEDoUsuarioSegueAUmask) {
    for (const mode_t umask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE("umask " + std::to_string(umask));
        for (const CasoPerfil& c : casos_perfil()) {
            SCOPED_TRACE(c.nome);
            testes::PastaTemporaria pasta("qel-modos");
            plataforma::falsa::PlataformaFalsa plat;
            const mode_t antes = ::umask(umask);
            c.fazer(pasta.caminho(), plat);
            // regression: the start-up put umask 077 on the whole process, which the programs it starts inherit
            const mode_t depois = ::umask(antes);
            EXPECT_EQ(depois, umask) << "a umask do processo mudou";
            for (const auto& [rel, esperado] : c.caminhos) {
                SCOPED_TRACE(rel);
                EXPECT_EQ(modo_de(pasta.caminho() / rel), esperado.com(umask));
            }
        }
    }
}

TEST(PerfilModos, UmaPastaQueJaExisteGuardaOSeuModo) {
    testes::PastaTemporaria pasta("qel-modos");
    fs::create_directories(pasta.caminho() / "casa");
    fs::permissions(pasta.caminho() / "casa", fs::perms(0755));
    ASSERT_FALSE(base::pasta_privada_criar(pasta.caminho() / "casa" / "nova"));
    EXPECT_EQ(modo_de(pasta.caminho() / "casa"), 0755u);
    EXPECT_EQ(modo_de(pasta.caminho() / "casa" / "nova"), 0700u);
    // A file where a folder is asked for is an error, and nothing is made past it.
    std::FILE* f = std::fopen((pasta.caminho() / "arquivo").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(base::pasta_privada_criar(pasta.caminho() / "arquivo" / "x"), std::make_error_code(std::errc::not_a_directory));
    EXPECT_EQ(base::arquivo_privado_abrir(pasta.caminho() / "x", "q"), nullptr);
}

}  // namespace
