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
TEST_F(DownloadsSemGesto, ADownloadStopsAsFailedKeepingItsFileWhenTheDiskFallsUnderTheMargin) {
    const auto caminho = comecar("https://ex.com/grande", "g.bin", 10'000'000);
    ASSERT_TRUE(caminho);
    const auto operacao = op();
    motor().progresso(operacao, 1000, 10'000'000);
    EXPECT_EQ(registro(1).estado, "baixando");
    ASSERT_FALSE(espaco_perguntado.empty());
    EXPECT_EQ(espaco_perguntado.back(), baixados) << "the disk of the download's own folder";
    // Looked at no more often than the interval: a report just after finds nothing new even on a full disk.
    espaco_livre = downloads::kEspacoLivreMinimo - 1;
    const auto perguntas = espaco_perguntado.size();
    motor().progresso(operacao, 2000, 10'000'000);
    EXPECT_EQ(espaco_perguntado.size(), perguntas);
    EXPECT_EQ(registro(1).estado, "baixando");
    relogio.avancar(downloads::kIntervaloEspaco);
    motor().progresso(operacao, 3000, 10'000'000);
    const auto r = registro(1);
    EXPECT_EQ(r.estado, "falhou");
    EXPECT_EQ(r.motivo, downloads::kMotivoSemEspaco);
    EXPECT_EQ(r.recebidos, 3000);
    EXPECT_EQ(r.caminho, *caminho) << "the file stays where it was";
    EXPECT_EQ(r.fim, kAgora + downloads::kIntervaloEspaco.count());
    const auto log = motor().registro();
    EXPECT_NE(std::find(log.begin(), log.end(), "interromper " + std::to_string(operacao)), log.end());
    EXPECT_EQ(eventos("download").back()["estado"], "falhou");
    EXPECT_NE(arquivo_json().find(std::string(downloads::kMotivoSemEspaco)), std::string::npos);
    // Later reports of the stopped operation change nothing.
    mudar(operacao, FaseDownload::interrompido, 26);
    EXPECT_EQ(registro(1).estado, "falhou");
}

TEST_F(DownloadsSemGesto, TheMarginsEdgeAndAnUnknownFreeSpace) {
    struct Caso {
        const char* nome;
        std::optional<std::uint64_t> livre;
        const char* estado;
    };
    const Caso casos[] = {
        {"exactly the margin", downloads::kEspacoLivreMinimo, "baixando"},      // boundary
        {"one byte under", downloads::kEspacoLivreMinimo - 1, "falhou"},        // boundary
        {"the disk says nothing", std::nullopt, "baixando"},                     // unknown: it goes on
    };
    std::uint64_t id = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        espaco_livre = c.livre;
        ASSERT_TRUE(comecar("https://ex.com/" + std::to_string(++id), "g.bin"));
        motor().progresso(op(), 100, -1);
        EXPECT_EQ(registro(id).estado, c.estado);
    }
}

}  // namespace
