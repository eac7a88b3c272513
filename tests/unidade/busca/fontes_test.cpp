// The answer sources end to end through the dispatcher, against one fake on 127.0.0.1 that serves every service
// under its own path prefix and counts the requests, so "no request" is checked, not assumed.
#include "servicos_fontes.hpp"

namespace qel::busca {
namespace {

using namespace testes_fontes;

// ---------------------------------------------------------------------------------------------- encyclopedia

constexpr const char* kExtrato40 = "Um texto de exatamente quarenta letras..";  // 40 characters
constexpr const char* kExtrato39 = "Um texto de exatamente trinta e nove ..";    // 39 characters

TEST_F(Fontes, ConhecimentoPrimeiroAcertoRelevante) {
  ASSERT_EQ(std::string(kExtrato40).size(), 40u);
  ASSERT_EQ(std::string(kExtrato39).size(), 39u);
  servicos.fixo("/wikipedia/w/api.php", R"({"query":{"search":[{"title":"Segunda Guerra Mundial"}]}})");
  servicos.fixo("/wikipedia/api/rest_v1/page/summary/Segunda_Guerra_Mundial",
                std::string(R"({"type":"standard","extract":"  )") + kExtrato40 + R"(  "})");
  const Json r = pedir_json("fonte_conhecimento", {{"assunto", "segunda guerra"}});
  EXPECT_EQ(r.dump(), Json({{"titulo", "Segunda Guerra Mundial"},
                            {"resumo", kExtrato40},
                            {"url", servicos.servidor.base() + "/wikipedia/wiki/Segunda_Guerra_Mundial"},
                            {"imagem", nullptr},
                            {"fonte", "Wikipédia"}})
                          .dump());
  const auto feitos = servicos.feitos();
  ASSERT_EQ(feitos.size(), 2u);
  EXPECT_EQ(feitos[0],
            "/wikipedia/w/api.php?action=query&list=search&srsearch=segunda+guerra&srlimit=4&srprop=redirecttitle&format=json");
}

TEST_F(Fontes, ConhecimentoPulaDesambiguacaoECurtoENaoPassaDoTerceiro) {
  servicos.fixo("/wikipedia/w/api.php", R"J({"query":{"search":[
      {"title":"Manga"},{"title":"Manga (fruta)"},{"title":"Outro","redirecttitle":"Manga rosa"},{"title":"Manga quarta"}]}})J");
  servicos.fixo("/wikipedia/api/rest_v1/page/summary/Manga", R"({"type":"disambiguation","extract":"Manga pode ser muitas coisas, de fruta a parte de roupa."})");
  servicos.fixo("/wikipedia/api/rest_v1/page/summary/Manga_(fruta)", std::string(R"({"extract":")") + kExtrato39 + "\"}");
  servicos.fixo("/wikipedia/api/rest_v1/page/summary/Outro",
                std::string(R"({"title":"Manga rosa","extract":")") + kExtrato40 +
                    R"(","thumbnail":{"source":"http://img/x.jpg"},"content_urls":{"desktop":{"page":"http://pt/wiki/Manga_rosa"}}})");
  const Json r = pedir_json("fonte_conhecimento", {{"assunto", "manga"}});
  EXPECT_EQ(r["titulo"], "Manga rosa");  // chosen through its redirect title
  EXPECT_EQ(r["imagem"], "http://img/x.jpg");
  EXPECT_EQ(r["url"], "http://pt/wiki/Manga_rosa");
  EXPECT_EQ(servicos.quantos(), 4u);

  // The fourth hit is never examined, even when it alone would do.
  servicos.fixo("/wikipedia/api/rest_v1/page/summary/Outro", R"({"type":"disambiguation"})");
  servicos.fixo("/wikipedia/api/rest_v1/page/summary/Manga_quarta", std::string(R"({"extract":")") + kExtrato40 + "\"}");
  EXPECT_EQ(pedir("fonte_conhecimento", {{"assunto", "manga"}}), "null");
  for (const auto& f : servicos.feitos()) EXPECT_EQ(f.find("Manga_quarta"), std::string::npos);
}

