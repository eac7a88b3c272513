// Site checks: the page-acceptance rules as tables, the guessed names, and both site commands end to end against a
// fake resolver (a table of names, delays, and a count of the resolutions running at once) and one TLS fake that
// serves every checked name (the HTTP client's connect-to hook sends each name to it; its certificate comes from a
// test-only CA).
#include "busca/paginas.hpp"
#include "busca/rede_sites.hpp"
#include "busca/sites_chutados.hpp"

#include <atomic>

#include "base/http_testes.hpp"
#include "lib/sites_populares.hpp"
#include "servicos_fontes.hpp"
#include "tests/comum/caminhos.hpp"

namespace qel::busca {
namespace {

using namespace testes_fontes;

// ---------------------------------------------------------------------------------------------- pure rules

TEST(PaginaCombina, Casos) {
  // Each row gives the searched subject, the page title, the similarity score and the expected
  // verdict, so a new rule is tested by adding a row.
  struct Caso {
    const char* assunto;
    const char* titulo;
    float nota;
    bool combina;
  };
  // The score decides only the first three rows: 0.5 is enough, 0.49 is not, and NaN fails too. In
  // the others the words of the title decide, so "Padaria São João" passes at 0.0 while "João
  // Silva Advocacia" fails at 1.0. With "creche pequeno principe", one word missing out of three
  // is tolerated and two are not.
  const Caso casos[] = {
      {"banco azul", "qualquer", 0.5f, true},
      {"banco azul", "qualquer", 0.49f, false},
      {"banco azul", "qualquer", std::numeric_limits<float>::quiet_NaN(), false},
      {"padaria do joão", "Padaria São João - Pães e Doces", 0.0f, true},
      {"padaria do joão", "João Silva Advocacia", 1.0f, false},  // no clue of the kind
      {"padaria do joão", "Padaria Central", 1.0f, false},       // the required word is missing
      {"loja", "Loja", 1.0f, false},                             // no required word
      {"creche pequeno principe", "Creche Pequeno Mundo", 0.0f, true},
      {"creche pequeno principe", "Escola Pequeno Mundo", 0.0f, false},  // two of three words missing
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.assunto) + " / " + c.titulo);
    EXPECT_EQ(busca_pagina_combina(c.assunto, c.titulo, c.nota), c.combina);
  }
}

TEST(PaginaAceitavel, Casos) {
  const base::Enderecos enderecos;  // the domain registry's name at its default
  EXPECT_EQ(busca_dominio_da_pagina("https://www.www.exemplo.com.br/a/b"), "exemplo.com.br");
  EXPECT_EQ(busca_dominio_da_pagina("https:"), "");
  // An accepted page yields its domain and a refused one yields an empty result, which is why the
  // same call is compared with a string here and tested as a condition below.
  EXPECT_EQ(busca_pagina_aceitavel(enderecos, {"https://exemplo.com/", "Exemplo", ""}), "exemplo.com");
  EXPECT_FALSE(busca_pagina_aceitavel(enderecos, {"https://xxx-videos.com/", "Vídeos", ""}));     // adult address
  EXPECT_TRUE(busca_pagina_aceitavel(enderecos, {"https://exemplo.com/", "Vídeos porno", ""}));  // the title is not tested for it
  EXPECT_FALSE(busca_pagina_aceitavel(enderecos, {"https://exemplo.com/", "Domínio à venda", ""}));
  EXPECT_FALSE(busca_pagina_aceitavel(enderecos, {"https://exemplo.com/", "Em Construção", ""}));
  // This title is refused for the registry's name, which comes from the addresses object and not
  // from the list of parked-page phrases.
  EXPECT_FALSE(busca_pagina_aceitavel(enderecos, {"https://exemplo.com/", "exemplo.com.br - Registro.br", ""}));
  EXPECT_FALSE(busca_pagina_aceitavel(enderecos, {"nada", "Título", ""}));
}

