// The download manager's handlers on the fake engine: new records, repeats, the states, progress, the list's cap.
#include "comum.hpp"

#include "abas/estado.hpp"
#include "downloads/arquivo.hpp"

#include <sys/stat.h>

namespace {

using namespace qel;
using downloads::Download;
using plataforma::FaseDownload;
using DownloadsGerenciador = testes::DownloadsFalsos;
using Instancia = testes::DownloadsCaso;

// The slashes and leading dots of the suggested name do not survive, so the file lands directly in
// the download folder instead of climbing two levels out of it. The manager puts an empty file at
// the chosen path before any byte arrives, which is why the path must already exist here.
TEST_F(DownloadsGerenciador, ANewDownloadGetsARecordAReservedSafeFileAndAnEvent) {
    const auto destino = comecar("https://cdn.ex.com/f?id=1", "../../relatório.pdf", 5000, kAba, "application/pdf");
    ASSERT_TRUE(destino);
    EXPECT_EQ(*destino, (baixados / "_._relatório.pdf").string());
    EXPECT_TRUE(std::filesystem::exists(*destino)) << "the name is held by an empty file";
    const Download d = registro(1);
    EXPECT_EQ(d.url, "https://cdn.ex.com/f?id=1");
    EXPECT_EQ(d.nome, "_._relatório.pdf");
    EXPECT_EQ(d.caminho, *destino);
    EXPECT_EQ(d.site, "pagina.com.br") << "the page's site, not the file server's";
    EXPECT_EQ(d.total, 5000);
    EXPECT_EQ(d.recebidos, 0);
    EXPECT_EQ(d.estado, "baixando");
    EXPECT_EQ(d.inicio, kAgora);
    EXPECT_EQ(d.fim, 0);
    EXPECT_EQ(d.mime, "application/pdf");
    const auto ev = eventos("download");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0]["id"], 1);
    EXPECT_EQ(ev[0]["existe"], true);
    // The exact field count pins the shape of the payload: a field added to or removed from the
    // event makes this fail even if nothing else changes.
    EXPECT_EQ(ev[0].size(), 15u);
    // The text comes from arquivo_json(), which waits up to 20 seconds for a first write of the
    // list before opening the file, so the check does not race with the save.
    const auto lido = downloads::arquivo_ler(arquivo_json());
    ASSERT_TRUE(lido);
    ASSERT_EQ(lido->size(), 1u);
    // The same record said true for this field in the event above; whoever reads the file back has
    // to work out presence again.
    EXPECT_FALSE((*lido)[0].existe) << "presence is never stored";
}

TEST_F(DownloadsGerenciador, AWebviewThatDoesNotSayItsPageTakesTheDownloadsAddress) {
    // Created with empty options, so there is no page address to take a site from, unlike the tab
    // made in SetUp().
    ASSERT_TRUE(plat.webviews().criar("site-2-beef", "main", {}));
    plat.downloads().instalar("site-2-beef");
    ASSERT_TRUE(comecar("https://www.www.arquivos.org:81/x.zip", "x.zip", -1, "site-2-beef"));
    EXPECT_EQ(registro(1).site, "arquivos.org:81");
}

TEST_F(DownloadsGerenciador, TheSiteTabThatStartedADownloadHearsOfItEvenWhenItIsARepeat) {
    // SetUp() creates the webview but does not register it with the tab module; the notice depends
    // on this registration.
    abas::estado(app).registrar(kAba, {});
    ASSERT_TRUE(comecar("https://ex.com/a.zip"));
    EXPECT_FALSE(comecar("https://ex.com/a.zip")) << "a repeat";
    const auto ev = eventos("aba-baixou");
    // One event for the accepted download and one for the refused repeat.
    ASSERT_EQ(ev.size(), 2u);
    for (const auto& e : ev) EXPECT_EQ(e, (base::Json{{"rotulo", kAba}}));
    // A webview the tab module did not make (a popup) is told nothing.
    ASSERT_TRUE(plat.webviews().criar("site-2-beef", "main", {}));
    plat.downloads().instalar("site-2-beef");
    ASSERT_TRUE(comecar("https://ex.com/b.zip", "b.zip", -1, "site-2-beef"));
    EXPECT_EQ(eventos("aba-baixou").size(), 2u);
}

