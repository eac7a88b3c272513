// What a launch names that Qel cannot open, and why: each kind of operand once, against a folder of real files.
#include "inicio/operandos.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "tests/comum/pasta_temporaria.hpp"

namespace qel {
namespace {

// The temporary stream closes at the end of the statement, so the one-byte file is complete before
// the caller goes on.
void criar(const std::filesystem::path& p) { std::ofstream(p) << "x"; }

TEST(Operandos, WhatOpensAndWhatIsRefusedWithItsReason) {
    testes::PastaTemporaria pasta("qel-operandos");
    const auto& d = pasta.caminho();
    criar(d / "carta.docx");
    criar(d / "Página.HTML");
    criar(d / "contas.pdf");
    // The name ends like a presentation's, so the extension alone would let it pass; only a look
    // at what is on disk gives the reason expected below.
    std::filesystem::create_directory(d / "fotos.pptx");
    struct Caso {
        const char* nome;
        std::string operando;
        std::optional<std::string> motivo;  // none: it opens
    };
    const Caso casos[] = {
        {"a web address", "https://exemplo.com/a?b", std::nullopt},
        {"a web address in capitals", "HTTP://EXEMPLO.COM", std::nullopt},
        {"an office file by its full path", (d / "carta.docx").string(), std::nullopt},
        {"a local page, relative to the launch's folder", "Página.HTML", std::nullopt},
        {"a missing office file", "/nao/existe.docx", "o arquivo não existe"},
        {"a missing file, relative", "faltando.xlsx", "o arquivo não existe"},
        {"a web address with no host", "https://", "não é um endereço válido"},
        {"another scheme", "ftp://exemplo.com/a.docx", "a Qel só abre endereços http e https"},
        {"a folder named like a deck", "fotos.pptx", "é uma pasta, não um arquivo"},
        {"a kind Qel does not open", "contas.pdf",
         "a Qel abre páginas (.html, .htm, .xhtml) e arquivos do escritório (.docx, .xlsx, .pptx), não este tipo de arquivo"},
        {"a device", "/dev/null", "não é um arquivo comum"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // One operand per call, so a refusal can only belong to the row being tested.
        const auto r = operandos_recusados({c.operando}, d);
        if (!c.motivo) {
            // The streamed message is evaluated only when the check fails, that is when r has an
            // element, so front() is never called on an empty vector.
            EXPECT_TRUE(r.empty()) << r.front().motivo;
        } else {
            // ASSERT leaves the test at once on a mismatch, which keeps r[0] below from indexing
            // an empty vector.
            ASSERT_EQ(r.size(), 1u);
            // The refusal carries the operand as it was typed, "fotos.pptx" and not its full path.
            EXPECT_EQ(r[0], (OperandoRecusado{c.operando, *c.motivo}));
        }
    }
}

TEST(Operandos, AFileThatCannotBeReadIsSaid) {
    if (::geteuid() == 0) GTEST_SKIP() << "running as root, mode 000 does not keep a file from being read";
    testes::PastaTemporaria pasta("qel-operandos");
    const auto p = pasta.caminho() / "fechada.xlsx";
    criar(p);
    // The file exists, is a regular one and has an accepted extension, so the missing permission
    // is the only reason left to refuse it.
    std::filesystem::permissions(p, std::filesystem::perms::none);
    // The folder may be empty here because the operand is already an absolute path.
    EXPECT_EQ(operandos_recusados({p.string()}, {}), (std::vector<OperandoRecusado>{{p.string(), "não tenho permissão para ler o arquivo"}}));
}

// The terminal line keeps the full path, while the notice shortens a path to its file name and
// leaves an address whole. In the notice " nem " stands before the last item and "; " between the
// earlier ones, so three items give "a; b nem c".
TEST(Operandos, TheTerminalLineAndTheNotice) {
    const OperandoRecusado a{"/home/ana/a.docx", "o arquivo não existe"};
    const OperandoRecusado b{"b.pdf", "não este tipo"};
    const OperandoRecusado c{"ftp://c/d.docx", "só http"};
    EXPECT_EQ(recusado_na_linha(a), "qel: /home/ana/a.docx: o arquivo não existe");
    // With nothing refused the notice is empty, with no opening words left over.
    EXPECT_EQ(recusados_no_aviso({}), "");
    EXPECT_EQ(recusados_no_aviso({a}), "Não consegui abrir a.docx (o arquivo não existe).");
    EXPECT_EQ(recusados_no_aviso({a, b}), "Não consegui abrir a.docx (o arquivo não existe) nem b.pdf (não este tipo).");
    EXPECT_EQ(recusados_no_aviso({a, b, c}),
              "Não consegui abrir a.docx (o arquivo não existe); b.pdf (não este tipo) nem ftp://c/d.docx (só http).");
}

// A second start in another folder than the running Qel's: a relative path named the running Qel's file, or none.
TEST(Operandos, RelativePathsCountFromTheLaunchsFolder) {
    // The program's path, options, addresses and absolute paths stay as they are. "-d.pptx" gets
    // the folder in front only because it follows "--", which itself stays in the list so that the
    // result can be parsed again.
    EXPECT_EQ(argumentos_absolutos({"/usr/bin/qel", "a.docx", "sub/b.html", "/abs/c.xlsx", "--segundo-plano",
                                    "https://x.example/", "--", "-d.pptx"},
                                   "/home/ana/docs"),
              (std::vector<std::string>{"/usr/bin/qel", "/home/ana/docs/a.docx", "/home/ana/docs/sub/b.html", "/abs/c.xlsx",
                                        "--segundo-plano", "https://x.example/", "--", "/home/ana/docs/-d.pptx"}));
    // With no folder known, a relative path is passed on unchanged.
    EXPECT_EQ(argumentos_absolutos({"qel", "a.docx"}, {}), (std::vector<std::string>{"qel", "a.docx"}));
}

}  // namespace
}  // namespace qel
