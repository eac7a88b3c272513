#include "plataforma/dica_lugar.hpp"

#include <gtest/gtest.h>

namespace plataforma {
namespace {

// The main window as a desktop places it, away from the screen's edges: 900 x 620 at (190, 90).
constexpr RetanguloDica kJanela{190, 90, 900, 620};

struct Caso {
    const char* nome;
    int px, py, largura, altura;
    RetanguloDica esperado;
};

TEST(DicaLugar, FicaDentroDaJanela) {
    const Caso casos[] = {
        // valid: room all around, centred 12 px under the pointer
        {"no meio", 640, 300, 120, 30, {580, 312, 120, 30}},
        // regression: the rail's "Mais" tooltip (328 px wide) once started 122 px left of the window
        {"item do trilho", 228, 610, 328, 44, {194, 622, 328, 44}},
        // boundary: flush against the right margin, from a button near the window's right edge
        {"botão fechar", 1067, 112, 60, 30, {1026, 124, 60, 30}},
        // boundary: below would cross the bottom margin by one pixel, so it goes above
        {"perto da base", 640, 646, 100, 49, {590, 585, 100, 49}},
        {"cabe embaixo exato", 640, 645, 100, 49, {590, 657, 100, 49}},
        // boundary: fits neither below nor above: kept at the bottom edge
        {"alta demais", 640, 400, 100, 400, {590, 306, 100, 400}},
        // invalid size: wider and taller than the window, starts at its top left corner
        {"maior que a janela", 640, 400, 2000, 900, {194, 94, 2000, 900}},
        // the pointer outside the window (a tooltip asked for while the pointer left): still inside
        {"ponteiro fora", 100, 50, 80, 20, {194, 94, 80, 20}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const RetanguloDica r = dica_lugar(c.px, c.py, c.largura, c.altura, kJanela);
        EXPECT_EQ(r, c.esperado);
        if (c.largura <= dica_largura_maxima(kJanela.largura) && c.altura <= kJanela.altura - 2 * kDicaMargem) {
            EXPECT_GE(r.x, kJanela.x + kDicaMargem);
            EXPECT_LE(r.x + r.largura, kJanela.x + kJanela.largura - kDicaMargem);
            EXPECT_GE(r.y, kJanela.y + kDicaMargem);
            EXPECT_LE(r.y + r.altura, kJanela.y + kJanela.altura - kDicaMargem);
        }
    }
}

TEST(DicaLugar, LarguraMaximaDeixaAsMargens) {
    EXPECT_EQ(dica_largura_maxima(900), 892);
    EXPECT_EQ(dica_largura_maxima(8), 1);  // never zero or negative
    EXPECT_EQ(dica_largura_maxima(0), 1);
}

}  // namespace
}  // namespace plataforma
