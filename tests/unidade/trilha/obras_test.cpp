/*
 * Checks how answers from Wikidata, MusicBrainz, the Câmara API and OpenAlex become labels and
 * timeline steps, with canned HTTP replies in place of the real services. A test registers a
 * handler for a path with responder, calls one function with enderecos, then compares the returned
 * list and, where the request itself matters, the log read through feitos. The earlier sections
 * take one source at a time. The last one runs the sources together and also watches what reaches
 * the live sink, so there the handlers, the sink and the test share a Coletor.
 */
#include "trilha/obras.hpp"

#include "trilha/passo.hpp"
#include "wikimedia_falsa.hpp"

namespace qel::trilha {
namespace {

using Json = nlohmann::ordered_json;

struct ObrasTrilha : testes::WikimediaFalsa {};

// Keeps the order of the log, so index i of the result is the i-th request whose text starts with
// the prefix. Tests that index into the result depend on that.
std::vector<std::string> pedidos_em(const std::vector<std::string>& todos, const std::string& prefixo) {
  std::vector<std::string> r;
  for (const std::string& p : todos) {
    if (p.starts_with(prefixo)) r.push_back(p);
  }
  return r;
}

// Reducing steps to their keys lets one comparison check count, order and identity. Used with
// ASSERT_EQ, it also guards the p[0], p[1] accesses that follow.
std::vector<std::string> chaves(const std::vector<Passo>& passos) {
  std::vector<std::string> r;
  for (const Passo& p : passos) r.push_back(p.chave);
  return r;
}

// --- labels ---------------------------------------------------------------------------------------------------

TEST_F(ObrasTrilha, RotulosEmLotesDeCinquentaEUmLoteQueFalhaNaoApagaOsOutros) {
  std::vector<std::string> ids;
  // Q1000 to Q1119 makes 120 ids, which split into batches of 50, 50 and 20.
  for (int i = 1000; i < 1120; ++i) ids.push_back("Q" + std::to_string(i));
  responder("/wikidata/w/api.php", [](const httplib::Request& req) {
    const std::string lista = req.get_param_value("ids");
    if (lista.starts_with("Q1050|")) return testes::RespostaFalsa{500, "{}"};  // the second batch fails
    Json entidades = Json::object();
    std::size_t inicio = 0;
    // Splits the list on bars. For the last id find gives npos, which min clamps to the size, and
    // inicio then lands one past the end and stops the loop. With "Q1|Q2" (size 5), fim is 2, then
    // 5, and inicio goes 0, 3, 6.
    while (inicio <= lista.size()) {
      const std::size_t fim = std::min(lista.find('|', inicio), lista.size());
      const std::string id = lista.substr(inicio, fim - inicio);
      entidades[id] = {{"labels", {{"pt", {{"value", "rótulo " + id}}}}}};
      inicio = fim + 1;
    }
    return testes::RespostaFalsa{200, Json{{"entities", entidades}}.dump()};
  });
  const MapaRotulos r = trilha_rotulos_wikidata(enderecos, ids);
  const auto feitos_ = pedidos_em(feitos(), "/wikidata/w/api.php");
  // Fatal on a wrong count, because feitos_[2] is read below without another check.
  ASSERT_EQ(feitos_.size(), 3u);
  for (std::size_t i = 0; i < feitos_.size(); ++i) {
    SCOPED_TRACE(feitos_[i]);
    EXPECT_NE(feitos_[i].find("action=wbgetentities"), std::string::npos);
    EXPECT_NE(feitos_[i].find("props=labels|descriptions"), std::string::npos);
    EXPECT_NE(feitos_[i].find("languages=pt|en"), std::string::npos);
    // Each batch has to begin where the one before it ended, so the first ids are 1000, 1050 and
    // 1100. The search uses plain bars, so an escaped bar in the log would not match.
    const std::string primeiro = i == 0 ? "ids=Q1000|" : i == 1 ? "ids=Q1050|" : "ids=Q1100|";
    EXPECT_NE(feitos_[i].find(primeiro), std::string::npos);
  }
  EXPECT_NE(feitos_[2].find("|Q1119&"), std::string::npos);  // the third batch holds the last 20
  // Of the 120 ids, only the 50 in the failed batch are lost. The batch after it is still
  // requested and merged.
  EXPECT_EQ(r.size(), 70u);
  EXPECT_EQ(r.at("Q1000").rotulo, "rótulo Q1000");
  EXPECT_EQ(r.at("Q1119").rotulo, "rótulo Q1119");
  EXPECT_FALSE(r.contains("Q1050"));
}

// An entity enters the map only when it yields a label. Q1, Q2 and Q4 do, hence the size of 3. Q3
// has a description but no label, and Q5 is a string where an object belongs, yet neither spoils
// the entries around it.
TEST_F(ObrasTrilha, RotuloPortuguesSenaoInglesEDescricaoSoEmPortugues) {
  responder("/wikidata/w/api.php", [](const httplib::Request&) {
    return testes::RespostaFalsa{200, R"({"entities":{
      "Q1":{"labels":{"pt":{"value":"Vila Serena"},"en":{"value":"Serene Town"}},"descriptions":{"pt":{"value":"vila fictícia"}}},
      "Q2":{"labels":{"en":{"value":"Harbour Club"}},"descriptions":{"en":{"value":"fictional club"}}},
      "Q3":{"labels":{},"descriptions":{"pt":{"value":"sem rótulo"}}},
      "Q4":{"labels":{"pt":{"value":7},"en":{"value":"Fallback"}}},
      "Q5":"não é objeto"}})"};
  });
  const MapaRotulos r = trilha_rotulos_wikidata(enderecos, {"Q1", "Q2", "Q3", "Q4", "Q5"});
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r.at("Q1").rotulo, "Vila Serena");
  EXPECT_EQ(r.at("Q1").descricao, "vila fictícia");
  EXPECT_EQ(r.at("Q2").rotulo, "Harbour Club");
  // English serves as a fallback for the label only; an English description is left out and the
  // field stays empty.
  EXPECT_EQ(r.at("Q2").descricao, "");
  EXPECT_EQ(r.at("Q4").rotulo, "Fallback");  // a Portuguese label that is no text reads as missing
  EXPECT_FALSE(r.contains("Q3"));
}

