/*
 * Tests the text that goes to the AI for office files and the reading of what comes back. One
 * function gives a fixed instruction, another joins the person's request with an optional page as
 * base, and a third turns the reply into JSON text with sorted keys, or into nothing when it is
 * refused. The tests share no state and call the functions directly. Most rules sit in tables of
 * named cases, whose names appear in a failure through SCOPED_TRACE.
 */
#include "ia/receita.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace qel::ia {
namespace {

TEST(InstrucaoOffice, FormaDoTexto) {
    const std::string_view i = ia_instrucao_office();
    // The size is in bytes, so an accented letter counts as two; any edit to the instruction has
    // to update this number and perhaps the line count below.
    EXPECT_EQ(i.size(), 1532u);
    EXPECT_EQ(std::count(i.begin(), i.end(), '\n'), 20);  // 21 lines, none after the last
    EXPECT_TRUE(i.starts_with("Você monta arquivos de escritório para a pessoa. Responda SÓ com JSON, sem texto fora dele.\n\n"));
    EXPECT_NE(
        i.find("\n  \"grafico\": { \"aba\": 0, \"tipo\": \"barras\" | \"linhas\" | \"area\" | \"pizza\", \"titulo\": \"...\", "
               "\"colunaCategorias\": 0, \"colunasValores\": [1] },\n"),
        std::string_view::npos);
    EXPECT_TRUE(i.ends_with("diga isso no texto em vez de inventar números."));
}

TEST(PedidoTexto, ComESemBase) {
    // Two spaces follow the colon: one belongs to the prefix and the other is the request's own
    // leading blank. Its trailing blank survives too.
    const std::string so_pedido = "PEDIDO:  faça slides ";
    struct Caso {
        const char* nome;
        std::optional<std::string_view> contexto;
        std::string esperado;
    };
    // No base, an empty one and a blank one must give the same text, without the heading. U+00A0
    // is two bytes in UTF-8, so trimming has to recognise characters and not single ASCII blanks.
    const Caso casos[] = {
        {"sem base", std::nullopt, so_pedido},
        {"base vazia", "", so_pedido},
        {"base em branco", " \n\t\u00A0", so_pedido},  // boundary: Unicode white space too
        {"base aparada", "\n  A página.  \n",
         "PEDIDO:  faça slides \n\nCONTEÚDO DE BASE (a página que a pessoa está vendo):\nA página."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(ia_pedido_texto(" faça slides ", c.contexto), c.esperado);  // the request is not trimmed
    }
}

TEST(PedidoTexto, BaseCortadaNumLimiteDeCaractere) {
    const std::string cabeca = "PEDIDO: p\n\nCONTEÚDO DE BASE (a página que a pessoa está vendo):\n";
    struct Caso {
        const char* nome;
        std::string base;
        std::size_t bytes_enviados;
    };
    // With the limit at 60000, 59999 letters leave one byte; "ç" needs two, so it is dropped whole
    // and 59999 bytes go out. After 59998 letters it fits exactly and only "fim" is lost. "€"
    // needs three, 59998 + 3 = 60001, so the cut falls back to 59998.
    const Caso casos[] = {
        {"exatamente no limite", std::string(kMaxBytesContexto, 'a'), kMaxBytesContexto},  // boundary
        {"um byte além", std::string(kMaxBytesContexto + 1, 'a'), kMaxBytesContexto},      // boundary
        {"ç nos bytes 60000 e 60001", std::string(kMaxBytesContexto - 1, 'a') + "ç" + "fim", kMaxBytesContexto - 1},
        {"ç nos bytes 59999 e 60000", std::string(kMaxBytesContexto - 2, 'a') + "ç" + "fim", kMaxBytesContexto},
        {"€ de três bytes partido", std::string(kMaxBytesContexto - 2, 'a') + "€", kMaxBytesContexto - 2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string t = ia_pedido_texto("p", c.base);
        // This must stop the test on failure: with a shorter text the unsigned subtraction below
        // would wrap and substr could throw.
        ASSERT_TRUE(t.starts_with(cabeca));
        EXPECT_EQ(t.size() - cabeca.size(), c.bytes_enviados);
        EXPECT_EQ(t.substr(cabeca.size()), c.base.substr(0, c.bytes_enviados));
    }
    // Trimming comes first: blanks around a long text do not count against the limit.
    const std::string longo = std::string(kMaxBytesContexto, 'b');
    EXPECT_EQ(ia_pedido_texto("p", "   " + longo + "   ").substr(cabeca.size()), longo);
}

TEST(ReceitaLer, AceitaERecusa) {
    struct Caso {
        const char* nome;
        std::string resposta;
        std::optional<std::string> receita;
    };
    const std::string doc = R"({"tipo":"documento","titulo":"T","secoes":[{"titulo":"S"}]})";
    const std::string doc_ordenado = R"({"secoes":[{"titulo":"S"}],"tipo":"documento","titulo":"T"})";
    // Each tipo needs its own non-empty list: secoes, slides or abas. The elements are not
    // checked, as [0] and [1] pass. Keys are sorted at each depth by byte value, so "Z" precedes
    // "a" and "á" comes last. The spreadsheet case uses the j delimiter because the formula's )"
    // would end a plain raw string.
    const Caso casos[] = {
        {"documento, membros reordenados", doc, doc_ordenado},
        {"apresentação", R"({"tipo":"apresentacao","slides":[1]})", R"({"slides":[1],"tipo":"apresentacao"})"},
        {"planilha com gráfico aninhado",
         R"j({"tipo":"planilha","grafico":{"tipo":"barras","aba":0},"abas":[{"nome":"A","linhas":[[1,2.5,"=SUM(A1:B1)"]],"colunas":["x"]}]})j",
         R"j({"abas":[{"colunas":["x"],"linhas":[[1,2.5,"=SUM(A1:B1)"]],"nome":"A"}],"grafico":{"aba":0,"tipo":"barras"},"tipo":"planilha"})j"},
        {"brancos em volta", "\n\t " + doc + " \n", doc_ordenado},
        {"cerca com json", "```json\n" + doc + "\n```", doc_ordenado},
        {"cerca simples", "```\n" + doc + "\n```", doc_ordenado},
        {"cercas repetidas", "```json```json```" + doc + "``````", doc_ordenado},
        {"chaves por byte, não por letra", R"({"tipo":"documento","secoes":[0],"Z":1,"á":2,"a":3})",
         R"({"Z":1,"a":3,"secoes":[0],"tipo":"documento","á":2})"},
        {"texto com escapes", R"({"tipo":"documento","secoes":["linha\n\"dita\"\u0001"]})",
         R"({"secoes":["linha\n\"dita\"\u0001"],"tipo":"documento"})"},
        // Refused:
        {"cerca em maiúsculas", "```JSON\n" + doc + "\n```", std::nullopt},
        {"prosa antes", "Aqui está: " + doc, std::nullopt},
        {"dois objetos", doc + doc, std::nullopt},
        {"não é objeto", "[" + doc + "]", std::nullopt},
        {"vazio", "", std::nullopt},
        {"planilha com abas vazias", R"({"tipo":"planilha","abas":[]})", std::nullopt},
        {"planilha com slides", R"({"tipo":"planilha","slides":[1]})", std::nullopt},
        {"lista que não é lista", R"({"tipo":"documento","secoes":{"a":1}})", std::nullopt},
        {"tipo com maiúscula", R"({"tipo":"Planilha","abas":[1]})", std::nullopt},
        {"tipo com acento", R"({"tipo":"apresentação","slides":[1]})", std::nullopt},
        {"tipo não é texto", R"({"tipo":1,"secoes":[1]})", std::nullopt},
        {"sem tipo", R"({"secoes":[1]})", std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(ia_receita_ler(c.resposta), c.receita);
    }
}

}  // namespace
}  // namespace qel::ia
