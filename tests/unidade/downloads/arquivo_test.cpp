// downloads.json: the exact bytes written, the round trip, and the strict reader.
#include "downloads/arquivo.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qel::downloads;

// The values are picked for what they exercise: quotes to escape, a negative total, a start time
// beyond 32 bits, one flag of each value, and a speed of 1536.5, which binary floating point holds
// exactly and so prints without a tail of digits.
Download exemplo() {
    Download d;
    d.id = 7;
    d.url = "https://ex.com/a b.zip";
    d.nome = "a \"b\".zip";
    d.caminho = "/home/u/Downloads/a \"b\".zip";
    d.site = "ex.com:8080";
    d.total = -1;
    d.recebidos = 1024;
    d.estado = "baixando";
    d.motivo = "";
    d.inicio = 1700000000000;
    d.fim = 0;
    d.mime = "application/zip";
    d.velocidade = 1536.5;
    d.pode_retomar = false;
    d.existe = true;
    return d;
}

// A record with the twelve required keys; `extra` goes before the closing brace.
std::string registro_json(const std::string& trocar_de = "", const std::string& trocar_por = "", const std::string& extra = "") {
    // The object is left open on purpose, so that extra keys can be added before the brace. Speed
    // and the two flags are absent because the reader treats them as optional.
    std::string r = R"({"id":1,"url":"u","nome":"n","caminho":"/c","site":"s","total":10,"recebidos":5,"estado":"concluido",)"
                    R"("motivo":"","inicio":1,"fim":2,"mime":"m")";
    // Replaces the first occurrence only. A fragment that is not in the record fails the
    // expectation and then makes replace throw, so a mistyped case cannot pass as the unchanged
    // record.
    if (!trocar_de.empty()) {
        const auto p = r.find(trocar_de);
        EXPECT_NE(p, std::string::npos) << trocar_de;
        r.replace(p, trocar_de.size(), trocar_por);
    }
    // The extra text has to bring its own leading comma.
    return "[" + r + extra + "}]";
}

// Compares the whole text, so the order of the keys and the absence of blanks are part of the
// format: a reordered field fails here even though it would still read back correctly.
TEST(DownloadsArquivo, GoldenBytesOfOneRecordInFieldOrder) {
    EXPECT_EQ(arquivo_escrever({exemplo()}),
              R"([{"id":7,"url":"https://ex.com/a b.zip","nome":"a \"b\".zip","caminho":"/home/u/Downloads/a \"b\".zip",)"
              R"("site":"ex.com:8080","total":-1,"recebidos":1024,"estado":"baixando","motivo":"","inicio":1700000000000,"fim":0,)"
              R"("mime":"application/zip","velocidade":1536.5,"pode_retomar":false,"existe":true}])");
    EXPECT_EQ(arquivo_escrever({}), "[]");
}

// A speed of zero keeps its decimal point, control characters become escapes, and the lone 0xff,
// which is not UTF-8, is written as the three bytes of U+FFFD. The name therefore does not come
// back byte for byte, but the file stays readable.
TEST(DownloadsArquivo, ZeroSpeedControlCharactersAndBadUtf8) {
    Download d = exemplo();
    d.velocidade = 0;
    d.nome = std::string("x\ny\x01\xff");
    const auto texto = registro_escrever(d);
    EXPECT_NE(texto.find(R"("velocidade":0.0,)"), std::string::npos) << texto;
    // In the raw string the backslashes are literal text, while the replacement character sits in
    // an ordinary string so that its bytes are produced.
    EXPECT_NE(texto.find(R"("nome":"x\ny\u0001)" "\xEF\xBF\xBD" R"(")"), std::string::npos) << texto;
    ASSERT_TRUE(arquivo_ler("[" + texto + "]"));
}