TEST_F(ObrasTrilha, SemIdsNaoHaPedidoDeRotulos) {
  EXPECT_TRUE(trilha_rotulos_wikidata(enderecos, {}).empty());
  // An empty map would also come from a failed request, so the empty log is what shows that
  // nothing was asked.
  EXPECT_TRUE(feitos().empty());
}

// --- albums ---------------------------------------------------------------------------------------------------

TEST_F(ObrasTrilha, AlbunsComAPrecisaoDaData) {
  // A wrong or absent parameter gets a 400, so a mistake in the request shows up below as an empty
  // list of keys.
  responder("/musicbrainz/ws/2/release-group", [](const httplib::Request& req) {
    if (req.get_param_value("artist") != "a1b2-c3" || req.get_param_value("type") != "album" ||
        req.get_param_value("fmt") != "json" || req.get_param_value("limit") != "50") {
      return testes::RespostaFalsa{400, "{}"};
    }
    // The first three rows have dates of 10, 7 and 4 characters, for day, month and year. The next
    // three are dropped: "199" is too short for a year, one title is empty and one is a number.
    // The last repeats the title and date of the first under another id and is kept.
    return testes::RespostaFalsa{200, R"({"release-groups":[
      {"id":"rg-dia","title":"Mar Aberto","first-release-date":"1990-05-21"},
      {"id":"rg-mes","title":"Maré","first-release-date":"1992-03"},
      {"id":"rg-ano","title":"Vento Sul","first-release-date":"1994"},
      {"id":"rg-curta","title":"Curta","first-release-date":"199"},
      {"id":"rg-sem-titulo","title":"","first-release-date":"1996"},
      {"id":"rg-tipo","title":5,"first-release-date":"1997"},
      {"id":"rg-repetido","title":"Mar Aberto","first-release-date":"1990-05-21"}]})"};
  });
  const std::vector<Passo> p = trilha_albuns_musicbrainz(enderecos, "Q77", "a1b2-c3");
  // The key joins the subject, the source tag and the release-group id. The title plays no part in
  // it, so two albums named "Mar Aberto" remain two steps.
  ASSERT_EQ(chaves(p), (std::vector<std::string>{"Q77:mb:rg-dia", "Q77:mb:rg-mes", "Q77:mb:rg-ano", "Q77:mb:rg-repetido"}));
  EXPECT_EQ(p[0].quando, "21 maio 1990");
  EXPECT_EQ(p[1].quando, "mar. 1992");
  EXPECT_EQ(p[2].quando, "1994");
  EXPECT_EQ(p[0].rotulo, "Álbum");
  EXPECT_EQ(p[0].titulo, "Lança o álbum Mar Aberto");
  EXPECT_EQ(p[0].termo, "Mar Aberto");
  EXPECT_EQ(p[0].resumo, "");
  // The source link follows the configured MusicBrainz address, which is why it points at the test
  // server here.
  EXPECT_EQ(p[0].fontes, (std::vector<FonteTrilha>{{"MusicBrainz", servidor.url("/musicbrainz/release-group/rg-dia")}}));
  EXPECT_EQ(p[0].ano, 1990);
}

