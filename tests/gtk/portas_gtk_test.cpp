// The ports the engine refuses: a web address on one of them gets the failure page that says so.
#include "plataforma/gtk/estado_gtk.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PortasGtk, SoAsPortasDeOutrosServicos) {
    const struct {
        const char* uri;
        bool recusada;
    } casos[] = {
        {"http://127.0.0.1:9/", true},
        {"https://exemplo.com:25/correio", true},
        {"HTTP://exemplo.com:6000/", true},
        {"http://[::1]:10080/x", true},
        {"http://exemplo.com:1/", true},
        {"http://exemplo.com/", false},
        {"http://exemplo.com:80/", false},
        {"https://exemplo.com:443/", false},
        {"http://127.0.0.1:8080/", false},
        {"http://exemplo.com:10081/", false},
        {"http://exemplo.com:65536/", false},
        {"ftp://exemplo.com:21/", false},
        {"about:blank", false},
        {"nada", false},
        {"", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(plataforma::gtk::porta_recusada(c.uri), c.recusada);
    }
}

}  // namespace
