// A save-as ("Salvar imagem como"): the person chose the file in the save dialog, and the manager writes the download
// there as it stands, whatever the download folder holds and however soon the same address comes again; the
// record names that file.
#include "comum.hpp"

#include <fstream>

namespace qel::testes {
namespace {

using downloads::Download;

// Starts downloads that already carry a chosen path and checks that the returned path, the record
// and the disk all follow that choice. The helper fills in a request and hands it to the fake
// engine, whose answer is the path to write to. The tests then look for traces of the ordinary
// route, such as a reserved or numbered file in the download folder, which must be absent.
struct DownloadsSalvarComo : DownloadsFalsos {
    std::optional<std::string> salvar_como(const std::string& url, const std::filesystem::path& escolhido) {
        plataforma::DownloadNovo d;
        d.gesto = true;
        d.webview = kAba;
        d.url = url;
        d.mime = "image/png";
        // Differs from the chosen names in most tests, so a record built from the suggestion would
        // show.
        d.nome_sugerido = "foto.png";
        d.escolhido = escolhido.string();
        return motor().comecar(d);
    }
};

TEST_F(DownloadsSalvarComo, TheDownloadGoesToTheChosenFileAndItsRecordSaysSo) {
    const auto escolhido = dir / "Imagens" / "rosa.png";
    // Only the parent folder is made; the chosen file does not exist yet.
    std::filesystem::create_directories(escolhido.parent_path());
    ASSERT_EQ(salvar_como("https://img.ex.com/foto.png", escolhido), escolhido.string());
    const Download d = registro(1);
    EXPECT_EQ(d.caminho, escolhido.string());
    EXPECT_EQ(d.nome, "rosa.png");
    EXPECT_EQ(d.estado, "baixando");
    EXPECT_FALSE(std::filesystem::exists(baixados / "foto.png")) << "nothing reserved in the download folder";
    ASSERT_EQ(eventos("download").size(), 1u);
}

TEST_F(DownloadsSalvarComo, AFileTheDialogAgreedToReplaceIsLeftAsItIsUntilTheEngineWritesOverIt) {
    const auto escolhido = baixados / "foto.png";
    std::filesystem::create_directories(baixados);
    // The stream is a temporary, so the old text is flushed and closed before the download starts.
    std::ofstream(escolhido) << "a foto de antes";
    ASSERT_EQ(salvar_como("https://img.ex.com/foto.png", escolhido), escolhido.string());
    std::ifstream f(escolhido);
    std::string antes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(antes, "a foto de antes") << "a download that fails leaves the old file";
    EXPECT_FALSE(std::filesystem::exists(baixados / "foto (1).png"));
}

TEST_F(DownloadsSalvarComo, TheSameAddressSavedAgainIsNoRepeat) {
    ASSERT_TRUE(comecar("https://img.ex.com/foto.png", "foto.png"));
    EXPECT_FALSE(comecar("https://img.ex.com/foto.png", "foto.png")) << "a plain download of it again is a repeat";
    EXPECT_EQ(salvar_como("https://img.ex.com/foto.png", dir / "outra.png"), (dir / "outra.png").string());
    EXPECT_EQ(salvar_como("https://img.ex.com/foto.png", dir / "mais.png"), (dir / "mais.png").string());
    // Record 3 is the second save-as: the plain download took 1, the refused repeat took none, and
    // the first save-as took 2.
    EXPECT_EQ(registro(3).caminho, (dir / "mais.png").string());
}

}  // namespace
}  // namespace qel::testes
