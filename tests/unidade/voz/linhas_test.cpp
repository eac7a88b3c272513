// The exact lines the voice commands write to voz.log.
#include "voz/linhas.hpp"

#include "voz/transcrever.hpp"

#include <gtest/gtest.h>

namespace qel::voz {
namespace {

// Compares the log lines with whole expected strings, so a change of wording, spacing, rounding or
// accent fails here. The quoting helper is checked alone first; the line builders then show the
// same escaping around text that was spoken or recognised. Numbers are given unrounded, so the
// expected strings also fix how they round.
TEST(TextoCitado, EscapesQuotesBackslashesAndControls) {
    // The row with a NUL gives its length, 3, because a plain C string would end after "a".
    // Controls without a short escape appear in hex without leading zeros, U+0085 included, while
    // accents and symbols pass unchanged.
    const std::pair<std::string, std::string> casos[] = {
        {"", "\"\""},
        {"volta", "\"volta\""},
        {"diz \"oi\"", "\"diz \\\"oi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {"l1\nl2\r\t", "\"l1\\nl2\\r\\t\""},
        {std::string("a\0b", 3), "\"a\\0b\""},
        {"\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
        {"\u0085 e \u009f", "\"\\u{85} e \\u{9f}\""},
        {"ação ✓ ü", "\"ação ✓ ü\""},
    };
    for (const auto& [de, para] : casos) EXPECT_EQ(texto_citado(de), para) << de;
}

TEST(LinhasVoz, EachCommandsLines) {
    EXPECT_EQ(linha_preparar_ok(812), "preparar: ok (RAM livre agora: 812 MB)");
    EXPECT_EQ(linha_preparar_ok(std::nullopt), "preparar: ok (RAM livre agora: ? MB)");
    EXPECT_EQ(linha_preparar_erro("a voz ainda está sendo preparada"), "preparar: ERRO a voz ainda está sendo preparada");
    EXPECT_EQ(linha_transcrever_audio_invalido(3, "base64 inválido"), "transcrever: ERRO no áudio recebido (3 caracteres): base64 inválido");
    // The language shown is the separate argument, "pt", not the "auto" inside the Transcricao.
    // Here 1.26 s rounds to 1.3 and -0.126 to -0.13.
    EXPECT_EQ(linha_transcrever(1.26, Transcricao{"go \"back\"", 42, "auto", -0.126f, 0.0f}, "pt"),
              "transcrever: 1.3 s -> \"go \\\"back\\\"\" [pt conf -0.13 sem_fala 0.00] (42 ms)");
    EXPECT_EQ(linha_transcrever(0.0, Transcricao{"", 0, "auto", 0.0f, 1.0f}, "en"),
              "transcrever: 0.0 s -> \"\" [en conf 0.00 sem_fala 1.00] (0 ms)");
    EXPECT_EQ(linha_transcrever_erro(0.31, "a voz ainda não está pronta"), "transcrever: 0.3 s de áudio -> ERRO a voz ainda não está pronta");
    EXPECT_EQ(linha_entender("volta", 0, "voltar", "", 1.0f), "entender: \"volta\" (0 botões na tela) -> voltar \"\" nota 1.00");
    EXPECT_EQ(linha_entender("clica em \"ok\"", 3, "clicar", "Ok", 0.756f),
              "entender: \"clica em \\\"ok\\\"\" (3 botões na tela) -> clicar \"Ok\" nota 0.76");
    EXPECT_EQ(linha_entender_erro("a tarefa morreu"), "entender: ERRO a tarefa morreu");
    EXPECT_EQ(linha_entender_sem_classificador("a\"b"), "entender: \"a\\\"b\" -> ERRO classificador ainda não carregou");
    EXPECT_EQ(linha_tela("microfone ligado"), "tela: microfone ligado");
}

}  // namespace
}  // namespace qel::voz