TEST(SitesChutados, Candidatos) {
  const auto uvv = busca_sites_chutados_candidatos("Universidade Vale Verde");
  // Six base names times 29 endings make 174 candidates. Changing the list of endings changes this
  // number and every index and size below that is a multiple of 29.
  ASSERT_EQ(uvv.size(), 174u);
  EXPECT_EQ(uvv[0], "universidadevaleverde.com");
  EXPECT_EQ(uvv[1], "universidadevaleverde.org");
  std::vector<std::string> bases;
  // Candidates are grouped by base, so a step of 29 lands on the first ending of each group (0,
  // 29, 58, 87, 116, 145), and cutting at the first dot leaves the base alone.
  for (std::size_t i = 0; i < uvv.size(); i += 29) bases.push_back(uvv[i].substr(0, uvv[i].find('.')));
  EXPECT_EQ(bases, (std::vector<std::string>{"universidadevaleverde", "valeverde", "universidadevale", "vale", "uvv",
                                             "vale-verde"}));

  const auto azul = busca_sites_chutados_candidatos("site oficial do Banco Azul");
  // "site oficial do" is dropped from the subject, leaving two words and three bases: joined, last
  // word alone, and hyphenated. That gives 3 × 29 = 87, with the groups starting at 0, 29 and 58.
  ASSERT_EQ(azul.size(), 87u);
  EXPECT_EQ(azul[0], "bancoazul.com");
  EXPECT_EQ(azul[29], "azul.com");
  EXPECT_EQ(azul[58], "banco-azul.com");
  EXPECT_EQ(azul[10], "bancoazul.gov.br");

  // With a single word the joined, shortened and hyphenated forms add nothing new, so one base
  // remains and the size is just the 29 endings.
  EXPECT_EQ(busca_sites_chutados_candidatos("escola").size(), 29u);
  EXPECT_EQ(busca_sites_chutados_candidatos("Petrobras")[0], "petrobras.com");
  EXPECT_EQ(busca_sites_chutados_candidatos("Petrobras").size(), 29u);
  // A subject made only of filler words leaves no base, and neither does one without usable
  // letters. Both give an empty list, so callers must not index the result before checking it.
  EXPECT_TRUE(busca_sites_chutados_candidatos("o que é").empty());
  EXPECT_TRUE(busca_sites_chutados_candidatos("日本").empty());
  // Two short words: neither the joined form under 3 bytes nor the initials are used.
  EXPECT_EQ(busca_sites_chutados_candidatos("ab").size(), 0u);
  const auto longa = busca_sites_chutados_candidatos("abcdefghijklmnopqrstu vwxyzabcdefghijklmnopq");
  ASSERT_FALSE(longa.empty());
  EXPECT_EQ(longa[0], "abcdefghijklmnopqrstu.com");  // the 42-byte join is not a base
}

TEST(SitesChutados, SiteOficialPorHost) {
  // The host must equal the domain or end with it right after a dot. "bancoazul.com.br" ends with
  // the text "azul.com.br", but the character before it is "o", so it is another site.
  EXPECT_FALSE(busca_e_site_oficial("https://www.bancoazul.com.br", "azul.com"));
  EXPECT_FALSE(busca_e_site_oficial("https://www.bancoazul.com.br", "azul.com.br"));
  EXPECT_TRUE(busca_e_site_oficial("https://www.bancoazul.com.br/", "bancoazul.com.br"));
  EXPECT_TRUE(busca_e_site_oficial("https://loja.bancoazul.com.br/x", "bancoazul.com.br"));
  // The host is compared without regard to case and without its port. An empty domain, checked
  // next, matches nothing, although every string ends with an empty one.
  EXPECT_TRUE(busca_e_site_oficial("https://BancoAzul.com.br:443", "bancoazul.com.br"));
  EXPECT_FALSE(busca_e_site_oficial("https://bancoazul.com.br", ""));
}

