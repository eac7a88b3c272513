/*
 * Builds whole trails against fake Wikipedia, Wikidata, Commons and query services, and checks the
 * steps, sources and live updates that come out. A test fills the fixture's hits, articles,
 * entities and labels; the handlers installed by SetUp read them at each request, so data changed
 * between two builds takes effect in the second. Requests and updates can come from several
 * threads, so the handlers read under one lock and the updates are gathered under another. The
 * tests go from the choice of the article through history, discovery, process and person trails to
 * the photos, whose fixture adds the Commons route.
 */
#include "trilha/construir.hpp"

#include <set>

#include "base/texto.hpp"
#include "trilha/construcao.hpp"
#include "trilha/data.hpp"
#include "trilha/passo.hpp"
#include "wikimedia_falsa.hpp"

namespace qel::trilha {
namespace {

using Json = nlohmann::ordered_json;

// A fictional article of the fake Wikipedia: its summary, item id and plain-text extract.
struct ArtigoFalso {
  std::string resumo;       // the summary's extract
  std::string item;         // empty: no Wikidata item
  std::string texto;        // the plain-text extract
  // Sent as the summary's type; "disambiguation" makes the article unfit to be chosen.
  std::string tipo = "standard";
};

// Every update a build sends, in order (the builder and its arms send from several threads).
struct EventosConstruir {
  // Guards lista while a build runs; the tests read the list without it, once the build has
  // returned.
  std::mutex trava;
  std::vector<AtualizacaoTrilha> lista;

  // The returned function keeps a pointer to this object, so the object has to outlive the build.
  // Updates are stored in the order in which their threads get the lock.
  EmissorAoVivo emissor() {
    return [this](AtualizacaoTrilha a) {
      std::scoped_lock l(trava);
      lista.push_back(std::move(a));
    };
  }
};

struct ConstruirTrilha : testes::WikimediaFalsa {
  // Titles the fake search returns, in this order, whatever words were asked for.
  std::vector<std::string> acertos;
  // Keyed by the title with spaces, as it arrives in the titles parameter.
  std::map<std::string, ArtigoFalso> artigos;
  std::map<std::string, Json> entidades;  // item id → entity (claims, descriptions, sitelinks)
  // Item id → Portuguese label; an id missing here is left out of the answer, as an item without a
  // label.
  std::map<std::string, std::string> rotulos;
  // Nothing empties this between builds, so a test that reads updates by position runs a single
  // build.
  EventosConstruir eventos;

  void SetUp() override {
    // An override replaces the base SetUp, so it has to be called by hand, and first, because the
    // lines below use the server and the address table.
    WikimediaFalsa::SetUp();
    // Points Wikiquote at the fake server too, so that the address of a quotes source can be
    // compared.
    enderecos.definir(base::Endereco::wikiquote_pt, servidor.base() + "/wikiquote");
    // One route serves three questions: the search, the item id (pageprops) and the plain text
    // (extracts), told apart by list and prop.
    responder("/wikipedia/w/api.php", [this](const httplib::Request& req) {
      std::scoped_lock l(trava);
      const std::string titulo = req.get_param_value("titles");
      if (req.get_param_value("list") == "search") {
        Json hits = Json::array();
        for (const std::string& a : acertos) hits.push_back({{"ns", 0}, {"title", a}});
        return testes::RespostaFalsa{200, Json{{"query", {{"search", hits}}}}.dump()};
      }
      const auto it = artigos.find(titulo);
      // A hit without a registered article gets a 404, so a test may list titles that do not
      // exist.
      if (it == artigos.end()) return testes::RespostaFalsa{404, "{}"};
      Json pagina = {{"title", titulo}};
      // An article without an item gets a page with no pageprops member at all, not one with an
      // empty id.
      if (req.get_param_value("prop") == "pageprops" && !it->second.item.empty()) {
        pagina["pageprops"] = {{"wikibase_item", it->second.item}};
      }
      if (req.get_param_value("prop") == "extracts") pagina["extract"] = it->second.texto;
      return testes::RespostaFalsa{200, Json{{"query", {{"pages", Json::array({pagina})}}}}.dump()};
    });
    responder("/wikidata/w/api.php", [this](const httplib::Request& req) {
      std::scoped_lock l(trava);
      // Any other action, such as the search by name, finds nothing, so no step here can gain an
      // item that way.
      if (req.get_param_value("action") != "wbgetentities") return testes::RespostaFalsa{200, R"({"search":[]})"};
      Json todas = Json::object();
      // The same action serves two uses: with claims among the props it returns whole entities,
      // otherwise only labels. An id can therefore have a label and no entity, or the reverse.
      const bool com_afirmacoes = req.get_param_value("props").find("claims") != std::string::npos;
      std::string ids = req.get_param_value("ids");
      // The ids come joined by bars, as in "Q10|Q20"; turned into spaces, they can be cut by the
      // word splitter. The pieces are views into ids, which must stay unchanged during the loop.
      std::replace(ids.begin(), ids.end(), '|', ' ');
      for (std::string_view vista : base::texto::busca_separar_por_espacos(ids)) {
        const std::string id(vista);
        if (com_afirmacoes) {
          if (const auto it = entidades.find(id); it != entidades.end()) todas[id] = it->second;
        } else if (const auto it = rotulos.find(id); it != rotulos.end()) {
          todas[id] = {{"labels", {{"pt", {{"value", it->second}}}}}};
        }
      }
      return testes::RespostaFalsa{200, Json{{"entities", todas}}.dump()};
    });
  }

