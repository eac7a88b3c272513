// The downloads' commands through the command table, the list across a restart, and downloading again.
#include "comum.hpp"

#include "downloads/arquivo.hpp"
#include "lib/perfil_ler.hpp"

#include <sys/stat.h>

namespace {

using namespace qel;
using downloads::Download;
using plataforma::FaseDownload;
using Tipo = plataforma::falsa::Recebido::Tipo;
using DownloadsComandos = testes::DownloadsFalsos;

// Speed and the resumable flag are set even for finished records. A start that clears them on
// interrupted records, or wrongly on others, is then visible.
std::string registro_texto(std::uint64_t id, const std::string& estado, const std::string& caminho = "/nada") {
    Download d;
    d.id = id;
    d.url = "https://ex.com/" + std::to_string(id);
    d.nome = "f" + std::to_string(id);
    d.caminho = caminho;
    d.estado = estado;
    d.velocidade = 55.5;
    d.pode_retomar = true;
    d.inicio = 10;
    return downloads::registro_escrever(d);
}

// The flag is worked out at the moment of listing and not taken from the record: the finished
// download loses its file behind the state's back and must read false, while the one still running
// has its file and reads true.
TEST_F(DownloadsComandos, ListingComputesWhetherEachFileIsThere) {
    ASSERT_TRUE(comecar("https://ex.com/a", "a.txt"));
    mudar(op(), FaseDownload::concluido);
    ASSERT_TRUE(comecar("https://ex.com/b", "b.txt"));
    std::filesystem::remove(baixados / "a.txt");
    const auto r = chamar("downloads_listar", "{}");
    ASSERT_EQ(r.tipo, Tipo::json) << r.texto;
    const auto lista = base::json_ler(r.texto).value();
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(lista[0]["id"], 2) << "newest first";
    EXPECT_EQ(lista[0]["existe"], true);
    EXPECT_EQ(lista[1]["existe"], false);
}

// Ids follow the order of starting, 1 to 4. Removing leaves the paused 2 alone, ignores the
// unknown 99 and takes the interrupted 4, so three remain. Clearing then drops the finished 3, and
// the running 1 and the paused 2 are left.
TEST_F(DownloadsComandos, ClearingAndRemovingLeaveActiveDownloads) {
    ASSERT_TRUE(comecar("https://ex.com/1", "1"));  // running
    ASSERT_TRUE(comecar("https://ex.com/2", "2"));
    mudar(op(), FaseDownload::interrompido, 28);    // paused
    ASSERT_TRUE(comecar("https://ex.com/3", "3"));
    mudar(op(), FaseDownload::concluido);
    ASSERT_TRUE(comecar("https://ex.com/4", "4"));
    mudar(op(), FaseDownload::interrompido, 14, true);  // interrupted, resumable
    // The answer is null whether or not anything was removed, so only the list can tell the cases
    // apart.
    EXPECT_EQ(chamar("download_remover", R"({"id":2})").texto, "null");
    EXPECT_EQ(chamar("download_remover", R"({"id":99})").texto, "null");
    EXPECT_EQ(chamar("download_remover", R"({"id":4})").texto, "null");
    EXPECT_EQ(est()->listar(false).size(), 3u);
    EXPECT_EQ(chamar("downloads_limpar", "{}").texto, "null");
    std::vector<std::uint64_t> ids;
    for (const auto& d : est()->listar(false)) ids.push_back(d.id);
    // The list runs from the newest to the oldest, hence 2 before 1.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{2, 1}));
    // Saves before the file is read back, so that the check does not depend on when a background
    // write happens.
    est()->salvar_final();
    const auto lido = downloads::arquivo_ler(arquivo_json());
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->size(), 2u) << "the cleared list was saved";
}