TEST(SitesChutados, Ordens) {
  std::vector<NomeResolvido> r = {{"google.org", 1}, {"exemplo.com", 0}, {"google.com", 5}, {"outro.com", 3}};
  // These two checks guard the premise of the test: the expected order holds only while google.com
  // is in the popular list and google.org is not.
  ASSERT_TRUE(posicao_site_popular("google.com"));
  ASSERT_FALSE(posicao_site_popular("google.org"));
  // Popular names come first whatever their number, so google.com wins with 5; the rest follow by
  // ascending number: 0, 1, 3.
  busca_ordenar_resolvidos(r);
  std::vector<std::string> nomes;
  for (const auto& n : r) nomes.push_back(n.nome);
  EXPECT_EQ(nomes, (std::vector<std::string>{"google.com", "exemplo.com", "google.org", "outro.com"}));

  auto site = [](float nota, const char* dominio) { return SitePontuado{nota, {"u", "t", "", dominio}}; };
  // The score rules and popularity only breaks ties: 2.0 comes first, then the two at 0.9 with
  // google.com ahead of the unpopular name, then 0.7 and 0.6. The input is shuffled so that an
  // untouched list would fail.
  std::vector<SitePontuado> p = {site(0.9f, "a-nao-popular.com"), site(0.6f, "f.com"), site(2.0f, "oficial.com.br"),
                                 site(0.7f, "c.com"), site(0.9f, "google.com")};
  busca_ordenar_pontuados(p);
  std::vector<std::string> dominios;
  for (const auto& s : p) dominios.push_back(s.resultado.dominio);
  EXPECT_EQ(dominios, (std::vector<std::string>{"oficial.com.br", "google.com", "a-nao-popular.com", "c.com", "f.com"}));
}

// ---------------------------------------------------------------------------------------------- fakes

class ResolvedorFalso final : public Resolvedor {
 public:
  struct Nome {
    // An empty list stands for a name that does not resolve. The result is the same as for a name
    // absent from the table, but the wait is this entry's own delay instead of the default one.
    std::vector<std::string> enderecos;
    std::chrono::milliseconds demora{0};
  };
  // Read without a lock by concurrent calls to resolver, so a test must fill it before it sends
  // the command.
  std::map<std::string, Nome> nomes;
  std::chrono::milliseconds demora_padrao{0};
  std::atomic<int> ao_mesmo_tempo{0};
  std::atomic<int> maximo{0};
  std::atomic<int> pedidos{0};

  std::vector<std::string> resolver(const std::string& nome) override {
    const int agora = ++ao_mesmo_tempo;
    ++pedidos;
    // Raises the recorded maximum without a lock. When the exchange fails, m receives the current
    // value and the condition is tested again: with agora at 3, finding 2 means another try, while
    // finding 4 ends the loop because a higher peak is already stored.
    for (int m = maximo.load(); agora > m && !maximo.compare_exchange_weak(m, agora);) {
    }
    const auto it = nomes.find(nome);
    // The wait happens while this call is still counted in ao_mesmo_tempo; that is what lets calls
    // overlap and makes the maximum meaningful.
    std::this_thread::sleep_for(it == nomes.end() ? demora_padrao : it->second.demora);
    --ao_mesmo_tempo;
    return it == nomes.end() ? std::vector<std::string>{} : it->second.enderecos;
  }
};

struct Pagina {
  int status = 200;
  std::string html;
  std::string redireciona;  // Location, for a 301
};

// Adds to the base fixture a TLS server that picks its page by the Host header, and a network
// state built on the fake resolver. A test describes each site with site(), sends a command, then
// checks the JSON and the hosts that were really read.
struct Sites : Fontes {
  const std::string pasta = ::qel::testes::fonte() + "/tests/falsos/tls-sites/";
  // Built from pasta, so pasta has to stay declared before it: members are initialised in
  // declaration order.
  httplib::SSLServer tls{(pasta + "servidor.pem").c_str(), (pasta + "servidor-chave.pem").c_str()};
  std::thread thread;
  int porta = 0;
  // Guards paginas and lidos, which the server's threads use in the handler while the test thread
  // fills or reads them.
  std::mutex trava;
  std::map<std::string, Pagina> paginas;  // by Host
  std::vector<std::string> lidos;          // hosts whose page was asked for
  // Shared with the registered network state; the test keeps its own pointer to edit the table and
  // read the counters.
  std::shared_ptr<ResolvedorFalso> resolvedor = std::make_shared<ResolvedorFalso>();

