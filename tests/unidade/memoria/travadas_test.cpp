/*
 * Checks the freeze log from the outside: most tests write through travadas_registrar or
 * travadas_anotar into the fixture's folder, then read the whole file back and compare bytes,
 * sizes or separators. The text rules of a line go through linha_travada, and the parsing of a
 * page's report through Travada::ler_json, both without touching the file. Writes add to what the
 * file already holds, so a test that writes twice depends on the order of its calls.
 */
#include "memoria/travadas.hpp"
#include "tests/comum/pasta_temporaria.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

using namespace qel::memoria;

struct Pasta : ::testing::Test {
    qel::testes::PastaTemporaria pasta{"qel-travadas"};
    // Initialised from pasta, so it must stay declared after it.
    std::filesystem::path dir = pasta.caminho();
    // Binary mode keeps sizes equal to the bytes on disk. A file that can't be opened reads as an
    // empty string.
    std::string ler() {
        std::ifstream f(dir / kArquivoTravadas, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
};

TEST_F(Pasta, FreezeLinesCarryThePageTimeAndOneFreeFigure) {
    travadas_registrar(dir, {{1700000000123, 250, "longa", "busca"}, {1700000000999, 0, "evento", ""}}, 812);
    EXPECT_EQ(ler(),
              "1700000000123\tlonga\t250 ms\tbusca\tram_livre=812 MB\n"
              "1700000000999\tevento\t0 ms\t\tram_livre=812 MB\n");
    // This second call appends, hence ends_with; a missing free-memory figure is written as 0.
    travadas_registrar(dir, {{5, 1, "x", "y"}}, std::nullopt);
    EXPECT_TRUE(ler().ends_with("5\tx\t1 ms\ty\tram_livre=0 MB\n"));
}

TEST_F(Pasta, SizeRuleJudgesWhatIsAboutToBeWrittenOnEveryPath) {
    // Must match byte for byte what the calls below write, since the case sizes derive from it:
    // linha is 26 bytes, anotada 45.
    const std::string linha = "1\tt\t2 ms\tv\tram_livre=3 MB\n";
    const std::string anotada = "42\tabertura\tabertura em 7 ms\t\tram_livre=1 MB\n";
    struct Caso {
        const char* nome;
        std::size_t tamanho;  // of the file before the write
        bool anotar;          // the start-up timing path instead of a page's report
        bool recomeca;
    };
    // A file of limit - 26 bytes plus linha lands exactly on the limit and is kept; with one byte
    // more the old content goes and only the 26 new bytes remain.
    const Caso casos[] = {
        {"report fits exactly", kTravadasMaxBytes - linha.size(), false, false},
        {"report one byte over", kTravadasMaxBytes - linha.size() + 1, false, true},  // boundary
        {"timing fits exactly", kTravadasMaxBytes - anotada.size(), true, false},
        {"timing one byte over", kTravadasMaxBytes - anotada.size() + 1, true, true},  // once never checked
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        {
            // Truncating drops the previous case's result; the newline counts towards tamanho,
            // hence the - 1 below.
            std::ofstream f(dir / kArquivoTravadas, std::ios::binary | std::ios::trunc);
            f << std::string(c.tamanho - 1, 'a') << '\n';
        }
        if (c.anotar)
            travadas_anotar(dir, 42, "abertura\tabertura em 7 ms\t\tram_livre=1 MB");
        else
            travadas_registrar(dir, {{1, 2, "t", "v"}}, 3);
        const std::string& escrita = c.anotar ? anotada : linha;
        const std::string conteudo = ler();
        // The size is what tells an append from a restart, as both end with the new line.
        EXPECT_EQ(conteudo.size(), c.recomeca ? escrita.size() : c.tamanho + escrita.size());
        EXPECT_TRUE(conteudo.ends_with(escrita));
        EXPECT_LE(conteudo.size(), kTravadasMaxBytes);
    }
}

TEST_F(Pasta, OneHugeReportNeverPassesTheLimit) {
    // 200,000 items in one call once left a file several times the limit.
    std::vector<Travada> itens(200'000, Travada{1700000000123, 250, "longa", "busca"});
    // The second round starts from a nearly full file. Each line is 50 bytes, so the 100-byte
    // tolerance below is two lines.
    for (int vez = 0; vez < 2; ++vez) {
        travadas_registrar(dir, itens, 812);
        const std::string conteudo = ler();
        EXPECT_LE(conteudo.size(), kTravadasMaxBytes);
        EXPECT_GT(conteudo.size(), kTravadasMaxBytes - 100);  // filled with whole lines, not emptied
        EXPECT_TRUE(conteudo.ends_with("\tram_livre=812 MB\n"));
        EXPECT_TRUE(conteudo.starts_with("1700000000123\tlonga\t250 ms\tbusca\t"));
    }
}

TEST_F(Pasta, PageTextsStayOneFieldOfOneLine) {
    struct Caso {
        const char* nome;
        std::string tipo, vista;
        std::string esperado;
    };
    // Each control character or separator becomes one space, even when encoded in two or three
    // bytes. In the last case é would end at byte 201, and it is dropped whole rather than split.
    // The literals are broken after \x85 and \xa8 because a following b or d would be read as
    // another hex digit.
    const Caso casos[] = {
        {"tab and newline", "longa\tforjada", "busca\n999\tfalsa\t1 ms\tx", "7\tlonga forjada\t1 ms\tbusca 999 falsa 1 ms x\tram_livre=1 MB\n"},
        {"carriage return", "a\rb", "c\x7f", "7\ta b\t1 ms\tc \tram_livre=1 MB\n"},
        {"C1 control and line separator", "a\xc2\x85" "b", "c\xe2\x80\xa8" "d", "7\ta b\t1 ms\tc d\tram_livre=1 MB\n"},
        {"accents kept", "lenta ção", "página", "7\tlenta ção\t1 ms\tpágina\tram_livre=1 MB\n"},
        {"long field cut at a character", std::string(199, 'a') + "é", "v",
         "7\t" + std::string(199, 'a') + "\t1 ms\tv\tram_livre=1 MB\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(linha_travada({7, 1, c.tipo, c.vista}, 1), c.esperado);
    }
    travadas_registrar(dir, {{7, 1, std::string(10'000, '\n'), std::string(10'000, '\t')}}, 1);
    const std::string conteudo = ler();
    EXPECT_EQ(std::count(conteudo.begin(), conteudo.end(), '\n'), 1);
    // Only the four separators remain; both fields were cut to kTravadasMaxCampo spaces.
    EXPECT_EQ(std::count(conteudo.begin(), conteudo.end(), '\t'), 4);
    EXPECT_EQ(conteudo.size(), std::string("7\t\t1 ms\t\tram_livre=1 MB\n").size() + 2 * kTravadasMaxCampo);
}

TEST_F(Pasta, NegativeClockWritesZeroAndUnwritableFolderIsSilent) {
    travadas_anotar(dir, -5, "x");
    EXPECT_EQ(ler(), "0\tx\n");
    travadas_anotar("/proc/nao-existe/nunca", 1, "x");  // nothing thrown, nothing written
}

TEST(Travada, ReadsOnlyWholeNonNegativeNumbersAndAllFields) {
    struct Caso {
        const char* json;
        bool ok;
    };
    // Unknown keys are ignored, and 18446744073709551615 is the largest unsigned 64-bit value.
    const Caso casos[] = {
        {R"({"t":1,"ms":2,"tipo":"a","vista":"b","extra":1})", true},
        {R"({"t":18446744073709551615,"ms":0,"tipo":"a","vista":"b"})", true},
        {R"({"t":-1,"ms":2,"tipo":"a","vista":"b"})", false},
        {R"({"t":1.5,"ms":2,"tipo":"a","vista":"b"})", false},
        {R"({"t":1,"ms":2,"tipo":"a"})", false},
        {R"({"t":1,"ms":"2","tipo":"a","vista":"b"})", false},
        {R"([1,2])", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.json);
        // The parse result is dereferenced unchecked, so each case must be valid JSON, even the
        // rejected ones.
        EXPECT_EQ(Travada::ler_json(*base::json_ler(c.json)).has_value(), c.ok);
    }
}

}  // namespace
