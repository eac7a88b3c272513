// Hostile bodies through the dispatcher: nesting at and far over the reader's limit, each body fault with the
// parser's own reason, lone surrogates, and the text of a missing key.
#include "base/json.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/despachar.hpp"
#include "lib/despacho/tabela.hpp"
#include "plataforma/falsa/falsa.hpp"

#include <gtest/gtest.h>

namespace {

using plataforma::falsa::PlataformaFalsa;
using plataforma::falsa::Recebido;
using namespace qel;
using namespace qel::despacho;

struct CorpoHostil : ::testing::Test {
    PlataformaFalsa plat;
    base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
    base::RelogioFalso relogio;
    Aplicacao app{plat, runtime, relogio, {}, {}};
    Tabela tabela;
    std::optional<std::string> termo_visto;

    void SetUp() override {
        runtime.marcar_thread_principal();
        runtime.definir_principal([this](std::function<void()> fn) { plat.app().postar(std::move(fn)); });
        plat.app().definir_despachante([this](plataforma::Chamada& c) { return comando_despachar(app, tabela, c); });
        // One sync and one async command, so both paths meet the same bodies.
        tabela.registrar("aba_url", [this](std::string l) { termo_visto = l; return l; }, arg<std::string>("label"));
        tabela.registrar("busca_sugestoes", [this](std::string t) { termo_visto = t; return t; }, arg<std::string>("termo"));
    }

    Recebido chamar(const std::string& nome, const std::string& corpo) {
        auto v = plat.esperar(plat.chamar(nome, corpo));
        EXPECT_TRUE(v.has_value()) << nome << " sem resposta";
        return v.value_or(Recebido{Recebido::Tipo::erro, "sem resposta"});
    }
};

std::string termo_aninhado(std::size_t niveis) {
    return R"({"termo":)" + std::string(niveis, '[') + std::string(niveis, ']') + "}";
}

TEST_F(CorpoHostil, NestingUnderAtAndFarOverTheLimitIsAClearErrorAndTheProcessLives) {
    struct Caso {
        const char* nome;
        std::size_t niveis;  // of the value under "termo"; the body object is one more
        bool por_limite;
    };
    const Caso casos[] = {
        {"under", 10, false},
        {"at", base::kJsonMaxNiveis - 1, false},
        {"one over", base::kJsonMaxNiveis, true},
        {"far over", 100'000, true},  // killed the process before the limit
    };
    for (const char* comando : {"aba_url", "busca_sugestoes"}) {
        for (const auto& c : casos) {
            SCOPED_TRACE(std::string(comando) + " " + c.nome);
            termo_visto.reset();
            const std::string chave = std::string(comando) == "aba_url" ? "label" : "termo";
            std::string corpo = termo_aninhado(c.niveis);
            corpo.replace(2, 5, chave);
            const auto r = chamar(comando, corpo);
            ASSERT_EQ(r.tipo, Recebido::Tipo::erro);
            EXPECT_FALSE(termo_visto.has_value()) << "o corpo rodou";
            if (c.por_limite) {
                EXPECT_EQ(r.texto, "argumento `" + chave + "` inválido no comando `" + comando +
                                       "`: corpo da chamada: JSON inválido na posição " +
                                       std::to_string(base::kJsonMaxNiveis + 1 + 3 + chave.size()) +
                                       ": aninhamento passa do limite de 512 níveis");
            } else {
                // Read, then refused as a list where a text was expected, described by a bounded prefix.
                EXPECT_NE(r.texto.find("esperava texto, veio lista [[[["), std::string::npos) << r.texto;
                EXPECT_LT(r.texto.size(), 200u) << r.texto;
            }
        }
    }
    EXPECT_EQ(chamar("aba_url", R"({"label":"ainda vivo"})").texto, R"("ainda vivo")");
}

TEST_F(CorpoHostil, EachBodyFaultGivesItsOwnText) {
    struct Caso {
        const char* nome;
        std::string corpo;
        std::string motivo;  // after "argumento `termo` inválido no comando `busca_sugestoes`: "
    };
    const Caso casos[] = {
        {"trailing text", R"({"termo":"a"}x)", "corpo da chamada: JSON inválido na posição 14: texto depois do fim do valor"},
        {"number out of range", R"({"termo":1e999})", "corpo da chamada: JSON inválido na posição 14: número fora do intervalo"},
        {"invalid UTF-8", "{\"termo\":\"\xc3\"}", "corpo da chamada: JSON inválido na posição 12: UTF-8 inválido"},
        {"raw NUL", std::string("{\"termo\":\"a\0\"}", 14), "corpo da chamada: JSON inválido na posição 12: caractere NUL sem escape"},
        {"not an object", R"(["termo"])", "o corpo da chamada não é um objeto JSON, veio lista"},
        {"missing key", R"({"term":"a"})", "chave obrigatória ausente"},  // names the command once, in the prefix
        {"wrong kind", R"({"termo":[1,{"a":null}]})", R"(esperava texto, veio lista [1,{"a":null}])"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        termo_visto.reset();
        const auto r = chamar("busca_sugestoes", c.corpo);
        EXPECT_EQ(r.tipo, Recebido::Tipo::erro);
        EXPECT_EQ(r.texto, "argumento `termo` inválido no comando `busca_sugestoes`: " + c.motivo);
        EXPECT_FALSE(termo_visto.has_value());
    }
}

TEST_F(CorpoHostil, LoneSurrogateArrivesAsReplacementCharacter) {
    // JSON.stringify("ab😀".slice(0, 3)) in a page: a string cut through an emoji.
    const auto r = chamar("busca_sugestoes", R"({"termo":"ab\ud83d"})");
    ASSERT_EQ(r.tipo, Recebido::Tipo::json) << r.texto;
    EXPECT_EQ(termo_visto, "ab\xEF\xBF\xBD");
}

}  // namespace