// The command only passes a word on to the engine. The record changes later, when the engine
// reports a new phase, which is why it still reads as running after a pause and a cancel.
TEST_F(DownloadsComandos, ControlWordsGoToTheLiveOperationOnTheMainThread) {
    ASSERT_TRUE(comecar("https://ex.com/c", "c"));
    // Kept in a variable because both the expected log entries and the later phase change need
    // this operation.
    const auto operacao = op();
    // A null word means that nothing may reach the engine. The words are matched exactly, so
    // "Pausar" with a capital is as unknown as "parar", and id 7 has no record.
    const std::pair<const char*, const char*> casos[] = {
        {R"({"id":1,"acao":"pausar"})", "pausar"},
        {R"({"id":1,"acao":"retomar"})", "retomar"},
        {R"({"id":1,"acao":"cancelar"})", "cancelar"},
        {R"({"id":1,"acao":"Pausar"})", nullptr},
        {R"({"id":1,"acao":"parar"})", nullptr},
        {R"({"id":7,"acao":"cancelar"})", nullptr},
    };
    for (const auto& [corpo, palavra] : casos) {
        SCOPED_TRACE(corpo);
        // The engine's log keeps growing through the loop, so each case compares its length with
        // the one just before the command.
        const auto antes = motor().registro().size();
        EXPECT_EQ(chamar("download_controlar", corpo).texto, "null");
        // The command leaves its work for the main thread; without this step the log would not
        // have changed yet for any of the cases.
        plat.processar();
        const auto reg = motor().registro();
        if (!palavra) {
            EXPECT_EQ(reg.size(), antes);
            continue;
        }
        ASSERT_EQ(reg.size(), antes + 1);
        EXPECT_EQ(reg.back(), "controlar " + std::to_string(operacao) + " " + palavra);
    }
    EXPECT_EQ(registro(1).estado, "baixando") << "the record waits for the engine's report";
    // Once the engine reports the end, the record has no live operation to speak to, so even a
    // valid word with a valid id adds nothing to the log.
    mudar(operacao, FaseDownload::interrompido, 26);
    const auto antes = motor().registro().size();
    EXPECT_EQ(chamar("download_controlar", R"({"id":1,"acao":"retomar"})").texto, "null");
    plat.processar();
    EXPECT_EQ(motor().registro().size(), antes) << "an ended download has no operation";
}