  // Publishes the article's summary route; the title is ASCII, so its path needs no encoding.
  void artigo(const std::string& titulo, ArtigoFalso a) {
    std::string caminho = "/wikipedia/api/rest_v1/page/summary/" + titulo;
    std::replace(caminho.begin(), caminho.end(), ' ', '_');
    // The handler copies the fields it needs here, before the article is moved into the map at the
    // end; the other way round it would answer with emptied strings.
    responder(caminho, [titulo, resumo = a.resumo, tipo = a.tipo](const httplib::Request&) {
      return testes::RespostaFalsa{200, Json{{"type", tipo}, {"title", titulo}, {"extract", resumo}}.dump()};
    });
    std::scoped_lock l(trava);
    artigos[titulo] = std::move(a);
  }

  // Recorded requests that contain the given piece of text, in the order they were made. An empty
  // result is how the tests show that a service was never asked.
  std::vector<std::string> pedidos_com(const std::string& trecho) {
    std::vector<std::string> r;
    for (const std::string& p : feitos()) {
      if (p.find(trecho) != std::string::npos) r.push_back(p);
    }
    return r;
  }
};

// Longer than the 40 characters a summary needs for its article to be chosen.
constexpr const char* kResumo = "Vila Serena é uma vila fictícia de pescadores à beira do rio.";

// Writes one sentence per year, dated 12 March, in the order given, so a test can put the years
// out of order. The year is also the bridge's number, which keeps the sentences different from
// each other: 1890 gives "Em 12 de março de 1890, a vila inaugurou a ponte número 1890." and a
// step key ending in data:1890-03-12.
std::string frases_datadas(const std::vector<int>& anos) {
  std::string texto = "Vila Serena é uma vila.\n== Anos de ouro ==\n";
  for (int ano : anos) texto += "Em 12 de março de " + std::to_string(ano) + ", a vila inaugurou a ponte número " + std::to_string(ano) + ".\n";
  return texto;
}

std::vector<std::string> chaves(const std::vector<Passo>& passos) {
  std::vector<std::string> r;
  for (const Passo& p : passos) r.push_back(p.chave);
  return r;
}

// A Wikidata statement whose value is another item. The JSON library reads a braced list of pairs
// that begin with a string as an object, which is why real lists in these tests are spelled
// Json::array.
Json afirmacao_de_item(const std::string& id, Json qualificadores = Json::object()) {
  return {{"rank", "normal"}, {"mainsnak", {{"datavalue", {{"value", {{"id", id}}}}}}}, {"qualifiers", qualificadores}};
}
// Precision follows Wikidata's scale: 11 is a day, 9 only a year, and then the month and day in
// the text carry no meaning.
Json tempo_wikidata(const std::string& t, int precisao = 11) { return {{"time", t}, {"precision", precisao}}; }
Json afirmacao_de_data(const std::string& t, int precisao = 11) {
  return {{"rank", "normal"}, {"mainsnak", {{"datavalue", {{"value", tempo_wikidata(t, precisao)}}}}}};
}
// Here the value is a bare string instead of an object, as for P373, the name of a Commons
// category.
Json afirmacao_texto(const std::string& v) { return {{"rank", "normal"}, {"mainsnak", {{"datavalue", {{"value", v}}}}}}; }

// --- the article ---------------------------------------------------------------------------------------------

TEST_F(ConstruirTrilha, AssuntoAdultoNaoPerguntaNada) {
  // The subject is turned down before anything is asked or sent, so both the request list and the
  // update list stay empty.
  EXPECT_EQ(trilha_construir(enderecos, "vídeos porno da vila", eventos.emissor()), std::nullopt);
  EXPECT_TRUE(feitos().empty());
  EXPECT_TRUE(eventos.lista.empty());
}

TEST_F(ConstruirTrilha, SoPalavrasVaziasNaoAchamArtigo) {
  acertos = {"De", "O A"};
  // Good summary, three dated sentences: this article would make a trail, so only the words can be
  // the reason for refusing it. "De" shares a word with the subject, but one that does not count.
  artigo("De", {kResumo, "", frases_datadas({1900, 1901, 1902})});
  EXPECT_EQ(trilha_construir(enderecos, "de o a", eventos.emissor()), std::nullopt);
  EXPECT_EQ(feitos().size(), 1u);  // only the search
}

TEST_F(ConstruirTrilha, EscolhaDoArtigoEntreOsTresPrimeiros) {
  const std::string de_39(39, 'x'), de_40 = "Vila Rasa é um lugar de quarenta letras.";  // 40 characters, one of them two bytes
  ASSERT_EQ(base::texto::contar_caracteres(de_40), 40u);
  artigo("Vila Desambigua", {kResumo, "", "", "disambiguation"});
  // With the padding this has 43 characters, but trimmed it has 39, one below the limit that "Vila
  // Rasa" just reaches with 40.
  artigo("Vila Curta", {"  " + de_39 + "  ", "", ""});
  artigo("Vila Rasa", {de_40, "", ""});
  artigo("Vila Quarta", {kResumo, "", ""});
  struct Caso {
    std::vector<std::string> acertos;
    std::optional<std::string> escolhido;
    std::vector<std::string> resumos;  // the summaries asked for, in order
  };
  // The subject is "vila", so each hit called "Vila ..." passes the word check and is judged by
  // its summary. The second case repeats a title, and it is asked for again each time it comes up.
  const Caso casos[] = {
      {{"Vila Desambigua", "Vila Curta", "Vila Rasa", "Vila Quarta"}, "Vila Rasa", {"Vila_Desambigua", "Vila_Curta", "Vila_Rasa"}},
      // The fourth hit is never tried.
      {{"Vila Desambigua", "Vila Curta", "Vila Desambigua", "Vila Quarta"}, std::nullopt,
       {"Vila_Desambigua", "Vila_Curta", "Vila_Desambigua"}},
      // A hit whose title and redirect share no word with the subject is skipped without a request.
      {{"Outro Lugar", "Vila Quarta"}, "Vila Quarta", {"Vila_Quarta"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.acertos[0] + " ...");
    {
      // Clears the recorded requests so that the summaries counted below belong to this case
      // alone.
      std::scoped_lock l(trava);
      acertos = c.acertos;
      pedidos.clear();
    }
    const std::optional<ArtigoEscolhido> a = trilha_escolher_artigo(enderecos, "vila");
    ASSERT_EQ(a.has_value(), c.escolhido.has_value());
    if (a) {
      EXPECT_EQ(a->titulo, *c.escolhido);
      std::string sublinhado = *c.escolhido;
      std::replace(sublinhado.begin(), sublinhado.end(), ' ', '_');
      // The fake summary has no content_urls here, so the address is built from the title, with
      // underscores for spaces.
      EXPECT_EQ(a->url, servidor.url("/wikipedia/wiki/" + sublinhado));
      EXPECT_EQ(a->miniatura, std::nullopt);
    }
    std::vector<std::string> resumos;
    // Keeps what follows the last slash, so a request ending in "/summary/Vila_Rasa" becomes
    // "Vila_Rasa".
    for (const std::string& p : pedidos_com("/summary/")) resumos.push_back(p.substr(p.rfind('/') + 1));
    EXPECT_EQ(resumos, c.resumos);
  }
}

TEST_F(ConstruirTrilha, ResumoDaOTituloOEnderecoEAMiniatura) {
  // The hit is in lower case, to tell its title from the one the summary gives.
  acertos = {"vila serena"};
  responder("/wikipedia/api/rest_v1/page/summary/vila_serena", [](const httplib::Request&) {
    return testes::RespostaFalsa{200, Json{{"title", "Vila Serena"}, {"extract", kResumo},
                                           {"content_urls", {{"desktop", {{"page", "https://pt.wikipedia.org/wiki/Vila_Serena"}}}}},
                                           {"thumbnail", {{"source", "https://upload.wikimedia.org/v.jpg"}}}}
                                          .dump()};
  });
  std::optional<ArtigoEscolhido> a = trilha_escolher_artigo(enderecos, "vila serena");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->titulo, "Vila Serena");
  EXPECT_EQ(a->url, "https://pt.wikipedia.org/wiki/Vila_Serena");
  EXPECT_EQ(a->miniatura, "https://upload.wikimedia.org/v.jpg");
  // Addresses that are not web addresses are not taken from the answer.
  responder("/wikipedia/api/rest_v1/page/summary/vila_serena", [](const httplib::Request&) {
    // This answer also lacks a title, so the hit's own is kept and the page address is built from
    // it.
    return testes::RespostaFalsa{200, Json{{"extract", kResumo},
                                           {"content_urls", {{"desktop", {{"page", "javascript:alert(1)"}}}}},
                                           {"thumbnail", {{"source", "data:image/png;base64,AA"}}}}
                                          .dump()};
  });
  a = trilha_escolher_artigo(enderecos, "vila serena");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->titulo, "vila serena");
  EXPECT_EQ(a->url, servidor.url("/wikipedia/wiki/vila_serena"));
  EXPECT_EQ(a->miniatura, std::nullopt);
}

// --- history trails --------------------------------------------------------------------------------------------

TEST_F(ConstruirTrilha, SemItemUmaHistoriaDoArtigoAoVivoEOrdenada) {
  acertos = {"Vila Serena"};
  // Out of date order in the text, so the sorted result below cannot come from reading order
  // alone.
  artigo("Vila Serena", {kResumo, "", frases_datadas({1910, 1890, 1900})});
  const std::optional<Trilha> t = trilha_construir(enderecos, "Vila Serena", eventos.emissor());
  ASSERT_TRUE(t);
  const std::string url = servidor.url("/wikipedia/wiki/Vila_Serena");
  EXPECT_EQ(t->tipo, "historia");
  // Without an item the id is "wp:" plus the title, and the same id opens each step key.
  EXPECT_EQ(t->id, "wp:Vila Serena");
  EXPECT_EQ(t->titulo, "Vila Serena");
  EXPECT_EQ(t->artigo, "Vila Serena");
  EXPECT_EQ(t->artigo_url, url);
  EXPECT_EQ(t->descricao, "");
  EXPECT_EQ(t->fontes, (std::vector<FonteTrilha>{{"Wikipédia", url}}));
  EXPECT_EQ(chaves(t->passos), (std::vector<std::string>{"wp:Vila Serena:data:1890-03-12", "wp:Vila Serena:data:1900-03-12",
                                                         "wp:Vila Serena:data:1910-03-12"}));
  // No item: nothing is asked of Wikidata or its query service.
  EXPECT_TRUE(pedidos_com("/wikidata").empty());
  EXPECT_TRUE(pedidos_com("/consulta").empty());
  // The head and the working steps (3, not yet sorted) went out before the result.
  ASSERT_EQ(eventos.lista.size(), 2u);
  const auto* cabecalho = std::get_if<CabecalhoTrilha>(&eventos.lista[0]);
  ASSERT_TRUE(cabecalho);
  EXPECT_TRUE(cabecalho->trilha.passos.empty());
  EXPECT_EQ(cabecalho->trilha.tipo, "historia");
  const auto* passos = std::get_if<PassosTrilha>(&eventos.lista[1]);
  ASSERT_TRUE(passos);
  EXPECT_EQ(passos->passos.size(), 3u);
}

TEST_F(ConstruirTrilha, DoisPassosNaoFazemTrilhaNemEvento) {
  acertos = {"Vila Serena"};
  // Three steps are the least a trail can have. With two, even the head is held back, so nobody
  // sees a trail begin that never comes.
  artigo("Vila Serena", {kResumo, "", frases_datadas({1910, 1890})});
  EXPECT_EQ(trilha_construir(enderecos, "Vila Serena", eventos.emissor()), std::nullopt);
  EXPECT_TRUE(eventos.lista.empty());
}

TEST_F(ConstruirTrilha, HistoriaGuardaOsSessentaMaisAntigos) {
  std::vector<int> anos;
  // The years run from 1999 down to 1930. The oldest sixty are 1930 to 1989; cutting to sixty
  // before sorting would keep 1940 to 1999 instead, which the checks on both ends would catch.
  for (int i = 0; i < 70; ++i) anos.push_back(1999 - i);  // newest first in the article
  acertos = {"Vila Serena"};
  artigo("Vila Serena", {kResumo, "", frases_datadas(anos)});
  const std::optional<Trilha> t = trilha_construir(enderecos, "Vila Serena", eventos.emissor());
  ASSERT_TRUE(t);
  ASSERT_EQ(t->passos.size(), 60u);
  EXPECT_EQ(t->passos.front().ano, 1930);
  EXPECT_EQ(t->passos.back().ano, 1989);
  // Live, the working list went out cut to the same limit.
  ASSERT_EQ(eventos.lista.size(), 2u);
  EXPECT_EQ(std::get<PassosTrilha>(eventos.lista[1]).passos.size(), 60u);
}

TEST_F(ConstruirTrilha, EntidadeDaDescricaoFontesEMarco) {
  acertos = {"Ponte Leste"};
  // The only description is in English, so it serves as the fallback for both the trail and the
  // point-in-time step. The Wikiquote sitelink adds the third source.
  entidades["Q600"] = {
      {"descriptions", {{"en", {{"value", "fictional bridge"}}}}},
      {"sitelinks", {{"ptwikiquote", {{"title", "Ponte Leste"}}}}},
      {"claims", {{"P585", Json::array({afirmacao_de_data("+1905-05-05T00:00:00Z")})}}},
  };
  artigo("Ponte Leste", {kResumo, "Q600", frases_datadas({1900, 1910, 1920})});
  std::optional<Trilha> t = trilha_construir(enderecos, "Ponte Leste", eventos.emissor());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->id, "Q600");
  EXPECT_EQ(t->descricao, "fictional bridge");
  EXPECT_EQ(t->fontes, (std::vector<FonteTrilha>{{"Wikipédia", servidor.url("/wikipedia/wiki/Ponte_Leste")},
                                                 trilha_fonte_wikidata_item(enderecos, "Q600"),
                                                 {"Frases no Wikiquote", servidor.url("/wikiquote/wiki/Ponte_Leste")}}));
  // Three sentences plus the step made from P585, the point in time.
  ASSERT_EQ(t->passos.size(), 4u);
  const Passo& marco = t->passos[1];  // sorted between 1900 and 1910
  EXPECT_EQ(marco.chave, "Q600:P585");
  EXPECT_EQ(marco.rotulo, "O marco");
  EXPECT_EQ(marco.titulo, "Ponte Leste");
  EXPECT_EQ(marco.resumo, "fictional bridge");
  // Day precision gives day, month and year.
  EXPECT_EQ(marco.quando, "5 maio 1905");
  EXPECT_EQ(marco.fontes, trilha_fonte_wikidata(enderecos, "Q600"));

