// The page a site tab shows when its site cannot be loaded: the heading for each kind of failure and what happened in
// the user's words, the engine's own text only behind the technical details, the texts it carries escaped (it runs
// in the failed address's origin), and the retry link only for web addresses it can help.
#include "abas/pagina_falha.hpp"

#include <gtest/gtest.h>

namespace {

using qel::abas::pagina_falha_html;
using qel::abas::pagina_falha_titulo;
using Motivo = plataforma::FalhaCarregamento::Motivo;

// The defaults give a failure that offers a retry and has no engine text, so a test that passes
// just an address sees what the address alone changes.
plataforma::FalhaCarregamento falha(std::string url, Motivo m = Motivo::recusada, std::string detalhe = "") {
    return {"site-1-aaaa", std::move(url), m, std::move(detalhe)};
}

TEST(PaginaFalha, EachKindHasItsHeadingAndExplanation) {
    // `trecho` is a piece of the explanation as it stands in the markup. Rows with <b> also check
    // that the host is named in bold, without its port.
    const struct {
        Motivo motivo;
        const char* titulo;
        const char* trecho;
    } casos[] = {
        {Motivo::nome_desconhecido, "Site não encontrado", "Não foi possível achar o endereço de <b>exemplo.com.br</b>"},
        {Motivo::recusada, "O site recusou a conexão", "<b>exemplo.com.br</b> não aceitou a conexão"},
        {Motivo::tempo_esgotado, "O site demorou demais para responder", "não respondeu a tempo"},
        {Motivo::sem_rede, "Sem conexão com a internet", "Confira o Wi-Fi ou o cabo de rede"},
        {Motivo::seguranca, "Conexão não segura", "o certificado do site não foi aceito"},
        {Motivo::endereco, "Endereço que não abre", "A Qel não consegue abrir este endereço."},
        {Motivo::pagina_encerrada, "A página parou de funcionar", "A página de <b>exemplo.com.br</b> parou de repente"},
        {Motivo::memoria, "Esta página usou memória demais e foi parada",
         "A página de <b>exemplo.com.br</b> passou do limite de memória que cada página pode usar"},
        {Motivo::porta_bloqueada, "Porta bloqueada por segurança",
         "O endereço pede a porta <b>8443</b>, que a Qel bloqueia por segurança"},
        {Motivo::outra, "Não foi possível abrir a página", "Algo deu errado ao abrir <b>exemplo.com.br</b>"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.titulo);
        EXPECT_EQ(pagina_falha_titulo(c.motivo), c.titulo);
        // One address serves every kind. Its port is needed by the blocked-port row, and together
        // with the query it shows the difference between the title, which is the bare host, and
        // the address line, which keeps everything.
        const auto html = pagina_falha_html(falha("https://exemplo.com.br:8443/a?b=1", c.motivo));
        EXPECT_NE(html.find(std::string("<h1>") + c.titulo + "</h1>"), std::string::npos) << html;
        EXPECT_NE(html.find(c.trecho), std::string::npos) << html;
        // The tab keeps the site's name as its title.
        EXPECT_NE(html.find("<title>exemplo.com.br</title>"), std::string::npos);
        EXPECT_NE(html.find("<p class=\"endereco\">https://exemplo.com.br:8443/a?b=1</p>"), std::string::npos);
    }
}

// The engine's words ("Could not connect to 127.0.0.1: Connection refused") were the page's small print, in English.
TEST(PaginaFalha, TheEngineTextWaitsBehindTheTechnicalDetails) {
    // The engine texts hold none of the characters the page escapes, so they can be searched for
    // in the HTML exactly as written here.
    const struct {
        Motivo motivo;
        const char* motor;
        const char* explicacao;
    } casos[] = {
        {Motivo::recusada, "Could not connect to 127.0.0.1: Connection refused", "não aceitou a conexão"},
        {Motivo::nome_desconhecido, "Error resolving \u201cnada.example\u201d: Name or service not known", "achar o endereço"},
        {Motivo::tempo_esgotado, "Socket I/O timed out", "não respondeu a tempo"},
        {Motivo::sem_rede, "Network is unreachable", "Não há caminho até"},
        {Motivo::seguranca, "certificado de uma autoridade desconhecida", "não pôde ser confirmada como segura"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.motor);
        const auto html = pagina_falha_html(falha("http://127.0.0.1:8080/", c.motivo, c.motor));
        const auto caixa = html.find("<details><summary>Detalhes técnicos</summary><p class=\"detalhe\">");
        // This has to stop the test: the position divides the visible part from the hidden one,
        // and with npos the last comparison below would hold for nearly anything.
        ASSERT_NE(caixa, std::string::npos) << html;
        // Closed until opened, and the engine's text appears there only.
        EXPECT_EQ(html.find("<details open"), std::string::npos);
        // The first and the last occurrence are at the same place, so the text is not repeated
        // elsewhere, for instance in the visible explanation.
        EXPECT_EQ(html.find(c.motor), html.rfind(c.motor));
        EXPECT_GT(html.find(c.motor), caixa) << html;
        // The explanation in the user's words stands before the box, where it is read without
        // opening anything.
        EXPECT_LT(html.find(c.explicacao), caixa) << html;
    }
}

// The address is the same in all three checks, so the kind of failure alone decides about the
// link.
TEST(PaginaFalha, ABlockedPortGetsNoRetry) {
    EXPECT_EQ(pagina_falha_html(falha("http://127.0.0.1:9/", Motivo::porta_bloqueada)).find("Tentar de novo"), std::string::npos);
    EXPECT_NE(pagina_falha_html(falha("http://127.0.0.1:9/", Motivo::recusada)).find("Tentar de novo"), std::string::npos);
    EXPECT_NE(pagina_falha_html(falha("http://127.0.0.1:9/", Motivo::memoria)).find("Tentar de novo"), std::string::npos);
}

TEST(PaginaFalha, TextsFromTheFailureAreEscapedAndThePageHasNoScript) {
    // Between them the address and the engine text hold the five characters that matter in HTML:
    // <, >, ", ' and &. Both reach the page from outside and are checked separately.
    const auto html = pagina_falha_html(falha("http://x.example/<script>alert(1)</script>?q=\"a'&b", Motivo::outra,
                                              "<img src=x onerror=alert(2)> & \"falhou\""));
    // The search covers the whole page, so it also fails if the page gains a script of its own.
    EXPECT_EQ(html.find("<script"), std::string::npos) << html;
    EXPECT_EQ(html.find("<img"), std::string::npos) << html;
    EXPECT_NE(html.find("http://x.example/&lt;script&gt;alert(1)&lt;/script&gt;?q=&quot;a&#39;&amp;b"), std::string::npos) << html;
    EXPECT_NE(html.find("<p class=\"detalhe\">&lt;img src=x onerror=alert(2)&gt; &amp; &quot;falhou&quot;</p>"), std::string::npos)
        << html;
    // The link's address is the escaped one, inside its quotes.
    EXPECT_NE(html.find("href=\"http://x.example/&lt;script&gt;alert(1)&lt;/script&gt;?q=&quot;a&#39;&amp;b\""), std::string::npos);
}

TEST(PaginaFalha, OnlyWebAddressesGetTheRetryLinkAndAHostTitle) {
    // For http and https `titulo` is the host without its port; for anything else it is the
    // address as given. The HTTPS row shows that the scheme is matched in any case and the host is
    // put in lower case. A javascript: address gets no link, since following one would run its
    // code in this page.
    const struct {
        const char* url;
        bool link;
        const char* titulo;
    } casos[] = {
        {"http://127.0.0.1:9/nada.html", true, "127.0.0.1"},
        {"HTTPS://Exemplo.com/", true, "exemplo.com"},
        {"about:blank", false, "about:blank"},
        {"ftp://arquivos.example/x", false, "ftp://arquivos.example/x"},
        {"javascript:alert(1)", false, "javascript:alert(1)"},
        {"", false, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.url);
        // The default kind allows a retry, so a missing link here comes from the address.
        const auto html = pagina_falha_html(falha(c.url));
        EXPECT_EQ(html.find("Tentar de novo") != std::string::npos, c.link) << html;
        EXPECT_NE(html.find(std::string("<title>") + c.titulo + "</title>"), std::string::npos) << html;
    }
    EXPECT_EQ(pagina_falha_html(falha("https://a.example/")).find("<details>"), std::string::npos)
        << "no engine text, no technical details";
}

}  // namespace