TEST_F(Fontes, ConhecimentoIrrelevanteENomeComAcentoCodificado) {
  servicos.fixo("/wikipedia/w/api.php", R"({"query":{"search":[{"title":"Abacaxi"},{"title":"Banana"}]}})");
  EXPECT_EQ(pedir("fonte_conhecimento", {{"assunto", "computador"}}), "null");
  EXPECT_EQ(servicos.quantos(), 1u);

  servicos.fixo("/wikipedia/w/api.php", R"({"query":{"search":[{"title":"São Paulo"}]}})");
  // The fake sees the decoded path; the request itself carried the percent-encoded key.
  servicos.fixo("/wikipedia/api/rest_v1/page/summary/São_Paulo", std::string(R"({"extract":")") + kExtrato40 + "\"}");
  const Json r = pedir_json("fonte_conhecimento", {{"assunto", "são paulo"}});
  EXPECT_EQ(servicos.feitos().back(), "/wikipedia/api/rest_v1/page/summary/S%C3%A3o_Paulo");
  EXPECT_EQ(r["url"], servicos.servidor.base() + "/wikipedia/wiki/São_Paulo");  // the key is not percent-encoded
}

TEST_F(Fontes, SugestoesOrdemEDesambiguacao) {
  servicos.fixo("/wikipedia/w/api.php", R"J({"query":{"pages":[
      {"index":3,"title":"Casa (desambiguação)","extract":"Casa pode referir-se a: várias coisas."},
      {"title":"Casa sem índice","extract":"Sem índice."},
      {"index":1,"title":"Casa","extract":"  Casa é uma construção.  "},
      {"index":2.0,"title":"Casa fracionária"},
      {"index":2,"title":7},
      {"index":2,"title":"Casa grande","extract":7}]}})J");
  const Json r = pedir_json("busca_sugestoes", {{"texto", "casa"}});
  EXPECT_EQ(r.dump(), Json({{"assunto", "casa"},
                            {"itens", Json::array({Json{{"titulo", "Casa"}, {"resumo", "Casa é uma construção."}},
                                                   Json{{"titulo", "Casa grande"}, {"resumo", ""}},
                                                   Json{{"titulo", "Casa (desambiguação)"}, {"resumo", ""}},
                                                   Json{{"titulo", "Casa sem índice"}, {"resumo", "Sem índice."}},
                                                   Json{{"titulo", "Casa fracionária"}, {"resumo", ""}}})}})
                          .dump());
  EXPECT_EQ(servicos.feitos().back(),
            "/wikipedia/w/api.php?action=query&format=json&formatversion=2&generator=prefixsearch&gpssearch=casa"
            "&gpslimit=5&redirects=1&prop=extracts&exintro=1&explaintext=1&exsentences=1&exlimit=5");
}

TEST_F(Fontes, SugestoesSemPedido) {
  servicos.fixo("/wikipedia/w/api.php", R"({"query":{"pages":[{"index":1,"title":"X"}]}})");
  EXPECT_EQ(pedir("busca_sugestoes", {{"texto", "o que é pi"}}), R"({"assunto":"pi","itens":[]})");
  const Json adulto = pedir_json("busca_sugestoes", {{"texto", "filmes porno"}});
  EXPECT_TRUE(adulto["itens"].empty());
  EXPECT_EQ(servicos.quantos(), 0u);
  servicos.fixo("/wikipedia/w/api.php", R"({"query":{"pages":[]}})");
  EXPECT_EQ(pedir_json("busca_sugestoes", {{"texto", "banana"}})["itens"], Json::array());
}

// ---------------------------------------------------------------------------------------------- dictionary

std::string parse(const std::string& titulo, const std::string& wikitexto) {
  Json j = {{"parse", {{"wikitext", {{"*", wikitexto}}}}}};
  if (!titulo.empty()) j["parse"]["title"] = titulo;
  return j.dump();
}

TEST_F(Fontes, DicionarioLeQuatroDefinicoes) {
  servicos.fixo("/wiktionary/w/api.php",
                parse("pé de moleque", "={{-pt-}}=\n==Substantivo==\n# um\n#: ex\n# dois\n# três\n# quatro\n# cinco\n# seis\n"));
  const Json r = pedir_json("fonte_dicionario", {{"palavra", "  pé de moleque "}});
  EXPECT_EQ(r.dump(), Json({{"palavra", "pé de moleque"},
                            {"classes", Json::array({Json{{"classe", "Substantivo"},
                                                          {"definicoes", {"um", "dois", "três", "quatro"}}}})},
                            {"url", servicos.servidor.base() + "/wiktionary/wiki/p%C3%A9_de_moleque"}})
                          .dump());
  EXPECT_EQ(servicos.feitos()[0],
            "/wiktionary/w/api.php?action=parse&page=p%C3%A9+de+moleque&prop=wikitext&format=json&redirects=1");
}

