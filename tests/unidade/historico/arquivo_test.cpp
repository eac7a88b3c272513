// The history file's text: the exact compact form, and the strict reading of what a file may hold.
#include "historico/arquivo.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <csignal>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using qel::historico::Item;
using qel::historico::arquivo_escrever;
using qel::historico::arquivo_ler;

// Pins down the history's file format from both sides and then the way it is saved. Items are
// written to text and compared byte for byte, read back, and read from hand-made texts that must
// be accepted or refused as a whole. The saving tests work in a folder of their own and make the
// write or the rename fail on purpose. After each failure they check the result, the temporary
// file and, where one was saved before, the old file.
TEST(HistoricoArquivo, GoldenBytes) {
    const std::vector<Item> itens = {
        {1, "site", "https://exemplo.com/a?b=\"c\"", "Título \\ 1", 1700000000000},
        {7, "busca", "tab\there\n\x01", "", -5},
    };
    EXPECT_EQ(arquivo_escrever(itens),
              "[{\"id\":1,\"tipo\":\"site\",\"url\":\"https://exemplo.com/a?b=\\\"c\\\"\",\"titulo\":\"Título \\\\ 1\","
              "\"quando\":1700000000000},"
              "{\"id\":7,\"tipo\":\"busca\",\"url\":\"tab\\there\\n\\u0001\",\"titulo\":\"\",\"quando\":-5}]");
    EXPECT_EQ(arquivo_escrever({}), "[]");
}

TEST(HistoricoArquivo, RoundTripKeepsEveryFieldAndTheOrder) {
    // Holds the extremes of both number types: the largest unsigned id and the largest and
    // smallest signed times. The smallest is written as a subtraction because its digits without
    // the sign do not fit a signed 64-bit literal. The type "outro" must also come back as it was.
    const std::vector<Item> itens = {
        {18446744073709551615ull, "site", "https://a/\u00e7\u00e3o", "\xF0\x9F\x98\x80 emoji", 9223372036854775807ll},
        {0, "busca", "", "\b\f\r\x1f\x7f", -9223372036854775807ll - 1},
        {3, "outro", "x", "y", 0},
    };
    const auto lido = arquivo_ler(arquivo_escrever(itens));
    ASSERT_TRUE(lido);
    EXPECT_EQ(*lido, itens);
}

TEST(HistoricoArquivo, BytesThatAreNotUtf8AreWrittenSoTheFileStillReads) {
    // Regression: a stray byte in a title would have made the whole file unreadable, and the history empty.
    const std::vector<Item> itens = {{1, "site", "https://a/\xC3", "t\xFF\xFEz", 1}};
    const std::string texto = arquivo_escrever(itens);
    const auto lido = arquivo_ler(texto);
    ASSERT_TRUE(lido);
    ASSERT_EQ(lido->size(), 1u);
    // The lone lead byte 0xC3 becomes one U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ((*lido)[0].url, "https://a/\xEF\xBF\xBD");
    // Each bad byte gets its own replacement: FF FE becomes two of them, not one for the pair.
    EXPECT_EQ((*lido)[0].titulo, "t\xEF\xBF\xBD\xEF\xBF\xBDz");
}

struct Caso {
    const char* nome;
    // A view carries its own length, so a text with a NUL byte inside reaches the reader whole.
    std::string_view texto;
    std::optional<std::size_t> itens;  // none: unreadable
};

// A valid item by itself, used to show that an object outside an array is refused.
constexpr std::string_view kObj = R"({"id":1,"tipo":"site","url":"u","titulo":"t","quando":2})";