  // A sentence of that same day already tells it: no point-in-time step.
  entidades["Q600"]["claims"]["P585"] = Json::array({afirmacao_de_data("+1910-03-12T00:00:00Z")});
  // The new date is the day of the 1910 sentence, so the four steps of the first build become
  // three.
  t = trilha_construir(enderecos, "Ponte Leste", eventos.emissor());
  ASSERT_TRUE(t);
  EXPECT_EQ(chaves(t->passos), (std::vector<std::string>{"Q600:data:1900-03-12", "Q600:data:1910-03-12", "Q600:data:1920-03-12"}));
}

TEST_F(ConstruirTrilha, ObraCriativaPerdeAsSecoesDeEnredo) {
  acertos = {"Filme Claro"};
  // P577 is the publication date, the entity's only claim; it is known to the year alone.
  entidades["Q610"] = {{"claims", {{"P577", Json::array({afirmacao_de_data("+1999-01-01T00:00:00Z", 9)})}}}};
  std::string texto = frases_datadas({1990, 1991, 1992});
  // Written like the dated sentences above but under a plot heading. Its year occurs nowhere else,
  // so a step that slipped through would show.
  texto += "== Enredo ==\nEm 12 de março de 2050, o herói atravessa a ponte número 2050.\n";
  artigo("Filme Claro", {kResumo, "Q610", texto});
  const std::optional<Trilha> t = trilha_construir(enderecos, "Filme Claro", eventos.emissor());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->passos.size(), 3u);
  for (const Passo& p : t->passos) EXPECT_NE(p.ano, 2050);
}

