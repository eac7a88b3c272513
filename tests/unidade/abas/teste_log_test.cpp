/*
 * Checks the layout of a test-log line and the switch that turns logging on. An environment
 * variable names the file to append to, and while it is unset a call writes nothing.
 */
#include "abas/teste_log.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Seven is a minimum width: 1234 gets three leading spaces, while eight digits simply push the
// text to the right.
TEST(TesteLog, LineFormatRightAlignsMillisecondsInSeven) {
    EXPECT_EQ(qel::abas::teste_log_formatar(0, "a"), "      0 ms  a");
    EXPECT_EQ(qel::abas::teste_log_formatar(1234, "tela: MOSTRADA"), "   1234 ms  tela: MOSTRADA");
    EXPECT_EQ(qel::abas::teste_log_formatar(12345678, "x"), "12345678 ms  x");  // wider numbers are not cut
}

TEST(TesteLog, AppendsOnlyWhenSwitchedOn) {
    const auto pasta = std::filesystem::path(::testing::TempDir()) / ("teste_log_" + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta);
    const auto arquivo = pasta / "log.txt";
    ::unsetenv("QEL_TESTE_LOG");
    qel::abas::teste_log("nada");
    EXPECT_FALSE(std::filesystem::exists(arquivo));
    ::setenv("QEL_TESTE_LOG", arquivo.c_str(), 1);
    // The earlier call ran with the variable unset, so that "off" state must not be remembered
    // from first use.
    qel::abas::teste_log("primeira");
    qel::abas::teste_log("segunda");
    ::unsetenv("QEL_TESTE_LOG");
    // Read while the process still runs, so both lines must have reached the file by now.
    std::ifstream in(arquivo);
    const std::string texto{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(texto.find(" ms  primeira\n"), std::string::npos) << texto;
    EXPECT_NE(texto.find(" ms  segunda\n"), std::string::npos) << texto;
    EXPECT_LT(texto.find("primeira"), texto.find("segunda"));
    std::filesystem::remove_all(pasta);
}

}  // namespace