// One bad item makes the whole text unreadable; no row expects a partial list. The NUL rows give
// their lengths because a view built from a bare literal would end at the first NUL. In the second
// of them, 24 covers 22 bytes of text, the written NUL and the literal's own terminator.
const Caso kCasos[] = {
    // valid
    {"empty array", "[]", 0},
    {"white space around", " \n\t[]\r\n ", 0},
    {"one object", "[{\"id\":1,\"tipo\":\"site\",\"url\":\"u\",\"titulo\":\"t\",\"quando\":2}]", 1},
    {"keys in another order", R"([{"quando":2,"titulo":"t","url":"u","tipo":"site","id":1}])", 1},
    {"unknown keys of any value are skipped", R"([{"x":{"a":[1,{"b":2}]},"id":1,"tipo":"site","y":[[]],"url":"u","titulo":"t","quando":2,"z":null}])", 1},
    {"item as an array of five values", R"([[1,"site","u","t",2],{"id":2,"tipo":"busca","url":"v","titulo":"","quando":-3}])", 2},
    {"negative quando", R"([{"id":1,"tipo":"site","url":"u","titulo":"t","quando":-1}])", 1},
    {"unknown key named like a field in another case", R"([{"ID":"x","id":1,"tipo":"site","url":"u","titulo":"t","quando":2}])", 1},
    // invalid
    {"empty text", "", std::nullopt},
    {"garbage", "not json", std::nullopt},
    {"an object at the top", std::string_view(kObj), std::nullopt},
    {"two arrays", "[][]", std::nullopt},
    {"trailing text", "[] x", std::nullopt},
    {"truncated", R"([{"id":1,"tipo":"site","url":"u","titulo":"t","quando":2})", std::nullopt},
    {"a key twice", R"([{"id":1,"id":1,"tipo":"site","url":"u","titulo":"t","quando":2}])", std::nullopt},
    {"url twice, the second at the end", R"([{"id":1,"tipo":"site","url":"u","titulo":"t","quando":2,"url":"v"}])", std::nullopt},
    {"a key missing", R"([{"id":1,"tipo":"site","url":"u","quando":2}])", std::nullopt},
    {"negative id", R"([{"id":-1,"tipo":"site","url":"u","titulo":"t","quando":2}])", std::nullopt},
    {"id with a fraction", R"([{"id":1.0,"tipo":"site","url":"u","titulo":"t","quando":2}])", std::nullopt},
    {"id as text", R"([{"id":"1","tipo":"site","url":"u","titulo":"t","quando":2}])", std::nullopt},
    {"quando beyond 64 signed bits", R"([{"id":1,"tipo":"site","url":"u","titulo":"t","quando":9223372036854775808}])", std::nullopt},
    {"title null", R"([{"id":1,"tipo":"site","url":"u","titulo":null,"quando":2}])", std::nullopt},
    {"a field holding an object", R"([{"id":1,"tipo":{},"url":"u","titulo":"t","quando":2}])", std::nullopt},
    {"array item with four values", R"([[1,"site","u","t"]])", std::nullopt},
    {"array item with six values", R"([[1,"site","u","t",2,3]])", std::nullopt},
    {"array item with a nested value", R"([[1,"site",["u"],"t",2]])", std::nullopt},
    {"a bare value as an item", "[1]", std::nullopt},
    {"null as an item", "[null]", std::nullopt},
    {"invalid UTF-8 in a string", "[[1,\"site\",\"\xFF\",\"t\",2]]", std::nullopt},
    {"comments", "/*x*/[]", std::nullopt},
    // Regression: the reader stopped at a NUL byte, and the next save dropped whatever followed it.
    {"NUL then more text", std::string_view("[]\0junk", 7), std::nullopt},
    {"NUL after a whole file", std::string_view("[[1,\"site\",\"u\",\"t\",2]]\0", 24), std::nullopt},
    {"NUL before the array", std::string_view("\0[]", 3), std::nullopt},
};

TEST(HistoricoArquivo, StrictReading) {
    for (const Caso& c : kCasos) {
        SCOPED_TRACE(c.nome);
        const auto lido = arquivo_ler(c.texto);
        // An assertion, not an expectation: the size check below dereferences the expected count,
        // which exists only if both sides agree.
        ASSERT_EQ(lido.has_value(), c.itens.has_value());
        if (lido) { EXPECT_EQ(lido->size(), *c.itens); }
    }
}

TEST(HistoricoArquivo, ArrayItemFieldsAreReadInFieldOrder) {
    const auto lido = arquivo_ler(R"([[5,"busca","termo","",-7]])");
    ASSERT_TRUE(lido);
    // The positions stand for id, tipo, url, titulo and quando, in that order.
    EXPECT_EQ((*lido)[0], (Item{5, "busca", "termo", "", -7}));
}

TEST(HistoricoArquivo, EveryTruncatedPrefixIsUnreadable) {
    const std::string texto = arquivo_escrever({{1, "site", "https://a/", "A", 3}, {2, "busca", "b", "", 4}});
    // Runs from the empty text to the one that lacks only the closing bracket. The full text is
    // left out because it is readable.
    for (std::size_t n = 0; n < texto.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(arquivo_ler(std::string_view(texto).substr(0, n)));
    }
}

