// The hand and head cursors a see-through window paints itself, with cairo, over its page (Janelas::desenhar_cursores).
// A page drawing them would leave a trail with WebKit's shared-memory renderer: it never clears a see-through
// page's buffer between frames, so a ring that moved stays painted where it was. The window clears every frame
// (janela_criar), and what it draws after its page goes with the next frame.
// The looks are the shell page's own rings: a 40 px ring with a 2.5 px border in the cursor's colour (28 px with
// the fingers together; a full dot of 14 px, or 10 px, over something clickable; grey while the hand rests), a
// 2 px outline of the theme round it, a soft glow of its colour, the inner dot, and the frame round the target.
#include "plataforma/gtk/estado_gtk.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plataforma::gtk {

namespace {

constexpr double kBrilhoAnel = 18;     // how far the ring's glow reaches past it
constexpr double kContorno = 2;        // the theme's outline round the ring
constexpr double kBrilhoMoldura = 14;  // how far the frame's glow reaches past it
constexpr double kBordaMoldura = 2;
constexpr double kRaioMoldura = 16;
constexpr CorFundo kCinzaParado{0x6B, 0x6B, 0x78};

struct Ligacao {
    EstadoGtk* e;
    std::string rotulo;
};

double canal(std::uint8_t v) { return v / 255.0; }
void fonte(cairo_t* cr, CorFundo c, double alfa) { cairo_set_source_rgba(cr, canal(c.r), canal(c.g), canal(c.b), alfa); }

struct Forma {
    double diametro, borda;
};
Forma forma_do_anel(const CursorDesenhado& c) {
    if (c.em_botao) return c.pinca ? Forma{10, 5} : Forma{14, 7};
    return c.pinca ? Forma{28, 2.5} : Forma{40, 2.5};
}

void caminho_arredondado(cairo_t* cr, double x, double y, double l, double a, double r) {
    r = std::clamp(r, 0.0, std::min(l, a) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + l - r, y + r, r, -std::numbers::pi / 2, 0);
    cairo_arc(cr, x + l - r, y + a - r, r, 0, std::numbers::pi / 2);
    cairo_arc(cr, x + r, y + a - r, r, std::numbers::pi / 2, std::numbers::pi);
    cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
    cairo_close_path(cr);
}

void desenhar_moldura(cairo_t* cr, const CursorDesenhado::Moldura& m, CorFundo cor) {
    if (m.largura <= 0 || m.altura <= 0 || m.opacidade <= 0) return;
    const double raio = std::min(kRaioMoldura, m.altura / 2);
    cairo_push_group(cr);
    // The glow, outside the frame only: growing strokes of its colour, clipped to what lies out of it.
    cairo_save(cr);
    cairo_rectangle(cr, m.x - 2 * kBrilhoMoldura, m.y - 2 * kBrilhoMoldura, m.largura + 4 * kBrilhoMoldura,
                    m.altura + 4 * kBrilhoMoldura);
    caminho_arredondado(cr, m.x, m.y, m.largura, m.altura, raio);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    for (double largura : {kBrilhoMoldura * 2, kBrilhoMoldura * 1.2, kBrilhoMoldura * 0.6}) {
        caminho_arredondado(cr, m.x, m.y, m.largura, m.altura, raio);
        cairo_set_line_width(cr, largura);
        fonte(cr, cor, 0.11);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    // The border, inside the frame's rectangle.
    const double b = std::min(kBordaMoldura, std::min(m.largura, m.altura) / 2);
    caminho_arredondado(cr, m.x + b / 2, m.y + b / 2, m.largura - b, m.altura - b, raio - b / 2);
    cairo_set_line_width(cr, b);
    fonte(cr, cor, 1);
    cairo_stroke(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, m.opacidade);
}

void desenhar_anel(cairo_t* cr, const CursorDesenhado& c, bool escuro) {
    const auto [diametro, borda] = forma_do_anel(c);
    const double r = diametro / 2;
    const CorFundo cor = c.parado ? kCinzaParado : c.cor;
    // The glow: the ring's colour fading out over kBrilhoAnel past its edge.
    cairo_pattern_t* brilho = cairo_pattern_create_radial(c.x, c.y, r, c.x, c.y, r + kBrilhoAnel);
    cairo_pattern_add_color_stop_rgba(brilho, 0, canal(c.cor.r), canal(c.cor.g), canal(c.cor.b), 0.2);
    cairo_pattern_add_color_stop_rgba(brilho, 0.5, canal(c.cor.r), canal(c.cor.g), canal(c.cor.b), 0.06);
    cairo_pattern_add_color_stop_rgba(brilho, 1, canal(c.cor.r), canal(c.cor.g), canal(c.cor.b), 0);
    cairo_set_source(cr, brilho);
    cairo_arc(cr, c.x, c.y, r + kBrilhoAnel, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_pattern_destroy(brilho);
    // The theme's outline, so the ring shows on any page.
    cairo_arc(cr, c.x, c.y, r + kContorno / 2, 0, 2 * std::numbers::pi);
    cairo_set_line_width(cr, kContorno);
    if (escuro)
        cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
    else
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_stroke(cr);
    // The ring itself (a full dot when its border reaches the middle).
    cairo_arc(cr, c.x, c.y, r - borda / 2, 0, 2 * std::numbers::pi);
    cairo_set_line_width(cr, borda);
    fonte(cr, cor, 1);
    cairo_stroke(cr);
    if (c.miolo > 0) {
        cairo_arc(cr, c.x, c.y, c.miolo / 2, 0, 2 * std::numbers::pi);
        fonte(cr, c.cor, c.pinca ? 0.9 : 0.55);
        cairo_fill(cr);
    }
}

// Everything one cursor paints, in whole logical pixels, with a pixel to spare for the anti-aliasing.
cairo_rectangle_int_t limites(const CursorDesenhado& c) {
    const double alcance = forma_do_anel(c).diametro / 2 + std::max(kBrilhoAnel, kContorno) + 1;
    double x0 = c.x - alcance, y0 = c.y - alcance, x1 = c.x + alcance, y1 = c.y + alcance;
    if (c.moldura) {
        const auto& m = *c.moldura;
        const double d = kBrilhoMoldura + 1;
        x0 = std::min(x0, m.x - d);
        y0 = std::min(y0, m.y - d);
        x1 = std::max(x1, m.x + m.largura + d);
        y1 = std::max(y1, m.y + m.altura + d);
    }
    const int ix = static_cast<int>(std::floor(x0)), iy = static_cast<int>(std::floor(y0));
    return {ix, iy, static_cast<int>(std::ceil(x1)) - ix, static_cast<int>(std::ceil(y1)) - iy};
}

gboolean ao_desenhar(GtkWidget*, cairo_t* cr, gpointer d) {
    auto* l = static_cast<Ligacao*>(d);
    auto it = l->e->janelas.find(l->rotulo);
    if (it == l->e->janelas.end() || it->second.cursores.empty()) return FALSE;
    const JanelaGtk& j = it->second;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // The frames lie under every ring, as in the shell page.
    for (const auto& c : j.cursores)
        if (c.moldura) desenhar_moldura(cr, *c.moldura, c.cor);
    for (const auto& c : j.cursores) desenhar_anel(cr, c, j.cursores_escuro);
    cairo_restore(cr);
    return FALSE;
}

}  // namespace

void cursores_definir(EstadoGtk& e, const std::string& rotulo, JanelaGtk& j, std::vector<CursorDesenhado> cursores,
                      bool escuro) {
    if (cursores == j.cursores && escuro == j.cursores_escuro) return;
    if (!j.cursores_ligados) {
        // After the window's own handler, which has drawn the page: the cursors lie over it.
        g_signal_connect_data(j.janela, "draw", G_CALLBACK(ao_desenhar), new Ligacao{&e, rotulo},
                              +[](gpointer d, GClosure*) { delete static_cast<Ligacao*>(d); }, G_CONNECT_AFTER);
        j.cursores_ligados = true;
    }
    // Only where a cursor was or now is gets painted again: the rest of the window keeps its frame.
    cairo_region_t* sujo = cairo_region_create();
    for (const auto* lista : {&j.cursores, &cursores})
        for (const auto& c : *lista) {
            const auto r = limites(c);
            cairo_region_union_rectangle(sujo, &r);
        }
    j.cursores = std::move(cursores);
    j.cursores_escuro = escuro;
    gtk_widget_queue_draw_region(j.janela, sujo);
    cairo_region_destroy(sujo);
}

}  // namespace plataforma::gtk
