#include "plataforma/dica_lugar.hpp"

#include <algorithm>

namespace plataforma {

int dica_largura_maxima(int largura_janela) { return std::max(1, largura_janela - 2 * kDicaMargem); }

RetanguloDica dica_lugar(int ponteiro_x, int ponteiro_y, int largura, int altura, const RetanguloDica& janela) {
    const int esquerda = janela.x + kDicaMargem;
    const int direita = janela.x + janela.largura - kDicaMargem;  // one past the last column a tooltip may use
    const int topo = janela.y + kDicaMargem;
    const int base = janela.y + janela.altura - kDicaMargem;
    // Slid right first, then left: in a window narrower than the tooltip its start stays visible.
    const int x = std::max(esquerda, std::min(ponteiro_x - largura / 2, direita - largura));
    // Never above the window's top either (a pointer above the window, as it leaves).
    int y = std::max(topo, ponteiro_y + kDicaMeioCursor);
    if (y + altura > base) {
        const int acima = ponteiro_y - kDicaMeioCursor - altura;
        y = acima >= topo ? acima : std::max(topo, base - altura);
    }
    return {x, y, largura, altura};
}

RetanguloDica dica_ao_lado(int ponteiro_x, int ponteiro_y, int largura, int altura, const RetanguloDica& caixa,
                           const RetanguloDica& janela) {
    const int esquerda = janela.x + kDicaMargem;
    const int direita = janela.x + janela.largura - kDicaMargem;
    const int topo = janela.y + kDicaMargem;
    const int base = janela.y + janela.altura - kDicaMargem;
    if (altura > base - topo) return dica_lugar(ponteiro_x, ponteiro_y, largura, altura, janela);
    const int y = std::clamp(ponteiro_y - altura / 2, topo, base - altura);
    if (const int x = caixa.x + caixa.largura + kDicaMargem; x + largura <= direita) return {x, y, largura, altura};
    if (const int x = caixa.x - kDicaMargem - largura; x >= esquerda) return {x, y, largura, altura};
    return dica_lugar(ponteiro_x, ponteiro_y, largura, altura, janela);
}

}  // namespace plataforma