// A folder for one test, removed with its contents when the test ends, also when an assertion
// returns early. Keep it uncopied: a copy would name the same folder and remove it too.
struct Pasta {
    std::filesystem::path caminho;
    Pasta() {
        std::string modelo = (std::filesystem::temp_directory_path() / "qel-historico-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer it is given, so it needs a writable string and
        // not a literal.
        caminho = ::mkdtemp(modelo.data());
    }
    ~Pasta() { std::filesystem::remove_all(caminho); }
};

// A file that cannot be opened reads as empty text, so a missing history file fails the comparison
// with "[]".
std::string ler_gravado(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST(HistoricoArquivo, SavingReplacesTheFileThroughTheTemporaryOne) {
    Pasta pasta;
    // The saver takes the text as it is: the reader refuses "[1]", yet it is saved here.
    ASSERT_TRUE(qel::historico::arquivo_gravar(pasta.caminho, "[1]"));
    // Shorter than the first text on purpose: written over it in place, without truncation, it
    // would leave "[]]".
    ASSERT_TRUE(qel::historico::arquivo_gravar(pasta.caminho, "[]"));
    EXPECT_EQ(ler_gravado(pasta.caminho / "historico.json"), "[]");
    EXPECT_FALSE(std::filesystem::exists(pasta.caminho / "historico.json.tmp"));
    struct stat st{};
    ASSERT_EQ(::stat((pasta.caminho / "historico.json").c_str(), &st), 0);
    // The exact mode is compared, so the owner may read and write and nobody else has access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(HistoricoArquivo, AFailedWriteLeavesTheFileAlone) {
    Pasta pasta;
    ASSERT_TRUE(qel::historico::arquivo_gravar(pasta.caminho, "[]"));
    // The temporary name taken by a folder: the write cannot open it.
    std::filesystem::create_directory(pasta.caminho / "historico.json.tmp");
    EXPECT_FALSE(qel::historico::arquivo_gravar(pasta.caminho, "[[1,\"site\",\"u\",\"t\",2]]"));
    // The target still holds the earlier text, because the failure came before anything was
    // renamed over it.
    EXPECT_EQ(ler_gravado(pasta.caminho / "historico.json"), "[]");
    EXPECT_FALSE(qel::historico::arquivo_gravar(pasta.caminho / "nao-existe", "[]"));
    // The folder in its way was not the save's to remove.
    EXPECT_TRUE(std::filesystem::is_directory(pasta.caminho / "historico.json.tmp"));
}

// Regression: a save that failed left its temporary file behind, a second copy of the history on a nearly full
// disk. The process's file size limit makes the write itself fail after a few bytes.
TEST(HistoricoArquivo, AWriteThatFailsMidwayRemovesTheTemporaryFile) {
    Pasta pasta;
    ASSERT_TRUE(qel::historico::arquivo_gravar(pasta.caminho, "[]"));
    struct rlimit antes{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &antes), 0);
    // Going over the size limit raises SIGXFSZ, which by default ends the process. With it
    // ignored, the write returns an error that the saver can handle.
    const auto sinal_antes = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit pequeno = antes;
    // The text to save has 22 bytes, so the limit falls within it. Only the soft limit is lowered;
    // the hard one stays, so the old value can be set again afterwards.
    pequeno.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &pequeno), 0);
    // The result is kept and checked only after the limit and the signal are restored, so that a
    // failing check does not run or return with the process still limited.
    const bool gravou = qel::historico::arquivo_gravar(pasta.caminho, "[[1,\"site\",\"u\",\"t\",2]]");
    ::setrlimit(RLIMIT_FSIZE, &antes);
    // Restored after the limit, so there is no moment when the small limit could meet the default
    // signal action.
    std::signal(SIGXFSZ, sinal_antes);
    EXPECT_FALSE(gravou);
    EXPECT_EQ(ler_gravado(pasta.caminho / "historico.json"), "[]");
    EXPECT_FALSE(std::filesystem::exists(pasta.caminho / "historico.json.tmp"));
}

TEST(HistoricoArquivo, AFailedRenameIsReportedAndTheNextSaveTriesAgain) {
    Pasta pasta;
    // A folder that is not empty, under the target's name: the temporary file cannot be renamed over it.
    std::filesystem::create_directories(pasta.caminho / "historico.json" / "x");
    EXPECT_FALSE(qel::historico::arquivo_gravar(pasta.caminho, "[[1,\"site\",\"u\",\"t\",2]]"));
    EXPECT_FALSE(std::filesystem::exists(pasta.caminho / "historico.json.tmp"));
    // With the obstacle gone the same call must succeed, which shows that the failed save left
    // nothing behind that blocks the next one.
    std::filesystem::remove_all(pasta.caminho / "historico.json");
    ASSERT_TRUE(qel::historico::arquivo_gravar(pasta.caminho, "[]"));
    EXPECT_EQ(ler_gravado(pasta.caminho / "historico.json"), "[]");
    EXPECT_FALSE(std::filesystem::exists(pasta.caminho / "historico.json.tmp"));
}

}  // namespace