  void SetUp() override {
    Fontes::SetUp();
    ASSERT_TRUE(tls.is_valid());
    tls.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
      std::string host = req.get_header_value("Host");
      // The Host header may carry a port, while the table is keyed by the bare name. Without a
      // colon, find gives npos and the whole string is kept.
      host = host.substr(0, host.find(':'));
      // A host that no test declared answers 404. It is still recorded in lidos, so an unexpected
      // read shows up in hosts_lidos().
      Pagina p{404, ""};
      {
        std::scoped_lock l(trava);
        lidos.push_back(host);
        if (auto it = paginas.find(host); it != paginas.end()) p = it->second;
      }
      res.status = p.status;
      if (!p.redireciona.empty()) res.set_header("Location", p.redireciona);
      res.set_content(p.html, "text/html; charset=utf-8");
    });
    // Binding comes before the thread starts because the port is needed by the hooks below, and
    // the system picks a free one.
    porta = tls.bind_to_any_port("127.0.0.1");
    ASSERT_GT(porta, 0);
    thread = std::thread([this] { tls.listen_after_bind(); });
    while (!tls.is_running()) std::this_thread::yield();
    base::http_testes::ca_extra(pasta + "ca.pem");
    // The fake listens on a loopback address, which the guarded fetch refuses; this admits that
    // one address and port. PaginaInternaRecusadaPelaGuarda shows what happens without it.
    base::http_testes::tratar_como_externo("127.0.0.1:" + std::to_string(porta));
    auto rede = std::make_shared<RedeSites>(resolvedor);
    // Short enough to keep the tests quick, yet well above the 15 ms default delay and well below
    // the 1500 ms one used in the resolution test.
    rede->limite_resolucao = std::chrono::milliseconds(300);
    app.estados.registrar(rede);
  }
  void TearDown() override {
    Fontes::TearDown();
    base::http_testes::limpar();
    tls.stop();
    // A thread still joinable when destroyed ends the whole program, so it is joined after the
    // server stops. The check covers a SetUp that failed before starting it.
    if (thread.joinable()) thread.join();
  }
  // The name resolves (to an outside test address) and its page is served by the fake.
  void site(const std::string& nome, Pagina pagina, std::string endereco = "203.0.113.7") {
    // Replaces the whole entry, delay included, so a test that wants a slow name must set demora
    // after calling site().
    resolvedor->nomes[nome] = {{std::move(endereco)}, {}};
    base::http_testes::conectar_a(nome + ":443", "127.0.0.1:" + std::to_string(porta));
    std::scoped_lock l(trava);
    paginas[nome] = std::move(pagina);
  }
  std::vector<std::string> hosts_lidos() {
    std::scoped_lock l(trava);
    auto v = lidos;
    // Sorted so that comparisons do not depend on the order in which the requests arrived.
    std::sort(v.begin(), v.end());
    return v;
  }
};

std::string html(const std::string& titulo, const std::string& descricao = "") {
  return "<html><head><title>" + titulo + "</title><meta name=\"description\" content=\"" + descricao +
         "\"></head></html>";
}

// ---------------------------------------------------------------------------------------------- AI-proposed sites