// --- works ----------------------------------------------------------------------------------------------------

TEST_F(ObrasTrilha, ConsultaDeObrasComETSemMusico) {
  // The Wikipedia address is part of the query text, so the expected string has to be built from
  // the running server.
  const std::string wiki = servidor.url("/wikipedia");
  // The whole text is pinned because later steps lean on its parts. The ?papel verb opens the
  // title and picks the label, and ORDER BY ?d puts the earliest row of a work first, which is the
  // row that decides its step.
  EXPECT_EQ(trilha_consulta_obras(enderecos, "Q77", false),
            "SELECT ?o ?oLabel ?d ?papel WHERE { VALUES (?p ?papel) { (wdt:P50 \"Publica\") (wdt:P57 \"Dirige\") "
            "(wdt:P161 \"Atua em\") (wdt:P175 \"Lança\") } ?o ?p wd:Q77; wdt:P577 ?d. ?art schema:about ?o; "
            "schema:isPartOf <" + wiki + "/>. SERVICE wikibase:label { bd:serviceParam wikibase:language \"pt,en\". } } "
            "ORDER BY ?d LIMIT 80");
  // The flag removes only the P175 pair. The second check shows the other three still in order and
  // the VALUES block closed correctly.
  const std::string com_musico = trilha_consulta_obras(enderecos, "Q77", true);
  EXPECT_EQ(com_musico.find("P175"), std::string::npos);
  EXPECT_NE(com_musico.find("{ (wdt:P50 \"Publica\") (wdt:P57 \"Dirige\") (wdt:P161 \"Atua em\") }"), std::string::npos);
}

// Builds one result row as text, so that rows can be joined with commas inside a bindings array.
// The work is given as a full entity address, and the code under test has to cut the bare id, such
// as Q501, out of it for the key.
std::string linha_obra(const std::string& obra, const std::string& rotulo, const std::string& data, const std::string& papel) {
  Json l = Json::object();
  l["o"] = {{"type", "uri"}, {"value", "http://www.wikidata.org/entity/" + obra}};
  l["oLabel"] = {{"type", "literal"}, {"value", rotulo}};
  l["d"] = {{"type", "literal"}, {"value", data}};
  l["papel"] = {{"type", "literal"}, {"value", papel}};
  return l.dump();
}