// Any one sign is enough to refuse: the file's executable bit, the .desktop ending in any case,
// the type the system guesses, or the type the server sent, with parameters such as ";
// charset=binary" left aside. A setup.exe shows none of them and opens like a document.
TEST_F(DownloadsComandos, OpeningRefusesProgramsWhateverThePageConfirmed) {
    struct Caso {
        const char* nome;
        const char* sugerido;
        const char* mime;        // the server's
        const char* tipo;        // the system's guess
        bool executavel;         // the file has an executable bit
        bool abre;
    };
    const Caso casos[] = {
        {"a document", "nota.pdf", "application/pdf", "application/pdf", false, true},
        {"a windows installer is only a file here", "setup.exe", "application/octet-stream", "", false, true},
        {"executable bit", "ferramenta", "", "", true, false},
        {"desktop entry", "Atalho.DESKTOP", "", "", false, false},
        {"system sees a script", "leia.txt", "text/plain", "application/x-shellscript", false, false},
        {"server says an executable", "x.bin", "application/x-executable; charset=binary", "", false, false},
        {"an AppImage", "App.appimage", "", "application/vnd.appimage", false, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // A fixture of its own for each row, so that the download has id 1 each time and no log
        // entries carry over. The framework does not drive a local object, so set-up and tear-down
        // are called by hand.
        testes::DownloadsCaso t;
        t.SetUp();
        const auto destino = t.comecar("https://ex.com/" + std::string(c.sugerido), c.sugerido, -1, kAba, c.mime);
        ASSERT_TRUE(destino);
        t.mudar(t.op(), FaseDownload::concluido);
        // Changes the real file on disk, since the bit is read from there and is not part of the
        // record.
        if (c.executavel) std::filesystem::permissions(*destino, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
        // Sets the type the fake engine will report for this path, which takes the place of the
        // system's guess.
        t.motor().ajustar([&](auto& a) { a.tipos[*destino] = c.tipo; });
        const auto r = t.chamar("download_abrir", R"({"id":1})");
        if (c.abre) {
            EXPECT_EQ(r.tipo, Tipo::json) << r.texto;
            EXPECT_EQ(t.motor().registro().back(), "abrir " + *destino);
        } else {
            EXPECT_EQ(r.tipo, Tipo::erro);
            EXPECT_EQ(r.texto, "Por segurança, a Qel não abre programas baixados — use “Mostrar na pasta” se você confia nele");
            // The message alone would not prove that the file stayed closed; the last log entry
            // must not be an opening either.
            EXPECT_FALSE(t.motor().registro().back().starts_with("abrir"));
        }
        t.TearDown();
    }
}

// The two commands treat an engine error differently. Opening replaces the engine's text with a
// fixed sentence, while showing passes the text on as it came.
TEST_F(DownloadsComandos, OpeningAndShowingFailures) {
    ASSERT_TRUE(comecar("https://ex.com/o", "o.txt"));
    mudar(op(), FaseDownload::concluido);
    EXPECT_EQ(chamar("download_mostrar", R"({"id":1})").texto, "null");
    EXPECT_EQ(motor().registro().back(), "mostrar " + (baixados / "o.txt").string());
    // These errors stay set until the end of the test, so the calls below meet them as well.
    motor().ajustar([](auto& a) {
        a.erro_abrir = "Nenhum aplicativo para text/plain";
        a.erro_mostrar = "Falhou ao executar o gerenciador";
    });
    const std::pair<std::string, std::string> casos[] = {
        {R"({"id":1})", "O sistema não conseguiu abrir esse arquivo"},
        {R"({"id":2})", "download não encontrado"},
    };
    for (const auto& [corpo, erro] : casos) {
        const auto r = chamar("download_abrir", corpo);
        EXPECT_EQ(r.tipo, Tipo::erro);
        EXPECT_EQ(r.texto, erro);
    }
    EXPECT_EQ(chamar("download_mostrar", R"({"id":1})").texto, "Falhou ao executar o gerenciador");
    // With the file gone, both commands give the missing-file message although the engine errors
    // are still set: the file is looked for before the engine is asked.
    std::filesystem::remove(baixados / "o.txt");
    for (const char* nome : {"download_abrir", "download_mostrar"}) {
        const auto r = chamar(nome, R"({"id":1})");
        EXPECT_EQ(r.tipo, Tipo::erro);
        EXPECT_EQ(r.texto, "O arquivo não está mais lá — foi apagado ou movido");
    }
    // A fraction, a negative number, a text and a missing id are all refused as arguments, so none
    // of them is rounded or converted to record 1.
    for (const char* corpo : {R"({"id":1.0})", R"({"id":-1})", R"({"id":"1"})", "{}"})
        EXPECT_EQ(chamar("download_abrir", corpo).tipo, Tipo::erro) << corpo;
}

// A saved record may claim to be running or paused, but no operation survives the process. Loading
// turns both into interrupted records with a reason, no speed and no way to resume, and leaves the
// finished one as it was.
TEST_F(DownloadsComandos, AfterARestartActiveRecordsReadInterruptedAndIdsGoOn) {
    const std::string texto = "[" + registro_texto(9, "baixando") + "," + registro_texto(5, "pausado") + "," +
                              registro_texto(2, "concluido") + "]";
    testes::PastaTemporaria p("qel-dl-reinicio");
    escrever(p.caminho() / "downloads.json", texto);
    testes::DownloadsCaso t;
    // Both folders have to be set before set-up, which reads the list from the first of them.
    t.dir = p.caminho();
    t.baixados = p.caminho() / "Baixados";
    t.SetUp();  // set-up loads the file in this folder
    const auto lista = t.est()->listar(false);
    ASSERT_EQ(lista.size(), 3u);
    // The first two records are the active ones, ids 9 and 5; the finished id 2 comes last.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lista[i].estado, "interrompido");
        EXPECT_EQ(lista[i].motivo, "O app foi fechado no meio do download");
        EXPECT_EQ(lista[i].velocidade, 0);
        EXPECT_FALSE(lista[i].pode_retomar);
    }
    EXPECT_EQ(lista[2].estado, "concluido");
    EXPECT_EQ(lista[2].velocidade, 55.5);
    // One more than the highest id in the file, 9, so a new download cannot take the number of an
    // old one.
    EXPECT_EQ(t.est()->proximo_id(), 10u);
    // Reads the file and not the memory, to show that the marking also reached the disk.
    const auto lido = downloads::arquivo_ler(t.arquivo_json());
    ASSERT_TRUE(lido);
    EXPECT_EQ((*lido)[0].estado, "interrompido") << "rewritten at once";
    // "retomar" on a record interrupted by the restart does nothing.
    EXPECT_EQ(t.chamar("download_controlar", R"({"id":9,"acao":"retomar"})").texto, "null");
    t.plat.processar();
    // The test for an empty log comes first because back() on an empty vector is undefined.
    EXPECT_TRUE(t.motor().registro().empty() || !t.motor().registro().back().starts_with("controlar"));
    ASSERT_TRUE(t.comecar("https://ex.com/novo"));
    EXPECT_EQ(t.est()->listar(false).front().id, 10u);
    t.TearDown();
}

// Regression: every start wrote downloads.json again, though nothing in it changed (on a full disk a command that
// touches no download logged "não consegui gravar downloads.json"). Only a start that marks a record rewrites it.
TEST_F(DownloadsComandos, AStartThatChangesNothingLeavesTheFileAsItWas) {
    testes::PastaTemporaria p("qel-dl-intacto");
    const std::string texto = "[" + registro_texto(2, "concluido") + "," + registro_texto(1, "cancelado") + "]";
    escrever(p.caminho() / "downloads.json", texto);
    // The inode shows a file replaced by a rename even when its bytes are equal, and the
    // modification time shows one written in place.
    struct stat antes {};
    ASSERT_EQ(::stat((p.caminho() / "downloads.json").c_str(), &antes), 0);
    // The second round starts from what the first left behind, so a change made at closing would
    // be caught too.
    for (int inicio = 0; inicio < 2; ++inicio) {
        SCOPED_TRACE(inicio);
        testes::DownloadsCaso t;
        t.dir = p.caminho();
        t.baixados = p.caminho() / "Baixados";
        t.SetUp();
        EXPECT_EQ(t.est()->listar(false).size(), 2u);
        // Waits for a write that must not come, so each round spends the full 200 ms here when all
        // is well.
        EXPECT_FALSE(t.est()->esperar_gravacoes(1, std::chrono::milliseconds(200)));
        t.TearDown();
        // Taken after the tear-down, so that a save at closing counts as well.
        struct stat depois {};
        ASSERT_EQ(::stat((p.caminho() / "downloads.json").c_str(), &depois), 0);
        EXPECT_EQ(depois.st_ino, antes.st_ino) << "downloads.json was replaced";
        EXPECT_EQ(depois.st_mtim.tv_nsec, antes.st_mtim.tv_nsec);
        std::ifstream f(p.caminho() / "downloads.json", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), texto);
    }
}

