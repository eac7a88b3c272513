// The memory watch's readings of /proc: a process's resident memory from its statm, and whether a process is one of
// our own web processes (the only ones the watch may end).
#include "plataforma/gtk/estado_gtk.hpp"

#include <gtest/gtest.h>

namespace {

using plataforma::gtk::limite_da_vista_mb;
using plataforma::gtk::olhada_seguinte;
using plataforma::gtk::processo_web_do_pai;
using plataforma::gtk::residente_mb_de_statm;

TEST(MemoriaGtk, ResidenteDoStatm) {
    const struct {
        const char* nome;
        std::string_view statm;
        std::uint64_t pagina;
        std::optional<std::uint64_t> mb;
    } casos[] = {
        {"2560 páginas de 4 KiB", "912345 2560 300 1 0 4000 0\n", 4096, 10},
        {"páginas grandes", "10 3 1 1 0 1 0\n", 2 * 1024 * 1024, 6},
        {"arredonda para baixo", "10 255 0 0 0 0 0", 4096, 0},
        {"nada residente", "0 0 0 0 0 0 0", 4096, 0},
        {"vazio", "", 4096, std::nullopt},
        {"um campo só", "123", 4096, std::nullopt},
        {"não é número", "123 abc 0", 4096, std::nullopt},
        {"sem tamanho de página", "1 2 3", 0, std::nullopt},
        {"tanto que estoura", "1 18446744073709551615 0", 4096, UINT64_MAX / (1024 * 1024)},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(residente_mb_de_statm(c.statm, c.pagina), c.mb);
    }
}

TEST(MemoriaGtk, SoProcessosWebDestePai) {
    const struct {
        const char* nome;
        std::string_view stat;
        bool nosso;
    } casos[] = {
        {"processo web filho", "4321 (WebKitWebProces) S 42 4321 42 0 -1 4194560 1", true},
        {"parado", "4321 (WebKitWebProces) R 42 1 1", true},
        {"filho de outro", "4321 (WebKitWebProces) S 43 4321 42", false},
        {"pai com mais algarismos", "4321 (WebKitWebProces) S 420 4321 42", false},
        {"outro programa", "4321 (qel) S 42 4321 42", false},
        {"o de rede", "4321 (WebKitNetworkPr) S 42 4321 42", false},
        {"nome com parênteses", "4321 (WebKitWebProces) S 1) S 42 1", false},
        {"sem nome", "4321 S 42", false},
        {"vazio", "", false},
        {"cortado", "4321 (WebKitWebProces) S", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(processo_web_do_pai(c.stat, 42), c.nosso);
    }
}

// regression: the office tab of a 50 MB deck passed the sites' 2 GiB and was ended, with what the person had typed.
TEST(MemoriaGtk, NossasPaginasNumaAbaPodemMaisQueUmSite) {
    const struct {
        const char* nome;
        std::uint64_t total_mb;
        std::string_view endereco;
        std::uint64_t limite_mb;
    } casos[] = {
        {"um site, 24 GB", 24 * 1024, "https://exemplo.com/", 2048},
        {"um site, 8 GB", 8 * 1024, "http://127.0.0.1:9/", 1024},
        {"um site, 2 GB", 2 * 1024, "https://exemplo.com/", 384},
        {"o escritório, 24 GB", 24 * 1024, "qel://app/office/index.html?tipo=apresentacao", 12 * 1024},
        {"o escritório, 8 GB", 8 * 1024, "qel://app/office/index.html?tipo=doc", 4 * 1024},
        {"o escritório, 512 MB: nunca menos que um site", 512, "qel://app/office/index.html", 384},
        {"um site que se diz nosso no caminho", 24 * 1024, "https://x.exemplo/qel://app/", 2048},
        {"outro esquema com o nome", 24 * 1024, "qel://appx/", 2048},
        {"sem endereço ainda", 24 * 1024, "", 2048},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(limite_da_vista_mb(c.total_mb, c.endereco), c.limite_mb);
    }
}

// A process is looked at again as soon as a page allocating 2 GB/s could have reached its limit, and at least every
// quarter second once it is that close; far below its limit (an idle site), once a second.
TEST(MemoriaGtk, AVigiaOlhaMaisVezesQuantoMaisPertoDoLimite) {
    using std::chrono::milliseconds;
    const struct {
        const char* nome;
        std::optional<std::uint64_t> uso_mb;
        std::uint64_t limite_mb;
        milliseconds espera;
    } casos[] = {
        {"um site ocioso, longe do limite", 50, 2048, milliseconds(999)},
        {"nada usado, limite enorme: no máximo um segundo", 0, 12 * 1024, milliseconds(1000)},
        {"no meio do caminho", 1000, 2048, milliseconds(524)},
        {"perto do limite", 1600, 2048, milliseconds(250)},
        {"no limite", 2048, 2048, milliseconds(250)},
        {"passou do limite", 4000, 2048, milliseconds(250)},
        {"uso ilegível", std::nullopt, 2048, milliseconds(250)},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(olhada_seguinte(c.uso_mb, c.limite_mb), c.espera);
    }
}

}  // namespace
