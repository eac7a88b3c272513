// The web contexts: the memory limit each web process gets for the machine's memory, and the one persistent
// context the process keeps (not WebKit's default, which cannot take memory-pressure rules).
#include "plataforma/gtk/estado_gtk.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ContextoGtk, LimiteDoProcessoWebSegueAMemoriaDaMaquina) {
    struct Caso {
        std::uint64_t total_mb, limite_mb;
    };
    for (const auto& c : {Caso{0, 384}, Caso{2048, 384}, Caso{3072, 384}, Caso{4096, 512}, Caso{8192, 1024},
                          Caso{16384, 2048}, Caso{65536, 2048}})
        EXPECT_EQ(plataforma::gtk::limite_processo_web_mb(c.total_mb), c.limite_mb) << c.total_mb << " MiB";
}

TEST(ContextoGtk, UmContextoPersistenteProprioPorProcesso) {
    WebKitWebContext* c = plataforma::gtk::contexto_do_processo();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(plataforma::gtk::contexto_do_processo(), c);
    EXPECT_NE(c, webkit_web_context_get_default());
    EXPECT_FALSE(webkit_web_context_is_ephemeral(c));
    WebKitWebContext* p = plataforma::gtk::contexto_privado_novo();
    EXPECT_TRUE(webkit_web_context_is_ephemeral(p));
    EXPECT_NE(p, c);
    g_object_unref(p);
}

}  // namespace
