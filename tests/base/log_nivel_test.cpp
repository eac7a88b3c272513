/*
 * Checks that a log line reaches an installed capture as the bracketed source name and the
 * message, with the level left out of the text, and that stderr gets nothing once the capture is
 * removed.
 */
#include "base/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace base {
namespace {

TEST(LogNivel, SoChegaAQuemCaptura) {
  std::vector<std::string> linhas;
  log_capturar([&](std::string_view l) { linhas.emplace_back(l); });
  log_nivel(NivelLog::aviso, "classificador", "não carregou: x");
  log_nivel(NivelLog::info, "classificador", "arquivos prontos (carrega só quando usar)");
  // Removed before linhas goes out of scope, since the lambda holds it by reference.
  log_capturar(nullptr);
  EXPECT_EQ(linhas, (std::vector<std::string>{"[classificador] não carregou: x",
                                              "[classificador] arquivos prontos (carrega só quando usar)"}));
  // Without a capture (and without QEL_DIAGNOSTICO) the line goes nowhere: stderr stays empty.
  if (std::getenv("QEL_DIAGNOSTICO") == nullptr) {
    ::testing::internal::CaptureStderr();
    log_nivel(NivelLog::aviso, "classificador", "ninguém vê");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

}  // namespace
}  // namespace base