TEST_F(Sites, SitesDaIaQuatroEntradas) {
  site("exemplo.com.br", {200, html("Banco Azul - Exemplo", "Uma descrição com mais de vinte caracteres")});
  site("outro.com.br", {200, html("Banco Azul")});
  // Only the first three entries count, and refused ones use up their place: the first has no dot,
  // the second has a space inside. The third is accepted once its outer spaces, scheme and slash
  // are dealt with, and outro.com.br is left out despite its good page.
  const Json r = pedir_json("fonte_sites_da_ia", {{"dominios", {"semponto", "tem branco.com", " https://exemplo.com.br/ ",
                                                                "outro.com.br"}},
                                                  {"assunto", "banco azul"}});
  EXPECT_EQ(r.dump(), Json::array({Json{{"url", "https://exemplo.com.br/"},
                                        {"titulo", "Banco Azul - Exemplo"},
                                        {"resumo", "Uma descrição com mais de vinte caracteres"},
                                        {"dominio", "exemplo.com.br"}}})
                          .dump());
  EXPECT_EQ(hosts_lidos(), (std::vector<std::string>{"exemplo.com.br"}));  // the fourth entry is never looked at
}

TEST_F(Sites, SitesDaIaRedirecionamentoParadoEMesmoDominio) {
  site("azul.com", {301, "", "https://www.azul.com/"});
  site("www.azul.com", {200, html("Azul")});
  site("parado.com", {200, html("Domínio à venda")});
  site("www.exemplo.com", {200, html("Azul")});
  // The first entry redirects to the address of the third, so both lead to the domain azul.com and
  // only one result may remain. The middle one falls to its "for sale" title.
  const Json r = pedir_json("fonte_sites_da_ia", {{"dominios", {"azul.com", "parado.com", "www.azul.com"}}, {"assunto", "azul"}});
  ASSERT_EQ(r.size(), 1u) << r.dump();
  EXPECT_EQ(r[0]["url"], "https://www.azul.com/");
  EXPECT_EQ(r[0]["dominio"], "azul.com");
  // Nothing fetched at all for a page without a title or an error status.
  site("exemplo.com", {200, "<p>sem título</p>"});
  // The title would fit the subject, so the status alone is what refuses this page.
  site("lento.com", {404, html("Azul")});
  EXPECT_EQ(pedir("fonte_sites_da_ia", {{"dominios", {"exemplo.com", "lento.com"}}, {"assunto", "azul"}}), "[]");
}

TEST_F(Sites, PaginaInternaRecusadaPelaGuarda) {
  // Without the test admission, the fake on 127.0.0.1 is an internal address: the guarded fetch never reads it.
  base::http_testes::limpar();
  // The test CA is put back so that the refusal can only come from the address guard and not from
  // a failed certificate check.
  base::http_testes::ca_extra(pasta + "ca.pem");
  site("interno.com", {200, html("Interno")});
  EXPECT_EQ(pedir("fonte_sites_da_ia", {{"dominios", {"interno.com"}}, {"assunto", "interno"}}), "[]");
  EXPECT_TRUE(hosts_lidos().empty());
}

// ---------------------------------------------------------------------------------------------- guessed sites

std::string claims(const std::string& valor) {
  // Mimics the Wikidata reply for property P856, the official website. The value is inserted as it
  // is, so it must not contain quotes or backslashes.
  return R"({"claims":{"P856":[{"mainsnak":{"datavalue":{"value":")" + valor + R"("}}}]}})";
}