TEST_F(Fontes, DicionarioRemissaoUmaVez) {
  servicos.responder("/wiktionary/w/api.php", [](const httplib::Request& req) {
    const std::string p = param(req, "page");
    if (p == "kasa") return Resposta{200, parse("", "={{-pt-}}=\n==Substantivo==\n# Ver casa\n")};
    if (p == "casa") return Resposta{200, parse("casa", "={{-pt-}}=\n==Substantivo==\n# moradia\n")};
    if (p == "lar") return Resposta{200, parse("", "={{-pt-}}=\n==Substantivo==\n# ver kasa\n")};
    return Resposta{200, parse("", "={{-en-}}=\n==Noun==\n# house\n")};
  });
  EXPECT_EQ(pedir_json("fonte_dicionario", {{"palavra", "kasa"}})["palavra"], "casa");
  EXPECT_EQ(servicos.quantos(), 2u);
  EXPECT_EQ(pedir("fonte_dicionario", {{"palavra", "lar"}}), "null");  // lar → kasa → casa is two hops
  EXPECT_EQ(servicos.quantos(), 4u);
  EXPECT_EQ(pedir("fonte_dicionario", {{"palavra", "house"}}), "null");  // foreign-only page
}

TEST_F(Fontes, DicionarioSemTituloUsaPalavraPedida) {
  servicos.fixo("/wiktionary/w/api.php", parse("", "={{-pt-}}=\n==Verbo==\n# ver casa grande\n"));
  const Json r = pedir_json("fonte_dicionario", {{"palavra", "morar"}});
  EXPECT_EQ(r["palavra"], "morar");
  EXPECT_EQ(r["classes"][0]["definicoes"][0], "ver casa grande");  // two words after "ver": no cross-reference
}

TEST_F(Fontes, SiteDeDefinicao) {
  servicos.responder("/dicio/pe-de-moleque/", [](const httplib::Request&) {
    return Resposta{200,
                    "<html><meta charset=\"iso-8859-1\"><p class=\"significado textonovo\">Doce de amendoim com "
                    "a\xE7\xFA"
                    "car. Etimologia: origem</p>",
                    "text/html; charset=iso-8859-1"};
  });
  const Json r = pedir_json("fonte_sites_definicao", {{"assunto", " Pé de moleque "}});
  EXPECT_EQ(r.dump(), Json::array({Json{{"url", servicos.servidor.base() + "/dicio/pe-de-moleque/"},
                                        {"titulo", "Significado de Pé de moleque - Dicio"},
                                        {"resumo", "Doce de amendoim com açúcar."},
                                        {"dominio", "127.0.0.1"}}})
                          .dump());

  EXPECT_EQ(pedir("fonte_sites_definicao", {{"assunto", "uma duas três quatro"}}), "[]");
  EXPECT_EQ(pedir("fonte_sites_definicao", {{"assunto", "?!"}}), "[]");
  EXPECT_EQ(servicos.quantos(), 1u);
  servicos.fixo("/dicio/sol/", "<p class=\"significado\">Astro.</p>");  // under 10 characters
  EXPECT_EQ(pedir("fonte_sites_definicao", {{"assunto", "sol"}}), "[]");
  servicos.fixo("/dicio/lua/", "<p class=\"significado\">Satélite natural da Terra.</p>", 404);
  EXPECT_EQ(pedir("fonte_sites_definicao", {{"assunto", "lua"}}), "[]");
}

// ---------------------------------------------------------------------------------------------- music

// A Wikidata fake: entity searches answer `busca`, claims come from a table entity → property → value.
struct Wikidata {
  std::string busca;
  std::map<std::string, std::string> afirmacoes;  // "Q1/P1651" → claims JSON array

  Resposta operator()(const httplib::Request& req) const {
    if (param(req, "action") == "wbsearchentities") return {200, busca};
    const std::string prop = param(req, "property");
    const auto it = afirmacoes.find(param(req, "entity") + "/" + prop);
    if (it == afirmacoes.end()) return {200, R"({"claims":{}})"};
    return {200, "{\"claims\":{\"" + prop + "\":" + it->second + "}}"};
  }
};