TEST_F(ObrasTrilha, ObrasUmaPorItemPelaPrimeiraLinha) {
  responder("/consulta/sparql", [](const httplib::Request& req) {
    // The semicolon is part of the match, so a longer id such as Q771 would not pass for Q77.
    if (req.get_param_value("query").find("wd:Q77;") == std::string::npos) return testes::RespostaFalsa{400, "{}"};
    // Q501 appears twice, as "Publica" in 1980 and "Dirige" in 1981, and gives one step with the
    // verb and year of the first row. Q505 carries a verb that the query never offers, to show
    // that it still makes a step.
    return testes::RespostaFalsa{200, R"({"results":{"bindings":[)" +
                                          linha_obra("Q501", "Livro das Marés", "+1980-06-01T00:00:00Z", "Publica") + "," +
                                          linha_obra("Q502", "Sem Data", "sem data", "Dirige") + "," +
                                          linha_obra("Q501", "Livro das Marés", "+1981-01-01T00:00:00Z", "Dirige") + "," +
                                          linha_obra("Q503", "Canção do Porto", "+1985-01-01T00:00:00Z", "Lança") + "," +
                                          linha_obra("Q502", "Sem Data", "+1986-01-01T00:00:00Z", "Dirige") + "," +
                                          linha_obra("Q504", "Filme Claro", "+1988-02-02T00:00:00Z", "Atua em") + "," +
                                          linha_obra("Q505", "Outra", "+1990-01-01T00:00:00Z", "Produz") + "]}}"};
  });
  const std::vector<Passo> p = trilha_obras_wikidata(enderecos, "Q77", false);
  // Q502's first row has no readable date: the work is dropped with its later row.
  ASSERT_EQ(chaves(p), (std::vector<std::string>{"Q77:obra:Q501", "Q77:obra:Q503", "Q77:obra:Q504", "Q77:obra:Q505"}));
  EXPECT_EQ(p[0].titulo, "Publica Livro das Marés");
  EXPECT_EQ(p[0].rotulo, "Livro");
  EXPECT_EQ(p[0].quando, "1980");  // year precision whatever the date says
  EXPECT_EQ(p[0].termo, "Livro das Marés");
  EXPECT_EQ(p[0].fontes, trilha_fonte_wikidata(enderecos, "Q501"));
  // "Lança" and the unknown "Produz" both fall to the general label "Obra", while "Publica" gives
  // "Livro" and "Atua em" gives "Atuação".
  EXPECT_EQ(p[1].rotulo, "Obra");
  EXPECT_EQ(p[1].titulo, "Lança Canção do Porto");
  EXPECT_EQ(p[2].rotulo, "Atuação");
  EXPECT_EQ(p[3].rotulo, "Obra");
}

TEST_F(ObrasTrilha, IdQueNaoEItemNaoEntraNaConsulta) {
  // The subject id goes into the query text as it stands, so a string that is not a plain item id
  // has to end the call before any request. The empty log below tells this apart from a query that
  // found nothing.
  EXPECT_TRUE(trilha_obras_wikidata(enderecos, "Q1 } DELETE {", false).empty());
  EXPECT_TRUE(feitos().empty());
}

// --- mandates -------------------------------------------------------------------------------------------------

Json registro(const char* data_hora, const char* partido, const char* status, const char* uf = "SP") {
  return Json{{"dataHora", data_hora}, {"siglaPartido", partido}, {"siglaUf", uf}, {"descricaoStatus", status}};
}