// A file that cannot be read is renamed instead of deleted, and the list starts as if there had
// been none. A missing file and a valid empty list are no failures and leave no copy.
TEST_F(DownloadsComandos, AnUnreadableFileIsKeptAsideAndTheListStartsEmpty) {
    struct Caso {
        const char* nome;
        // Empty means that no file is created at all, which differs from a file with no text.
        std::optional<std::string> conteudo;
        bool guardado;
    };
    const Caso casos[] = {
        {"missing", std::nullopt, false},
        {"empty list", "[]", false},
        {"cut by a crash", "[" + registro_texto(3, "concluido").substr(0, 40), true},
        {"a record without mime", R"([{"id":1,"url":"u","nome":"n","caminho":"c","site":"s","total":1,"recebidos":1,"estado":"concluido","motivo":"","inicio":1,"fim":1}])", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        testes::PastaTemporaria p("qel-dl-ilegivel");
        if (c.conteudo) escrever(p.caminho() / "downloads.json", *c.conteudo);
        testes::DownloadsCaso t;
        t.dir = p.caminho();
        t.baixados = p.caminho() / "Baixados";
        t.SetUp();
        EXPECT_TRUE(t.est()->listar(false).empty());
        EXPECT_EQ(t.est()->proximo_id(), 1u);
        // Nothing to mark: no new file is written until a download changes the list.
        EXPECT_EQ(t.est()->gravacoes(), 0u);
        // The original name is still in use only if there was a file and it could be read; a
        // rename frees it, and no write has filled it again.
        EXPECT_EQ(std::filesystem::exists(p.caminho() / "downloads.json"), c.conteudo && !c.guardado);
        EXPECT_EQ(std::filesystem::exists(p.caminho() / "downloads.json.ilegivel"), c.guardado);
        if (c.guardado) {
            std::ifstream f(p.caminho() / "downloads.json.ilegivel", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), *c.conteudo);
        }
        t.TearDown();
    }
}

