#include "memoria/travadas.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using namespace qel::memoria;

struct Pasta : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("travadas-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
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
    travadas_registrar(dir, {{5, 1, "x", "y"}}, std::nullopt);
    EXPECT_TRUE(ler().ends_with("5\tx\t1 ms\ty\tram_livre=0 MB\n"));
}

TEST_F(Pasta, SizeRuleStartsTheFileAgainOnlyPastTheLimit) {
    struct Caso {
        std::size_t tamanho;
        bool recomeca;
    };
    for (const Caso c : {Caso{kTravadasMaxBytes, false}, Caso{kTravadasMaxBytes + 1, true}}) {
        SCOPED_TRACE(c.tamanho);
        {
            std::ofstream f(dir / kArquivoTravadas, std::ios::binary | std::ios::trunc);
            f << std::string(c.tamanho, 'a');
        }
        travadas_registrar(dir, {{1, 2, "t", "v"}}, 3);
        const std::string linha = "1\tt\t2 ms\tv\tram_livre=3 MB\n";
        EXPECT_EQ(ler().size(), c.recomeca ? linha.size() : c.tamanho + linha.size());
    }
    // Other writers append without checking the size.
    travadas_anotar(dir, 42, "abertura\tabertura em 7 ms\t\tram_livre=1 MB");
    EXPECT_TRUE(ler().ends_with("42\tabertura\tabertura em 7 ms\t\tram_livre=1 MB\n"));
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
        EXPECT_EQ(Travada::ler_json(*base::json_ler(c.json)).has_value(), c.ok);
    }
}

}  // namespace
