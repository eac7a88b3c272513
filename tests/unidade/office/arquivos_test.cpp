#include "office/arquivos.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "../comum/app_falsa.hpp"
#include "base/json.hpp"

namespace qel::office {
namespace {

TEST(TipoOffice, PelaExtensao) {
    struct Caso {
        const char* nome;
        std::optional<std::string_view> tipo;
    };
    const Caso casos[] = {
        {"carta.docx", "doc"},         {"CARTA.DOCX", "doc"},  // ASCII case ignored
        {"contas.Xlsx", "planilha"},   {"aula.pptx", "apresentacao"},
        {"a.b.pptx", "apresentacao"},  {"/pasta.docx/aula.pptx", "apresentacao"},  // only the last component counts
        {"carta.doc", std::nullopt},   {"carta.docm", std::nullopt},
        {"contas.xls", std::nullopt},  {"texto.odt", std::nullopt},
        {"carta.docxx", std::nullopt}, {".docx", std::nullopt},  // boundary: the only dot is the first character
        {"..", std::nullopt},          {"carta.", std::nullopt},
        {"docx", std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(office_tipo_do_arquivo(c.nome), c.tipo);
    }
}

struct AbrirOffice : testes::AppFalsa {
    std::filesystem::path docs = dir / "Meus documentos";

    void SetUp() override {
        AppFalsa::SetUp();
        std::filesystem::create_directories(docs / "pasta.docx");
        for (const char* nome : {"Relatório.DOCX", "contas.xlsx", "aula.pptx", "velho.doc", "macro.docm", ".docx"})
            std::ofstream(docs / nome) << nome;
        std::filesystem::create_symlink(docs / "contas.xlsx", docs / "atalho.xlsx");
    }
    std::vector<std::string> abertos() const {
        std::vector<std::string> v;
        for (const auto& e : plat.eventos_emitidos()) {
            if (e.nome == kEventoAbrirArquivo) v.push_back(e.payload);
        }
        return v;
    }
    // The shell page's office script starts: it tells its bridge it listens for the command line's files.
    void shell_ouve() {
        const auto r = plat.esperar(plat.mensagem_da_ponte("main", "ouvir\n" + std::string(kEventoAbrirArquivo)));
        ASSERT_TRUE(r.has_value());
        ASSERT_TRUE(plat.eventos().ouvido(kEventoAbrirArquivo));
    }
    static std::string evento(const std::filesystem::path& caminho, std::string_view tipo) {
        return base::json_texto(base::Json{{"caminho", caminho.string()}, {"tipo", tipo}});
    }
};

TEST_F(AbrirOffice, ArquivosDaLinha) {
    const auto canonico = std::filesystem::canonical(docs);
    office_abrir_arquivos_da_linha(app,
                                   {(docs / "aula.pptx").string(),                     // the program's own path: never considered
                                    "\"" + (docs / "Relatório.DOCX").string() + "\"",  // quoted, blanks inside
                                    (docs / "velho.doc").string(), (docs / "macro.docm").string(), (docs / "pasta.docx").string(),
                                    (docs / "sumiu.docx").string(), (docs / ".docx").string(), (docs / "atalho.xlsx").string(),
                                    (docs / "." / ".." / "Meus documentos" / "contas.xlsx").string(), "--segundo-plano"});
    EXPECT_EQ(abertos(),
              (std::vector<std::string>{evento(canonico / "Relatório.DOCX", "doc"), evento(canonico / "contas.xlsx", "planilha"),
                                        evento(canonico / "contas.xlsx", "planilha")}));
    // A link and another spelling of the same file register it once, in its canonical form.
    EXPECT_TRUE(arquivos_liberados(app).contem(canonico / "contas.xlsx"));
    EXPECT_FALSE(arquivos_liberados(app).contem(docs / "atalho.xlsx"));
    EXPECT_FALSE(arquivos_liberados(app).contem(canonico / "aula.pptx"));
    EXPECT_FALSE(arquivos_liberados(app).contem(canonico / "velho.doc"));
}

TEST_F(AbrirOffice, LeituraSoDoQueFoiLiberado) {
    const auto canonico = std::filesystem::canonical(docs);
    office_abrir_arquivos_da_linha(app, {"qel", (docs / "aula.pptx").string()});
    office_abrir_arquivos_da_linha(app, {"qel", (docs / "aula.pptx").string()});
    EXPECT_EQ(abertos().size(), 2u);  // announced every time
    struct Caso {
        const char* nome;
        std::string caminho;
        bool liberado;
    };
    const Caso casos[] = {
        {"o texto do evento", (canonico / "aula.pptx").string(), true},
        {"outra grafia", (docs / ".." / "Meus documentos" / "./aula.pptx").string(), true},
        {"outro arquivo", (canonico / "contas.xlsx").string(), false},
        {"vazio", "", false},
        {"relativo a outra pasta", "aula.pptx", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = office_arquivo_ler(app, c.caminho);
        EXPECT_EQ(r.has_value(), c.liberado);
        if (r) {
            EXPECT_EQ(*r, canonico / "aula.pptx");
        }
    }
    // A file deleted since it was registered still matches by the text the page received.
    std::filesystem::remove(docs / "aula.pptx");
    EXPECT_EQ(office_arquivo_ler(app, (canonico / "aula.pptx").string()), canonico / "aula.pptx");
}

// Set-up's task waits on the application's clock, then opens the files of its command line once.
TEST_F(AbrirOffice, TarefaDaLinhaEsperaTresSegundos) {
    tarefa_abrir_arquivos(app, {"qel", (docs / "aula.pptx").string()});
    relogio.avancar(kEsperaArquivosDaLinha - std::chrono::milliseconds(1));
    runtime.parar();  // joins whatever the clock started: nothing yet
    EXPECT_TRUE(abertos().empty());
}

TEST_F(AbrirOffice, TarefaDaLinhaAbreDepoisDaEspera) {
    criar_principal();
    shell_ouve();
    tarefa_abrir_arquivos(app, {"qel", (docs / "aula.pptx").string()});
    relogio.avancar(kEsperaArquivosDaLinha);
    plat.processar();
    runtime.parar();  // the blocking task it posted runs to its end first
    EXPECT_EQ(abertos(), std::vector<std::string>{evento(std::filesystem::canonical(docs) / "aula.pptx", "apresentacao")});
}

// A start-up slower than the wait: the shell page is still loading at three seconds. The files are announced once,
// at the first look after the page listens, not into a page that would lose them.
TEST_F(AbrirOffice, TarefaDaLinhaEsperaAPaginaOuvir) {
    criar_principal();
    tarefa_abrir_arquivos(app, {"qel", (docs / "aula.pptx").string()});
    relogio.avancar(kEsperaArquivosDaLinha);
    for (int i = 0; i < 8; ++i) {
        plat.processar();
        relogio.avancar(kPassoOuvinteOffice);
    }
    plat.processar();
    EXPECT_TRUE(abertos().empty());
    shell_ouve();
    relogio.avancar(kPassoOuvinteOffice);
    plat.processar();
    for (int i = 0; i < 4; ++i) {
        relogio.avancar(kPassoOuvinteOffice);
        plat.processar();
    }
    runtime.parar();
    EXPECT_EQ(abertos(), std::vector<std::string>{evento(std::filesystem::canonical(docs) / "aula.pptx", "apresentacao")});
}

// A page that never listens: after the longest wait the files are announced anyway and stay registered, for an
// office tab that asks for them later.
TEST_F(AbrirOffice, TarefaDaLinhaSemOuvinteAnunciaNoFimDaEspera) {
    criar_principal();
    tarefa_abrir_arquivos(app, {"qel", (docs / "aula.pptx").string()});
    relogio.avancar(kEsperaArquivosDaLinha);
    const auto passos = kEsperaMaximaOuvinteOffice / kPassoOuvinteOffice;
    for (long i = 0; i + 1 < passos; ++i) {
        plat.processar();
        relogio.avancar(kPassoOuvinteOffice);
    }
    plat.processar();
    EXPECT_TRUE(abertos().empty());
    relogio.avancar(kPassoOuvinteOffice);
    plat.processar();
    runtime.parar();
    EXPECT_EQ(abertos().size(), 1u);
    EXPECT_TRUE(arquivos_liberados(app).contem(std::filesystem::canonical(docs) / "aula.pptx"));
}

TEST(EsperaOffice, ArquivosDaLinhaTresSegundosDepois) { EXPECT_EQ(kEsperaArquivosDaLinha, std::chrono::seconds(3)); }

}  // namespace
}  // namespace qel::office
