// The JSON reader: a nesting limit at parse time, the parser's own reason and position, lone surrogates as
// U+FFFD, and bounded descriptions of values of any size or depth.
#include "base/json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using base::Json;

std::string aninhado(std::size_t niveis, std::string_view folha = "1") {
    std::string s(niveis, '[');
    s += folha;
    s.append(niveis, ']');
    return s;
}

TEST(JsonLer, NestingAtUnderAndFarOverTheLimit) {
    struct Caso {
        const char* nome;
        std::size_t niveis;
        bool aceito;
    };
    const Caso casos[] = {
        {"under", base::kJsonMaxNiveis - 1, true},
        {"at", base::kJsonMaxNiveis, true},
        {"one over", base::kJsonMaxNiveis + 1, false},  // boundary
        {"far over", 100'000, false},                   // a stack overflow before the limit existed
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = base::json_ler(aninhado(c.niveis));
        ASSERT_EQ(r.has_value(), c.aceito) << (r ? "" : r.error());
        if (c.aceito) {
            // What was read can be written back and copied: depth stays within what recursion can take.
            EXPECT_EQ(base::json_texto(*r), aninhado(c.niveis));
            const Json copia = *r;
            EXPECT_EQ(copia, *r);
        } else {
            EXPECT_EQ(r.error(), "JSON inválido na posição " + std::to_string(base::kJsonMaxNiveis + 1) +
                                     ": aninhamento passa do limite de 512 níveis");
        }
    }
    // Objects count like arrays, mixed; brackets inside strings do not count.
    std::string objetos;
    for (int i = 0; i < 100'000; ++i) objetos += i % 2 ? "[" : "{\"a\":";
    EXPECT_NE(base::json_ler(objetos).error().find("limite de 512 níveis"), std::string::npos);
    const std::string colchetes_em_texto = "[\"" + std::string(100'000, '[') + "\"]";
    EXPECT_TRUE(base::json_ler(colchetes_em_texto).has_value());
    // A caller may ask for a smaller limit.
    EXPECT_TRUE(base::json_ler("[[1]]", 2).has_value());
    EXPECT_FALSE(base::json_ler("[[[1]]]", 2).has_value());
}

TEST(JsonLer, EachFaultGivesItsReasonAndPosition) {
    struct Caso {
        const char* nome;
        std::string texto;
        const char* erro;
    };
    const Caso casos[] = {
        {"trailing text", R"({"a":1} x)", "JSON inválido na posição 9: texto depois do fim do valor"},
        {"two values", "1 2", "JSON inválido na posição 3: texto depois do fim do valor"},
        {"NUL then text after the value", std::string("{\"a\":1}\0garbage", 15),
         "JSON inválido na posição 8: texto depois do fim do valor"},
        {"NUL after the value and a blank", std::string("1 \0", 3), "JSON inválido na posição 3: texto depois do fim do valor"},
        {"number out of range", R"({"a":1e400})", "JSON inválido na posição 10: número fora do intervalo"},
        {"invalid UTF-8", "[\"a\xff\"]", "JSON inválido na posição 4: UTF-8 inválido"},
        {"raw NUL", std::string("[\"a\0b\"]", 7), "JSON inválido na posição 4: caractere NUL sem escape"},
        {"raw control", "[\"a\x01\"]", "JSON inválido na posição 4: caractere de controle sem escape"},
        {"empty", "", "JSON inválido na posição 1: o texto acaba antes do fim do valor"},
        {"cut", R"({"a":)", "JSON inválido na posição 6: o texto acaba antes do fim do valor"},
        {"bad escape", R"(["\q"])", "JSON inválido na posição 4: escape inválido"},
        {"short \\u", R"(["\u12"])", "JSON inválido na posição 7: escape \\u inválido"},
        {"bad literal", "[tru]", "JSON inválido na posição 5: palavra inválida"},
        {"bad number", "[-]", "JSON inválido na posição 3: número inválido"},
        {"missing colon", R"({"a" 1})", "JSON inválido na posição 6: sintaxe inválida"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = base::json_ler(c.texto);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.erro);
    }
}

TEST(JsonLer, LoneSurrogatesReadAsReplacementCharacter) {
    struct Caso {
        const char* nome;
        const char* texto;
        const char* esperado;  // the string read, UTF-8
    };
    const Caso casos[] = {
        {"lone high at end", R"("ab\ud83d")", "ab\xEF\xBF\xBD"},  // JSON.stringify of a string cut through an emoji
        {"lone high before text", R"("\ud83dx")", "\xEF\xBF\xBDx"},
        {"lone low", R"("\ude00")", "\xEF\xBF\xBD"},
        {"high then high", R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"pair", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},  // valid: untouched
        {"escaped backslash then u", R"("\\ud83d")", "\\ud83d"},  // not an escape at all
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = base::json_ler(c.texto);
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(r->get<std::string>(), c.esperado);
    }
    // Inside a body, as a key too; positions after the rewrite still point into the caller's text.
    const auto r = base::json_ler(R"({"\udc00":"\ud800"} x)");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "JSON inválido na posição 21: texto depois do fim do valor");
    EXPECT_EQ(base::json_ler(R"({"\udc00":"\ud800"})")->begin().key(), "\xEF\xBF\xBD");
}

// An object of many keys reads in linear time (bench/json_bench.cpp); the tree must be the one the library's own
// parser builds: keys in the order they first appear, a repeated key's later value at its first place, at any size of
// object (small ones are scanned, larger ones hashed) and in any nesting.
TEST(JsonLer, ObjectsReadAsTheLibrarysParserReadsThem) {
    const auto objeto = [](int n, int repetir_a_cada) {
        std::string s = "{";
        for (int i = 0; i < n; ++i) {
            if (i) s += ',';
            const int chave = repetir_a_cada && i % repetir_a_cada == repetir_a_cada - 1 ? i / 2 : i;
            s += "\"k" + std::to_string(chave) + "\":" + std::to_string(i);
        }
        return s + "}";
    };
    struct Caso {
        const char* nome;
        std::string texto;
    };
    const Caso casos[] = {
        {"empty", "{}"},
        {"one key", R"({"a":1})"},
        {"a key twice", R"({"b":1,"a":2,"b":3})"},
        {"the empty key and escapes", R"({"":1,"\u00e7":2,"a\"b":3,"\u00e7":4})"},
        {"keys that differ by the last byte", R"({"ab":1,"aa":2,"ab":3})"},
        {"eight keys, the last repeating the first", objeto(8, 0).replace(1, 4, "\"k7\"")},
        {"nine keys, scanned then hashed", objeto(9, 3)},
        {"many keys, every third repeating", objeto(1000, 3)},
        {"many distinct keys", objeto(1000, 0)},
        {"nested objects and arrays", R"({"a":{"x":[{"b":1,"a":2,"b":{"c":[]}}],"y":{}},"b":[[],{}],"a":{"z":null}})"},
        {"repeat across levels", R"({"a":{"a":{"a":1,"a":2},"a":3},"b":true})"},
        {"objects inside a large one", "{" + std::string(R"("o":{"p":1,"p":2},)") + objeto(50, 7).substr(1)},
        {"scalars", R"([null,true,false,-1,18446744073709551615,1.5,"s"])"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto lido = base::json_ler(c.texto);
        ASSERT_TRUE(lido.has_value()) << lido.error();
        const Json esperado = Json::parse(c.texto);
        EXPECT_EQ(*lido, esperado);
        EXPECT_EQ(base::json_texto(*lido), base::json_texto(esperado));  // the same keys in the same order
    }
}

TEST(JsonPrefixo, BoundedWhateverTheValue) {
    struct Caso {
        const char* nome;
        Json valor;
        std::string esperado;
        bool cortado;
    };
    const Caso casos[] = {
        {"short", Json::parse(R"({"a":[1]})"), R"({"a":[1]})", false},
        {"exactly ten", Json::parse(R"([1234567])"), "[1234567]", false},
        {"long list", Json::parse("[1,2,3,4,5,6,7,8,9]"), "[1,2,3,4,5", true},
        {"long string", Json(std::string(1'000'000, 'a')), "\"aaaaaaaaa", true},
        {"no half character", Json("ééééé"), "\"éééé", true},  // 1 + 4*2 bytes; the 5th é does not fit
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        bool cortado = false;
        EXPECT_EQ(base::json_prefixo(c.valor, 10, &cortado), c.esperado);
        EXPECT_EQ(cortado, c.cortado);
    }
    // A value deeper than any dump could take (built by hand: the reader would refuse it) is described in
    // bounded time and stack.
    Json fundo = Json::array();
    for (int i = 0; i < 100'000; ++i) fundo = Json::array({std::move(fundo)});
    bool cortado = false;
    EXPECT_EQ(base::json_prefixo(fundo, 40, &cortado), std::string(40, '['));
    EXPECT_TRUE(cortado);
}

}  // namespace
