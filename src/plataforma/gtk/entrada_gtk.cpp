// Operating-system input on X11 through the XTest extension, over a connection of its own (main thread only).
//
// Typing: X11 types key codes, not characters. A character whose keysym is on the keyboard map is typed with its
// key code and the Shift / AltGr levels it sits at. Any other character gets a spare key code (one the map leaves
// empty) bound to its keysym for the stroke. The bindings are undone a moment later, not at once: a client reads
// the new map only when it handles the key event, and by then an immediate restore would already have removed the
// character. Until then a character typed again reuses its binding.
#include "base/texto.hpp"
#include "plataforma/gtk/estado_gtk.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace plataforma::gtk {

namespace {

// How long a temporary binding stays after its last stroke.
constexpr guint kDesfazerMapaMs = 200;
constexpr std::int32_t kEntalhe = 120;

// The keysym that types a code point; 0 for control characters that type nothing.
KeySym keysym_de(char32_t cp) {
    if (cp == U'\n' || cp == U'\r') return XK_Return;
    if (cp == U'\t') return XK_Tab;
    if (cp == 0x08) return XK_BackSpace;
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;
    // Latin-1 keysyms are the code points themselves; the rest have Unicode keysyms.
    if (cp < 0x100) return cp;
    return 0x01000000 | cp;
}

KeySym keysym_da_tecla(Entrada::Tecla t) {
    switch (t) {
        case Entrada::Tecla::tab:
            return XK_Tab;
        case Entrada::Tecla::enter:
            return XK_Return;
        case Entrada::Tecla::apagar:
            return XK_BackSpace;
        case Entrada::Tecla::direita:
            return XK_Right;
        case Entrada::Tecla::esquerda:
            return XK_Left;
    }
    return XK_Return;
}

class EntradaGtk final : public Entrada {
public:
    EntradaGtk() {
        m_x = XOpenDisplay(nullptr);
        if (!m_x) return;
        int evento = 0, erro = 0, maior = 0, menor = 0;
        m_xtest = XTestQueryExtension(m_x, &evento, &erro, &maior, &menor);
        m_raiz = DefaultRootWindow(m_x);
        XDisplayKeycodes(m_x, &m_codigo_min, &m_codigo_max);
    }
    ~EntradaGtk() override {
        if (!m_x) return;
        if (m_fonte) g_source_remove(m_fonte);
        desfazer_mapa();
        XCloseDisplay(m_x);
    }

    std::optional<PontoTela> cursor() override {
        if (!m_x) return std::nullopt;
        Window raiz = 0, filha = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mascara = 0;
        if (!XQueryPointer(m_x, m_raiz, &raiz, &filha, &rx, &ry, &wx, &wy, &mascara)) return std::nullopt;
        return PontoTela{rx, ry};
    }
    void cursor_mover(PontoTela p) override {
        if (!m_x) return;
        XWarpPointer(m_x, None, m_raiz, 0, 0, 0, 0, p.x, p.y);
        XFlush(m_x);
    }
    void clicar(Botao b) override {
        if (!m_x || !m_xtest) return;
        const unsigned botao = b == Botao::direito ? 3 : 1;
        XTestFakeButtonEvent(m_x, botao, True, CurrentTime);
        XTestFakeButtonEvent(m_x, botao, False, CurrentTime);
        XFlush(m_x);
    }
    // One notch is one press of button 4 (up) or 5 (down). What is left below a notch waits for the next turn
    // in the same direction, so small steps add up instead of being lost.
    void rolar(std::int32_t delta) override {
        if (!m_x || !m_xtest || delta == 0) return;
        if ((delta > 0) != (m_resto_roda > 0)) m_resto_roda = 0;
        const std::int64_t total = static_cast<std::int64_t>(m_resto_roda) + delta;
        const std::int64_t entalhes = total / kEntalhe;
        m_resto_roda = static_cast<std::int32_t>(total - entalhes * kEntalhe);
        const unsigned botao = entalhes > 0 ? 4 : 5;
        for (std::int64_t i = 0; i < (entalhes > 0 ? entalhes : -entalhes); ++i) {
            XTestFakeButtonEvent(m_x, botao, True, CurrentTime);
            XTestFakeButtonEvent(m_x, botao, False, CurrentTime);
        }
        XFlush(m_x);
    }
    void teclar(std::string_view texto, std::optional<Tecla> tecla) override {
        if (!m_x || !m_xtest) return;
        bool algo = false;
        // A byte that starts no valid sequence types U+FFFD, as the other back ends' conversion does.
        for (const char32_t cp : base::texto::busca_caracteres(texto)) {
            if (const KeySym ks = keysym_de(cp)) algo |= digitar(ks);
        }
        if (tecla) algo |= digitar(keysym_da_tecla(*tecla));
        if (algo) XFlush(m_x);
    }

private:
    struct Lugar {
        KeyCode codigo = 0;
        int nivel = 0;  // 0 plain, 1 Shift, 2 AltGr, 3 Shift+AltGr
    };