// --- discoveries and processes ---------------------------------------------------------------------------------

std::string descobertas(int n) {
  // Makes a query-service answer of n rows, where row i is "Cometa i", found in 1700 + i. The
  // number is appended to the id as text, so ids stay distinct: row 5 is Q715 and row 12 is Q7112.
  // Each value is a string, even the precision, and n = 0 gives a valid answer with no rows.
  Json linhas = Json::array();
  for (int i = 0; i < n; ++i) {
    linhas.push_back({{"x", {{"value", "http://www.wikidata.org/entity/Q71" + std::to_string(i)}}},
                      {"xLabel", {{"value", "Cometa " + std::to_string(i)}}},
                      {"d", {{"value", "+" + std::to_string(1700 + i) + "-00-00T00:00:00Z"}}},
                      {"prec", {{"value", "9"}}}});
  }
  return Json{{"results", {{"bindings", linhas}}}}.dump();
}

TEST_F(ConstruirTrilha, CincoDescobertasFazemTrilhaDeDescobertasQuatroNao) {
  acertos = {"Cometas Claros"};
  entidades["Q700"] = {{"claims", {{"P31", Json::array({afirmacao_de_item("Q701")})}}}};
  // Three dated sentences, so that a history trail is there to fall back on when the discoveries
  // are too few.
  artigo("Cometas Claros", {kResumo, "Q700", frases_datadas({1900, 1910, 1920})});
  // Five rows are the least for a trail of discoveries; with four the build falls back to the
  // three sentences of the article, and 160 goes past the upper limit.
  for (int n : {5, 4, 160}) {
    SCOPED_TRACE(n);
    responder("/consulta/sparql", [n](const httplib::Request& req) {
      // Only the query for instances of Q700 gets the rows. Other queries receive an empty table,
      // so the steps counted below cannot come from them.
      const bool e_de_descobertas = req.get_param_value("query").find("wdt:P31 wd:Q700.") != std::string::npos;
      return testes::RespostaFalsa{200, e_de_descobertas ? descobertas(n) : descobertas(0)};
    });
    const std::optional<Trilha> t = trilha_construir(enderecos, "Cometas Claros", eventos.emissor());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->tipo, n == 4 ? "historia" : "descoberta");
    // A list of discoveries holds up to 150 steps, the oldest.
    EXPECT_EQ(t->passos.size(), n == 5 ? 5u : n == 4 ? 3u : 150u);
    if (n == 160) {
      // The rows start in 1700, so the 150th and last one kept is 1700 + 149 = 1849.
      EXPECT_EQ(t->passos.back().ano, 1849);
    }
  }
}

