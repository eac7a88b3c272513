// The addresses and local pages a launch hands over (the desktop opening a link or a page with Qel): which
// arguments count, the queue the shell page takes them from, and the one way a local page reaches a tab.
#include "../comum/app_falsa.hpp"

#include "lib/enderecos_da_linha.hpp"

#include <cctype>

#include <fstream>

namespace {

using namespace qel;
using Tipo = plataforma::falsa::Recebido::Tipo;

void escrever(const std::filesystem::path& p) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "<p>oi</p>";
}

struct Linha : testes::AppFalsa {
    std::size_t anuncios() const {
        std::size_t n = 0;
        for (const auto& e : plat.eventos_emitidos()) n += e.nome == kEventoEnderecosDaLinha;
        return n;
    }
    plataforma::falsa::Recebido criar_aba(const std::string& rotulo, const std::string& url) {
        return chamar("aba_criar", R"({"rotulo":")" + rotulo + R"(","url":")" + url + R"(","x":0,"y":0,"largura":800,"altura":600})");
    }
};

TEST_F(Linha, WebAddressesAndExistingLocalPagesCountInOrderAndNothingElse) {
    escrever(dir / "pagina.html");
    escrever(dir / "sub" / "Outra Página.HTM");
    escrever(dir / "doc.xhtml");
    escrever(dir / "planilha.xlsx");
    escrever(dir / "texto.txt");
    std::filesystem::create_directories(dir / "pasta.html");
    const std::string d = dir.string();
    const std::string url_d = endereco_de_arquivo(std::filesystem::canonical(dir));
    struct Caso {
        std::string argumento;
        std::string endereco;  // empty: not taken
    };
    const Caso casos[] = {
        {"https://exemplo.com.br/a?b=1#c", "https://exemplo.com.br/a?b=1#c"},
        {"HTTP://Exemplo.com/", "HTTP://Exemplo.com/"},
        {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
        {"https://", ""},
        {"exemplo.com", ""},
        {"--segundo-plano", ""},
        {"-", ""},
        {"", ""},
        {"mailto:a@b.c", ""},
        {"javascript:alert(1)", ""},
        // A relative path is read against the launch's working folder; the address is the canonical path's.
        {"pagina.html", url_d + "/pagina.html"},
        {d + "/sub/../pagina.html", url_d + "/pagina.html"},
        {d + "/sub/Outra Página.HTM", url_d + "/sub/Outra%20P%C3%A1gina.HTM"},
        {"file://" + d + "/doc.xhtml", url_d + "/doc.xhtml"},
        {"file://localhost" + d + "/sub/Outra%20P%C3%A1gina.HTM", url_d + "/sub/Outra%20P%C3%A1gina.HTM"},
        {"file://outra-maquina" + d + "/pagina.html", ""},
        {"file://" + d + "/pagina.html?x=1", ""},
        {"file://" + d + "/pagina%2", ""},
        {"file://" + d + "/pagina.html%00.txt", ""},
        {d + "/faltando.html", ""},
        {d + "/pasta.html", ""},
        {d + "/planilha.xlsx", ""},
        {d + "/texto.txt", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.argumento);
        const auto r = enderecos_dos_argumentos({"/usr/bin/qel", c.argumento}, dir);
        if (c.endereco.empty()) {
            EXPECT_TRUE(r.empty()) << r.front();
        } else {
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0], c.endereco);
        }
    }
    // The program's own path is never one of them, and the order of the command line is kept.
    EXPECT_EQ(enderecos_dos_argumentos({"https://a.teste/", "pagina.html", "--x", "https://b.teste/"}, dir),
              (std::vector<std::string>{url_d + "/pagina.html", "https://b.teste/"}));
    // Without a working folder a relative path names nothing.
    EXPECT_TRUE(enderecos_dos_argumentos({"qel", "pagina.html"}, {}).empty());
}