// Records are read in order of their instant while the last party is remembered. A status that
// speaks of "Posse" makes a swearing-in step, and a party that differs from a non-empty previous
// one makes a change step. The first party seen makes no step by itself.
TEST_F(ObrasTrilha, Mandatos) {
  struct Caso {
    const char* nome;
    Json dados;
    // A list of pairs rather than a map, because order counts and a key can repeat: a swearing-in
    // and a party change on the same day share one key.
    std::vector<std::pair<std::string, std::string>> esperados;  // (chave, titulo)
  };
  // In the short-date case "2019" makes no step, yet PA is remembered, so PB in 2020 counts as a
  // change. The same happens where dataHora is the number 5, and the bare 7 is skipped. In the
  // cut-byte case the first ten bytes end in the middle of "é", so the record gives neither a
  // swearing-in nor a change.
  const std::vector<Caso> casos = {
      {"A, A, B sem posse: só a troca", Json::array({registro("2019-01-01T00:00", "PA", "Exercício"),
                                                     registro("2019-06-01T00:00", "PA", "Exercício"),
                                                     registro("2020-03-10T00:00", "PB", "Exercício")}),
       {{"Q9:camara:2020-03-10", "Muda para o PB"}}},
      {"fora de ordem e posse com partido vazio", Json::array({registro("2021-05-05T00:00", "PC", "Exercício"),
                                                               registro("2019-02-01T10:00", "", "Posse de titular"),
                                                               registro("2020-01-01T00:00", "PA", "Exercício")}),
       // The swearing-in makes an empty previous party, so PA counts as the first party seen.
       {{"Q9:camara:2019-02-01", "Toma posse como deputado(a) federal (-SP)"}, {"Q9:camara:2021-05-05", "Muda para o PC"}}},
      {"mesmo instante guarda a ordem", Json::array({registro("2019-02-01T10:00", "PA", "Posse de titular", "RJ"),
                                                     registro("2019-02-01T10:00", "PB", "Exercício")}),
       {{"Q9:camara:2019-02-01", "Toma posse como deputado(a) federal (PA-RJ)"},
        {"Q9:camara:2019-02-01", "Muda para o PB"}}},
      {"data curta só guarda o partido", Json::array({registro("2019", "PA", "Posse"), registro("2020-01-01", "PB", "Exercício")}),
       {{"Q9:camara:2020-01-01", "Muda para o PB"}}},
      {"data com byte multibyte cortado", Json::array({registro("2019-01-01T00:00", "PA", "Exercício"),
                                                       registro("2019-01-0\xc3\xa9T", "PB", "Posse")}),
       {}},
      {"campos de outro tipo", Json::array({Json{{"dataHora", 5}, {"siglaPartido", "PA"}}, 7,
                                            registro("2019-01-01T00:00", "PB", "Exercício")}),
       {{"Q9:camara:2019-01-01", "Muda para o PB"}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Every case registers the same path again, so the new handler has to take the place of the
    // last one. The body is moved into the lambda as its own copy, independent of the loop
    // variable.
    responder("/camara/api/v2/deputados/4321/historico",
              [corpo = Json{{"dados", c.dados}}.dump()](const httplib::Request&) { return testes::RespostaFalsa{200, corpo}; });
    const std::vector<Passo> p = trilha_mandatos_camara(enderecos, "Q9", "4321");
    std::vector<std::pair<std::string, std::string>> obtidos;
    for (const Passo& x : p) obtidos.emplace_back(x.chave, x.titulo);
    EXPECT_EQ(obtidos, c.esperados);
    for (const Passo& x : p) {
      EXPECT_EQ(x.rotulo, "Mandato");
      // The deputy's page is a fixed public address, unlike the album links, which follow the
      // configured server.
      EXPECT_EQ(x.fontes, (std::vector<FonteTrilha>{{"Câmara dos Deputados", "https://www.camara.leg.br/deputados/4321"}}));
    }
  }
}

TEST_F(ObrasTrilha, MandatosComDataEmDiaESemListaNenhumPasso) {
  // Here "dados" is an object where a list is expected, which has to read as no records.
  responder("/camara/api/v2/deputados/4321/historico", [](const httplib::Request&) {
    return testes::RespostaFalsa{200, R"({"dados":{"nao":"lista"}})"};
  });
  EXPECT_TRUE(trilha_mandatos_camara(enderecos, "Q9", "4321").empty());
  responder("/camara/api/v2/deputados/4321/historico", [](const httplib::Request&) {
    return testes::RespostaFalsa{200, R"({"dados":[{"dataHora":"2019-02-01T10:00","siglaPartido":"PA","siglaUf":"MG","descricaoStatus":"Posse"}]})"};
  });
  // The plain status "Posse" is enough; "de titular" is not needed. From "2019-02-01T10:00" only
  // the day is kept, shown without its leading zero.
  const std::vector<Passo> p = trilha_mandatos_camara(enderecos, "Q9", "4321");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].quando, "1 fev. 2019");
  EXPECT_EQ(p[0].ano, 2019);
}

// The id holds a slash and a question mark, which must be encoded to stay inside one path segment.
// The test checks the fixed text on both sides of the id, not the encoded form.
TEST_F(ObrasTrilha, IdDoDeputadoCodificadoNoCaminho) {
  EXPECT_TRUE(trilha_mandatos_camara(enderecos, "Q9", "../12?x").empty());
  const auto f = pedidos_em(feitos(), "/camara/");
  // One request, to the history route: the id neither climbed out of its segment nor started a query.
  ASSERT_EQ(f.size(), 1u);
  EXPECT_TRUE(f[0].starts_with("/camara/api/v2/deputados/")) << f[0];
  EXPECT_TRUE(f[0].ends_with("/historico")) << f[0];
}

// --- affiliations ---------------------------------------------------------------------------------------------