TEST_F(ConstruirTrilha, ProcessoEmEtapasDasSecoes) {
  acertos = {"Germinacao Lunar"};
  entidades["Q800"] = {{"claims", {{"P31", Json::array({afirmacao_de_item("Q3249551")})}}}};
  // No sentence has a date: the steps come from the section headings, in article order, and the
  // text before the first heading makes none.
  artigo("Germinacao Lunar",
         {kResumo, "Q800",
          "Intro do processo.\n== Embebicao ==\nA semente absorve a agua do solo durante varias horas seguidas.\n"
          "== Ruptura ==\nA casca se rompe quando a pressao interna supera a pelicula externa.\n"
          "== Emergencia ==\nA raiz primaria aparece e cresce em direcao ao centro da terra umida.\n"});
  const std::optional<Trilha> t = trilha_construir(enderecos, "Germinacao Lunar", eventos.emissor());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->tipo, "processo");
  ASSERT_EQ(t->passos.size(), 3u);
  EXPECT_EQ(t->passos[0].titulo, "Embebicao");
  EXPECT_EQ(t->passos[1].titulo, "Ruptura");
  EXPECT_EQ(t->passos[2].titulo, "Emergencia");
  // A process gets no photos: its Commons category is never asked.
  EXPECT_TRUE(pedidos_com("/commons").empty());
}