// What the desktop hands through %U: a local file address becomes its path (an office file opened with Qel from the
// file manager reaches the office opener, which takes paths); anything else stays as given.
TEST(ArgumentosComCaminhos, LocalFileAddressesBecomeTheirPaths) {
    struct Caso {
        const char* nome;
        const char* argumento;
        const char* esperado;
    };
    const Caso casos[] = {
        // regression: "Abrir com Qel" on a .docx handed this and the office opener found no such file
        {"documento do desktop", "file:///home/ana/Relat%C3%B3rio%20anual.docx", "/home/ana/Relatório anual.docx"},
        {"localhost", "file://localhost/tmp/a.xlsx", "/tmp/a.xlsx"},
        {"maiúsculas no esquema", "FILE:///tmp/b.pptx", "/tmp/b.pptx"},
        {"página local", "file:///tmp/p%C3%A1gina.html", "/tmp/página.html"},
        {"outro host", "file://servidor/tmp/a.docx", "file://servidor/tmp/a.docx"},
        {"com consulta", "file:///tmp/a.docx?x=1", "file:///tmp/a.docx?x=1"},
        {"escape quebrado", "file:///tmp/a%2.docx", "file:///tmp/a%2.docx"},
        {"NUL escapado", "file:///tmp/a%00.docx", "file:///tmp/a%00.docx"},
        {"endereço web", "https://exemplo.com/a.docx", "https://exemplo.com/a.docx"},
        {"caminho", "/tmp/a.docx", "/tmp/a.docx"},
        {"opção", "--segundo-plano", "--segundo-plano"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = argumentos_com_caminhos({"/usr/lib/qel/qel", c.argumento});
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0], "/usr/lib/qel/qel");
        EXPECT_EQ(r[1], c.esperado);
    }
}

TEST(EnderecoDeArquivo, EveryByteButTheUnreservedAndTheSlashIsEscaped) {
    EXPECT_EQ(endereco_de_arquivo("/tmp/a b/ç#?%.html"), "file:///tmp/a%20b/%C3%A7%23%3F%25.html");
    EXPECT_EQ(endereco_de_arquivo("/x/A-z_0.9~"), "file:///x/A-z_0.9~");
}

