// The sign-in listener's request reader, form reader, response writer and routing, without a socket.
#include "login_google/requisicao.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qel::login_google {
namespace {

// Checks the sign-in exchange on strings held in memory, from raw request bytes to the answer and
// the token it yields. The field reader, body length and request reader are pinned first, then the
// routing cases join form text, state and origin into one decision. The larger tests walk a table,
// with the row's name in the trace, and use EXPECT, so one failing row does not hide the next. No
// state passes between tests, but the routing rows rely on the response writer, whose bytes have a
// test of their own.
TEST(LoginFormulario, Campos) {
    struct Caso {
        const char* nome;
        std::string texto;
        const char* campo;
        // An absent field is nullopt and a present but empty one is "", so the two must not be
        // merged: "token=" gives "" while "estado=x" gives nullopt for token.
        std::optional<std::string> esperado;
    };
    // A rejected pair does not end the search. In "token=%ff&token=ok" the first value decodes to
    // the lone byte FF, which is not UTF-8, so the answer is "ok"; with no later pair, as in
    // "token=%c3", it is nullopt. Only values are decoded, and a plus sign stays a plus sign,
    // unlike in usual form decoding.
    const Caso casos[] = {
        {"simples", "token=abc&estado=xyz", "estado", "xyz"},
        {"percent 41 é A", "token=%41b", "token", "Ab"},
        {"mais fica mais", "token=a+b", "token", "a+b"},
        {"percent no fim fica literal", "token=ab%4", "token", "ab%4"},
        {"percent sozinho no fim", "token=ab%", "token", "ab%"},
        {"percent sem hexadecimal", "token=%zz1", "token", "%zz1"},
        {"hexadecimal minúsculo", "token=%c3%a9", "token", "é"},
        {"vazio é um valor", "token=&estado=x", "token", ""},
        {"peça sem igual é pulada", "token&token=b", "token", "b"},
        {"nome não é decodificado", "tok%65n=a", "token", std::nullopt},
        {"primeiro que serve ganha", "token=1&token=2", "token", "1"},
        {"bytes que não são UTF-8 passam para a próxima", "token=%ff&token=ok", "token", "ok"},
        {"só bytes ruins", "token=%c3", "token", std::nullopt},
        {"ausente", "estado=x", "token", std::nullopt},
        {"texto vazio", "", "token", std::nullopt},
        {"igual no valor", "token=a=b", "token", "a=b"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(login_requisicao_ler(c.texto, c.campo), c.esperado);
    }
}

TEST(LoginResposta, BytesExatos) {
    // The whole text is compared, so header order, spacing and the blank line before the body are
    // part of the contract; adding or moving a header means changing both literals here.
    EXPECT_EQ(login_resposta_http("200 OK", "text/plain", "ok"),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 2\r\n"
              "Cache-Control: no-store\r\nConnection: close\r\n\r\nok");
    // An empty body still carries Content-Length: 0 and ends right after the blank line.
    EXPECT_EQ(login_resposta_http("404 Not Found", "text/plain", ""),
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 0\r\n"
              "Cache-Control: no-store\r\nConnection: close\r\n\r\n");
    // The length counts bytes, not characters.
    EXPECT_NE(login_resposta_http("200 OK", "text/plain", "é").find("Content-Length: 2\r\n"), std::string::npos);
}

TEST(LoginPagina, RetornoTemOQueAPaginaPrecisa) {
    const std::string_view p = login_pagina_retorno();
    // The size is in bytes and accented letters take more than one, so any edit to the page, even
    // to its wording, must update this number along with the fragments below.
    EXPECT_EQ(p.size(), 894u);
    for (const char* trecho : {"<html lang=\"pt-BR\">", "<meta charset=\"utf-8\">", "<title>Qel</title>", "id=\"t\"",
                               "Entrando no app…", "fetch(\"/entregar\",{method:\"POST\",body:location.hash.slice(1)})",
                               "Pronto! Pode voltar pro app da Qel e fechar esta aba.",
                               "Esse link expirou. Tente de novo pelo app.", "Não consegui falar com o app. Ele está aberto?",
                               "history.replaceState(null,\"\",location.pathname)", "#F7F7FB", "#1A1A2E", "#2E8B30", "#6B6B78"}) {
        // Fragments are searched for separately, so their order is not checked. The fetch fragment
        // ties the page to the routes: slice(1) drops the "#" from the address's hash, and the
        // rest is posted to /entregar as the form text that route reads.
        SCOPED_TRACE(trecho);
        EXPECT_NE(p.find(trecho), std::string_view::npos);
    }
}

TEST(LoginCabeca, TamanhoDoCorpo) {
    struct Caso {
        const char* nome;
        const char* cabeca;
        std::size_t esperado;
    };
    // A value that does not parse is skipped, not fatal: with "x", then 3, then 9, the answer is
    // 3. A number that parses but exceeds the limit is cut to kCorpoMaximo, whereas one too large
    // for 64 bits counts as unparsable and gives 0.
    const Caso casos[] = {
        {"sem cabeçalho", "POST / HTTP/1.1\r\nHost: x\r\n\r\n", 0},
        {"simples", "POST / HTTP/1.1\r\nContent-Length: 12\r\n\r\n", 12},
        {"caixa mista e espaços", "POST / HTTP/1.1\r\ncOnTeNt-LeNgTh:   7  \r\n\r\n", 7},
        {"mais na frente", "POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\n", 5},
        {"espaço antes dos dois pontos não vale", "POST / HTTP/1.1\r\nContent-Length : 5\r\n\r\n", 0},
        {"o primeiro que serve", "POST / HTTP/1.1\r\nContent-Length: x\r\nContent-Length: 3\r\nContent-Length: 9\r\n\r\n", 3},
        {"negativo não vale", "POST / HTTP/1.1\r\nContent-Length: -3\r\n\r\n", 0},
        {"acima do limite", "POST / HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n", kCorpoMaximo},
        {"grande demais para 64 bits", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 0},
        {"vazio", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(login_tamanho_corpo(c.cabeca), c.esperado);
    }
}

// Feeds the pieces in order, then (when `fecha`) the peer's close; answers the reader's last state.
LeitorRequisicao::Estado alimentar(LeitorRequisicao& l, const std::vector<std::string>& pecas, bool fecha) {
    // This is also the answer when there are no pieces and no close, since nothing has yet
    // completed or failed.
    auto e = LeitorRequisicao::Estado::precisa_mais;
    // Each piece overwrites the state and feeding goes on after a final one, so a refusal reached
    // early must persist through the later pieces to be seen by the caller.
    for (const auto& p : pecas) e = l.receber(p);
    if (fecha) e = l.fim_da_conexao();
    return e;
}

TEST(LoginLeitor, Requisicoes) {
    using E = LeitorRequisicao::Estado;
    struct Caso {
        const char* nome;
        // One entry stands for one read from the connection, so where a string is split matters:
        // "\r\n\r" followed by "\n" checks that the blank line is found across two reads.
        std::vector<std::string> pecas;
        bool fecha;
        E estado;
        // The defaults let rows that do not end in pronta leave out the request's parts, which are
        // not compared for them.
        const char* metodo = "";
        const char* alvo = "";
        const char* corpo = "";
    };
    // Every byte is the same and none is a line break, so any slice from the start serves as a
    // further piece. The sliced row feeds 4,096 + 60,000 + 6,000 = 70,096 bytes, none of the
    // pieces reaching 70,000 alone, which shows that the size is summed over reads.
    const std::string grande(70000, 'a');
    const Caso casos[] = {
        {"GET inteiro", {"GET /retorno?x=1 HTTP/1.1\r\nHost: a\r\n\r\n"}, false, E::pronta, "GET", "/retorno?x=1", ""},
        {"linha vazia partida entre leituras", {"GET / HTTP/1.1\r\n\r", "\n"}, false, E::pronta, "GET", "/", ""},
        {"cabeça incompleta espera", {"GET / HTTP/1.1\r\n"}, false, E::precisa_mais},
        {"fecha antes da cabeça", {"GET / HTTP/1.1\r\n"}, true, E::recusada},
        {"corpo em duas leituras",
         {"POST /entregar HTTP/1.1\r\nContent-Length: 6\r\n\r\nabc", "def"},
         false,
         E::pronta,
         "POST",
         "/entregar",
         "abcdef"},
        {"corpo a mais é cortado", {"POST /e HTTP/1.1\r\nContent-Length: 2\r\n\r\nabcdef"}, false, E::pronta, "POST", "/e", "ab"},
        {"corpo curto e o par fecha",
         {"POST /e HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc"},
         true,
         E::pronta,
         "POST",
         "/e",
         "abc"},
        {"corpo curto espera", {"POST /e HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc"}, false, E::precisa_mais},
        {"sem Content-Length o corpo é vazio",
         {"POST /entregar HTTP/1.1\r\n\r\ntoken=a"},
         false,
         E::pronta,
         "POST",
         "/entregar",
         ""},
        {"só o método", {"GET\r\n\r\n"}, false, E::recusada},
        {"linha vazia", {"\r\n\r\n"}, false, E::recusada},
        {"70.000 bytes sem linha vazia", {grande}, false, E::recusada},
        {"70.000 bytes aos pedaços",
         {grande.substr(0, 4096), grande.substr(0, 60000), grande.substr(0, 6000)},
         false,
         E::recusada},
        {"cabeça longa demais mesmo terminada", {"GET / HTTP/1.1\r\nX: " + grande + "\r\n\r\n"}, false, E::recusada},
        {"UTF-8 ruim vira substituto",
         {"POST /e HTTP/1.1\r\nContent-Length: 1\r\n\r\n\xff"},
         false,
         E::pronta,
         "POST",
         "/e",
         "\xEF\xBF\xBD"},
        {"espaços e tabulações entre as palavras", {"GET \t /x  HTTP/1.1\r\n\r\n"}, false, E::pronta, "GET", "/x", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new reader for each row, because it keeps the bytes it has received.
        LeitorRequisicao l;
        EXPECT_EQ(alimentar(l, c.pecas, c.fecha), c.estado);
        // The request is read only once the reader says it is complete; a waiting or refused
        // reader has nothing to compare.
        if (c.estado != E::pronta) continue;
        EXPECT_EQ(l.requisicao().metodo, c.metodo);
        EXPECT_EQ(l.requisicao().alvo, c.alvo);
        EXPECT_EQ(l.requisicao().corpo, c.corpo);
    }
}

TEST(LoginLeitor, CabecaNoLimiteExatoPassa) {
    // "GET / HTTP/1.1\r\nX: " + filler + "\r\n\r\n" of exactly kCabecaMaxima bytes.
    const std::string inicio = "GET / HTTP/1.1\r\nX: ";
    // The 4 is the length of the closing "\r\n\r\n", so the blank line counts towards the limit.
    // With the 19 bytes of the opening text, the filler is kCabecaMaxima - 23.
    const std::string cabeca = inicio + std::string(kCabecaMaxima - inicio.size() - 4, 'b') + "\r\n\r\n";
    // Stops here if the arithmetic is off, as the boundary checks below would then prove nothing.
    ASSERT_EQ(cabeca.size(), kCabecaMaxima);
    LeitorRequisicao l;
    EXPECT_EQ(l.receber(cabeca), LeitorRequisicao::Estado::pronta);
    LeitorRequisicao l2;
    // Taking away 3 instead of 4 leaves one more filler byte, so this head is kCabecaMaxima + 1
    // bytes long and is refused although it is properly terminated.
    EXPECT_EQ(l2.receber(inicio + std::string(kCabecaMaxima - inicio.size() - 3, 'b') + "\r\n\r\n"),
              LeitorRequisicao::Estado::recusada);
}

// Letters and digits only, so it can go into a form without percent encoding. Two rows below spell
// out variants by hand, one with a different last character and one cut to the first 16, and must
// be changed with it.
constexpr const char* kEstadoRequisicao = "AbCdEfGhIjKlMnOpQrStUvWxYz012345";

// By default with the listener's own origin, as the return page's POST comes.
Requisicao req(std::string metodo, std::string alvo, std::string corpo, std::string cabecalhos = "Origin: http://127.0.0.1:4321\r\n") {
    // Header lines must bring their own "\r\n", as only the blank line is added here; an empty
    // string gives a head with no headers. The request line "X /" deliberately matches no route,
    // so a row passes only if routing uses the method and target given separately.
    return {std::move(metodo), std::move(alvo), "X / HTTP/1.1\r\n" + cabecalhos + "\r\n", std::move(corpo)};
}

TEST(LoginRotas, Respostas) {
    // Holds the state to match and the two accepted origins, the listener's and the site's. The
    // port is part of the match: 4321 is accepted and 4322 gets a 403.
    const Esperado esperado{kEstadoRequisicao, "http://127.0.0.1:4321", "https://qel.example"};
    const std::string bom = std::string("token=tk.1.2&estado=") + kEstadoRequisicao;
    struct Caso {
        const char* nome;
        Requisicao r;
        const char* status;
        // Has a value only in rows that deliver successfully. The return page also answers 200 but
        // yields no token, so the status alone does not tell a delivery.
        std::optional<std::string> token;
    };
    const Caso casos[] = {
        {"retorno", req("GET", "/retorno", ""), "HTTP/1.1 200 OK", std::nullopt},
        {"retorno com consulta", req("GET", "/retorno?a=b", ""), "HTTP/1.1 200 OK", std::nullopt},
        {"raiz", req("GET", "/", ""), "HTTP/1.1 404 Not Found", std::nullopt},
        {"retorno por POST", req("POST", "/retorno", ""), "HTTP/1.1 404 Not Found", std::nullopt},
        {"get minúsculo", req("get", "/retorno", ""), "HTTP/1.1 404 Not Found", std::nullopt},
        {"entrega boa", req("POST", "/entregar", bom), "HTTP/1.1 200 OK", "tk.1.2"},
        {"entrega da própria página", req("POST", "/entregar", bom, "Origin: http://127.0.0.1:4321\r\n"), "HTTP/1.1 200 OK",
         "tk.1.2"},
        {"entrega do site", req("POST", "/entregar", bom, "Origin: https://qel.example\r\n"), "HTTP/1.1 200 OK", "tk.1.2"},
        {"entrega de outra origem", req("POST", "/entregar", bom, "Origin: https://mal.example\r\n"), "HTTP/1.1 403 Forbidden",
         std::nullopt},
        {"entrega de origem nula", req("POST", "/entregar", bom, "Origin: null\r\n"), "HTTP/1.1 403 Forbidden", std::nullopt},
        // Regression: a client that names no origin is no browser (every browser names it on a POST), and was let
        // through; with the code read from the sign-in address, any local process delivered its own token.
        {"entrega sem origem", req("POST", "/entregar", bom, ""), "HTTP/1.1 403 Forbidden", std::nullopt},
        {"entrega com origem vazia", req("POST", "/entregar", bom, "Origin: \r\n"), "HTTP/1.1 403 Forbidden", std::nullopt},
        {"entrega de outra porta", req("POST", "/entregar", bom, "Origin: http://127.0.0.1:4322\r\n"), "HTTP/1.1 403 Forbidden",
         std::nullopt},
        {"origem em minúsculas no nome", req("POST", "/entregar", bom, "origin: https://qel.example\r\n"), "HTTP/1.1 200 OK",
         "tk.1.2"},
        {"barra no fim", req("POST", "/entregar/", bom), "HTTP/1.1 404 Not Found", std::nullopt},
        {"com consulta", req("POST", "/entregar?x", bom), "HTTP/1.1 404 Not Found", std::nullopt},
        {"token vazio", req("POST", "/entregar", std::string("token=&estado=") + kEstadoRequisicao), "HTTP/1.1 403 Forbidden",
         std::nullopt},
        {"sem token", req("POST", "/entregar", std::string("estado=") + kEstadoRequisicao), "HTTP/1.1 403 Forbidden", std::nullopt},
        {"estado errado", req("POST", "/entregar", "token=a&estado=AbCdEfGhIjKlMnOpQrStUvWxYz012346"), "HTTP/1.1 403 Forbidden",
         std::nullopt},
        {"estado prefixo", req("POST", "/entregar", "token=a&estado=AbCdEfGhIjKlMnOp"), "HTTP/1.1 403 Forbidden", std::nullopt},
        {"sem estado", req("POST", "/entregar", "token=a"), "HTTP/1.1 403 Forbidden", std::nullopt},
        {"corpo vazio", req("POST", "/entregar", ""), "HTTP/1.1 403 Forbidden", std::nullopt},
        {"token codificado", req("POST", "/entregar", std::string("estado=") + kEstadoRequisicao + "&token=a%2Eb%20c"), "HTTP/1.1 200 OK",
         "a.b c"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const Resposta r = login_rotear(c.r, esperado);
        // The "\r\n" is appended so that the whole status line must match, not just its beginning.
        EXPECT_TRUE(r.texto.starts_with(std::string(c.status) + "\r\n")) << r.texto.substr(0, 40);
        EXPECT_EQ(r.token, c.token);
    }
    // The table checks only the status line and token, so one refusal and the page are compared in
    // full here, body and content type included.
    EXPECT_EQ(login_rotear(req("POST", "/entregar", ""), esperado).texto,
              login_resposta_http("403 Forbidden", "text/plain", "codigo invalido"));
    EXPECT_EQ(login_rotear(req("GET", "/retorno", ""), esperado).texto,
              login_resposta_http("200 OK", "text/html", login_pagina_retorno()));
}

TEST(LoginRotas, Origens) {
    EXPECT_EQ(login_origem("https://qel.com.br"), "https://qel.com.br");
    // The origin keeps the scheme, host and port and drops the path and query, which leaves it in
    // the form an Origin header takes in the rows above.
    EXPECT_EQ(login_origem("http://127.0.0.1:8080/caminho?x"), "http://127.0.0.1:8080");
    // Without a scheme there is no origin to cut out, and the result is empty rather than the
    // input unchanged.
    EXPECT_EQ(login_origem("sem-esquema"), "");
}

}  // namespace
}  // namespace qel::login_google
