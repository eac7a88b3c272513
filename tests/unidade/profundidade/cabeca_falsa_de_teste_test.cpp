// The made-up head of the 3D photos (a test build's switch): the record the pages get says so only when
// QEL_3D_CABECA_FALSA is there, and the test log alone no longer makes the head up.
#include "lib/processo.hpp"
#include "profundidade/ajustes.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace qel;

TEST(CabecaFalsa, OwnSwitchNotTheTestLog) {
    struct Caso {
        const char* nome;
        bool teste_log;
        bool cabeca_falsa;
        const char* registro;
    };
    // A fresh Processo: the feature's values before set-up read them (all off).
    const Caso casos[] = {
        {"nenhum", false, false, R"({"ligado":false,"forca":0,"definido":false,"modo":false,"depurar":false})"},
        // regression: the test log alone swapped the camera for the made-up head.
        {"só o registro de teste", true, false, R"({"ligado":false,"forca":0,"definido":false,"modo":false,"depurar":true})"},
        {"só a cabeça falsa", false, true,
         R"({"ligado":false,"forca":0,"definido":false,"modo":false,"depurar":false,"cabecaFalsa":true})"},
        {"os dois", true, true, R"({"ligado":false,"forca":0,"definido":false,"modo":false,"depurar":true,"cabecaFalsa":true})"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Processo p;
        if (c.teste_log) ::setenv("QEL_TESTE_LOG", "", 1);
        if (c.cabeca_falsa) ::setenv("QEL_3D_CABECA_FALSA", "0", 1);  // presence counts
        EXPECT_EQ(profundidade::ajustes_tres_d_serializar(p), c.registro);
        EXPECT_EQ(profundidade::tres_d_ajustes(p).cabeca_falsa, c.cabeca_falsa);
        ::unsetenv("QEL_TESTE_LOG");
        ::unsetenv("QEL_3D_CABECA_FALSA");
    }
}

}  // namespace