TEST_F(Linha, ALaunchQueuesAndAnnouncesItsAddressesAndThePageTakesThemOnce) {
    enderecos_da_linha_receber(app, {"/usr/bin/qel", "--segundo-plano"}, dir);
    EXPECT_EQ(anuncios(), 0u);
    enderecos_da_linha_receber(app, {"/usr/bin/qel", "https://a.teste/1", "https://b.teste/2"}, dir);
    EXPECT_EQ(anuncios(), 1u);
    enderecos_da_linha_receber(app, {"/usr/bin/qel", "https://c.teste/3"}, dir);
    EXPECT_EQ(anuncios(), 2u);
    auto r = chamar("enderecos_da_linha", "{}");
    ASSERT_EQ(r.tipo, Tipo::json);
    EXPECT_EQ(r.texto, R"(["https://a.teste/1","https://b.teste/2","https://c.teste/3"])");
    r = chamar("enderecos_da_linha", "{}");
    EXPECT_EQ(r.texto, "[]");
}

// A first start makes the first address's tab at once: the page takes it with its label and what it reported while
// waiting (its document ready, or a download instead of a page), and the other addresses as before. A local page's
// file is let through before its tab is made.
TEST_F(Linha, TheFirstAddressOfAFirstStartComesWithTheTabMadeForIt) {
    criar_principal();
    escrever(dir / "pagina.html");
    const std::string url = endereco_de_arquivo(std::filesystem::canonical(dir / "pagina.html"));
    std::vector<std::string> pedidas;
    bool liberada = false;
    enderecos_da_linha_receber(app, {"/usr/bin/qel", (dir / "pagina.html").string(), "https://b.teste/2"}, dir,
                               [&](const std::string& u) {
                                   pedidas.push_back(u);
                                   liberada = enderecos_da_linha(app).arquivo_liberado(u);
                                   return std::string("site-1-aaaa");
                               });
    EXPECT_EQ(pedidas, std::vector<std::string>{url});
    EXPECT_TRUE(liberada) << "the file is let through before its tab is made";
    EXPECT_EQ(anuncios(), 1u);
    // Reports of other tabs change nothing; the tab's own are kept for the page.
    enderecos_da_linha(app).aba_pronta("site-9-zzzz");
    auto r = chamar("enderecos_da_linha", "{}");
    ASSERT_EQ(r.tipo, Tipo::json);
    EXPECT_EQ(r.texto, R"([{"url":")" + url + R"(","rotulo":"site-1-aaaa","pronta":false,"baixou":false},"https://b.teste/2"])");

    struct Caso {
        const char* nome;
        bool pronta, baixou;
        const char* esperado;
    };
    for (const Caso& c : {Caso{"pronta", true, false, R"([{"url":"https://c.teste/3","rotulo":"site-2-bbbb","pronta":true,"baixou":false}])"},
                          Caso{"baixou", false, true, R"([{"url":"https://c.teste/3","rotulo":"site-2-bbbb","pronta":false,"baixou":true}])"},
                          Caso{"as duas", true, true, R"([{"url":"https://c.teste/3","rotulo":"site-2-bbbb","pronta":true,"baixou":true}])"}}) {
        SCOPED_TRACE(c.nome);
        enderecos_da_linha_receber(app, {"/usr/bin/qel", "https://c.teste/3"}, dir, [](const std::string&) { return std::string("site-2-bbbb"); });
        if (c.pronta) enderecos_da_linha(app).aba_pronta("site-2-bbbb");
        if (c.baixou) enderecos_da_linha(app).aba_baixou("site-2-bbbb");
        EXPECT_EQ(chamar("enderecos_da_linha", "{}").texto, c.esperado);
        // Taken: a later report is the page's own business.
        enderecos_da_linha(app).aba_pronta("site-2-bbbb");
        EXPECT_EQ(chamar("enderecos_da_linha", "{}").texto, "[]");
    }
    // A tab that could not be made: the address waits alone, as any other.
    enderecos_da_linha_receber(app, {"/usr/bin/qel", "https://d.teste/4"}, dir, [](const std::string&) { return std::string(); });
    EXPECT_EQ(chamar("enderecos_da_linha", "{}").texto, R"(["https://d.teste/4"])");
}

// A tab opens only web addresses; a local page is let through when a launch handed over that very file.
TEST_F(Linha, ALocalPageOpensInATabOnlyWhenALaunchHandedItOver) {
    criar_principal();
    escrever(dir / "pagina.html");
    escrever(dir / "vizinha.html");
    const std::string url = endereco_de_arquivo(std::filesystem::canonical(dir / "pagina.html"));
    auto r = criar_aba("site-1-0000", url);
    EXPECT_EQ(r.tipo, Tipo::erro);
    EXPECT_NE(r.texto.find("não file:"), std::string::npos) << r.texto;

    enderecos_da_linha_receber(app, {"/usr/bin/qel", (dir / "pagina.html").string()}, {});
    r = criar_aba("site-2-0000", url);
    ASSERT_EQ(r.tipo, Tipo::json) << r.texto;
    EXPECT_EQ(plat.webview("site-2-0000")->url, url);
    // Its neighbour, the folder and a look-alike text stay out.
    const std::vector<std::string> outros{endereco_de_arquivo(std::filesystem::canonical(dir / "vizinha.html")), endereco_de_arquivo(dir),
                                          url + "?x", "file:///etc/passwd"};
    for (const auto& outro : outros) {
        SCOPED_TRACE(outro);
        EXPECT_EQ(criar_aba("site-3-0000", outro).tipo, Tipo::erro);
    }
}

// A page of a tab (or of a popup it opened) that shows a local file may go to the web and to the files a launch
// handed over, in any spelling of their escapes and with its own query or fragment, and to no other local file.
TEST_F(Linha, ALocalPageGoesOnlyToTheWebAndToTheFilesItWasGiven) {
    escrever(dir / "pasta com espaço" / "pagina (1).html");
    escrever(dir / "pasta com espaço" / "vizinha.html");
    const auto pasta = std::filesystem::canonical(dir / "pasta com espaço");
    enderecos_da_linha_receber(app, {"/usr/bin/qel", (pasta / "pagina (1).html").string()}, {});
    const std::string dada = endereco_de_arquivo(pasta / "pagina (1).html");
    const std::string pasta_url = endereco_de_arquivo(pasta);
    const auto escapes_minusculos = [](std::string u) {
        for (std::size_t i = 0; i + 2 < u.size(); ++i)
            if (u[i] == '%') u[i + 1] = static_cast<char>(std::tolower(u[i + 1])), u[i + 2] = static_cast<char>(std::tolower(u[i + 2]));
        return u;
    };
    struct Caso {
        const char* nome;
        std::string url;
        bool vai;
    };
    const Caso casos[] = {
        {"the given file", dada, true},
        {"the engine's spelling of its escapes", pasta_url + "/pagina%20(1).html", true},
        {"lower-case escapes", escapes_minusculos(dada), true},
        {"with its host", "file://localhost" + dada.substr(7), true},
        {"a fragment of it", dada + "#parte", true},
        {"a query of it", dada + "?pagina=2", true},
        {"the file next to it", pasta_url + "/vizinha.html", false},
        {"its folder", pasta_url + "/", false},
        {"any other file", "file:///etc/hostname", false},
        {"the given file through ..", pasta_url + "/../" + pasta.filename().string() + "/pagina%20(1).html", false},
        {"a decoded NUL", dada + "%00", false},
        {"a web address", "https://exemplo.com.br/", true},
        {"the engine's own pages", "about:blank", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(plat.navegacao({"site-1-0000", c.url}), c.vai) << c.url;
        EXPECT_EQ(plat.navegacao({"janela-site-0", c.url}), c.vai) << c.url;
    }
}

}  // namespace