// Each row brings download 1 to some state in its own application, then asks for the same address
// again. A row that blocks must refuse the second request and point at record 1; a row that does
// not must end with two records.
TEST_F(DownloadsGerenciador, RepeatRules) {
    struct Caso {
        const char* nome;
        std::function<void(DownloadsGerenciador&)> preparar;  // leaves download 1 of kUrl in some state
        bool repete;
    };
    static constexpr const char* kUrl = "https://ex.com/a.zip";
    // The size is left unknown in these rows, so a completion with no bytes reported still counts
    // as completed. With an announced size of 100, the same report is judged incomplete in
    // TheStatesOfADownload.
    auto concluir = [](DownloadsGerenciador& t) { t.mudar(1, FaseDownload::concluido); };
    // The 30-minute limit is exclusive: a completion 1,799,999 ms old still blocks, one 1,800,000
    // ms old does not. Only a running download, or a recent completion whose file is still on
    // disk, blocks; paused, cancelled and failed ones do not.
    const Caso casos[] = {
        {"still downloading", [](DownloadsGerenciador&) {}, true},
        {"paused", [](DownloadsGerenciador& t) { t.mudar(1, FaseDownload::interrompido, 28); }, false},
        {"completed 29 min ago, file there", [&](DownloadsGerenciador& t) { concluir(t); t.avancar_ms(29 * 60'000); }, true},
        {"completed 1,799,999 ms ago", [&](DownloadsGerenciador& t) { concluir(t); t.avancar_ms(1'799'999); }, true},
        {"completed 30 min ago", [&](DownloadsGerenciador& t) { concluir(t); t.avancar_ms(1'800'000); }, false},
        {"completed, file deleted", [&](DownloadsGerenciador& t) { concluir(t); std::filesystem::remove(t.registro(1).caminho); }, false},
        {"cancelled", [](DownloadsGerenciador& t) { t.mudar(1, FaseDownload::interrompido, 26); }, false},
        {"failed", [](DownloadsGerenciador& t) { t.mudar(1, FaseDownload::interrompido, 12); }, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Instancia t;
        // The test framework prepares and cleans up only the outer fixture, so each row's instance
        // is set up here and torn down at the end of the loop by hand. A fresh instance also makes
        // the hard-coded record and operation number 1 valid.
        t.SetUp();
        ASSERT_TRUE(t.comecar(kUrl, "a.zip"));
        c.preparar(t);
        const auto segundo = t.comecar(kUrl, "a.zip");
        // An empty answer means that the manager chose no destination, which is how a refusal
        // shows to the engine.
        EXPECT_EQ(!segundo, c.repete);
        const auto rep = t.eventos("download-repetido");
        if (c.repete) {
            ASSERT_EQ(rep.size(), 1u);
            EXPECT_EQ(rep[0]["id"], 1);
            EXPECT_EQ(t.est()->listar().size(), 1u) << "a repeat makes no record";
        } else {
            EXPECT_TRUE(rep.empty());
            EXPECT_EQ(t.est()->listar().size(), 2u);
        }
        t.TearDown();
    }
}

TEST_F(DownloadsGerenciador, ARepeatIsJudgedByTheNewestRecordOfTheAddressThatQualifies) {
    ASSERT_TRUE(comecar("https://ex.com/a", "a"));
    mudar(1, FaseDownload::concluido);
    avancar_ms(31 * 60'000);
    ASSERT_TRUE(comecar("https://ex.com/a", "a"));  // the old completion no longer counts
    // op() is the latest operation, the second download; the first has already completed.
    mudar(op(), FaseDownload::interrompido, 26);
    // The assertion is a double negative: it passes when a destination was given. The host differs
    // only in letter case, and that is enough to make it another address.
    EXPECT_FALSE(comecar("https://EX.com/a", "a") == std::nullopt) << "addresses compare as exact text";
}

TEST_F(DownloadsGerenciador, APermissionToDownloadAgainLetsOneDownloadThroughWithin90Seconds) {
    const std::string url = "https://ex.com/de-novo.bin";
    ASSERT_TRUE(comecar(url));
    // The first download is still running, so without this permission the next request would be
    // refused as a repeat. The moment is passed in from the fake clock, and the 90 seconds count
    // from it.
    est()->liberar_de_novo(url, relogio.agora());
    avancar_ms(89'999);
    EXPECT_TRUE(comecar(url)) << "within 90 s the running download does not block it";
    EXPECT_FALSE(comecar(url)) << "the permission was used up";
    est()->liberar_de_novo(url, relogio.agora());
    // At 89,999 ms the earlier permission still worked; at exactly 90,000 ms this one no longer
    // does, so the limit itself is outside the window.
    avancar_ms(90'000);
    EXPECT_FALSE(comecar(url)) << "expired at 90 s";
    // The original and the one let through; neither refusal left a record.
    EXPECT_EQ(est()->listar().size(), 2u);
}

// Each case replays engine reports on one download of 100 announced bytes and checks the record,
// the operation's life and the last event after every step.
TEST_F(DownloadsGerenciador, TheStatesOfADownload) {
    struct Passo {
        FaseDownload fase;
        std::uint32_t motivo;
        bool pode_retomar;
        const char* estado;
        const char* motivo_texto;
        bool fim;       // `fim` set by this step
        bool solta;     // the operation let go of
        std::int64_t no_disco = -1;  // for a completion: the bytes the engine found in the file (-1: it does not say)
    };
    struct Caso {
        const char* nome;
        std::vector<Passo> passos;
    };
    // The engine has a single "interrupted" phase, so the reason and the resumable flag decide the
    // state: 28 reads as paused and 26 as cancelled, while the other reasons give "interrompido"
    // when resumable and "falhou" when not. A completion is checked against the announced 100
    // bytes: 100 on disk completes, 40 fails.
    const Caso casos[] = {
        {"pause and resume",
         {{FaseDownload::interrompido, 28, true, "pausado", "", false, false}, {FaseDownload::andamento, 0, false, "baixando", "", false, false}}},
        {"cancel while paused",
         {{FaseDownload::interrompido, 28, true, "pausado", "", false, false}, {FaseDownload::interrompido, 26, false, "cancelado", "", true, true}}},
        {"completed", {{FaseDownload::concluido, 0, false, "concluido", "", true, true, 100}}},
        // regression: a body cut short over HTTP/1.0 ends as a completion; it read "Baixado" at the full size.
        {"completed short of the announced length",
         {{FaseDownload::concluido, 0, false, "falhou", "O arquivo chegou incompleto", true, true, 40}}},
        {"completed, the engine silent and no byte seen",
         {{FaseDownload::concluido, 0, false, "falhou", "O arquivo chegou incompleto", true, true}}},
        {"network, resumable, then resumed",
         {{FaseDownload::interrompido, 12, true, "interrompido", "Falha na rede", true, false},
          {FaseDownload::andamento, 0, false, "baixando", "", true, false}}},
        {"network, not resumable", {{FaseDownload::interrompido, 13, false, "falhou", "A rede demorou demais", true, true}}},
        {"network, the engine removed what it wrote",
         {{FaseDownload::interrompido, 12, false, "falhou", "Falha na rede", true, true, 0}}},
        {"reason 0", {{FaseDownload::interrompido, 0, false, "falhou", "O download parou", true, true}}},
        {"reason 30", {{FaseDownload::interrompido, 30, false, "falhou", "O download parou", true, true}}},
        {"write failure", {{FaseDownload::interrompido, 1, false, "falhou", "Falha ao gravar o arquivo", true, true}}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Instancia t;
        t.SetUp();
        ASSERT_TRUE(t.comecar("https://ex.com/x", "x.iso", 100));
        const auto operacao = t.op();
        for (const auto& p : c.passos) {
            // Moving the clock before each step makes an end time written by this step differ from
            // one left by the step before.
            t.avancar_ms(1000);
            const auto antes = t.registro(1);
            t.mudar(operacao, p.fase, p.motivo, p.pode_retomar, "", p.no_disco);
            const auto d = t.registro(1);
            // Zero counts as an answer here: when the engine removed its partial file, the record
            // must go back to 0 bytes. Only -1 skips the check.
            if (p.no_disco >= 0) EXPECT_EQ(d.recebidos, p.no_disco) << "what reached the disk";
            EXPECT_EQ(d.estado, p.estado);
            EXPECT_EQ(d.motivo, p.motivo_texto);
            EXPECT_EQ(d.pode_retomar, p.pode_retomar);
            EXPECT_EQ(d.velocidade, 0);
            // Where an end time is expected, either the one the record already had or the current
            // time is accepted, so a resumed download may carry the time of its interruption.
            // Where none is expected, as after a pause, it must be 0.
            EXPECT_EQ(d.fim, p.fim ? (d.fim == antes.fim ? antes.fim : t.relogio.agora_unix_ms()) : 0);
            // Final states release the engine's operation; paused and resumable ones keep it,
            // since resuming continues on that same operation.
            EXPECT_EQ(t.motor().vivas().count(operacao) == 0, p.solta);
            EXPECT_EQ(t.eventos("download").back()["estado"], p.estado);
        }
        t.TearDown();
    }
}

TEST_F(DownloadsGerenciador, CompletionKeepsTheLargerCountTakesTheEnginesPathAndStripsTheExecutableBit) {
    const auto destino = comecar("https://ex.com/run", "run.sh", -1);
    ASSERT_TRUE(destino);
    // The only byte count this download gets: the completion below reports none, so the 700 must
    // survive it.
    motor().progresso(op(), 700, -1);
    EXPECT_EQ(registro(1).total, -1) << "an unknown size stays unknown";
    const auto final_ = baixados / "run-final.sh";
    testes::DownloadsFalsos::escrever(final_, "#!/bin/sh\n");
    // Gives the owner the execute permission on purpose, so that its absence at the end proves the
    // manager removed it.
    std::filesystem::permissions(final_, std::filesystem::perms::owner_all);
    mudar(op(), FaseDownload::concluido, 0, false, final_.string());
    const auto d = registro(1);
    EXPECT_EQ(d.recebidos, 700);
    EXPECT_EQ(d.caminho, final_.string());
    // The name follows the path the engine reported at completion, not the one reserved at the
    // start.
    EXPECT_EQ(d.nome, "run-final.sh");
    struct stat st{};
    ASSERT_EQ(::stat(final_.c_str(), &st), 0);
    // The mask covers the execute bits of owner, group and others.
    EXPECT_EQ(st.st_mode & 0111, 0u);
}

TEST_F(DownloadsGerenciador, ProgressUnderAFloodSendsOneEventPer300Ms) {
    ASSERT_TRUE(comecar("https://ex.com/grande", "g.bin", 1'000'000));
    const auto operacao = op();
    const auto antes = eventos("download").size();
    // Flushes the save caused by the start of the download, so that it cannot be mistaken for one
    // caused by progress.
    est()->salvar_final();
    const auto gravacoes = est()->gravacoes();
    // One report per millisecond for 1,000 ms: the first goes out at once, then one every 300 ms.
    for (int i = 1; i <= 1000; ++i) {
        avancar_ms(1);
        motor().progresso(operacao, i * 1000, 1'000'000);
    }
    const auto ev = eventos("download");
    ASSERT_EQ(ev.size() - antes, 4u);  // at 1, 301, 601, 901 ms
    // Report i carries i * 1,000 bytes, so the values identify the reports that got through:
    // number 1 and number 301.
    EXPECT_EQ(ev[antes]["recebidos"], 1000);
    EXPECT_EQ(ev[antes + 1]["recebidos"], 301'000);
    EXPECT_EQ(registro(1).recebidos, 1'000'000) << "every report updates the record";
    EXPECT_NEAR(registro(1).velocidade, 1'000'000, 1) << "1,000 bytes each millisecond";
    // Flushing once more before comparing gives a save left pending by progress the chance to show
    // up in the count.
    est()->salvar_final();
    EXPECT_EQ(est()->gravacoes(), gravacoes) << "progress never saves";
}

// regression: the engine reports one read in bursts microseconds apart, and a link of 1 MB/s showed hundreds of MB/s.
TEST_F(DownloadsGerenciador, TheSpeedOfBurstyReportsIsTheLinksSpeed) {
    ASSERT_TRUE(comecar("https://ex.com/rajadas", "r.bin", 10'000'000));
    const auto operacao = op();
    // 1,000,000 bytes a second: every 64 ms four reports of 16,000 bytes, 10 µs apart, for 3 s.
    std::int64_t recebidos = 0;
    // The integer division gives 46 bursts, 2,944 ms in all, each bringing 64,000 bytes. Taken
    // between two neighbouring reports, the rate would be 16,000 bytes in 10 µs, or 1.6 GB/s.
    for (int rajada = 0; rajada < 3000 / 64; ++rajada) {
        // The three gaps of 10 µs inside the burst make up the missing 30, so each round lasts
        // exactly 64 ms.
        relogio.avancar(std::chrono::microseconds(64'000 - 30));
        for (int i = 0; i < 4; ++i) {
            if (i > 0) relogio.avancar(std::chrono::microseconds(10));
            recebidos += 16'000;
            motor().progresso(operacao, recebidos, 10'000'000);
        }
    }
    const auto d = registro(1);
    EXPECT_EQ(d.recebidos, recebidos);
    EXPECT_NEAR(d.velocidade, 1'000'000, 100'000);
    const auto ultimo = eventos("download").back();
    // Events are held back to one per 300 ms, so the last one may carry an older measure than the
    // record; hence the wider tolerance.
    EXPECT_NEAR(ultimo["velocidade"].get<double>(), 1'000'000, 200'000) << "the speed the page last heard";
}

// The speed is measured every 250 ms at most, over the last second (since the start while the download is younger).
TEST_F(DownloadsGerenciador, TheSpeedIsTheRateOverAboutTheLastSecond) {
    ASSERT_TRUE(comecar("https://ex.com/janela", "j.bin", 1'000'000));
    EXPECT_EQ(downloads::kPassoVelocidade, std::chrono::milliseconds(250));
    EXPECT_EQ(downloads::kJanelaVelocidade, std::chrono::seconds(1));
    struct Passo {
        std::int64_t depois_ms;  // since the step before
        std::int64_t recebidos;
        double velocidade;
        const char* porque;
    };
    // The waits add up to reports at 249, 250, 350, 500, 750, 1,000, 1,250 and 2,250 ms. At 1,250
    // ms the window starts at the mark of 250 ms, giving (100,000 - 10,000) / 1 s = 90,000; at
    // 2,250 ms it starts at 1,250 ms with the same count, giving 0.
    const Passo passos[] = {
        {249, 5000, 0, "less than a step since the start: no measure yet"},
        {1, 10'000, 40'000, "10,000 bytes over the first 250 ms"},
        {100, 60'000, 40'000, "100 ms after the measure: it waits"},
        {150, 70'000, 140'000, "70,000 bytes since the start, 500 ms ago"},
        {250, 80'000, 80'000 / 0.75, "since the start, 750 ms ago"},
        {250, 90'000, 90'000, "since the start, a second ago"},
        {250, 100'000, 90'000 / 1.0, "since the mark of 250 ms: a second back"},
        {1000, 100'000, 0, "standing still for a second"},
    };
    for (const auto& p : passos) {
        SCOPED_TRACE(p.porque);
        avancar_ms(p.depois_ms);
        motor().progresso(op(), p.recebidos, 1'000'000);
        // The byte count moves with every report, even when the speed waits for its next measure.
        EXPECT_EQ(registro(1).recebidos, p.recebidos);
        EXPECT_NEAR(registro(1).velocidade, p.velocidade, 1e-6);
    }
}

// regression: bytes the engine held before it handed the download over came in its first moment, and a speed that
// kept them for seconds showed 1,5 MB/s of a 1 MB/s link; a second later they no longer count.
TEST_F(DownloadsGerenciador, AFirstBurstCountsForOneSecondOnly) {
    ASSERT_TRUE(comecar("https://ex.com/atraso", "a.bin", 10'000'000));
    const auto operacao = op();
    std::int64_t recebidos = 500'000;  // held by the engine, delivered at once
    avancar_ms(10);
    motor().progresso(operacao, recebidos, 10'000'000);
    // The reports come at 60, 110, 160 ms and so on, so the measures fall at 260, 510, 760, 1,010
    // and 1,260 ms. The one at 1,010 still reaches back to the start and includes the burst:
    // 1,500,000 bytes in 1.01 s.
    for (int ms = 10; ms < 3000; ms += 50) {
        avancar_ms(50);
        recebidos += 50'000;  // then 1,000,000 bytes a second
        motor().progresso(operacao, recebidos, 10'000'000);
        // By now the measure at 1,260 ms has replaced it, reaching back only to 260 ms: (1,750,000
        // - 750,000) / 1 s = 1,000,000.
        if (ms >= 1300) {
            SCOPED_TRACE(ms);
            EXPECT_NEAR(registro(1).velocidade, 1'000'000, 1000);
        }
    }
}

TEST_F(DownloadsGerenciador, TheListKeepsThe500Newest) {
    // Different addresses keep these from being repeats, while the shared name makes the manager
    // find a free file for each one.
    for (int i = 0; i < 501; ++i) ASSERT_TRUE(comecar("https://ex.com/" + std::to_string(i), "f"));
    const auto lista = est()->listar(false);
    ASSERT_EQ(lista.size(), 500u);
    EXPECT_EQ(lista.front().id, 501u);
    EXPECT_EQ(lista.back().id, 2u) << "the oldest went";
    // A report of the dropped download changes nothing and emits nothing.
    const auto antes = eventos("download").size();
    // Record 1 has left the list, but its operation is still alive in the engine until this
    // report.
    mudar(1, FaseDownload::concluido);
    EXPECT_EQ(eventos("download").size(), antes);
    EXPECT_EQ(motor().vivas().count(1), 0u) << "but its operation is let go of";
}

TEST_F(DownloadsGerenciador, WithoutAFolderToWriteInTheDownloadShowsAsFailed) {
    // An ordinary file takes the path of the download folder, so the folder cannot be created and
    // no name can be reserved in it.
    testes::DownloadsFalsos::escrever(baixados, "um arquivo no lugar da pasta");
    // The engine gets no destination, yet the attempt still leaves a record and one event, so the
    // person sees why nothing was downloaded.
    EXPECT_FALSE(comecar("https://ex.com/z", "z.txt"));
    const auto d = registro(1);
    EXPECT_EQ(d.estado, "falhou");
    EXPECT_EQ(d.motivo, "Falha ao gravar o arquivo");
    EXPECT_EQ(d.nome, "z.txt");
    EXPECT_EQ(eventos("download").size(), 1u);
}

}  // namespace