TEST_F(Sites, ChutadosBancoAzulComSiteOficial) {
  site("azul.com", {200, html("Azul Linhas Aéreas")});
  site("bancoazul.com.br", {200, html("Banco Azul | Conta digital")});
  site("www.bancoazul.com.br", {200, html("Banco Azul - Oficial")});
  resolvedor->nomes["azul.net"] = {{"127.0.0.1"}, {}};
  resolvedor->nomes["azul.org"] = {{"10.0.0.5", "::1"}, {}};
  // Wikidata is asked twice on the same path: first a search for the entity, then its claims. The
  // action parameter tells the two apart.
  servicos.responder("/wikidata/w/api.php", [](const httplib::Request& req) {
    if (param(req, "action") == "wbsearchentities") {
      EXPECT_EQ(param(req, "limit"), "3");
      return Resposta{200, R"({"search":[{"id":"Q9","label":"Banco Azul"}]})"};
    }
    return Resposta{200, claims("https://www.bancoazul.com.br")};
  });
  const Json r = pedir_json("fonte_sites_chutados", {{"assunto", "Banco Azul"}});
  std::vector<std::string> urls;
  for (const auto& s : r) urls.push_back(s["url"]);
  // The official site's domain scores 2.0 (its two pages share it: the better arrival stays); azul.com is no longer
  // taken for part of "bancoazul.com.br" and is scored as a guess: "banco azul" against "Azul Linhas Aéreas azul.com".
  ASSERT_GE(r.size(), 1u) << r.dump();
  EXPECT_EQ(r[0]["dominio"], "bancoazul.com.br");
  for (const auto& s : r) EXPECT_NE(s["dominio"], "azul.org");
  const auto lidos = hosts_lidos();
  EXPECT_EQ(std::count(lidos.begin(), lidos.end(), "azul.net"), 0);  // resolved only to internal addresses
  EXPECT_EQ(std::count(lidos.begin(), lidos.end(), "azul.com"), 1);
  EXPECT_EQ(std::count(lidos.begin(), lidos.end(), "www.bancoazul.com.br"), 1);
}

TEST_F(Sites, ChutadosGovBrPeloWwwEResolucoesLimitadas) {
  resolvedor->demora_padrao = std::chrono::milliseconds(15);
  resolvedor->nomes["valeverde.gov.br"] = {{}, {}};
  site("www.valeverde.gov.br", {200, html("Universidade Vale Verde")});
  // Beyond the resolution limit: dropped, never read.
  site("valeverde.com", {200, html("Universidade Vale Verde")});
  // Five times the 300 ms limit set in SetUp. It has to come after site(), which would reset the
  // delay.
  resolvedor->nomes["valeverde.com"].demora = std::chrono::milliseconds(1500);
  servicos.fixo("/wikidata/w/api.php", R"({"search":[]})");
  const Json r = pedir_json("fonte_sites_chutados", {{"assunto", "Universidade Vale Verde"}});
  ASSERT_EQ(r.size(), 1u) << r.dump();
  EXPECT_EQ(r[0]["url"], "https://www.valeverde.gov.br/");
  EXPECT_LE(resolvedor->maximo.load(), static_cast<int>(kResolucoesSimultaneas));
  // Proves that lookups really overlap; without it, a purely sequential resolver would also
  // satisfy the upper bound.
  EXPECT_GT(resolvedor->maximo.load(), 1);
  // Every candidate, and the "www." form of the six bases' .edu, .edu.br and .gov.br names.
  EXPECT_EQ(resolvedor->pedidos.load(), 174 + 18);
  EXPECT_EQ(hosts_lidos(), (std::vector<std::string>{"www.valeverde.gov.br"}));
}

TEST_F(Sites, ChutadosSemPalavraSoOSiteOficial) {
  site("exemplo.com.br", {200, html("Ministério")});
  servicos.responder("/wikidata/w/api.php", [](const httplib::Request& req) {
    if (param(req, "action") == "wbsearchentities") {
      return Resposta{200, R"({"search":[{"id":"Q1","label":"nada a ver"},{"id":"Q2","label":"日本"},{"id":"Q3","label":"日本"}]})"};
    }
    // Q1 is skipped because its label does not match the subject, and of the two equal labels the
    // first one wins, so Q3 must not be asked for.
    EXPECT_EQ(param(req, "entity"), "Q2");
    return Resposta{200, claims("https://exemplo.com.br")};
  });
  const Json r = pedir_json("fonte_sites_chutados", {{"assunto", "日本"}});
  ASSERT_EQ(r.size(), 1u) << r.dump();
  EXPECT_EQ(r[0]["dominio"], "exemplo.com.br");
  // This subject gives no candidate names, and the official site does not go through the resolver,
  // so the count stays at zero. Its title has nothing in common with the subject and is accepted
  // all the same.
  EXPECT_EQ(resolvedor->pedidos.load(), 0);
}

}  // namespace
}  // namespace qel::busca