TEST_F(ObrasTrilha, Afiliacoes) {
  // Seven rows, three steps. "Só Frações" has a fraction, a string and a null but no whole year,
  // and the next three lack a name, a year or an institution object. "Gigante" loses its huge
  // number but keeps 2001, so one bad year does not drop the row.
  responder("/openalex/authors/A123", [](const httplib::Request&) {
    return testes::RespostaFalsa{200, R"({"affiliations":[
      {"institution":{"display_name":"Universidade da Maré"},"years":[2015,2012,2019]},
      {"institution":{"display_name":"Instituto Sul"},"years":[2012]},
      {"institution":{"display_name":"Só Frações"},"years":[2012.5,"2013",null]},
      {"institution":{"display_name":""},"years":[2010]},
      {"institution":{"display_name":"Sem Anos"},"years":[]},
      {"institution":"texto","years":[2001]},
      {"institution":{"display_name":"Gigante"},"years":[18446744073709551615, 2001]}]})"};
  });
  const std::vector<Passo> p = trilha_afiliacoes_openalex(enderecos, "Q9", "A123");
  // The last part of the key is the institution's name in lower case without accents, so "Maré"
  // becomes "mare".
  ASSERT_EQ(chaves(p), (std::vector<std::string>{"Q9:inst:universidade da mare", "Q9:inst:instituto sul", "Q9:inst:gigante"}));
  // The years arrive as 2015, 2012, 2019, so the span has to come from the smallest and the
  // largest, not from the first and the last.
  EXPECT_EQ(p[0].quando, "2012 – 2019");
  EXPECT_EQ(p[0].ordem, trilha_data_com_precisao("+2012-01-01T00:00:00Z", kPrecisaoAno)->ordem);  // the first year's
  EXPECT_EQ(p[0].titulo, "Pesquisa na Universidade da Maré");
  EXPECT_EQ(p[0].rotulo, "Pesquisa");
  EXPECT_EQ(p[0].fontes, (std::vector<FonteTrilha>{{"OpenAlex", "https://openalex.org/A123"}}));
  EXPECT_EQ(p[1].quando, "2012");
  EXPECT_EQ(p[2].quando, "2001");  // a year past the signed 64-bit range is ignored
}

// --- the joint step -------------------------------------------------------------------------------------------

// The live step sink of a test: every update in arrival order, and a wait for the n-th.
struct Coletor {
  // Guards lotes, which arms append to while server handlers wait on its size.
  std::mutex trava;
  std::condition_variable chegou;
  std::vector<std::vector<Passo>> lotes;

  EmissorAoVivo emissor() {
    // The callback holds a pointer to this Coletor, so the object must outlive every call that was
    // given the emitter.
    return [this](AtualizacaoTrilha a) {
      std::scoped_lock l(trava);
      // std::get throws if the update holds anything but PassosTrilha, so an unexpected kind of
      // update cannot pass unnoticed.
      lotes.push_back(std::get<PassosTrilha>(a).passos);
      // Several handlers may wait for different counts. Waking just one could pick a waiter whose
      // count is not reached yet and leave the right one asleep.
      chegou.notify_all();
    };
  }
  bool esperar(std::size_t n) {
    std::unique_lock l(trava);
    // Returns at once if n lists are already there. The 20 second cap turns a broken chain into a
    // failed test instead of a hang.
    return chegou.wait_for(l, std::chrono::seconds(20), [&] { return lotes.size() >= n; });
  }
};

// A birth date known to the day and a birthplace, Q10. Both tests below use it: with no label for
// Q10 the title is just "Nasce", with one it names the place.
const Json kAfirmacoes = Json::parse(R"({
  "P569":[{"rank":"normal","mainsnak":{"datavalue":{"value":{"time":"+1960-04-02T00:00:00Z","precision":11}}}}],
  "P19":[{"rank":"normal","mainsnak":{"datavalue":{"value":{"id":"Q10"}}}}]})");

TEST_F(ObrasTrilha, SemIdsSoOsRotulosESoListasCheiasVaoAoVivo) {
  Coletor coletor;
  const std::vector<SecaoDoArtigo> secoes = trilha_secoes_do_artigo("");
  // The values go in by position: subject id, claims, ids to label, then the optional MusicBrainz,
  // Câmara and OpenAlex ids, the article's sections, its address and the live sink.
  const ObrasDaPessoa r = trilha_wikidata_rotulos_obras(enderecos, 
      {"", kAfirmacoes, {}, std::nullopt, std::nullopt, std::nullopt, secoes, "https://wiki/x", coletor.emissor()});
  EXPECT_TRUE(feitos().empty());  // no ids to label, no subject id, no outside ids
  ASSERT_EQ(r.fatos.size(), 1u);
  EXPECT_EQ(r.fatos[0].titulo, "Nasce");
  EXPECT_TRUE(r.albuns.empty() && r.obras.empty() && r.mandatos.empty() && r.afiliacoes.empty());
  // lotes is read without the lock, which relies on all updates having been delivered before the
  // call returns.
  ASSERT_EQ(coletor.lotes.size(), 1u);  // the empty lists send nothing
  EXPECT_EQ(coletor.lotes[0], r.fatos);
}

