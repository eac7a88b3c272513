// Safe names from what servers suggest, free destinations, the site rule and the reasons' texts.
#include "downloads/nomes.hpp"

#include "tests/comum/pasta_temporaria.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

using namespace qel::downloads;
using plataforma::MotivoParada;

// Checks how a name, path or address offered by a server is turned into text the program can use,
// mostly by running tables of inputs against exact expected strings. The cleaning and cutting of
// names is tested on strings alone. Reserving a destination is tested in a temporary folder on the
// real file system, because there the result depends on what already exists. In those tests the
// order of calls matters: each reservation must still be in place when the next asks for the same
// name.
TEST(DownloadsNomes, SuggestedNamesBecomePlainBaseNames) {
    struct Caso {
        const char* nome;
        std::string sugerido;
        std::string esperado;
    };
    // "../../x" shows the rules combined: separators become underscores (".._.._x"), dot runs
    // shrink to one ("._._x") and the leading dot goes ("_._x"). The control character row is
    // joined from two pieces because a hex escape takes in each hex digit that follows, so "\x7fd"
    // would be read as one escape.
    const Caso casos[] = {
        {"plain", "relatorio.pdf", "relatorio.pdf"},
        {"accents kept", "ação é bom.txt", "ação é bom.txt"},
        {"climbs out", "../../x", "_._x"},
        {"absolute path", "/etc/passwd", "_etc_passwd"},
        {"backslashes", "..\\..\\win.ini", "_._win.ini"},
        {"only dots", "..", "arquivo"},
        {"hidden file", ".bashrc", "bashrc"},
        {"leading dots and blanks", " . .profile", "profile"},
        {"dot runs", "a...b..c", "a.b.c"},
        {"control characters", std::string("a\nb\tc\x7f") + "d", "a_b_c_d"},
        {"C1 control", "a\xc2\x85z", "a_z"},
        {"invalid UTF-8", "a\xff\xfe.bin", "a__.bin"},
        {"trailing blanks", "nome.txt   ", "nome.txt"},
        {"empty", "", "arquivo"},
        {"blank", "   ", "arquivo"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(nome_seguro(c.sugerido), c.esperado);
    }
}

TEST(DownloadsNomes, LongNamesKeepTheirExtensionAndWholeCharacters) {
    std::string longo;
    for (int i = 0; i < 200; ++i) longo += "é";  // 400 bytes
    const auto r = nome_seguro(longo + ".tar.gz");
    EXPECT_LE(r.size(), kNomeMaximo);
    // Only the last extension survives the cut: ".tar" goes with the tail. A whole "é" right
    // before ".gz" shows that the cut fell between characters.
    EXPECT_TRUE(r.ends_with("é.gz")) << r;
    const auto sem_ext = nome_seguro(longo);
    EXPECT_LE(sem_ext.size(), kNomeMaximo);
    // Each character here takes two bytes, so an odd size could only come from a split one.
    EXPECT_EQ(sem_ext.size() % 2, 0u) << "never half of a two-byte character";
}

// Whether `s` is whole UTF-8 characters (no sequence cut short at either end).
bool utf8_inteiro(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the sequence. A continuation byte in that place gives
        // 0, so text that begins in the middle of a character is refused.
        const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        // Catches a cut at the end: a lone 0xC3 announces 2 bytes, and 0 + 2 is more than the 1
        // present. It must come before the loop below, which reads those bytes.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Regression: a clean name of 245 to 255 bytes failed every download ("Falha ao gravar o arquivo"): the engine writes
// through the name with 11 bytes more, which no longer fit the file system. Names and numbered names are cut so the
// engine's name fits too, here checked against the real file system of the temporary folder.
TEST(DownloadsNomes, NamesLeaveRoomForTheEnginesNameWhileTheDownloadRuns) {
    qel::testes::PastaTemporaria pasta("qel-dl-longos");
    // Only the length of this suffix counts, so any letter that is valid in a file name will do.
    const std::string sufixo_do_motor(plataforma::kSufixoDownloadEmCurso, 'w');
    struct Unidade {
        const char* nome;
        std::string_view caractere;
    };
    const Unidade unidades[] = {{"ASCII", "a"}, {"two bytes", "é"}, {"three bytes", "€"}, {"four bytes", "\xF0\x9F\x98\x80"}};
    for (const Unidade& u : unidades) {
        // The sizes crowd around two edges: 244, which with the engine's 11 bytes makes 255, and
        // 255 itself, the usual limit for one file name.
        for (std::size_t total : {240u, 243u, 244u, 245u, 246u, 250u, 254u, 255u, 256u, 260u, 299u, 300u}) {
            SCOPED_TRACE(std::string(u.nome) + ", " + std::to_string(total) + " bytes");
            std::string base;
            while (base.size() + u.caractere.size() + 4 <= total) base += u.caractere;
            // For 246 bytes of four-byte characters, 242 are left before ".pdf": 60 characters
            // fill 240 and two 'x' fill the rest.
            base.append(total - 4 - base.size(), 'x');  // fills the last bytes whatever the character's width
            const std::string sugerido = base + ".pdf";
            ASSERT_EQ(sugerido.size(), total);
            const std::string nome = nome_seguro(sugerido);
            EXPECT_LE(nome.size(), kNomeMaximo);
            EXPECT_TRUE(utf8_inteiro(nome));
            if (total <= kNomeMaximo) {
                EXPECT_EQ(nome, sugerido);
            } else {
                EXPECT_TRUE(nome.ends_with(".pdf")) << nome;
                // Without its four-byte extension the result must be a prefix of the suggestion,
                // so the cut takes bytes off the end of the base and replaces nothing.
                EXPECT_TRUE(sugerido.starts_with(nome.substr(0, nome.size() - 4)));
                EXPECT_GT(nome.size() + u.caractere.size(), kNomeMaximo) << "cut more than one character";
            }
            // The destination and the engine's name beside it, twice: the second is a numbered name.
            for (int vez = 0; vez < 2; ++vez) {
                // Each pair of width and size gets its own folder, so the first pass finds the
                // name free and the second meets only the file left by the first.
                const auto destino = destino_reservar(pasta.caminho() / (std::string(u.nome) + std::to_string(total)), sugerido);
                ASSERT_TRUE(destino) << destino.error();
                EXPECT_LE(destino->filename().string().size(), kNomeMaximo);
                const auto do_motor = destino->string() + sufixo_do_motor;
                // O_EXCL makes the open create a new file, so the file system has to accept the
                // full length of the name. The two passes have different destinations and do not
                // collide here.
                const int fd = ::open(do_motor.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                EXPECT_GE(fd, 0) << std::strerror(errno);
                if (fd >= 0) ::close(fd);
            }
        }
    }
}

TEST(DownloadsNomes, NumberedNames) {
    EXPECT_EQ(nome_com_numero("foto.png", 1), "foto (1).png");
    // The number goes before the last dot only, which leaves ".tar" in the base.
    EXPECT_EQ(nome_com_numero("pacote.tar.gz", 2), "pacote.tar (2).gz");
    EXPECT_EQ(nome_com_numero("LEIAME", 3), "LEIAME (3)");
    // A dot at the very start does not begin an extension, so the number goes at the end.
    EXPECT_EQ(nome_com_numero(".x", 1), ".x (1)");
}

TEST(DownloadsNomes, ADestinationNeverOverwritesAndNeverRuns) {
    qel::testes::PastaTemporaria pasta("qel-dl-nomes");
    const auto dir = pasta.caminho() / "Baixados";  // made on first use
    {
        // The unnamed stream closes at the end of the statement and leaves an empty file, which is
        // why a size of 0 is expected further down.
        std::ofstream(dir.parent_path() / "x");  // outside the folder: must stay untouched
    }
    auto a = destino_reservar(dir, "../x");
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(*a, dir / "_x");
    auto b = destino_reservar(dir, "../x");
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, dir / "_x (1)");
    // The plain name and number 1 are both taken by now, though they were reserved under the
    // suggestion "../x". What counts is the cleaned name on disk.
    auto c = destino_reservar(dir, "_x");
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, dir / "_x (2)");
    struct stat st{};
    ASSERT_EQ(::stat(c->c_str(), &st), 0);
    // None of the three execute bits may be set, whoever the user is.
    EXPECT_EQ(st.st_mode & 0111, 0u);
    EXPECT_EQ(std::filesystem::file_size(dir.parent_path() / "x"), 0u);
    // A link planted under the name is not followed nor replaced.
    std::filesystem::create_symlink(dir.parent_path() / "x", dir / "link.txt");
    auto d = destino_reservar(dir, "link.txt");
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, dir / "link (1).txt");
}