// The records differ in each kind of field, and the comparison covers their order too: ids 7, 3, 1
// must come back as written. The total of 9,000,000,000,000 would not survive a 32-bit field.
TEST(DownloadsArquivo, RoundTripOfSeveralRecords) {
    std::vector<Download> lista{exemplo(), exemplo(), exemplo()};
    lista[1].id = 3;
    lista[1].estado = "falhou";
    lista[1].motivo = "Falha na rede — tente";
    lista[1].velocidade = 0;
    lista[1].pode_retomar = true;
    lista[2].id = 1;
    lista[2].total = 9'000'000'000'000;
    lista[2].existe = false;
    const auto lido = arquivo_ler(arquivo_escrever(lista));
    ASSERT_TRUE(lido);
    EXPECT_EQ(*lido, lista);
}

// Missing optional keys read as zero and false. The unknown keys hold a nested object and a null,
// so skipping them has to work for any kind of value.
TEST(DownloadsArquivo, OptionalKeysDefaultAndUnknownKeysAreIgnored) {
    const auto lido = arquivo_ler(registro_json("", "", R"(,"outra":{"a":[1,2]},"z":null)"));
    ASSERT_TRUE(lido);
    ASSERT_EQ(lido->size(), 1u);
    EXPECT_EQ((*lido)[0].velocidade, 0);
    EXPECT_FALSE((*lido)[0].pode_retomar);
    EXPECT_FALSE((*lido)[0].existe);
    EXPECT_EQ((*lido)[0].total, 10);
    EXPECT_EQ((*lido)[0].mime, "m");
}

// One bad record makes the whole text invalid here; nothing partial is returned. Types are matched
// strictly, so 1.0 is no id, "10" is no total and 1 is no flag, while an integer is accepted as a
// speed. The signed limit is tested on both sides: 9223372036854775807 passes and one more fails.
TEST(DownloadsArquivo, TheStrictReaderRefusesTheWholeFile) {
    struct Caso {
        const char* nome;
        std::string texto;
        bool valido;
    };
    // The base for the rows that break the outer shape: dropping its first and last characters
    // removes the brackets and leaves a bare object.
    const std::string bom = registro_json();
    const Caso casos[] = {
        {"valid", bom, true},
        {"empty array", "[]", true},
        {"white space around", " \n" + bom + "\t", true},
        {"integer speed", registro_json("", "", R"(,"velocidade":3)"), true},
        {"no mime", registro_json(R"(,"mime":"m")", ""), false},
        {"no id", registro_json(R"("id":1,)", ""), false},
        {"no fim", registro_json(R"("fim":2,)", ""), false},
        {"negative id", registro_json(R"("id":1)", R"("id":-1)"), false},
        {"float id", registro_json(R"("id":1)", R"("id":1.0)"), false},
        {"text total", registro_json(R"("total":10)", R"("total":"10")"), false},
        {"float total", registro_json(R"("total":10)", R"("total":10.5)"), false},
        {"total beyond 64 bits signed", registro_json(R"("total":10)", R"("total":9223372036854775808)"), false},
        {"total at the signed maximum", registro_json(R"("total":10)", R"("total":9223372036854775807)"), true},
        {"null url", registro_json(R"("url":"u")", R"("url":null)"), false},
        {"number estado", registro_json(R"("estado":"concluido")", R"("estado":1)"), false},
        {"text speed", registro_json("", "", R"(,"velocidade":"1")"), false},
        {"number flag", registro_json("", "", R"(,"pode_retomar":1)"), false},
        {"null existe", registro_json("", "", R"(,"existe":null)"), false},
        {"an object, not an array", bom.substr(1, bom.size() - 2), false},
        {"a record that is an array", "[[1,2]]", false},
        {"a number in the list", "[" + bom.substr(1, bom.size() - 2) + ",3]", false},
        {"trailing text", bom + "x", false},
        {"empty text", "", false},
        {"two arrays", "[][]", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Only success or refusal is compared; the values read are the concern of the tests above.
        EXPECT_EQ(arquivo_ler(c.texto).has_value(), c.valido) << c.texto;
    }
}

// Stands for a file cut off at any byte. The closing bracket is the last character, so each
// shorter prefix, the empty one included, leaves the array open and has to be refused.
TEST(DownloadsArquivo, EveryTruncatedPrefixFails) {
    const std::string texto = arquivo_escrever({exemplo(), exemplo()});
    for (std::size_t n = 0; n < texto.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(arquivo_ler(std::string_view(texto).substr(0, n)));
    }
}

}  // namespace