// regression: one record of the wrong shape set the whole downloads.json aside, and the list came up empty.
TEST_F(DownloadsComandos, ADamagedListKeepsEveryReadableRecordAndWritesThemAtOnce) {
    testes::PastaTemporaria p("qel-dl-em-parte");
    // The notices live outside the fixture, so an earlier test may have left some. They are
    // cleared here for the count of one below, and again at the end for the tests that follow.
    perfil_guardados_esquecer();
    const std::string ruim = R"({"id":2,"url":"u","nome":7})";
    const std::string texto = "[" + registro_texto(3, "concluido") + "," + ruim + "," + registro_texto(1, "cancelado") + "]";
    escrever(p.caminho() / "downloads.json", texto);
    testes::DownloadsCaso t;
    t.dir = p.caminho();
    t.baixados = p.caminho() / "Baixados";
    t.SetUp();
    const auto lista = t.est()->listar(false);
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(lista[0].id, 3u);
    EXPECT_EQ(lista[1].id, 1u);
    EXPECT_EQ(t.est()->proximo_id(), 4u);
    std::ifstream f(p.caminho() / "downloads.json.ilegivel", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), texto) << "the original is kept as it was";
    // Written at once with what was kept: the next start finds both.
    ASSERT_TRUE(t.est()->esperar_gravacoes(1, std::chrono::seconds(20)));
    std::ifstream g(p.caminho() / "downloads.json", std::ios::binary);
    // Read with the strict reader, which would refuse the text if the damaged record had been
    // written back.
    const auto de_novo = downloads::arquivo_ler(std::string(std::istreambuf_iterator<char>(g), {}));
    ASSERT_TRUE(de_novo);
    EXPECT_EQ(de_novo->size(), 2u);
    const auto guardados = perfil_guardados();
    // One notice for the whole file, not one for each record dropped.
    ASSERT_EQ(guardados.size(), 1u);
    EXPECT_TRUE(guardados[0].texto.starts_with(
        "downloads.json estava danificado: 1 item que não consegui ler ficou de fora; a Qel ficou com 2 itens"))
        << guardados[0].texto;
    t.TearDown();
    perfil_guardados_esquecer();
}

// A second unreadable file used to be renamed over the copy kept at the first start.
TEST_F(DownloadsComandos, AnEarlierKeptCopyIsNeverOverwritten) {
    testes::PastaTemporaria p("qel-dl-ilegivel-2");
    const std::pair<const char*, const char*> vezes[] = {
        {"{primeiro", "downloads.json.ilegivel"}, {"{segundo", "downloads.json.ilegivel.1"}, {"[{", "downloads.json.ilegivel.2"}};
    for (const auto& [conteudo, guardado] : vezes) {
        SCOPED_TRACE(guardado);
        escrever(p.caminho() / "downloads.json", conteudo);
        testes::DownloadsCaso t;
        t.dir = p.caminho();
        t.baixados = p.caminho() / "Baixados";
        t.SetUp();
        t.TearDown();
        std::ifstream f(p.caminho() / guardado, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), conteudo);
    }
    // Looked at again after all three rounds: the check inside the loop ran before the later files
    // came and could not have seen them replace this one.
    std::ifstream primeiro(p.caminho() / "downloads.json.ilegivel", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(primeiro), {}), "{primeiro");
}

