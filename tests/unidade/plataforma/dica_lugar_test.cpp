#include "plataforma/dica_lugar.hpp"

#include <gtest/gtest.h>

#include <string_view>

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

// The rail's "Mais" panel as the window shows it: two rows of three items at the window's lower left.
constexpr RetanguloDica kPainelMais{274, 564, 256, 134};

TEST(DicaLugar, ADicaDeUmPainelFicaAoLadoDele) {
    struct CasoLado {
        const char* nome;
        int px, py, largura, altura;
        RetanguloDica caixa, esperado;
    };
    const CasoLado casos[] = {
        // regression: the first row's tooltip once covered the second row, below the pointer
        {"primeira linha", 322, 600, 60, 44, kPainelMais, {534, 578, 60, 44}},
        // the second row's would have gone above the pointer, over the first row
        {"segunda linha", 402, 660, 300, 44, kPainelMais, {534, 638, 300, 44}},
        // boundary: exactly fits on the right, against the window's right margin
        {"cabe à direita exato", 322, 600, 552, 44, kPainelMais, {534, 578, 552, 44}},
        // no room on the right: on the left of the panel
        {"à esquerda", 900, 400, 200, 30, {800, 300, 280, 200}, {596, 385, 200, 30}},
        // boundary: centred on the pointer but kept inside the window's bottom margin
        {"perto da base", 402, 700, 80, 44, kPainelMais, {534, 662, 80, 44}},
        // no room on either side: where a tooltip goes anyway (below the pointer)
        {"sem lado", 640, 300, 500, 30, {300, 250, 600, 100}, {390, 312, 500, 30}},
        {"um pixel largo demais", 322, 600, 553, 44, kPainelMais, {194, 612, 553, 44}},
        // taller than the window: as dica_lugar has it
        {"alta demais", 322, 600, 60, 700, kPainelMais, {292, 94, 60, 700}},
    };
    for (const CasoLado& c : casos) {
        SCOPED_TRACE(c.nome);
        const RetanguloDica r = dica_ao_lado(c.px, c.py, c.largura, c.altura, c.caixa, kJanela);
        EXPECT_EQ(r, c.esperado);
        const bool cobre = r.x < c.caixa.x + c.caixa.largura && c.caixa.x < r.x + r.largura && r.y < c.caixa.y + c.caixa.altura &&
                           c.caixa.y < r.y + r.altura;
        const std::string_view nome = c.nome;
        if (nome != "sem lado" && nome != "alta demais" && nome != "um pixel largo demais") EXPECT_FALSE(cobre);
    }
}

TEST(DicaLugar, LarguraMaximaDeixaAsMargens) {
    EXPECT_EQ(dica_largura_maxima(900), 892);
    EXPECT_EQ(dica_largura_maxima(8), 1);  // never zero or negative
    EXPECT_EQ(dica_largura_maxima(0), 1);
}

}  // namespace
}  // namespace plataforma
