// The limits on what site messages make the host do, on the fake clock: state messages coalesced per key, each
// tab's budget of messages and bytes per second (a small bucket), the one budget of all tabs together with its
// reserve for quiet tabs, and the one line per tab and second that tells of the drops.
#include "abas/limite.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qel::abas {
namespace {

using namespace std::chrono_literals;

struct Limite : ::testing::Test {
    base::RelogioFalso relogio;
    std::vector<std::string> feitas;  // what ran, in order
    std::vector<std::string> linhas;  // the drop lines
    LimiteMensagens limite{relogio, [this](std::string_view l) { linhas.emplace_back(l); }};

    void estado(const std::string& aba, const std::string& chave, const std::string& nome, std::size_t bytes = 10) {
        limite.estado(aba, chave, bytes, [this, nome] { feitas.push_back(nome); });
    }
    void contado(const std::string& aba, const std::string& nome, std::size_t bytes = 10) {
        limite.contado(aba, bytes, [this, nome] { feitas.push_back(nome); });
    }
    using V = std::vector<std::string>;
};

TEST_F(Limite, EstadoVaiNaHoraEDepoisSoOUltimoDoIntervalo) {
    estado("a", "rolagem", "1");
    EXPECT_EQ(feitas, V{"1"}) << "the first goes at once";
    relogio.avancar(10ms);
    estado("a", "rolagem", "2");
    estado("a", "rolagem", "3");
    relogio.avancar(20ms);
    estado("a", "rolagem", "4");
    EXPECT_EQ(feitas, V{"1"});
    relogio.avancar(kIntervaloEstado - 30ms - 1ms);
    EXPECT_EQ(feitas, V{"1"}) << "boundary: 1 ms before the interval ends";
    relogio.avancar(1ms);
    EXPECT_EQ(feitas, (V{"1", "4"})) << "the latest, at the end of the first one's interval";
    // The one that went at the end of the interval starts the next interval.
    estado("a", "rolagem", "5");
    EXPECT_EQ(feitas, (V{"1", "4"}));
    relogio.avancar(kIntervaloEstado);
    EXPECT_EQ(feitas, (V{"1", "4", "5"}));
    // Idle for a whole interval: the next goes at once again.
    relogio.avancar(kIntervaloEstado);
    estado("a", "rolagem", "6");
    EXPECT_EQ(feitas, (V{"1", "4", "5", "6"}));
    const auto c = limite.contagem("a");
    EXPECT_EQ(c.entregues, 4u);
    EXPECT_EQ(c.substituidas, 2u);
    EXPECT_EQ(c.descartadas, 0u);
    EXPECT_TRUE(linhas.empty());
}

TEST_F(Limite, ChavesETabsNaoSeSubstituem) {
    // Two requests' answers of one tab (the hand cursor's and the voice's), and another tab's: none replaces another.
    estado("a", "alvos:mao", "a-mao");
    estado("a", "alvos:voz", "a-voz");
    estado("b", "alvos:mao", "b-mao");
    estado("a", "rolagem", "a-rolagem");
    EXPECT_EQ(feitas, (V{"a-mao", "a-voz", "b-mao", "a-rolagem"}));
}

TEST_F(Limite, ChavesDemaisSaoDescartadasEAsOciosasDaoLugar) {
    for (std::size_t i = 0; i < kChavesEstado; ++i) estado("a", "alvos:" + std::to_string(i), "k" + std::to_string(i));
    EXPECT_EQ(feitas.size(), kChavesEstado);
    estado("a", "alvos:nova", "nova");  // every key is inside its interval: no room
    EXPECT_EQ(feitas.size(), kChavesEstado);
    EXPECT_EQ(limite.contagem("a").descartadas, 1u);
    // A key waiting for the end of its interval keeps its place; the idle ones make room.
    estado("a", "alvos:0", "k0-de-novo");
    relogio.avancar(kIntervaloEstado);
    EXPECT_EQ(feitas.back(), "k0-de-novo");
    estado("a", "alvos:0", "k0-pendente");
    estado("a", "alvos:nova", "nova");
    EXPECT_EQ(feitas.back(), "nova");
    relogio.avancar(kIntervaloEstado);
    EXPECT_EQ(feitas.back(), "k0-pendente");
}

TEST_F(Limite, OrcamentoDeMensagensPorSegundo) {
    for (std::uint32_t i = 0; i < kMensagensNaFolga + 50; ++i) contado("a", std::to_string(i));
    EXPECT_EQ(feitas.size(), kMensagensNaFolga) << "a full bucket: a tenth of a second's worth, then nothing";
    EXPECT_EQ(limite.contagem("a").descartadas, 50u);
    // It fills back at its rate: 25 ms give a fortieth of a second's worth.
    relogio.avancar(25ms);
    for (int i = 0; i < 100; ++i) contado("a", "depois");
    EXPECT_EQ(feitas.size(), kMensagensNaFolga + kMensagensPorSegundo / 40);
    // Another tab has its own budget.
    contado("b", "b");
    EXPECT_EQ(feitas.back(), "b");
    // A long quiet fills it to the bucket's size, no more.
    relogio.avancar(10s);
    feitas.clear();
    for (std::uint32_t i = 0; i < kMensagensPorSegundo; ++i) contado("a", "cheio");
    EXPECT_EQ(feitas.size(), kMensagensNaFolga);
    // Over a second, posting without pause, the rate is what goes.
    feitas.clear();
    for (int ms = 0; ms < 1000; ++ms) {
        relogio.avancar(1ms);
        for (int i = 0; i < 10; ++i) contado("a", "laço");
    }
    EXPECT_EQ(feitas.size(), kMensagensPorSegundo);
}

TEST_F(Limite, OrcamentoDeBytesPorSegundo) {
    constexpr std::size_t kGrande = 256 * 1024;  // the longest message a site may post
    for (int i = 0; i < 40; ++i) contado("a", "g", kGrande);
    EXPECT_EQ(feitas, V{"g"}) << "a full bucket holds one of the longest messages, not two";
    contado("a", "resto", kBytesNaFolga - kGrande);  // exactly what is left
    contado("a", "pequena", 100);                    // no byte left
    EXPECT_EQ(feitas, (V{"g", "resto"}));
    // A millisecond gives back a thousandth of a second's worth of bytes: room for a small one.
    relogio.avancar(1ms);
    contado("a", "pequena", 100);
    EXPECT_EQ(feitas.back(), "pequena");
    relogio.avancar(1s);
    feitas.clear();
    contado("a", "exata", kBytesNaFolga);  // boundary: exactly a full bucket
    contado("a", "mais um byte", 1);
    EXPECT_EQ(feitas, V{"exata"});
    // Over a second, the longest messages go at the byte rate.
    feitas.clear();
    for (int ms = 0; ms < 1000; ++ms) {
        relogio.avancar(1ms);
        contado("a", "g", kGrande);
    }
    EXPECT_EQ(feitas.size(), kBytesPorSegundo / kGrande);
}

TEST_F(Limite, EstadoQueVaiTambemPagaOOrcamento) {
    // Coalescing alone would still let one message per key and interval go: the budget bounds those too.
    for (std::uint32_t i = 0; i < kMensagensNaFolga; ++i) contado("a", "c");
    estado("a", "rolagem", "agora");  // nothing left: dropped
    EXPECT_EQ(limite.contagem("a").descartadas, 1u);
    relogio.avancar(kIntervaloEstado);
    estado("a", "rolagem", "depois");  // the bucket gave back ten messages meanwhile
    EXPECT_EQ(feitas.back(), "depois");
    // The one that waits for its interval's end is dropped when the bucket cannot pay for it by then: a full
    // bucket's worth of bytes, after 300 KiB went (the interval gives back only half a bucket).
    estado("a", "rolagem", "pendente", kBytesNaFolga);
    contado("a", "grande", 300 * 1024);
    EXPECT_EQ(feitas.back(), "grande");
    relogio.avancar(kIntervaloEstado);
    EXPECT_EQ(std::count(feitas.begin(), feitas.end(), "pendente"), 0);
    EXPECT_EQ(limite.contagem("a").descartadas, 2u);
}

// However many tabs flood, the shell page gets what one tab alone may send it: over a second, three tabs posting
// without pause get one tab's rate through, of messages and of the longest messages' bytes.
TEST_F(Limite, TodasAsAbasJuntasTemOOrcamentoDeUma) {
    struct Caso {
        const char* nome;
        std::size_t bytes;
        std::size_t por_segundo;  // what goes in a second, all tabs together
    };
    const Caso casos[] = {
        {"small messages", 10, kMensagensPorSegundoTodas},
        {"the longest messages", 256 * 1024, kBytesPorSegundoTodos / (256 * 1024)},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        relogio.avancar(10s);  // every bucket full
        feitas.clear();
        // Their messages arrive interleaved, each tab first in turn.
        const char* abas[] = {"a", "b", "c"};
        for (int ms = 0; ms < 1000; ++ms) {
            relogio.avancar(1ms);
            for (int i = 0; i < 12; ++i) {
                const char* aba = abas[(ms + i) % 3];
                contado(aba, aba, c.bytes);
            }
        }
        // The buckets' first fill goes too, at most a tab's bucket: what is above the reserve.
        const std::size_t inicio = c.bytes == 10 ? kMensagensNaFolga : kBytesNaFolga / c.bytes;
        EXPECT_GE(feitas.size(), c.por_segundo);
        EXPECT_LE(feitas.size(), c.por_segundo + inicio);
        // Each tab got a share: none took it all.
        for (const char* aba : {"a", "b", "c"}) EXPECT_GT(std::count(feitas.begin(), feitas.end(), aba), 0) << aba;
    }
    EXPECT_GT(limite.contagem("a").descartadas_todas, 0u);
}

// A quiet tab's few messages still go while the others flood: the reserve of the shared bucket is kept for a tab
// whose own bucket is at least half full, which a flooding tab's never is.
TEST_F(Limite, UmaAbaQuietaPassaEnquantoOutrasInundam) {
    std::size_t quietas = 0;
    for (int ms = 0; ms < 2000; ++ms) {
        relogio.avancar(1ms);
        for (const char* aba : {"a", "b"})
            for (int i = 0; i < 10; ++i) contado(aba, aba, 1024);
        // Ten scroll reports a second and, once, an answer of 60 KiB.
        if (ms % 100 == 0) {
            contado("quieta", "quieta", 40);
            ++quietas;
        }
        if (ms == 1000) {
            contado("quieta", "resposta", 60 * 1024);
            ++quietas;
        }
    }
    EXPECT_EQ(static_cast<std::size_t>(std::count(feitas.begin(), feitas.end(), "quieta")) + std::count(feitas.begin(), feitas.end(), "resposta"),
              quietas) << "a message of the quiet tab was dropped";
    EXPECT_EQ(limite.contagem("quieta").descartadas, 0u);
    // The flooding tabs kept their buckets low and got the rest: the shared rate, less the quiet tab's share.
    const auto inundadas = std::count(feitas.begin(), feitas.end(), "a") + std::count(feitas.begin(), feitas.end(), "b");
    EXPECT_LE(inundadas, 2 * kMensagensPorSegundoTodas + kMensagensNaFolga);
    EXPECT_GE(inundadas, 2 * kMensagensPorSegundoTodas - static_cast<long>(quietas) - kReservaMensagens);
}

TEST_F(Limite, UmaLinhaPorAbaESegundoComQuantasForam) {
    for (std::uint32_t i = 0; i < kMensagensNaFolga + 30; ++i) contado("site-a", "x");
    relogio.avancar(kFolga);  // the budget of all tabs fills again: only site-b's own counts
    for (std::uint32_t i = 0; i < kMensagensNaFolga + 5; ++i) contado("site-b", "x");
    EXPECT_TRUE(linhas.empty()) << "the line tells of a whole second";
    relogio.avancar(kIntervaloLogDescartes);
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[0], "site-a: 30 mensagens do site descartadas (limite por aba: 200 mensagens e 4096 KiB por segundo; de "
                         "todas as abas juntas: 200 mensagens e 4096 KiB por segundo)");
    EXPECT_TRUE(linhas[1].starts_with("site-b: 5 mensagens do site descartadas")) << linhas[1];
    // A second without drops says nothing; the next drop starts a new line.
    relogio.avancar(3s);
    EXPECT_EQ(linhas.size(), 2u);
    for (std::uint32_t i = 0; i < 2 * kMensagensNaFolga; ++i) contado("site-a", "x");
    relogio.avancar(kIntervaloLogDescartes);
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_TRUE(linhas[2].starts_with("site-a: 20 mensagens")) << linhas[2];
}

