// Downloads a page starts without the person's gesture (the question, its answers) and downloads stopped before
// the disk fills, on the fake engine.
#include "comum.hpp"

#include "downloads/pergunta.hpp"

namespace {

using namespace qel;
using plataforma::FaseDownload;
using DownloadsSemGesto = testes::DownloadsFalsos;
using Tipo = plataforma::falsa::Recebido::Tipo;

// regression: three hidden frames of one page downloaded 2.2 GB, one file after another, with nobody asking.
TEST_F(DownloadsSemGesto, APagesFirstDownloadWithoutAGestureGoesTheNextOnesWaitForOneQuestion) {
    const auto sem_gesto = [&](const std::string& url, const std::string& webview = kAba) {
        return comecar(url, "f.bin", -1, webview, "", false);
    };
    EXPECT_TRUE(sem_gesto("https://anuncio.example/1")) << "the first goes";
    const auto op1 = op();
    EXPECT_FALSE(sem_gesto("https://anuncio.example/2"));
    const auto op2 = op();
    EXPECT_FALSE(sem_gesto("https://anuncio.example/3"));
    const auto op3 = op();
    const auto log = motor().registro();
    EXPECT_NE(std::find(log.begin(), log.end(), "espera " + std::to_string(op2)), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "espera " + std::to_string(op3)), log.end());
    EXPECT_EQ(est()->listar(false).size(), 1u) << "nothing written nor recorded for the ones that wait";
    // One question, told again with the count as another joins it.
    const auto perguntas = eventos(std::string(downloads::kEventoPergunta));
    ASSERT_EQ(perguntas.size(), 2u);
    EXPECT_EQ(perguntas[0]["id"], perguntas[1]["id"]);
    EXPECT_EQ(perguntas[1]["quantos"], 2);
    EXPECT_EQ(perguntas[1]["site"], "pagina.com.br");
    EXPECT_EQ(perguntas[1]["rotulo"], kAba);
    EXPECT_EQ(perguntas[1]["nome"], "f.bin");
    // A click of the person still downloads at once.
    EXPECT_TRUE(comecar("https://anuncio.example/clicado"));
    EXPECT_EQ(eventos(std::string(downloads::kEventoPergunta)).size(), 2u);

    // Yes: the waiting ones get their records and files, and later ones of the page go unasked.
    const std::string corpo = R"({"id":)" + perguntas[0]["id"].dump() + R"(,"permitir":true})";
    ASSERT_EQ(chamar("download_responder", corpo).tipo, Tipo::json);
    const auto depois = motor().registro();
    std::vector<std::string> decididos;
    for (const auto& l : depois)
        if (l.starts_with("decidir ")) decididos.push_back(l);
    ASSERT_EQ(decididos.size(), 2u);
    EXPECT_TRUE(decididos[0].starts_with("decidir " + std::to_string(op2) + " " + baixados.string())) << decididos[0];
    EXPECT_TRUE(decididos[1].starts_with("decidir " + std::to_string(op3) + " " + baixados.string())) << decididos[1];
    EXPECT_EQ(est()->listar(false).size(), 4u);
    EXPECT_TRUE(sem_gesto("https://anuncio.example/4"));
    EXPECT_EQ(chamar("download_responder", corpo).texto, downloads::kErroPerguntaRespondida) << "answered once";
    (void)op1;
}

TEST_F(DownloadsSemGesto, NoCancelsTheWaitingOnesAndRefusesTheLaterOnesOfThatPageOnly) {
    ASSERT_TRUE(plat.webviews().criar("site-2-beef", "main", plataforma::OpcoesWebview{.url = kPagina}));
    plat.downloads().instalar("site-2-beef");
    const auto sem_gesto = [&](const std::string& url, const std::string& webview = kAba) {
        return comecar(url, "f.bin", -1, webview, "", false);
    };
    ASSERT_TRUE(sem_gesto("https://x.example/1"));
    ASSERT_FALSE(sem_gesto("https://x.example/2"));
    const auto esperando = op();
    const auto id = eventos(std::string(downloads::kEventoPergunta)).back()["id"].dump();
    ASSERT_EQ(chamar("download_responder", R"({"id":)" + id + R"(,"permitir":false})").tipo, Tipo::json);
    const auto log = motor().registro();
    EXPECT_NE(std::find(log.begin(), log.end(), "decidir " + std::to_string(esperando) + " recusar"), log.end());
    EXPECT_FALSE(sem_gesto("https://x.example/3"));
    EXPECT_EQ(eventos(std::string(downloads::kEventoPergunta)).size(), 1u) << "refused unasked";
    EXPECT_TRUE(comecar("https://x.example/clicado")) << "a click still downloads";
    // The same site in another tab is another page: its first download goes.
    EXPECT_TRUE(sem_gesto("https://x.example/4", "site-2-beef"));
    EXPECT_EQ(est()->listar(false).size(), 3u);
}

TEST_F(DownloadsSemGesto, APageMayKeepOnlySoManyWaiting) {
    ASSERT_TRUE(comecar("https://x.example/0", "f.bin", -1, kAba, "", false));
    for (std::size_t i = 1; i <= downloads::kMaxEsperando + 3; ++i)
        EXPECT_FALSE(comecar("https://x.example/" + std::to_string(i), "f.bin", -1, kAba, "", false));
    std::size_t esperas = 0;
    for (const auto& l : motor().registro()) esperas += l.starts_with("espera ");
    EXPECT_EQ(esperas, downloads::kMaxEsperando);
    EXPECT_EQ(motor().vivas().size(), 1 + downloads::kMaxEsperando) << "the ones past the cap were cancelled";
}

// ---- the disk's free space ----