// --- persons ---------------------------------------------------------------------------------------------------

TEST_F(ConstruirTrilha, PessoaComFatosEFrasesDoArtigo) {
  acertos = {"Marta Andrade"};
  // Q5 is Wikidata's item for a human. P569 and P570 are birth and death, P19 the birthplace that
  // completes the birth's title, and P54 a club, dated by its start qualifier P580.
  entidades["Q500"] = {{"claims",
                        {{"P31", Json::array({afirmacao_de_item("Q5")})},
                         {"P569", Json::array({afirmacao_de_data("+1950-03-12T00:00:00Z")})},
                         {"P570", Json::array({afirmacao_de_data("+2001-07-08T00:00:00Z")})},
                         {"P19", Json::array({afirmacao_de_item("Q10")})},
                         {"P54", Json::array({afirmacao_de_item("Q20", {{"P580", Json::array({{{"datavalue", {{"value", tempo_wikidata("+1970-01-01T00:00:00Z", 9)}}}}})}})})}}}};
  // Claims name the place and the club only by id; their labels come from a separate request.
  rotulos = {{"Q10", "Vila Serena"}, {"Q20", "Atlético Marinho"}};
  artigo("Marta Andrade",
         {kResumo, "Q500",
          "Marta Andrade foi uma nadadora.\n== Vida ==\n"
          // A sensitive topic, and the birth again: both left out. (A summary joins the next sentence, so the
          // sentence kept comes last.)
          "Em 3 de junho de 1985, ela foi internada num hospital da capital.\n"
          "Em 12 de março de 1950, nasceu a menina numa casa de pescadores.\n"
          "Em 5 de maio de 1980, ela venceu o campeonato estadual de natação.\n"});
  const std::optional<Trilha> t = trilha_construir(enderecos, "Marta Andrade", eventos.emissor());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->tipo, "pessoa");
  std::vector<std::string> titulos;
  for (const Passo& p : t->passos) titulos.push_back(p.titulo);
  // In date order: birth in 1950, club in 1970, the championship sentence of 1980, death in 2001.
  ASSERT_EQ(titulos.size(), 4u) << ::testing::PrintToString(titulos);
  EXPECT_EQ(titulos[0], "Nasce em Vila Serena");
  EXPECT_EQ(titulos[1], "Jogou em Atlético Marinho");
  EXPECT_EQ(t->passos[2].chave, "Q500:data:1980-05-05");
  EXPECT_EQ(t->passos[3].chave, "Q500:P570");
  // The head went out first: the claims and the article promised at least three steps.
  ASSERT_FALSE(eventos.lista.empty());
  const auto* cabecalho = std::get_if<CabecalhoTrilha>(&eventos.lista[0]);
  ASSERT_TRUE(cabecalho);
  EXPECT_EQ(cabecalho->trilha.tipo, "pessoa");
  // Collected as a set because the parts of the build send from different threads, so the order of
  // the live steps is not fixed.
  std::set<std::string> ao_vivo;
  for (std::size_t i = 1; i < eventos.lista.size(); ++i) {
    // std::get throws for another kind of update, so this also checks that only steps follow the
    // head.
    for (const Passo& p : std::get<PassosTrilha>(eventos.lista[i]).passos) ao_vivo.insert(p.chave);
  }
  // The same four steps as the result: neither the hospital sentence nor the repeated birth was
  // shown live and then withdrawn.
  EXPECT_EQ(ao_vivo, (std::set<std::string>{"Q500:P569", "Q500:P570", t->passos[1].chave, "Q500:data:1980-05-05"}));
}