std::string afirmacao(const std::string& valor) {
  return R"([{"mainsnak":{"snaktype":"novalue"}},{"mainsnak":{"datavalue":{"value":")" + valor + R"("}}}])";
}

TEST_F(Fontes, MusicaCancaoComVideo) {
  Wikidata wd;
  wd.busca = R"({"search":[{"id":"Q1","label":"Garota de Ipanema","description":"canção de Tom Jobim"}]})";
  wd.afirmacoes["Q1/P1651"] = afirmacao("vid123");
  servicos.responder("/wikidata/w/api.php", wd);
  servicos.fixo("/youtube/oembed", R"({"title":"","author_name":"Canal"})");
  const Json r = pedir_json("fonte_musica", {{"assunto", "garota de ipanema"}, {"explicita", false}});
  EXPECT_EQ(r.dump(), Json({{"tipo", "clipe"},
                            {"titulo", "Garota de Ipanema"},
                            {"artista", "Canal"},
                            {"video_id", "vid123"},
                            {"canal_url", nullptr},
                            {"descricao", ""}})
                          .dump());
  const auto feitos = servicos.feitos();
  ASSERT_EQ(feitos.size(), 3u);
  EXPECT_EQ(feitos[0], "/wikidata/w/api.php?action=wbsearchentities&search=garota+de+ipanema&language=pt&uselang=pt"
                       "&limit=6&format=json");
  EXPECT_EQ(feitos[1], "/wikidata/w/api.php?action=wbgetclaims&entity=Q1&property=P1651&format=json");
  EXPECT_EQ(feitos[2], "/youtube/oembed?url=" + std::string("http%3A%2F%2F127.0.0.1%3A") +
                           std::to_string(servicos.servidor.porta()) + "%2Fyoutube%2Fwatch%3Fv%3Dvid123&format=json");
}

TEST_F(Fontes, MusicaNaoExplicitaSoOPrimeiro) {
  Wikidata wd;
  wd.busca = R"({"search":[{"id":"Q1","label":"Anitta","description":"município"},
                           {"id":"Q2","label":"Anitta","description":"cantora brasileira"}]})";
  wd.afirmacoes["Q2/P2397"] = afirmacao("UCxyz");
  servicos.responder("/wikidata/w/api.php", wd);
  EXPECT_EQ(pedir("fonte_musica", {{"assunto", "anitta"}, {"explicita", false}}), "null");
  EXPECT_EQ(servicos.quantos(), 1u);
  const Json r = pedir_json("fonte_musica", {{"assunto", "anitta"}, {"explicita", true}});
  EXPECT_EQ(r.dump(), Json({{"tipo", "artista"},
                            {"titulo", "Anitta"},
                            {"artista", "Anitta"},
                            {"video_id", nullptr},
                            {"canal_url", servicos.servidor.base() + "/youtube/channel/UCxyz"},
                            {"descricao", "cantora brasileira"}})
                          .dump());
}

TEST_F(Fontes, MusicaCancaoSemVideoNaoViraArtistaECompositoraEArtista) {
  Wikidata wd;
  wd.busca = R"({"search":[{"id":"Q1","label":"Djavan","description":"song by a band"},
                           {"id":"Q2","label":"Djavan","description":"Brazilian singer-songwriter"}]})";
  wd.afirmacoes["Q1/P2397"] = afirmacao("UCnao");
  wd.afirmacoes["Q2/P2397"] = afirmacao("UCsim");
  servicos.responder("/wikidata/w/api.php", wd);
  const Json r = pedir_json("fonte_musica_da_ia", {{"titulo", "  "}, {"artista", "Djavan"}});
  EXPECT_EQ(r["canal_url"], servicos.servidor.base() + "/youtube/channel/UCsim");
  EXPECT_EQ(r["descricao"], "Brazilian singer-songwriter");
}