TEST_F(Limite, AbaEsquecidaNaoEntregaMaisNada) {
    estado("a", "rolagem", "1");
    estado("a", "rolagem", "pendente");
    for (std::uint32_t i = 0; i < kMensagensNaFolga + 3; ++i) contado("a", "c");
    limite.esquecer("a");
    // Its last drops are told at once, as no timer of it is left to tell them.
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_TRUE(linhas[0].starts_with("a: 4 mensagens")) << linhas[0];
    // A new tab of the same label starts afresh; the earlier one's waiting message never goes.
    estado("a", "rolagem", "nova");
    relogio.avancar(2s);
    EXPECT_EQ(std::count(feitas.begin(), feitas.end(), "pendente"), 0);
    EXPECT_EQ(feitas.back(), "nova");
    EXPECT_EQ(linhas.size(), 1u);
    EXPECT_EQ(limite.contagem("a").entregues, 1u);
    EXPECT_EQ(limite.contagem("nenhuma").entregues, 0u);
}

TEST_F(Limite, UmDocumentoNovoNaoRecebeOQueOAnteriorDeixouEsperando) {
    estado("a", "alvos:s", "antigo-1");
    estado("a", "alvos:s", "antigo-pendente");
    estado("a", "rolagem", "rolagem-1");
    estado("a", "rolagem", "rolagem-pendente");
    estado("b", "rolagem", "b-1");
    estado("b", "rolagem", "b-pendente");
    limite.documento_novo("a");
    limite.documento_novo("nenhuma");  // a tab it does not know: nothing happens
    // The new document's own report waits for the interval the last one's started, and goes at its end.
    estado("a", "rolagem", "novo");
    relogio.avancar(kIntervaloEstado);
    EXPECT_EQ(feitas, (V{"antigo-1", "rolagem-1", "b-1", "novo", "b-pendente"}));
    // The budget is the one the tab had: a new document does not fill it.
    for (std::uint32_t i = 0; i < kMensagensNaFolga; ++i) contado("a", "c");
    limite.documento_novo("a");
    contado("a", "depois");
    EXPECT_NE(feitas.back(), "depois");
}

TEST(LimitePadroes, Padroes) {
    EXPECT_EQ(kIntervaloEstado, std::chrono::milliseconds(50));
    EXPECT_EQ(kChavesEstado, 4u);
    EXPECT_EQ(kMensagensPorSegundo, 200u);
    EXPECT_EQ(kBytesPorSegundo, 4u * 1024 * 1024);
    EXPECT_EQ(kMensagensNaFolga, 20u);
    EXPECT_EQ(kBytesNaFolga, 4u * 1024 * 1024 / 10);
    EXPECT_EQ(kMensagensPorSegundoTodas, 200u);
    EXPECT_EQ(kBytesPorSegundoTodos, 4u * 1024 * 1024);
    EXPECT_EQ(kReservaMensagens, 5u);
    EXPECT_EQ(kReservaBytes, 4u * 1024 * 1024 / 40);
    EXPECT_EQ(kIntervaloLogDescartes, std::chrono::seconds(1));
}

}  // namespace
}  // namespace qel::abas