TEST_F(ConstruirTrilha, PessoaComDoisPassosNaoFazTrilhaMesmoComCabecalhoEnviado) {
  acertos = {"Marta Andrade"};
  entidades["Q500"] = {{"claims",
                        {{"P31", Json::array({afirmacao_de_item("Q5")})},
                         {"P569", Json::array({afirmacao_de_data("+1950-03-12T00:00:00Z")})},
                         {"P570", Json::array({afirmacao_de_data("+2001-07-08T00:00:00Z")})},
                         // A dated club without a label makes no step, though it counted towards the head.
                         {"P54", Json::array({afirmacao_de_item("Q20", {{"P580", Json::array({{{"datavalue", {{"value", tempo_wikidata("+1970-01-01T00:00:00Z", 9)}}}}})}})})}}}};
  // The text has no dated sentence and no label is registered for Q20, so only birth and death
  // become steps, one short of a trail.
  artigo("Marta Andrade", {kResumo, "Q500", "Marta Andrade foi uma nadadora.\n"});
  EXPECT_EQ(trilha_construir(enderecos, "Marta Andrade", eventos.emissor()), std::nullopt);
  ASSERT_FALSE(eventos.lista.empty());
  // A head that was sent is not taken back. Whoever receives the updates must be ready for a build
  // that ends without a trail after its head.
  EXPECT_TRUE(std::holds_alternative<CabecalhoTrilha>(eventos.lista[0]));
}

// --- photos ----------------------------------------------------------------------------------------------------

struct FotosDaTrilha : ConstruirTrilha {
  // The subcategories whose files were asked for, without order or repeats. The listing request is
  // not among them, as its parameter is cmtitle and does not contain "gcmtitle=".
  std::set<std::string> subcategorias_pedidas() {
    std::set<std::string> r;
    for (const std::string& p : pedidos_com("gcmtitle=")) {
      // The 9 is the length of "gcmtitle=", so i is where the name begins. If no "&" follows, the
      // count passed to substr is larger than the rest and the name runs to the end.
      const std::size_t i = p.find("gcmtitle=") + 9;
      r.insert(p.substr(i, p.find('&', i) - i));
    }
    return r;
  }
  // Sets up the Commons route: membros are the subcategories listed for the category, com_foto
  // those among them that hold a photo. The handler keeps its own copies, so the arguments may be
  // temporaries.
  void commons(std::vector<std::string> membros, std::set<std::string> com_foto) {
    responder("/commons/w/api.php", [membros, com_foto](const httplib::Request& req) {
      if (req.get_param_value("list") == "categorymembers") {
        // The listing must ask for exactly this category, type and limit. Anything else gets a
        // 400, which a test would notice as missing photos.
        if (req.get_param_value("cmtitle") != "Category:Vila Serena by year" || req.get_param_value("cmtype") != "subcat" ||
            req.get_param_value("cmlimit") != "200") {
          return testes::RespostaFalsa{400, "{}"};
        }
        Json lista = Json::array();
        for (const std::string& m : membros) lista.push_back({{"ns", 14}, {"title", m}});
        lista.push_back({{"ns", 14}, {"title", 1950}});  // a title that is no text is skipped
        return testes::RespostaFalsa{200, Json{{"query", {{"categorymembers", lista}}}}.dump()};
      }
      const std::string sub = req.get_param_value("gcmtitle");
      // A subcategory outside com_foto answers with success and no files, so having no photo is
      // kept apart from a failed request.
      if (!com_foto.contains(sub)) return testes::RespostaFalsa{200, R"({"query":{"pages":[]}})"};
      // The subcategory's name is part of both the file and the page address, so a test can tell
      // where a photo came from. There is no thumburl, so the full url is the one used.
      return testes::RespostaFalsa{200, Json{{"query", {{"pages", Json::array({{{"imageinfo", Json::array({{
                                                               {"mime", "image/jpeg"},
                                                               {"url", "https://upload.wikimedia.org/" + sub + ".jpg"},
                                                               {"descriptionurl", "https://commons.wikimedia.org/wiki/" + sub},
                                                           }})}}})}}}}
                                              .dump()};
    });
  }
};