TEST_F(ObrasTrilha, CincoBracosNaOrdemFixaEAoVivoNaOrdemEmQueTerminam) {
  Coletor coletor;
  // Each source answers only once the one before it in this chain has reached the sink: albums, works,
  // affiliations, labels. The labels arm, first in the output, thus finishes last.
  auto depois_de = [&](std::size_t n, std::string corpo) {
    return [&coletor, n, corpo](const httplib::Request&) {
      return testes::RespostaFalsa{coletor.esperar(n) ? 200 : 504, corpo};
    };
  };
  responder("/musicbrainz/ws/2/release-group",
            depois_de(0, R"({"release-groups":[{"id":"rg1","title":"Mar Aberto","first-release-date":"1990"}]})"));
  responder("/consulta/sparql", depois_de(1, R"({"results":{"bindings":[)" +
                                                 linha_obra("Q501", "Livro das Marés", "+1980-06-01T00:00:00Z", "Publica") + "]}}"));
  responder("/openalex/authors/A1",
            depois_de(2, R"({"affiliations":[{"institution":{"display_name":"Instituto Sul"},"years":[2001]}]})"));
  responder("/wikidata/w/api.php", depois_de(3, R"({"entities":{"Q10":{"labels":{"pt":{"value":"Vila Serena"}}}}})"));
  // This one answers without waiting. Since a failure sends no update, it does not shift the
  // counts on which the others wait.
  responder("/camara/api/v2/deputados/4321/historico", [](const httplib::Request&) {
    return testes::RespostaFalsa{500, "{}"};  // a failing source leaves only its own list empty
  });
  // The only sentence with both 1990 and "Mar Aberto" stands under "Carreira", so the album can
  // take its summary from there and not from the intro.
  const std::vector<SecaoDoArtigo> secoes = trilha_secoes_do_artigo(
      "Intro da pessoa.\n== Carreira ==\nEm 1990, ela gravou o disco Mar Aberto com a banda do porto.\n");
  const ObrasDaPessoa r = trilha_wikidata_rotulos_obras(enderecos, {"Q77", kAfirmacoes, {"Q10"}, "mb-1", "4321", "A1", secoes,
                                                         "https://wiki/Pessoa", coletor.emissor()});
  ASSERT_EQ(r.fatos.size(), 1u);
  EXPECT_EQ(r.fatos[0].titulo, "Nasce em Vila Serena");
  EXPECT_EQ(chaves(r.albuns), std::vector<std::string>{"Q77:mb:rg1"});
  EXPECT_EQ(chaves(r.obras), std::vector<std::string>{"Q77:obra:Q501"});
  EXPECT_TRUE(r.mandatos.empty());
  EXPECT_EQ(chaves(r.afiliacoes), std::vector<std::string>{"Q77:inst:instituto sul"});
  // The album's summary and section come from the article sentence that names its year and title.
  EXPECT_EQ(r.albuns[0].resumo, "Em 1990, ela gravou o disco Mar Aberto com a banda do porto.");
  // "Carreira", the section after the intro, has number 1.
  EXPECT_EQ(r.albuns[0].secao, 1u);
  EXPECT_EQ(r.albuns[0].fontes.back(), (FonteTrilha{"Wikipédia", "https://wiki/Pessoa"}));

  // Live updates in the order the arms finished; the failed mandates sent none.
  EXPECT_EQ(coletor.lotes, (std::vector<std::vector<Passo>>{r.albuns, r.obras, r.afiliacoes, r.fatos}));
  // The works query leaves the performer row out for a musician.
  const auto consultas = pedidos_em(feitos(), "/consulta/sparql");
  // Fatal, because the query is read by index in the next check.
  ASSERT_EQ(consultas.size(), 1u);
  EXPECT_EQ(consultas[0].find("P175"), std::string::npos);
}

}  // namespace
}  // namespace qel::trilha
