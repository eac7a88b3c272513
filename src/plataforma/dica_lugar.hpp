#pragma once
// Where a tooltip goes: under the pointer and centred on it, as desktop tooltips sit, but always inside the window
// it belongs to. A tooltip that follows the screen's edges instead can stick out past the window's own edge (a
// rail item's text, centred on an item 38 px from the left, starts well left of the window), where a screenshot
// of the window, or the desktop's panel beside it, cuts it off. Logical pixels, root coordinates.
namespace plataforma {

struct RetanguloDica {
    int x = 0, y = 0, largura = 0, altura = 0;
    bool operator==(const RetanguloDica&) const = default;
};

// Kept free between the tooltip and the window's edges.
inline constexpr int kDicaMargem = 4;
// Half the usual 24-px pointer: a tooltip under the pointer starts this far below it, one above ends this far above.
inline constexpr int kDicaMeioCursor = 12;

// The widest a tooltip may be in a window this wide: wider text wraps.
[[nodiscard]] int dica_largura_maxima(int largura_janela);
// The tooltip's rectangle for a pointer at (x, y) and a tooltip of this size: below the pointer, or above it when
// it does not fit below, centred on it and slid sideways to fit; when it fits neither way, kept at the window's top
// or bottom edge. A tooltip larger than the window starts at its top left corner.
[[nodiscard]] RetanguloDica dica_lugar(int ponteiro_x, int ponteiro_y, int largura, int altura, const RetanguloDica& janela);
// The tooltip of an item of a panel (a popup of several rows) that must not cover the panel: beside the panel `caixa`,
// right of it or else left of it, kDicaMargem away, centred on the pointer's height and kept inside the window; where
// neither side has the room, where dica_lugar puts it.
[[nodiscard]] RetanguloDica dica_ao_lado(int ponteiro_x, int ponteiro_y, int largura, int altura, const RetanguloDica& caixa,
                                         const RetanguloDica& janela);

}  // namespace plataforma
