/*
 * Checks how a Wikipedia section becomes context for a time line, first through the two pure
 * functions for text and image, then through the whole `trilha_contexto` command. The command
 * tests run in the fake application against a local HTTP server that takes the place of Wikipedia.
 * That server chooses its reply by the section number: 9 gives an API error, 8 an HTTP failure, 3
 * a long paragraph, and other numbers give the shared section HTML. It also keeps the last
 * request, so a test can check what was asked as well as what came back.
 */
#include "trilha/contexto.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../../falsos/servidor_local.hpp"
#include "../comum/app_falsa.hpp"
#include "base/enderecos.hpp"

namespace qel::trilha {
namespace {

// Section HTML as the parse interface renders it (small fictional fixtures).
constexpr const char* kSecao =
    "<div class=\"mw-heading\"><h2 id=\"Vida\">Vida</h2></div>"
    "<div role=\"note\" class=\"hatnote navigation-not-searchable\">Ver artigo principal: <a>Vila Serena</a></div>"
    "<figure><a><img src=\"//upload.wikimedia.org/wikipedia/commons/a/ab/Ponte.jpg\"></a><figcaption>Ponte</figcaption></figure>"
    "<p>A escritora nasceu em <b>Vila Serena</b> , numa casa de pescadores.<sup class=\"reference\">[1]</sup></p>"
    "<table><tr><td>Dados que somem</td></tr></table>"
    "<p><sup>[2]</sup></p>"
    "<p>Estudou na escola do porto [carece de fontes?] e depois mudou-se ; viveu &#233;poca feliz .</p>"
    "<ul><li>um item curto</li><li>Um item de lista com mais de trinta letras.</li></ul>";

// The heading, hatnote, figure, table and reference marks go with their contents, and a paragraph
// left empty vanishes. The gap before a comma, semicolon or full stop closes, and the numeric
// entity becomes é. The short list item survives because both items form one block, and the length
// limit applies to the block.
TEST(ContextoTrilha, LimparSecao) {
  EXPECT_EQ(trilha_limpar_secao_html(kSecao),
            "A escritora nasceu em Vila Serena, numa casa de pescadores.\n\n"
            "Estudou na escola do porto e depois mudou-se; viveu época feliz.\n\n"
            "um item curto Um item de lista com mais de trinta letras.");  // list items end in one line feed
}

// A removed element needs its closing tag; without one, just the tags fall and the text stays. In
// the `<sup` case the cut starts at `<supx>` and runs to the first real `</sup>`, so "e depois"
// goes too. The length limit is strict: a block must have more than 30 characters to be kept.
TEST(ContextoTrilha, CasosDeLimpeza) {
  struct Caso {
    const char* nome;
    const char* html;
    const char* texto;
  };
  const Caso casos[] = {
      {"hatnote no início some, o texto depois fica",
       "<div class=\"hatnote\">Ver artigo principal: X</div><p>O texto que vem depois da nota fica aqui.</p>",
       "O texto que vem depois da nota fica aqui."},
      {"hatnote sem div de fechamento fica",
       "<div class=\"hatnote\">Ver artigo principal: Xavier Pinto Lopes</p>",
       "Ver artigo principal: Xavier Pinto Lopes"},
      {"bloco sem fechamento fica, só as tags caem",
       "<p>Primeiro parágrafo com texto bastante longo.</p><table><tr><td>célula que não fecha nunca mais</td>",
       "Primeiro parágrafo com texto bastante longo.\n\ncélula que não fecha nunca mais"},
      {"<sup pega elementos cujo nome começa com sup",
       "<p>Antes <supx>lixo</supx> e depois</sup> fim do parágrafo comprido.</p>", "Antes fim do parágrafo comprido."},
      {"30 caracteres caem, 31 ficam",
       "<p>123456789012345678901234567890</p><p>1234567890123456789012345678901</p>", "1234567890123456789012345678901"},
      {"estilos e cabeçalhos h3 e h4 com o texto",
       "<style>.a{}</style><h3>Título três</h3><h4>Título quatro</h4><p>Parágrafo que sobra depois de tudo.</p>",
       "Parágrafo que sobra depois de tudo."},
      {"sem parágrafos", "<p>curto</p>", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(trilha_limpar_secao_html(c.html), c.texto);
  }
}

// The address must stand between two quotes and point to the upload host. One without a scheme
// gains https, while an explicit http is left as it is.
TEST(ContextoTrilha, ImagemDaSecao) {
  struct Caso {
    const char* html;
    std::optional<std::string> imagem;
  };
  const Caso casos[] = {
      {"<img src=\"//upload.wikimedia.org/a/b.jpg\">", "https://upload.wikimedia.org/a/b.jpg"},
      {"<img src=\"http://upload.wikimedia.org/a/b.jpg\">", "http://upload.wikimedia.org/a/b.jpg"},
      {"<img src=\"//outro.org/a.jpg\">", std::nullopt},
      {"upload.wikimedia.org/a.jpg\"", std::nullopt},  // no quote before
      {"\"//upload.wikimedia.org/a.jpg", std::nullopt},  // no quote after
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(trilha_imagem_da_secao(base::Enderecos(), c.html), c.imagem);  // the upload host at its default
  }
}

struct ContextoComando : ::qel::testes::AppFalsa {
  falsos::ServidorLocal wikipedia;
  // Raw target of the last request, still percent-encoded. It is set before the handler picks a
  // reply, so failing sections are recorded too, and it stays empty until a request arrives.
  std::string pedido;

  // The route is in place before the server starts, and the Wikipedia address is redirected last,
  // so the command reaches the local server instead of the real site.
  void SetUp() override {
    AppFalsa::SetUp();
    wikipedia.rotas.Get("/w/api.php", [this](const httplib::Request& req, httplib::Response& res) {
      pedido = req.target;
      const std::string secao = req.get_param_value("section");
      // An API error arrives with a normal HTTP status, so the command has to notice it in the
      // body. Section 8 covers the other kind, a failing status with no body.
      if (secao == "9") return res.set_content(R"({"error":{"code":"nosuchsection"}})", "application/json");
      if (secao == "8") {
        res.status = 500;
        return;
      }
      // Each word adds 8 bytes, so the loop stops at exactly 3000, well above the 2400 allowed
      // below.
      std::string longo;
      while (longo.size() < 3000) longo += "palavra ";
      const std::string html = secao == "3" ? "<p>" + longo + "</p>" : std::string(kSecao);
      res.set_content(nlohmann::json{{"parse", {{"title", "São Paulo"}, {"text", html}}}}.dump(), "application/json");
    });
    ASSERT_TRUE(wikipedia.iniciar());
    enderecos_app().definir(base::Endereco::wikipedia_pt, wikipedia.base());
  }
  void TearDown() override {
    wikipedia.parar();
    AppFalsa::TearDown();
  }
};

TEST_F(ContextoComando, ResponderContexto) {
  const auto r = chamar("trilha_contexto", R"({"artigo":"São Paulo","secao":2})");
  ASSERT_EQ(r.tipo, plataforma::falsa::Recebido::Tipo::json) << r.texto;
  // An ordered parse is needed because the plain json type sorts its keys, which would hide a
  // change in the order the command writes them.
  const auto v = nlohmann::ordered_json::parse(r.texto);
  std::vector<std::string> chaves;
  for (const auto& [k, x] : v.items()) chaves.push_back(k);
  EXPECT_EQ(chaves, (std::vector<std::string>{"texto", "imagem", "duvida", "url"}));
  EXPECT_EQ(v["imagem"], "https://upload.wikimedia.org/wikipedia/commons/a/ab/Ponte.jpg");
  // The doubt comes from the "[carece de fontes?]" mark in the section, even though the cleaned
  // text no longer shows it.
  EXPECT_EQ(v["duvida"], std::string(kDuvidaSemFonte));
  EXPECT_EQ(v["url"], wikipedia.base() + "/wiki/S%C3%A3o_Paulo");
  EXPECT_TRUE(v["texto"].get<std::string>().starts_with("A escritora nasceu em Vila Serena,"));
  // The same name is encoded in two ways: its space is a plus sign in this query but an underscore
  // in the page link above.
  EXPECT_EQ(pedido,
            "/w/api.php?action=parse&page=S%C3%A3o+Paulo&section=2&prop=text&redirects=1&disableeditsection=1&format=json"
            "&formatversion=2");
}

TEST_F(ContextoComando, TextoLongoCortadoEFalhasNulas) {
  const auto longo = nlohmann::ordered_json::parse(chamar("trilha_contexto", R"({"artigo":"A","secao":3})").texto);
  const std::string texto = longo["texto"];
  EXPECT_TRUE(texto.ends_with("palavra…"));
  // The ellipsis takes 3 bytes in UTF-8, hence the extra 3. The words are plain ASCII, so bytes
  // and letters count the same here.
  EXPECT_LE(texto.size(), 2400u + 3);
  EXPECT_EQ(longo["duvida"], nullptr);
  EXPECT_EQ(longo["imagem"], nullptr);
  // Both failures are a successful answer holding null, not a command error.
  for (const char* corpo : {R"({"artigo":"A","secao":9})", R"({"artigo":"A","secao":8})"}) {
    SCOPED_TRACE(corpo);
    const auto r = chamar("trilha_contexto", corpo);
    EXPECT_EQ(r.tipo, plataforma::falsa::Recebido::Tipo::json);
    EXPECT_EQ(r.texto, "null");
  }
}

TEST_F(ContextoComando, ArgumentosInvalidos) {
  // The section must be a whole number that fits 32 unsigned bits: 4294967296 is the first value
  // too large. A number in quotes is refused, not converted.
  const std::pair<const char*, const char*> casos[] = {
      {R"({"artigo":"A","secao":-1})", "secao"},         {R"({"artigo":"A","secao":"2"})", "secao"},
      {R"({"artigo":"A"})", "secao"},                    {R"({"artigo":"A","secao":4294967296})", "secao"},
      {R"({"artigo":"A","secao":1.5})", "secao"},        {R"({"artigo":7,"secao":1})", "artigo"},
  };
  for (const auto& [corpo, chave] : casos) {
    SCOPED_TRACE(corpo);
    const auto r = chamar("trilha_contexto", corpo);
    EXPECT_EQ(r.tipo, plataforma::falsa::Recebido::Tipo::erro);
    EXPECT_TRUE(r.texto.starts_with(std::string("argumento `") + chave + "` inválido no comando `trilha_contexto`")) << r.texto;
  }
  EXPECT_TRUE(pedido.empty());  // the body never ran
}

}  // namespace
}  // namespace qel::trilha