TEST_F(Fontes, MusicaPeloMusicBrainz) {
  Wikidata wd;
  wd.busca = R"({"search":[{"id":"Q5","label":"Outra","description":"single de Fulano Silva"},
                           {"id":"Q6","label":"Aquela","description":"single de Beltrano"}]})";
  wd.afirmacoes["Q6/P1651"] = afirmacao("v6");
  servicos.responder("/wikidata/w/api.php", [wd](const httplib::Request& req) {
    // The free subject finds nothing; the title from MusicBrainz does.
    if (param(req, "action") == "wbsearchentities" && param(req, "search") != "Aquela") return Resposta{200, R"({"search":[]})"};
    return wd(req);
  });
  servicos.fixo("/youtube/oembed", R"J({"title":"Aquela (clipe)","author_name":7})J");
  servicos.responder("/musicbrainz/ws/2/recording", [](const httplib::Request& req) {
    EXPECT_EQ(param(req, "query"), "recording:\"a musica aquela\"");
    return Resposta{200, R"({"recordings":[{"title":"Coletânea","artist-credit":[{"name":"Various Artists"}]},
        {"title":"","artist-credit":[{"name":"Beltrano"}]},{"title":"Sem artista","artist-credit":[]},
        {"title":"Aquela","artist-credit":[{"name":"Beltrano"}]}]})"};
  });
  const Json r = pedir_json("fonte_musica", {{"assunto", "a \"musica\" aquela\\"}, {"explicita", true}});
  EXPECT_EQ(r["video_id"], "v6");
  EXPECT_EQ(r["titulo"], "Aquela (clipe)");
  EXPECT_EQ(r["artista"], "");
}

TEST_F(Fontes, MusicaDaIaSemArtistaNaoPede) {
  EXPECT_EQ(pedir("fonte_musica_da_ia", {{"titulo", "Aquela"}, {"artista", " \t"}}), "null");
  EXPECT_EQ(servicos.quantos(), 0u);
  // An artist made only of stop words gives no key word: nothing after the search.
  servicos.fixo("/wikidata/w/api.php", R"({"search":[{"id":"Q1","label":"o","description":"single de o"}]})");
  EXPECT_EQ(pedir("fonte_musica_da_ia", {{"titulo", "Aquela"}, {"artista", "o de"}}), "null");
}

// ---------------------------------------------------------------------------------------------- images

TEST_F(Fontes, ImagensCommonsOrdem) {
  servicos.responder("/commons/w/api.php", [](const httplib::Request& req) {
    EXPECT_EQ(param(req, "gsrsearch"), "gato filetype:bitmap");
    auto pagina = [](int indice, const char* titulo) {
      Json p = {{"title", titulo}, {"imageinfo", Json::array({Json{{"thumburl", std::string("t/") + titulo}}})}};
      if (indice >= 0) p["index"] = indice;
      return p;
    };
    Json paginas = Json::object();
    paginas["20"] = pagina(-1, "File:Vinte.jpg");
    paginas["100"] = pagina(-1, "File:Cem.jpg");
    paginas["3"] = pagina(2, "File:Tres.jpg");
    paginas["9"] = pagina(1, "File:Nove.jpg");
    paginas["5"] = Json{{"title", "File:Sem.jpg"}, {"index", 0}};
    return Resposta{200, Json{{"query", {{"pages", paginas}}}}.dump()};
  });
  const Json r = pedir_json("fonte_imagens", {{"termo", "gato"}, {"fonte", "Openverse"}});
  std::vector<std::string> titulos;
  for (const auto& i : r) titulos.push_back(i["titulo"]);
  EXPECT_EQ(titulos, (std::vector<std::string>{"Nove", "Tres", "Cem", "Vinte"}));  // "100" < "20" as texts
  EXPECT_EQ(r[0].dump(), Json({{"miniatura", "t/File:Nove.jpg"}, {"largura", 0}, {"altura", 0}, {"titulo", "Nove"},
                               {"autor", ""}, {"licenca", ""}, {"pagina", ""}, {"fonte", "Wikimedia Commons"}})
                             .dump());
}

TEST_F(Fontes, ImagensOpenverse) {
  servicos.responder("/openverse/v1/images/", [](const httplib::Request& req) {
    EXPECT_EQ(req.target, "/openverse/v1/images/?q=gato+preto&page_size=40&mature=false");
    return Resposta{200, R"({"results":[{"thumbnail":"b","license":"by-nc-sa","license_version":"2.0"},{"title":"x"},
                                        {"thumbnail":"a","license":"cc0","license_version":"1.0","source":"flickr"}]})"};
  });
  const Json r = pedir_json("fonte_imagens", {{"termo", "gato preto"}, {"fonte", "openverse"}});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["licenca"], "CC BY-NC-SA 2.0");
  EXPECT_EQ(r[0]["fonte"], "Openverse");
  EXPECT_EQ(r[1]["licenca"], "CC0");
  EXPECT_EQ(r[1]["fonte"], "flickr");
}

// ---------------------------------------------------------------------------------------------- failures