// Commands can arrive before the list is loaded. Those that only list, clear, remove or control
// answer as for an empty list, while opening, showing and downloading again return an error text,
// since they have no harmless empty answer.
TEST_F(DownloadsComandos, BeforeTheStateExistsCommandsAnswerEmpty) {
    testes::DownloadsCaso t;
    // The qualified call runs the base class's set-up and skips the one DownloadsCaso adds, which
    // is what leaves the state absent.
    t.AppFalsa::SetUp();  // no downloads_carregar
    EXPECT_EQ(t.chamar("downloads_listar", "{}").texto, "[]");
    EXPECT_EQ(t.chamar("downloads_limpar", "{}").texto, "null");
    EXPECT_EQ(t.chamar("download_remover", R"({"id":1})").texto, "null");
    EXPECT_EQ(t.chamar("download_controlar", R"({"id":1,"acao":"cancelar"})").texto, "null");
    for (const char* nome : {"download_abrir", "download_mostrar"}) EXPECT_EQ(t.chamar(nome, R"({"id":1})").texto, "sem downloads");
    EXPECT_EQ(t.chamar("download_de_novo", R"({"url":"https://ex.com/"})").texto, "sem downloads");
    t.TearDown();
}

// Asking again for an address whose download is still running must start a second one. The hidden
// webview is there to carry that request, and its label is how the new download is recognised as
// wanted and not as a repeat.
TEST_F(DownloadsComandos, DownloadingAgainOpensAHiddenWebviewThatTheDownloadLetsThrough) {
    const std::string url = "https://ex.com/de-novo.zip";
    ASSERT_TRUE(comecar(url, "de-novo.zip"));
    const auto r = chamar("download_de_novo", R"({"url":"https://ex.com/de-novo.zip"})");
    ASSERT_EQ(r.tipo, Tipo::json) << r.texto;
    // The label is built from the clock's milliseconds. The test's clock stands still between the
    // command and this line, so the same label can be put together here.
    const std::string rotulo = "baixar-" + std::to_string(relogio.agora_unix_ms());
    const auto w = plat.webview(rotulo);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->url, url);
    // Far outside any screen, while the size stays that of an ordinary page.
    EXPECT_EQ(w->area.x, -20000);
    EXPECT_EQ(w->area.y, -20000);
    EXPECT_EQ(w->area.largura, 800);
    EXPECT_EQ(w->area.altura, 600);
    plat.processar();  // the tab hook hands the webview's downloads over on the main thread
    // The label passed last ties this download to the hidden webview; the address is the same as
    // that of the first one, still running.
    ASSERT_TRUE(comecar(url, "de-novo.zip", -1, rotulo)) << "the running download does not make it a repeat";
    const auto operacao = op();
    // At 25 s the new download still runs: the webview stays until it ends.
    avancar_ms(25'000);
    plat.processar();
    EXPECT_TRUE(plat.webview(rotulo));
    mudar(operacao, FaseDownload::concluido);
    EXPECT_FALSE(plat.webview(rotulo)) << "closed when its download ended";
}

// The limit is tested on both sides: at 24,999 ms the webview is still there and one millisecond
// later it is gone, which also covers a page that never starts a download.
TEST_F(DownloadsComandos, AHiddenWebviewWithNothingRunningGoesAt25Seconds) {
    ASSERT_EQ(chamar("download_de_novo", R"({"url":"https://ex.com/nada"})").tipo, Tipo::json);
    const std::string rotulo = "baixar-" + std::to_string(relogio.agora_unix_ms());
    ASSERT_TRUE(plat.webview(rotulo));
    avancar_ms(24'999);
    plat.processar();
    EXPECT_TRUE(plat.webview(rotulo));
    avancar_ms(1);
    plat.processar();
    EXPECT_FALSE(plat.webview(rotulo));
    // Two requests within one millisecond: the second label is taken.
    ASSERT_EQ(chamar("download_de_novo", R"({"url":"https://ex.com/a"})").tipo, Tipo::json);
    EXPECT_EQ(chamar("download_de_novo", R"({"url":"https://ex.com/b"})").tipo, Tipo::erro);
    EXPECT_EQ(chamar("download_de_novo", R"j({"url":"javascript:alert(1)"})j").tipo, Tipo::erro);
}

}  // namespace
