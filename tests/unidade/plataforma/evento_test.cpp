// The event script handed to internal pages: only JSON within the reader's limit is spliced in.
#include "base/json.hpp"
#include "plataforma/evento.hpp"

#include <gtest/gtest.h>

namespace {

TEST(EventoScript, PayloadIsReserialisedOrNull) {
    struct Caso {
        const char* nome;
        std::string payload;
        std::string esperado;  // the payload as spliced
    };
    const Caso casos[] = {
        {"object", R"({ "a" : [1, 2] })", R"({"a":[1,2]})"},
        {"script text", R"(1);alert(1)//)", "null"},                       // not JSON: never spliced raw
        {"at the limit", std::string(512, '[') + std::string(512, ']'), std::string(512, '[') + std::string(512, ']')},
        {"far over the limit", std::string(100'000, '[') + std::string(100'000, ']'), "null"},  // killed the UI process
        {"lone surrogate", R"("\ud83d")", "\"\xEF\xBF\xBD\""},
        {"closing script tag", R"("</script>")", R"("</script>")"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(plataforma::evento_script("qel-teste", c.payload),
                  "window.__qel&&window.__qel.__entregar(\"qel-teste\"," + c.esperado + ");");
    }
    EXPECT_EQ(plataforma::evento_script("a\"b", "1"), R"(window.__qel&&window.__qel.__entregar("a\"b",1);)");
}

}  // namespace