TEST_F(Fontes, ServicosQueFalhamDaoNuloOuListaVazia) {
  struct Caso {
    const char* comando;
    Json corpo;
    const char* vazio;
  };
  const Caso comandos[] = {
      {"fonte_conhecimento", {{"assunto", "banana"}}, "null"},
      {"busca_sugestoes", {{"texto", "banana"}}, R"({"assunto":"banana","itens":[]})"},
      {"fonte_dicionario", {{"palavra", "banana"}}, "null"},
      {"fonte_musica", {{"assunto", "banana"}, {"explicita", true}}, "null"},
      {"fonte_musica_da_ia", {{"titulo", "banana"}, {"artista", "banana"}}, "null"},
      {"fonte_imagens", {{"termo", "banana"}, {"fonte", "commons"}}, "[]"},
      {"fonte_imagens", {{"termo", "banana"}, {"fonte", "openverse"}}, "[]"},
      {"fonte_sites_definicao", {{"assunto", "banana"}}, "[]"},
  };
  const Resposta falhas[] = {
      {500, R"({"query":{}})"},
      {200, "<html>não é JSON</html>", "text/html"},
      {200, "null"},
      {200, R"({"query":{"search":"x","pages":{}},"parse":{"wikitext":{"*":7}},"search":{},"recordings":7,"results":{}})"},
      {200, R"({"query":{"search":[{"title":"banana"}]},"parse":7})"},
  };
  fontes_testes::definir_limite(std::chrono::milliseconds(300));
  for (std::size_t f = 0; f < std::size(falhas); ++f) {
    const Resposta falha = falhas[f];
    for (const char* caminho : {"/wikipedia/w/api.php", "/wiktionary/w/api.php", "/wikidata/w/api.php",
                                "/commons/w/api.php", "/openverse/v1/images/", "/musicbrainz/ws/2/recording",
                                "/dicio/banana/", "/wikipedia/api/rest_v1/page/summary/banana"}) {
      servicos.responder(caminho, [falha](const httplib::Request&) { return falha; });
    }
    for (const Caso& c : comandos) {
      SCOPED_TRACE(std::string(c.comando) + " falha " + std::to_string(f));
      EXPECT_EQ(pedir(c.comando, c.corpo), c.vazio);
    }
  }
}

TEST_F(Fontes, ServicoMudoEsgotaOLimite) {
  fontes_testes::definir_limite(std::chrono::milliseconds(200));
  for (const char* caminho : {"/wikipedia/w/api.php", "/commons/w/api.php", "/dicio/banana/"}) {
    servicos.responder(caminho, [](const httplib::Request&) {
      return Resposta{200, R"({"query":{"search":[],"pages":{}}})", "application/json", std::chrono::milliseconds(1500)};
    });
  }
  const auto antes = std::chrono::steady_clock::now();
  EXPECT_EQ(pedir("fonte_conhecimento", {{"assunto", "banana"}}), "null");
  EXPECT_EQ(pedir("fonte_imagens", {{"termo", "banana"}, {"fonte", "commons"}}), "[]");
  EXPECT_EQ(pedir("fonte_sites_definicao", {{"assunto", "banana"}}), "[]");
  // Each call gave up at its limit instead of waiting for the slow answer.
  EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::milliseconds(4000));
}

TEST(LimitesDasFontes, ValoresReais) {
  EXPECT_EQ(busca_limite_em_vigor(kTempoTotalJson), std::chrono::milliseconds(4500));
  EXPECT_EQ(busca_limite_em_vigor(kTempoTotalPagina), std::chrono::milliseconds(2800));
}

TEST_F(Fontes, ArgumentoAusenteOuErradoNaoRodaOCorpo) {
  EXPECT_EQ(pedir("fonte_musica", {{"assunto", "x"}}).rfind("erro: ", 0), 0u);
  EXPECT_EQ(pedir("fonte_imagens", {{"termo", 7}, {"fonte", "commons"}}).rfind("erro: ", 0), 0u);
  EXPECT_EQ(pedir("busca_sugestoes", Json::object()).rfind("erro: ", 0), 0u);
  EXPECT_EQ(pedir("fonte_musica_da_ia", {{"titulo", "x"}, {"artista", nullptr}}).rfind("erro: ", 0), 0u);
  EXPECT_EQ(servicos.quantos(), 0u);
}

}  // namespace
}  // namespace qel::busca
