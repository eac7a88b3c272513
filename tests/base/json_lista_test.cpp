// The items of a JSON array text that may be damaged: where each whole item lies, and where the list breaks off.
#include "base/json_lista.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace json_lista_teste {

// The scan keeps the items finished before the damage and stops there instead of rejecting the
// whole text. An item counts once its own end is seen, not for being valid JSON: the bare x
// passes. lista only tells that an array was opened, so a lone bracket gives true with no items
// while an empty text gives false.
TEST(JsonLista, OsItensInteirosEOndeAListaSeQuebra) {
    struct Caso {
        const char* nome;
        std::string_view texto;
        bool lista;
        std::vector<std::string_view> itens;
        bool fim_perdido;
    };
    using namespace std::string_view_literals;
    // The sv suffix carries the length past the embedded NUL; as a plain literal the text would
    // end at its closing bracket and look like a whole list. In [1 2,3] the 1 is kept, the 2
    // stands where a comma or bracket has to be, and neither it nor the 3 is returned.
    const Caso casos[] = {
        {"empty array", "[]", true, {}, false},                                               // valid
        {"white space around", " \n[ 1 , {\"a\":2} ]\r\n", true, {"1", "{\"a\":2}"}, false},  // valid
        {"nested containers", R"([{"a":[1,{"b":"]"}]},[2,3]])", true, {R"({"a":[1,{"b":"]"}]})", "[2,3]"}, false},
        {"brackets and quotes inside strings", R"(["a]b","c\"],{d",x])", true, {R"("a]b")", R"("c\"],{d")", "x"}, false},
        {"an item of any shape", R"([{"id":"x"},7,null])", true, {R"({"id":"x"})", "7", "null"}, false},
        {"cut inside an item", R"([{"a":1},{"b":)", true, {R"({"a":1})"}, true},       // boundary
        {"cut inside a string", R"([{"a":1},{"b":"tex)", true, {R"({"a":1})"}, true},  // boundary
        {"cut after a comma", R"([{"a":1},)", true, {R"({"a":1})"}, true},             // boundary
        {"cut before the bracket", R"([{"a":1})", true, {R"({"a":1})"}, true},         // boundary
        {"bytes after the end", "[1,2]\0junk"sv, true, {"1", "2"}, true},              // invalid tail
        {"garbage between items", R"([1 2,3])", true, {"1"}, true},                    // invalid
        {"a trailing comma", "[1,]", true, {"1"}, true},                               // invalid
        {"not an array", R"({"a":1})", false, {}, false},                              // invalid
        {"nothing", "", false, {}, false},                                             // invalid
        {"only the bracket", "[", true, {}, true},                                     // boundary
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = base::json_lista_partes(c.texto);
        EXPECT_EQ(r.lista, c.lista);
        EXPECT_EQ(r.itens, c.itens);
        EXPECT_EQ(r.fim_perdido, c.fim_perdido);
    }
}

}  // namespace json_lista_teste
