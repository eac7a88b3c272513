// The answer's text for each result kind, written without building a JSON value: it must be byte for byte what
// nlohmann's compact dump gives for the same value (the text pages have always received), escapes, number forms
// and replaced invalid UTF-8 included.
#include "base/json.hpp"
#include "lib/despacho/argumentos.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace registro_teste {

// A record answered through its own to_json, as the module records are.
struct Ponto {
    int x = 0;
    std::string nome;
};
void to_json(base::Json& j, const Ponto& p) { j = base::Json{{"x", p.x}, {"nome", p.nome}}; }

}  // namespace registro_teste

namespace {

using qel::Cor;
using qel::despacho::texto_json;

// The reference: the value built as a JSON value (optionals as null or their value, lists and pairs as arrays,
// anything else by nlohmann's own conversion) and dumped.
template <typename T>
base::Json como_json(const T& v) {
    return base::Json(v);
}
template <typename T>
base::Json como_json(const std::optional<T>& v) {
    return v ? como_json(*v) : base::Json(nullptr);
}
template <typename T>
base::Json como_json(const std::vector<T>& v) {
    base::Json a = base::Json::array();
    for (const auto& e : v) a.push_back(como_json(static_cast<const T&>(e)));
    return a;
}
template <typename A, typename B>
base::Json como_json(const std::pair<A, B>& v) {
    return base::Json::array({como_json(v.first), como_json(v.second)});
}

template <typename T>
void confere(const char* nome, const T& valor, std::string_view esperado) {
    SCOPED_TRACE(nome);
    EXPECT_EQ(texto_json(valor), esperado);
    EXPECT_EQ(texto_json(valor), base::json_texto(como_json(valor)));
}

TEST(DespachoTexto, TextsAreEscapedAsTheDumpDoes) {
    confere("simple", std::string("olá"), R"("olá")");
    confere("empty", std::string(), R"("")");
    confere("quotes and backslash", std::string("a\"b\\c"), R"("a\"b\\c")");
    confere("short escapes", std::string("\b\f\n\r\t"), R"("\b\f\n\r\t")");
    confere("other controls", std::string("\x01\x1f", 2), R"("\u0001\u001f")");
    confere("NUL inside", std::string("a\0b", 3), R"("a\u0000b")");
    confere("slash and DEL kept", std::string("/\x7f"), "\"/\x7f\"");
    confere("invalid UTF-8 replaced",
            std::string("a\xff"
                        "b"),
            "\"a\xEF\xBF\xBD"
            "b\"");
    confere("cut emoji replaced", std::string("\xF0\x9F\x98"), "\"\xEF\xBF\xBD\"");
}

TEST(DespachoTexto, FlagsIntegersAndNumbers) {
    confere("true", true, "true");
    confere("false", false, "false");
    confere("u8 max", std::uint8_t{255}, "255");
    confere("i32 min", std::numeric_limits<std::int32_t>::min(), "-2147483648");
    confere("i64 min", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808");
    confere("u64 max", std::numeric_limits<std::uint64_t>::max(), "18446744073709551615");
    confere("size_t", std::size_t{42}, "42");
    confere("zero", 0, "0");
    confere("double with fraction", 0.1, "0.1");
    confere("whole double keeps its point", 3.0, "3.0");
    confere("large double", 1e300, "1e+300");
    confere("negative zero", -0.0, "-0.0");
    confere("NaN is null", std::nan(""), "null");
    confere("infinity is null", std::numeric_limits<double>::infinity(), "null");
    // A float widens to the double nlohmann keeps, digits and all.
    confere("float", 0.1f, "0.10000000149011612");
}

TEST(DespachoTexto, OptionalsListsPairsColoursAndJsonValues) {
    confere("none", std::optional<std::string>{}, "null");
    confere("some", std::optional<std::int32_t>{-7}, "-7");
    confere("empty list", std::vector<std::string>{}, "[]");
    confere("list of texts", std::vector<std::string>{"a", "b\n"}, R"(["a","b\n"])");
    confere("list of flags", std::vector<bool>{true, false}, "[true,false]");
    confere("nested", std::vector<std::vector<std::optional<double>>>{{1.5, std::nullopt}, {}}, "[[1.5,null],[]]");
    confere("pair", std::pair<std::uint64_t, std::string>{9, "x"}, R"([9,"x"])");
    confere("optional pair", std::optional<std::pair<std::int32_t, std::int32_t>>{std::pair{812, 433}}, "[812,433]");
    EXPECT_EQ(texto_json(Cor{1, 2, 255}), "[1,2,255]");
    EXPECT_EQ(texto_json(Cor{1, 2, 255}), base::json_texto(base::Json::array({1, 2, 255})));
    const auto objeto = base::json_ler(R"({"z":1,"a":[true,null,"\u00e9"],"m":{}})");
    ASSERT_TRUE(objeto);
    EXPECT_EQ(texto_json(*objeto), R"({"z":1,"a":[true,null,"é"],"m":{}})");  // key order kept
    confere("list of JSON values", std::vector<base::Json>{base::Json(1), base::Json("t")}, R"([1,"t"])");
}

TEST(DespachoTexto, RecordsGoThroughTheirOwnConversion) {
    confere("record", registro_teste::Ponto{3, "c\"d"}, R"({"x":3,"nome":"c\"d"})");
    confere("list of records", std::vector<registro_teste::Ponto>{{1, "a"}, {2, "b"}},
            R"([{"x":1,"nome":"a"},{"x":2,"nome":"b"}])");
    confere("optional record", std::optional<registro_teste::Ponto>{}, "null");
}

}  // namespace