    // Where the keysym sits on the current map, in the first group.
    std::optional<Lugar> achar(KeySym ks) {
        for (int c = m_codigo_min; c <= m_codigo_max; ++c)
            for (int nivel = 0; nivel < 4; ++nivel)
                if (XkbKeycodeToKeysym(m_x, static_cast<KeyCode>(c), 0, nivel) == ks)
                    return Lugar{static_cast<KeyCode>(c), nivel};
        return std::nullopt;
    }

    void apertar(KeyCode c, bool baixo) { XTestFakeKeyEvent(m_x, c, baixo ? True : False, CurrentTime); }

    bool digitar(KeySym ks) {
        if (auto t = m_temporarias.find(ks); t != m_temporarias.end()) {
            golpe(t->second, {});
            adiar_desfazer();
            return true;
        }
        if (auto l = achar(ks)) {
            std::vector<KeyCode> mods;
            if (l->nivel & 1) mods.push_back(XKeysymToKeycode(m_x, XK_Shift_L));
            if (l->nivel & 2) mods.push_back(XKeysymToKeycode(m_x, XK_ISO_Level3_Shift));
            bool mods_ok = true;
            for (auto m : mods) mods_ok &= m != 0;
            if (mods_ok) {
                golpe(l->codigo, mods);
                return true;
            }
        }
        const auto livre = codigo_livre();
        if (!livre) return false;
        KeySym par[2] = {ks, ks};
        XChangeKeyboardMapping(m_x, *livre, 2, par, 1);
        XSync(m_x, False);
        m_temporarias.emplace(ks, *livre);
        golpe(*livre, {});
        adiar_desfazer();
        return true;
    }

    void golpe(KeyCode c, const std::vector<KeyCode>& mods) {
        for (auto m : mods) apertar(m, true);
        apertar(c, true);
        apertar(c, false);
        for (auto it = mods.rbegin(); it != mods.rend(); ++it) apertar(*it, false);
    }

    // A key code with nothing bound, from the top of the range, not already lent. When every spare one is lent,
    // the oldest binding is undone first (its stroke has long been sent).
    std::optional<KeyCode> codigo_livre() {
        int por_codigo = 0;
        const int n = m_codigo_max - m_codigo_min + 1;
        KeySym* mapa = XGetKeyboardMapping(m_x, static_cast<KeyCode>(m_codigo_min), n, &por_codigo);
        if (!mapa) return std::nullopt;
        std::optional<KeyCode> achado;
        for (int c = m_codigo_max; c >= m_codigo_min && !achado; --c) {
            bool vazio = true;
            for (int k = 0; k < por_codigo; ++k) vazio &= mapa[(c - m_codigo_min) * por_codigo + k] == NoSymbol;
            if (vazio) achado = static_cast<KeyCode>(c);
        }
        XFree(mapa);
        if (!achado && !m_temporarias.empty()) {
            desfazer_mapa();
            return codigo_livre();
        }
        return achado;
    }

    void adiar_desfazer() {
        if (m_fonte) g_source_remove(m_fonte);
        m_fonte = g_timeout_add(
            kDesfazerMapaMs,
            +[](gpointer d) -> gboolean {
                auto* eu = static_cast<EntradaGtk*>(d);
                eu->m_fonte = 0;
                eu->desfazer_mapa();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    void desfazer_mapa() {
        if (m_temporarias.empty()) return;
        for (const auto& [ks, codigo] : m_temporarias) {
            KeySym vazio[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(m_x, codigo, 2, vazio, 1);
        }
        m_temporarias.clear();
        XSync(m_x, False);
    }

    Display* m_x = nullptr;
    bool m_xtest = false;
    Window m_raiz = 0;
    int m_codigo_min = 8, m_codigo_max = 255;
    std::int32_t m_resto_roda = 0;
    std::map<KeySym, KeyCode> m_temporarias;  // keysym -> the spare key code lent to it
    guint m_fonte = 0;                        // the pending undo of the lent codes
};

}  // namespace

std::unique_ptr<Entrada> entrada_criar() { return std::make_unique<EntradaGtk>(); }

}  // namespace plataforma::gtk