TEST_F(FotosDaTrilha, PrimeiroPassoDoAnoGanhaAFoto) {
  acertos = {"Vila Serena"};
  // P373 names the Commons category; the subcategories by year are then looked for under that name
  // followed by "by year".
  entidades["Q900"] = {{"claims", {{"P373", Json::array({afirmacao_texto("Vila Serena")})}}}};
  std::string texto = frases_datadas({1950, 1960, 1980});
  // A second sentence of 1950, dated after the one of 12 March, so two steps compete for that
  // year's photo and the earlier one gets it.
  texto += "Em 20 de julho de 1950, a vila abriu o mercado do peixe no cais novo.\n";
  artigo("Vila Serena", {kResumo, "Q900", texto});
  // 1960 is listed but has no photo. The last name has 1970, which is no step's year, and ends in
  // "1980x", which does not count as 1980.
  commons({"Vila Serena in 1950", "Vila Serena in 1950s", "Vila Serena in 1960", "Vila Serena in 1970 e 1980x"},
          {"Vila Serena in 1950"});
  const std::optional<Trilha> t = trilha_construir(enderecos, "Vila Serena", eventos.emissor());
  ASSERT_TRUE(t);
  ASSERT_EQ(t->passos.size(), 4u);
  const Passo& primeiro = t->passos[0];
  ASSERT_TRUE(primeiro.foto);
  EXPECT_EQ(primeiro.foto->url, "https://upload.wikimedia.org/Vila Serena in 1950.jpg");
  EXPECT_EQ(primeiro.fontes.back(), (FonteTrilha{"Wikimedia Commons", "https://commons.wikimedia.org/wiki/Vila Serena in 1950"}));
  EXPECT_EQ(t->passos[1].ano, 1950);
  EXPECT_FALSE(t->passos[1].foto);
  // The 1960 step, whose subcategory was asked for and had no file.
  EXPECT_FALSE(t->passos[2].foto);
  // "1950s" is no year and 1980 has no subcategory: only 1950 and 1960 were looked at.
  EXPECT_EQ(subcategorias_pedidas(), (std::set<std::string>{"Vila Serena in 1950", "Vila Serena in 1960"}));
  // The photos go out as the last update, and each is tied to its step by the step's key.
  const auto* fotos = std::get_if<FotosTrilha>(&eventos.lista.back());
  ASSERT_TRUE(fotos);
  ASSERT_EQ(fotos->fotos.size(), 1u);
  EXPECT_EQ(fotos->fotos[0].first, primeiro.chave);
  EXPECT_EQ(fotos->fotos[0].second, *primeiro.foto);
  // The trail's sources name Commons once, after the head's own.
  EXPECT_EQ(t->fontes.back().nome, "Wikimedia Commons");
}

TEST_F(FotosDaTrilha, NoMaximoVinteAnos) {
  acertos = {"Vila Serena"};
  entidades["Q900"] = {{"claims", {{"P373", Json::array({afirmacao_texto("Vila Serena")})}}}};
  std::vector<int> anos;
  std::vector<std::string> membros;
  // 25 steps, each with its own subcategory, so only the limit can leave any year out.
  for (int i = 0; i < 25; ++i) {
    anos.push_back(1900 + i);
    membros.push_back("Vila Serena in " + std::to_string(1900 + i));
  }
  artigo("Vila Serena", {kResumo, "Q900", frases_datadas(anos)});
  commons(membros, {});
  const std::optional<Trilha> t = trilha_construir(enderecos, "Vila Serena", eventos.emissor());
  ASSERT_TRUE(t);
  // The limit takes the earliest years, 1900 to 1919. None of them has a photo, so a year that
  // finds nothing still counts towards the twenty.
  std::set<std::string> esperadas(membros.begin(), membros.begin() + 20);
  EXPECT_EQ(subcategorias_pedidas(), esperadas);
  // No photo found: no photos update.
  EXPECT_FALSE(std::holds_alternative<FotosTrilha>(eventos.lista.back()));
}

}  // namespace
}  // namespace qel::trilha