// regression: nothing bounded a download's bytes or the free space left.
TEST_F(DownloadsSemGesto, ADownloadStopsAsFailedKeepingItsFileWhenWhatIsLeftOfItNoLongerFits) {
    constexpr std::int64_t kTotal = 10'000'000;
    const auto caminho = comecar("https://ex.com/grande", "g.bin", kTotal);
    ASSERT_TRUE(caminho);
    const auto operacao = op();
    motor().progresso(operacao, 1000, kTotal);
    EXPECT_EQ(registro(1).estado, "baixando");
    ASSERT_FALSE(espaco_perguntado.empty());
    EXPECT_EQ(espaco_perguntado.back(), baixados) << "the disk of the download's own folder";
    // Looked at no more often than the interval: a report just after finds nothing new even on a full disk.
    EXPECT_EQ(downloads::espaco_necessario(2000, kTotal), std::uint64_t(kTotal - 2000) + downloads::kMargemEspaco);
    // Something else fills the disk: the margin is left, and less than what the download still needs.
    espaco_livre = downloads::kMargemEspaco;
    const auto perguntas = espaco_perguntado.size();
    motor().progresso(operacao, 2000, kTotal);
    EXPECT_EQ(espaco_perguntado.size(), perguntas);
    EXPECT_EQ(registro(1).estado, "baixando");
    relogio.avancar(downloads::kIntervaloEspaco);
    motor().progresso(operacao, 3000, kTotal);
    const auto r = registro(1);
    EXPECT_EQ(r.estado, "falhou");
    EXPECT_EQ(r.motivo, downloads::espaco_motivo(downloads::espaco_necessario(3000, kTotal), downloads::kMargemEspaco));
    EXPECT_EQ(r.recebidos, 3000);
    EXPECT_EQ(r.caminho, *caminho) << "the file stays where it was";
    EXPECT_EQ(r.fim, kAgora + downloads::kIntervaloEspaco.count());
    const auto log = motor().registro();
    EXPECT_NE(std::find(log.begin(), log.end(), "interromper " + std::to_string(operacao)), log.end());
    EXPECT_EQ(eventos("download").back()["estado"], "falhou");
    EXPECT_NE(arquivo_json().find("Sem espaço no disco: o download precisa de 41,6 MB livres e só há 32,0 MB"),
              std::string::npos);
    // Later reports of the stopped operation change nothing.
    mudar(operacao, FaseDownload::interrompido, 26);
    EXPECT_EQ(registro(1).estado, "falhou");
}

TEST_F(DownloadsSemGesto, WhatADownloadNeedsFreeIsWhatIsLeftOfItAndTheMargin) {
    constexpr std::uint64_t kMiB = 1u << 20;
    constexpr std::uint64_t kMargem = downloads::kMargemEspaco;
    struct Caso {
        const char* nome;
        std::int64_t total;  // -1: the server did not say
        std::int64_t recebidos;
        std::optional<std::uint64_t> livre;
        const char* estado;
    };
    const Caso casos[] = {
        // regression: every download stopped under 1 GiB free, a 5 MB file on a disk with 200 MB free included.
        {"a small file on a nearly full disk", 5'000'000, 100, 200 * kMiB, "baixando"},          // valid
        {"what is left and the margin, exactly", 5'000'000, 100, 5'000'000 - 100 + kMargem, "baixando"},  // boundary
        {"one byte under that", 5'000'000, 100, 5'000'000 - 100 + kMargem - 1, "falhou"},        // boundary
        {"most of it already here", 5'000'000, 4'999'000, 1000 + kMargem, "baixando"},           // boundary
        {"a file larger than the disk", std::int64_t{4} << 30, 100, std::uint64_t{3} << 30, "falhou"},  // invalid
        {"unknown size, the margin free", -1, 100, kMargem, "baixando"},                          // boundary
        {"unknown size, under the margin", -1, 100, kMargem - 1, "falhou"},                      // boundary
        {"unknown size, a roomy disk", -1, 100, 300 * kMiB, "baixando"},                          // valid
        {"the disk says nothing", 5'000'000, 100, std::nullopt, "baixando"},                      // unknown: it goes on
    };
    std::uint64_t id = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        espaco_livre = c.livre;
        ASSERT_TRUE(comecar("https://ex.com/" + std::to_string(++id), "g.bin", c.total));
        motor().progresso(op(), c.recebidos, c.total);
        const auto d = registro(id);
        EXPECT_EQ(d.estado, c.estado);
        if (d.estado == "falhou") {
            EXPECT_EQ(d.motivo, downloads::espaco_motivo(downloads::espaco_necessario(c.recebidos, c.total), *c.livre));
            EXPECT_TRUE(d.motivo.starts_with("Sem espaço no disco: o download precisa de ")) << d.motivo;
        }
    }
}

TEST_F(DownloadsSemGesto, TheReasonSaysTheRoomNeededInTheSizesThePanelShows) {
    constexpr std::uint64_t kMiB = 1u << 20;
    struct Caso {
        std::uint64_t necessario, livre;
        const char* texto;
    };
    const Caso casos[] = {
        {32 * kMiB, 0, "precisa de 32,0 MB livres e só há 0,0 MB"},
        {32 * kMiB + 1, 32 * kMiB - 1, "precisa de 32,1 MB livres e só há 31,9 MB"},  // rounded up for the need, down for the room
        {std::uint64_t{5} << 30, 3 * kMiB / 2, "precisa de 5,00 GB livres e só há 1,5 MB"},
        {(std::uint64_t{1} << 30) + 1, (std::uint64_t{1} << 30) - 1, "precisa de 1,01 GB livres e só há 1023,9 MB"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_NE(downloads::espaco_motivo(c.necessario, c.livre).find(c.texto), std::string::npos)
            << downloads::espaco_motivo(c.necessario, c.livre);
    }
}

}  // namespace