TEST(DownloadsNomes, TheSiteRule) {
    struct Caso {
        const char* pagina;
        const char* url;
        const char* site;
    };
    const Caso casos[] = {
        {"https://www.www.exemplo.com.br:8443/pagina", "https://cdn.x/a", "exemplo.com.br:8443"},
        {"", "https://www.arquivos.net/f.zip", "arquivos.net"},
        {"https://user@www.a.com/", "", "user@www.a.com"},
        {"http://a.com", "", "a.com"},
        {"sem-barras", "", ""},
        {"https:/uma-barra", "", ""},
        {"https://", "", ""},
        {"https://wwwx.com/", "", "wwwx.com"},
        {"https://www./", "", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.pagina);
        EXPECT_EQ(site_de(c.pagina, c.url), c.site);
    }
}

TEST(DownloadsNomes, ReasonTexts) {
    // Codes without a text of their own, such as 30 just past the last specific one, share the
    // general text of code 0.
    const std::pair<std::uint32_t, const char*> casos[] = {
        {0, "O download parou"},     {1, "Falha ao gravar o arquivo"},         {12, "Falha na rede"},
        {24, "O tamanho do arquivo não bateu"}, {29, "O processo do download travou"}, {30, "O download parou"},
        {4'000'000'000u, "O download parou"},
    };
    for (const auto& [v, texto] : casos) {
        SCOPED_TRACE(v);
        EXPECT_EQ(motivo_texto(static_cast<MotivoParada>(v)), texto);
    }
}

TEST(DownloadsNomes, NameOfAPath) {
    EXPECT_EQ(nome_do_caminho("/a/b/c.txt"), "c.txt");
    // A path that ends in a slash has no last part, so it gets the same fallback name as an empty
    // suggestion.
    EXPECT_EQ(nome_do_caminho("/a/b/"), "arquivo");
    EXPECT_EQ(nome_do_caminho(""), "arquivo");
    EXPECT_EQ(nome_do_caminho("solto"), "solto");
}

}  // namespace
